#include "PreviewConversion.h"

#include <atomic>
#include <cstring>

#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

#if defined(TARNWICK_HAVE_CONVERSION)
#include "conversion/DataConversion.h"
#endif

namespace tarnwick::preview {

namespace {
std::atomic<bool> s_bPreview{false};

#if !defined(TARNWICK_HAVE_CONVERSION)
// A reduced stand-in for the value conversion library: whole numbers, bits, strings and
// bytes; other types show their bytes in hexadecimal.
std::u16string Hex(const uint8_t* d, size_t n, bool prefix) {
    static const char16_t* digits = u"0123456789ABCDEF";
    std::u16string s = prefix ? u"0x" : u"";
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string StandIn(const uint8_t* d, uint8_t type, uint16_t n, bool side) {
    std::vector<uint8_t> sideBytes;
    if (side && (type == 34 || type == 35 || type == 99 || type == 165 || type == 167 || type == 231 || type == 241)) {
        if (type == 34 || (type == 165 && GetPreviewFlag())) return u"<Binary data>";
        sideBytes = ReadSideFile(ferrox::Utf16FromBytes(d, n));
        d = sideBytes.data();
        n = static_cast<uint16_t>(std::min<size_t>(sideBytes.size(), 0xFFFF));
    }
    switch (type) {
    case 48: return n == 1 ? Ascii(std::to_string(d[0])) : u"";
    case 52: return n == 2 ? Ascii(std::to_string(static_cast<int16_t>(ferrox::LoadU16(d)))) : u"";
    case 56: return n == 4 ? Ascii(std::to_string(static_cast<int32_t>(ferrox::LoadU32(d)))) : u"";
    case 127: {
        if (n != 8) return u"";
        int64_t v;
        std::memcpy(&v, d, 8);
        return Ascii(std::to_string(v));
    }
    case 104: return d[0] ? u"True" : u"False";
    case 175: case 167: case 35: return ferrox::CAnsiCodePage::Widen(d, n);
    case 239: case 231: case 99: return ferrox::Utf16FromBytes(d, n);
    case 34: case 189: return u"<Binary data>";
    case 173: return Hex(d, n, true);
    default: return Hex(d, n, false);
    }
}
#endif
}  // namespace

void SetPreviewFlag(bool on) { s_bPreview = on; }
bool GetPreviewFlag() { return s_bPreview.load(); }

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                bool sideFile) {
#if defined(TARNWICK_HAVE_CONVERSION)
    (void)GetPreviewFlag;
    return CDataConversion::ConvertForPreview(data, dataType, byteCount, scale, sideFile);
#else
    (void)scale;
    return StandIn(data, dataType, byteCount, sideFile);
#endif
}

}  // namespace tarnwick::preview
