#include "platform/NamedConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cerrno>
#include <map>
#include <vector>

#include "platform/TextCodec.h"

namespace ferrox {

namespace {

// Every byte ICU cannot take becomes U+FFFD (its own substitute is U+001A for some pages).
void ReplaceBadBytes(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                     UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

UConverter* OpenIcu(const std::string& name) {
    // iconv's //TRANSLIT and //IGNORE mean nothing to ICU; an empty name would open its default.
    const std::string bare = name.substr(0, name.find("//"));
    if (bare.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(bare.c_str(), &status);
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(converter, ReplaceBadBytes, nullptr, nullptr, nullptr, &status);
    ucnv_setSubstChars(converter, "?", 1, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        return nullptr;
    }
    return converter;
}

}  // namespace

void CNamedConverter::CIcuCloser::operator()(UConverter* converter) const { ucnv_close(converter); }

CNamedConverter& CNamedConverter::For(const std::string& name) {
    thread_local std::map<std::string, std::unique_ptr<CNamedConverter>> converters;
    auto& slot = converters[name];
    if (!slot) slot = std::make_unique<CNamedConverter>(name);
    return *slot;
}

CNamedConverter::CNamedConverter(const std::string& name) : m_pIcu(OpenIcu(name)) {
    if (m_pIcu || name.empty()) return;
    m_widen = iconv_open("UTF-16LE", name.c_str());
    if (m_widen == kClosed) return;
    const std::string bare = name.substr(0, name.find("//"));
    m_narrow = iconv_open(bare.c_str(), "UTF-16LE");
}

CNamedConverter::~CNamedConverter() {
    if (m_widen != kClosed) iconv_close(m_widen);
    if (m_narrow != kClosed) iconv_close(m_narrow);
}

std::u16string CNamedConverter::Widen(const uint8_t* bytes, size_t size) {
    if (m_pIcu) return WidenIcu(bytes, size);
    if (m_widen != kClosed) return WidenIconv(bytes, size);
    return std::u16string(bytes, bytes + size);  // no such encoding: the bytes as Latin-1
}

std::string CNamedConverter::Narrow(std::u16string_view text) {
    if (m_pIcu) return NarrowIcu(text);
    if (m_narrow != kClosed) return NarrowIconv(text);
    std::string out;
    for (char16_t c : text) out += c < 0x100 ? char(c) : '?';
    return out;
}

std::u16string CNamedConverter::WidenIcu(const uint8_t* bytes, size_t size) {
    UConverter* converter = m_pIcu.get();
    ucnv_reset(converter);
    std::u16string out(size + 16, u'\0');
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* end = source + size;
    size_t used = 0;
    for (;;) {
        UChar* start = reinterpret_cast<UChar*>(out.data()) + used;
        UChar* target = start;
        UErrorCode status = U_ZERO_ERROR;
        // flush = true: the value ends here, so nothing is held back for a next call.
        ucnv_toUnicode(converter, &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &source, end, nullptr, true,
                       &status);
        used += static_cast<size_t>(target - start);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

std::string CNamedConverter::NarrowIcu(std::u16string_view text) {
    UConverter* converter = m_pIcu.get();
    ucnv_reset(converter);
    std::string out(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter)) + 16, '\0');
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const UChar* end = source + text.size();
    size_t used = 0;
    for (;;) {
        char* start = out.data() + used;
        char* target = start;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, end, nullptr, true, &status);
        used += static_cast<size_t>(target - start);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

namespace {

// The whole input through an iconv descriptor, from its initial state to a flush at the end:
// take(bytes, size) receives the output as it comes, and for a unit the other side cannot hold,
// first what the descriptor held back, then replace(), which steps past that unit.
template <typename Take, typename Replace>
void RunIconv(iconv_t cd, char* in, size_t inLeft, size_t bufferSize, Take take, Replace replace) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buffer(bufferSize);
    for (;;) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        // With the input used up, the call gives what the descriptor still holds (glibc's 1255
        // and 1258 keep a letter back until they know no combining mark follows).
        const bool flush = inLeft == 0;
        const size_t rc = flush ? iconv(cd, nullptr, nullptr, &out, &outLeft) : iconv(cd, &in, &inLeft, &out, &outLeft);
        take(buffer.data(), static_cast<size_t>(out - buffer.data()));
        if (rc != static_cast<size_t>(-1)) {
            if (flush) break;
            continue;
        }
        if (errno == E2BIG) continue;
        if (flush) break;
        out = buffer.data();
        outLeft = buffer.size();
        iconv(cd, nullptr, nullptr, &out, &outLeft);
        take(buffer.data(), static_cast<size_t>(out - buffer.data()));
        replace(in, inLeft);
    }
}

}  // namespace

std::u16string CNamedConverter::WidenIconv(const uint8_t* bytes, size_t size) {
    std::u16string out;
    RunIconv(
        m_widen, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes)), size, size * 4 + 16,
        [&](const char* data, size_t n) { out += Utf16FromBytes(reinterpret_cast<const uint8_t*>(data), n); },
        [&](char*& in, size_t& inLeft) {
            out += u'\uFFFD';
            ++in;
            --inLeft;
        });
    return out;
}

std::string CNamedConverter::NarrowIconv(std::u16string_view text) {
    std::string out;
    std::string input = Utf16ToBytes(text);
    RunIconv(
        m_narrow, input.data(), input.size(), text.size() * 4 + 16, [&](const char* data, size_t n) { out.append(data, n); },
        [&](char*& in, size_t& inLeft) {
            out += '?';
            const size_t skip = inLeft >= 2 ? 2 : inLeft;
            in += skip;
            inLeft -= skip;
        });
    return out;
}

}  // namespace ferrox
