// The SCSU text of a compressed nchar or nvarchar value: the decoder's own reading of plain
// single-byte text must agree with ICU's converter, and the value's expansion (SCSU for an odd
// length, UTF-16 as it stands for an even one) must stay inside its room.
#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScsuText.h"
#include "records/CompressedValue.h"

namespace {

// ICU's whole reading of the bytes, errors stopping it; false when it stops.
bool IcuReading(const uint8_t* bytes, size_t size, std::u16string& text) {
    struct SClose {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    static thread_local std::unique_ptr<UConverter, SClose> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, SClose> c(ucnv_open("SCSU", &status));
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return c;
    }();
    ucnv_reset(converter.get());
    text.assign(size * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                    static_cast<int32_t>(text.size()), reinterpret_cast<const char*>(bytes),
                                    static_cast<int32_t>(size), &status);
    if (U_FAILURE(status)) return false;
    text.resize(static_cast<size_t>(n));
    return true;
}

constexpr size_t kMaxValue = 8192;  // no in-row value is longer

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxValue) return 0;
    // A copy of exactly the value's bytes, so reading one byte too far is caught.
    const std::vector<uint8_t> value(data, data + size);
    std::u16string ours, icu;
    const bool ok = ferrox::ExpandScsu(value.data(), value.size(), ours);
    if (!value.empty() && IcuReading(value.data(), value.size(), icu) && (!ok || ours != icu)) __builtin_trap();
    std::vector<uint8_t> expanded;
    if (ferrox::ExpandCdUnicode(value.data(), value.size(), expanded) && expanded.size() % 2) __builtin_trap();
    return 0;
}
