#include "platform/ScsuText.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace ferrox {

namespace {

struct SConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, SConverterClose>;

// One converter per thread: a UConverter keeps state between calls and must not be shared.
// Errors stop the conversion instead of substituting U+FFFD, so damage is seen as such.
UConverter* ThreadConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("SCSU", &status));
        if (U_FAILURE(status)) return ConverterPtr();
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return U_FAILURE(status) ? ConverterPtr() : std::move(c);
    }();
    if (converter) ucnv_reset(converter.get());
    return converter.get();
}

// SCSU starts in single-byte mode with dynamic window 0 at U+0080: until a tag byte other than
// "change to window 0" comes, each byte is the character of its value (ASCII and Latin-1), as
// most text of a row is. Such text needs no converter.
bool ExpandPlain(const uint8_t* bytes, size_t size, std::u16string& text) {
    constexpr uint8_t kChangeToWindow0 = 0x10;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x20 && b != 0x00 && b != 0x09 && b != 0x0A && b != 0x0D && b != kChangeToWindow0) return false;
    }
    text.clear();
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != kChangeToWindow0) text.push_back(char16_t(bytes[i]));
    return true;
}

}  // namespace

bool ExpandScsu(const uint8_t* bytes, size_t size, std::u16string& text) {
    text.clear();
    if (size == 0) return true;
    if (!bytes || size > INT32_MAX / 2) return false;
    if (ExpandPlain(bytes, size, text)) return true;
    UConverter* converter = ThreadConverter();
    if (!converter) return false;
    // SCSU never gives more UTF-16 units than bytes, but a surrogate pair may come of one
    // quoted unit: room for two per byte is always enough.
    text.resize(size * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                    reinterpret_cast<const char*>(bytes), static_cast<int32_t>(size), &status);
    if (U_FAILURE(status) || n < 0) return false;
    text.resize(static_cast<size_t>(n));
    return true;
}

std::vector<uint8_t> CompressScsu(const std::u16string& text) {
    if (text.empty()) return {};
    UConverter* converter = ThreadConverter();
    if (!converter || text.size() > INT32_MAX / 4) return {};
    std::vector<uint8_t> out(text.size() * 3 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converter, reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                      &status);
    if (U_FAILURE(status) || n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace ferrox
