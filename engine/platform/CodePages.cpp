#include "platform/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "platform/TextCodec.h"

namespace ferrox {

namespace {

constexpr uint32_t kUtf16CodePage = 1200;

std::string IconvName(uint32_t codePage) {
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 874: return "CP874";
    case 65001: return "UTF-8";
    default: return "CP" + std::to_string(codePage);
    }
}

// One descriptor per thread, code page and direction: iconv_open is far too slow per value.
class CIconvHandle {
public:
    CIconvHandle(const std::string& to, const std::string& from) : m_handle(iconv_open(to.c_str(), from.c_str())) {}
    ~CIconvHandle() {
        if (IsOpen()) iconv_close(m_handle);
    }
    CIconvHandle(const CIconvHandle&) = delete;
    CIconvHandle& operator=(const CIconvHandle&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        return m_handle;
    }

private:
    iconv_t m_handle;
};

CIconvHandle& Handle(uint32_t codePage, bool widen) {
    thread_local std::map<std::pair<uint32_t, bool>, std::unique_ptr<CIconvHandle>> handles;
    auto& slot = handles[{codePage, widen}];
    if (!slot) {
        const std::string name = IconvName(codePage);
        slot = widen ? std::make_unique<CIconvHandle>("UTF-16LE", name)
                     : std::make_unique<CIconvHandle>(name, "UTF-16LE");
    }
    return *slot;
}

bool IsAscii(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] >= 0x80) return false;
    return true;
}

}  // namespace

bool IsCodePageKnown(uint32_t codePage) {
    return codePage == kUtf16CodePage || Handle(codePage, true).IsOpen();
}

std::u16string WidenCodePage(uint32_t codePage, const uint8_t* bytes, size_t size) {
    std::u16string out;
    if (size == 0) return out;
    if (codePage == kUtf16CodePage) return Utf16FromBytes(bytes, size);
    if (codePage != 65001 && IsAscii(bytes, size)) return std::u16string(bytes, bytes + size);
    CIconvHandle& handle = Handle(codePage, true);
    if (!handle.IsOpen()) return std::u16string(bytes, bytes + size);
    iconv_t cd = handle.Get();
    std::vector<char> buffer(size * 4 + 8);
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out += Utf16FromBytes(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a lead byte the text ends on: that byte is lost, the rest
            // still decodes in step.
            out += char16_t(0xFFFD);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string NarrowCodePage(uint32_t codePage, std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    const std::string input = Utf16ToBytes(text);
    if (codePage == kUtf16CodePage) return input;
    CIconvHandle& handle = Handle(codePage, false);
    if (!handle.IsOpen()) {
        for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
        return out;
    }
    iconv_t cd = handle.Get();
    std::vector<char> buffer(text.size() * 4 + 8);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            out += '?';
            const size_t skip = inLeft >= 2 ? 2 : inLeft;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace ferrox
