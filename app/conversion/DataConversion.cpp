/*
 * Turns the stored bytes of column values into UTF-16 text for export and for previews. Callers
 * come in either by a converter for one type or through ConvertForPreview, which tries the
 * character types first and then switches on the rest; PreviewEntryText unpacks a length word and
 * calls it. Several Convert methods are thin wrappers over an Append twin that adds to the
 * caller's string without clearing it. Where a long value file is passed, the bytes at hand are
 * not the value but a location in that file, and a null file means the value is in the bytes
 * themselves. The only object state used here is the code page for char data.
 */
#include "conversion/DataConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion/BinaryXml.h"
#include "conversion/StorageType.h"
#include "records/RecordStore.h"
#include "pages/ByteOrder.h"
#include "platform/CodePages.h"
#include "platform/TextCodec.h"

using namespace tarnwick;

namespace {

// Widens char by char with no decoding, so the text has to be plain ASCII; here it is printf
// output.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Plain decimal digits of a 128-bit magnitude into digits (room for 40), no leading zeros;
// none for zero. Gives the count.
size_t Digits(unsigned __int128 magnitude, char* digits) {
    // Most values fit 64 bits, whose conversion needs no 128-bit division per digit.
    if (magnitude != 0 && magnitude <= UINT64_MAX) {
        // A 64-bit value has at most 20 digits, so the conversion cannot run out of room and its
        // error code is not looked at.
        const std::to_chars_result r = std::to_chars(digits, digits + 40, static_cast<uint64_t>(magnitude));
        return static_cast<size_t>(r.ptr - digits);
    }
    // Zero also comes this way, skips the loop and gives a count of 0; AppendMoney and
    // AppendDecimal depend on that and supply the zeros themselves. The largest 128-bit value has
    // 39 digits.
    char reversed[48];
    size_t n = 0;
    while (magnitude != 0) {
        reversed[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    // The divisions gave the lowest digit first, so the copy turns the order round.
    for (size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

void AppendAscii(std::u16string& out, const char* from, const char* to) { out.append(from, to); }

// Puts the value together byte by byte, so neither the alignment of p nor the byte order of the
// host matters: 39 30 gives 0x3039, which is 12345. n may be 8 at most, as a longer shift would
// leave the 64 bits. The result is not sign-extended; callers cast it to the signed width.
uint64_t LoadLe(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The bits are copied, not converted: a cast from the integer would give its numeric value instead
// of the double it encodes.
double LoadDouble(const uint8_t* p) {
    const uint64_t bits = LoadLe(p, 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float LoadSingle(const uint8_t* p) {
    const auto bits = static_cast<uint32_t>(LoadLe(p, 4));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// printf "%lf", or "%e" when the value rounded to the given significant digits has 18 or
// more digits before its decimal point.
std::u16string RuntimeFloatText(double v, int significant) {
    // Large enough for both forms, as a value that reaches "%lf" has fewer than 18 digits before
    // its point.
    char buffer[512];
    bool useExponent = false;
    if (std::isfinite(v) && v != 0.0) {
        char probe[64];
        std::snprintf(probe, sizeof probe, "%.*e", significant - 1, v);
        // The exponent is read after rounding, which can carry into a new digit: 99999999999999984
        // has 17 digits, but at 15 significant digits the probe reads 1.00000000000000e+17, and 17
        // + 1 reaches the limit of 18, so the text is 1.000000e+17.
        const char* e = std::strchr(probe, 'e');
        if (e && std::atoi(e + 1) + 1 >= 18) useExponent = true;
    }
    // Both forms print six decimals, so 1.5 gives 1.500000. Infinity and NaN skip the probe and
    // get printf's own spelling.
    std::snprintf(buffer, sizeof buffer, useExponent ? "%e" : "%lf", v);
    return Ascii(buffer);
}

// Without a precision, to_chars writes the fewest digits that read back as the same T, so T must
// be the stored type: a single 0.1 gives 0.1, but widened to double first it would give
// 0.10000000149011612. Infinity and NaN append nothing.
template <class T>
void AppendShortest(std::u16string& out, T v) {
    if (!std::isfinite(v)) return;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    AppendAscii(out, buffer, result.ptr);
}

template <class T>
std::u16string ShortestText(T v) {
    std::u16string text;
    AppendShortest(text, v);
    return text;
}

// Variant value offsets by base type.
int VariantOffset(uint8_t base) {
    using namespace tarnwick::xtype;
    // The result is both the header length and the least count ConvertVariant accepts, so the
    // header bytes it reads for a type must lie below that type's offset.
    switch (base) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: case kBit: case kMoney: case kSmallMoney:
    case kFloat: case kReal: case kSmallDateTime: case kDateTime: case kUniqueIdentifier: case kDate:
        return 2;
    case kTime: case kDateTime2: case kDateTimeOffset:  // the scale is the header's third byte
        return 3;
    // ConvertVariant takes the decimal scale from header byte 3, the last one before the value.
    case kDecimal: case kNumeric: case kBinary: case kVarBinary:
        return 4;
    case kChar: case kVarChar: case kNChar: case kNVarChar:
        return 8;
    default:
        // A base type with no known layout; ConvertVariant turns this into empty text.
        return -1;
    }
}

}  // namespace

// The count selects the width and with it the sign rule: one byte is unsigned, 0 to 255, while the
// wider ones are signed, so FF gives 255 but FF FF gives -1. Null data or another count appends
// nothing.
void CDataConversion::AppendInteger(std::u16string& out, const uint8_t* data, uint16_t count) {
    if (!data) return;
    int64_t value = 0;
    switch (count) {
    case 1: value = data[0]; break;
    case 2: value = static_cast<int16_t>(LoadLe(data, 2)); break;
    case 4: value = static_cast<int32_t>(LoadLe(data, 4)); break;
    case 8: value = static_cast<int64_t>(LoadLe(data, 8)); break;
    default: return;
    }
    // The longest text, that of the lowest 64-bit integer, takes 20 characters with its sign.
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    AppendAscii(out, buffer, r.ptr);
}

std::u16string CDataConversion::ConvertInteger(const uint8_t* data, uint16_t count) {
    std::u16string text;
    AppendInteger(text, data, count);
    return text;
}

// Any nonzero byte counts as 1, so a caller holding several bits in one byte has to mask out the
// others first, as PreviewEntryText does.
std::u16string CDataConversion::ConvertBit(const uint8_t* data) {
    if (!data) return {};
    return data[0] != 0 ? u"1" : u"0";
}

// The stored integer counts ten-thousandths. Four bytes FB FF FF FF are -5: the magnitude is 5,
// padded to 00005, and the text becomes -0.0005. A count other than 4 or 8 appends nothing.
void CDataConversion::AppendMoney(std::u16string& out, const uint8_t* data, uint16_t count) {
    if (!data || (count != 4 && count != 8)) return;
    const uint64_t raw = LoadLe(data, count);
    const bool negative = (data[count - 1] & 0x80) != 0;
    // Two's complement over the stored width; 2^63 itself stays representable unsigned.
    uint64_t magnitude = raw;
    if (negative) {
        // For a 4-byte value the complement also sets the upper 32 bits, which the mask clears
        // again; without it the magnitude would be far too large.
        const uint64_t mask = count == 8 ? ~0ull : 0xFFFFFFFFull;
        magnitude = ((~raw) + 1) & mask;
    }
    char digits[48];
    size_t n = Digits(magnitude, digits);
    // At least one digit before the point and four after it.
    if (n < 5) {
        // Source and target can overlap, hence memmove. For zero n is 0, all five places are
        // filled and the text is 0.0000.
        std::memmove(digits + 5 - n, digits, n);
        std::memset(digits, '0', 5 - n);
        n = 5;
    }
    if (negative) out += u'-';
    AppendAscii(out, digits, digits + n - 4);
    out += u'.';
    AppendAscii(out, digits + n - 4, digits + n);
}

std::u16string CDataConversion::ConvertMoney(const uint8_t* data, uint16_t count) {
    std::u16string text;
    AppendMoney(text, data, count);
    return text;
}

// The first byte is the sign, with 0 for negative, and the other 4, 8, 12 or 16 bytes are the
// magnitude, low byte first. Any other count appends nothing.
void CDataConversion::AppendDecimal(std::u16string& out, const uint8_t* data, uint16_t count, uint8_t scale) {
    if (!data || (count != 5 && count != 9 && count != 13 && count != 17)) return;
    unsigned __int128 magnitude = 0;
    // Runs from the highest byte down and stops before index 0, which holds the sign.
    for (int i = count - 1; i >= 1; --i) magnitude = (magnitude << 8) | data[i];
    char digits[48];
    const size_t c = Digits(magnitude, digits);
    const size_t s = scale;
    if (data[0] == 0) out += u'-';
    // More digits than the scale means there is a whole part: 12345 with scale 2 splits into 123
    // and 45.
    if (c > s) {
        AppendAscii(out, digits, digits + c - s);
        if (s > 0) {
            out += u'.';
            AppendAscii(out, digits + c - s, digits + c);
        }
    } else if (s == 0) {
        // Reached only for a zero magnitude with scale 0, where Digits gave nothing to print.
        out += u'0';
    } else {
        // The zeros fill the gap between the point and the first digit: magnitude 5 with scale 3
        // has one digit, gets two zeros and reads 0.005. Zero with scale 2 reads 0.00.
        out += u"0.";
        out.append(s - c, u'0');
        AppendAscii(out, digits, digits + c);
    }
}

std::u16string CDataConversion::ConvertDecimal(const uint8_t* data, uint16_t count, uint8_t scale) {
    std::u16string text;
    AppendDecimal(text, data, count, scale);
    return text;
}

// A form for display that does not keep the value: 1e-7 reads 0.000000. ConvertFloatExact gives
// text that reads back the same. No length is passed, so the caller must make sure that 8 bytes
// are there.
std::u16string CDataConversion::ConvertFloat(const uint8_t* data) {
    if (!data) return {};
    return RuntimeFloatText(LoadDouble(data), 15);
}

// Needs 4 readable bytes. The widening to double is exact; the 7 digits only steer the choice of
// the exponent form.
std::u16string CDataConversion::ConvertReal(const uint8_t* data) {
    if (!data) return {};
    return RuntimeFloatText(static_cast<double>(LoadSingle(data)), 7);
}

std::u16string CDataConversion::ConvertFloatExact(const uint8_t* data) {
    if (!data) return {};
    return ShortestText(LoadDouble(data));
}

// The value stays a single up to the conversion, so its text carries no extra digits from a
// widening.
std::u16string CDataConversion::ConvertRealExact(const uint8_t* data) {
    if (!data) return {};
    return ShortestText(LoadSingle(data));
}

void CDataConversion::AppendFloatExact(std::u16string& out, const uint8_t* data) {
    if (data) AppendShortest(out, LoadDouble(data));
}

void CDataConversion::AppendRealExact(std::u16string& out, const uint8_t* data) {
    if (data) AppendShortest(out, LoadSingle(data));
}

// Bytes 00 01 02 up to 0F give 03020100-0504-0706-0809-0A0B0C0D0E0F. Fewer than 16 bytes append
// nothing, and bytes past the sixteenth are ignored.
void CDataConversion::AppendGuid(std::u16string& out, const uint8_t* data, uint16_t count) {
    if (!data || count < 16) return;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // The first three groups are little-endian, the last two in stored order.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // 32 hex digits and four dashes fill this exactly; there is no terminator, so the append
    // passes the length.
    char16_t text[36];
    size_t n = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = u'-';
        text[n++] = kHex[data[kOrder[i]] >> 4];
        text[n++] = kHex[data[kOrder[i]] & 0x0F];
    }
    out.append(text, n);
}

std::u16string CDataConversion::ConvertGuid(const uint8_t* data, uint16_t count) {
    std::u16string text;
    AppendGuid(text, data, count);
    return text;
}

// Two upper-case digits for each byte, without a 0x prefix; PreviewBinary adds its own.
void CDataConversion::AppendBinary(std::u16string& out, const uint8_t* data, size_t count) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    if (!data) return;
    const size_t base = out.size();
    out.resize(base + count * 2);
    // Taken after the resize, which may move the string's storage.
    char16_t* p = out.data() + base;
    for (size_t i = 0; i < count; ++i) {
        p[2 * i] = kHex[data[i] >> 4];
        p[2 * i + 1] = kHex[data[i] & 0x0F];
    }
}

std::u16string CDataConversion::ConvertBinary(const uint8_t* data, size_t count) {
    std::u16string text;
    AppendBinary(text, data, count);
    return text;
}

void CDataConversion::AppendChar(std::u16string& out, const uint8_t* data, size_t count) const {
    if (!data) return;
    // A zero byte is a character of the value like any other (applications pad char columns
    // with them): the value is written whole, so a replay stores the same bytes back.
    // ASCII reads alike in every code page the conversion widens from but UTF-16's.
    bool ascii = m_nCodePage != 1200 && m_nCodePage != 65001;
    // One byte of 0x80 or above sends the whole value through Widen, since a multi-byte character
    // cannot be converted in parts. Code page 1200 must not take the short way: there 41 00 is one
    // character, but the plain copy would make two.
    for (size_t i = 0; i < count && ascii; ++i) ascii = data[i] < 0x80;
    if (ascii)
        out.append(data, data + count);
    else
        out += Widen(data, count);
}

std::u16string CDataConversion::ConvertChar(const uint8_t* data, size_t count) {
    std::u16string text;
    AppendChar(text, data, count);
    return text;
}

// Code page 0 is not passed on as a number; it selects the CAnsiCodePage conversion.
std::u16string CDataConversion::Widen(const uint8_t* data, size_t count) const {
    if (m_nCodePage == 0) return ferrox::CAnsiCodePage::Widen(data, count);
    return ferrox::WidenCodePage(m_nCodePage, data, count);
}

// Units are copied as stored, low byte first, with no check of surrogate pairs. Five bytes give
// two units.
void CDataConversion::AppendNChar(std::u16string& out, const uint8_t* data, size_t count) {
    if (!data) return;
    // Every character, zero characters included; an odd last byte is half a character.
    const size_t units = count / 2;
    const size_t base = out.size();
    out.resize(base + units);
    char16_t* p = out.data() + base;
    for (size_t n = 0; n < units; ++n) p[n] = static_cast<char16_t>(data[2 * n] | data[2 * n + 1] << 8);
}

std::u16string CDataConversion::ConvertNChar(const uint8_t* data, size_t count) {
    std::u16string text;
    AppendNChar(text, data, count);
    return text;
}

std::u16string CDataConversion::ConvertText(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    return ConvertVarChar(data, count, longValues);
}

std::u16string CDataConversion::ConvertNText(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    return ConvertNVarChar(data, count, longValues);
}

// With a long value file, data holds a location that LocationOf reads, and the pieces are joined
// in the order they arrive.
std::u16string CDataConversion::ConvertVarChar(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    if (!longValues) return ConvertChar(data, count);
    std::u16string text;
    // The bytes are in a code page, so the stream needs the page number that ConvertChar would
    // otherwise apply.
    StreamLongValue(
        *longValues, LocationOf(data, count), ELongValueKind::kAnsi, [&](std::u16string_view piece) { text += piece; }, 1 << 20,
        m_nCodePage);
    return text;
}

// The same two paths as ConvertVarChar, but the stored units are UTF-16 already, so no code page
// is passed.
std::u16string CDataConversion::ConvertNVarChar(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    if (!longValues) return ConvertNChar(data, count);
    std::u16string text;
    StreamLongValue(*longValues, LocationOf(data, count), ELongValueKind::kUtf16, [&](std::u16string_view piece) { text += piece; });
    return text;
}

// The decoder takes one contiguous buffer, so the value is gathered whole first. On failure both
// the partial text and the decoder's reason are dropped, and the caller sees only an empty
// optional.
std::optional<std::u16string> CDataConversion::DecodeXml(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    std::vector<uint8_t> bytes;
    if (longValues) {
        longValues->ReadAll(LocationOf(data, count), bytes);
    } else if (data) {
        bytes.assign(data, data + count);
    }
    std::u16string text;
    std::string error;
    if (!CBinaryXmlDecoder::Decode(bytes.data(), bytes.size(), text, error)) return std::nullopt;
    return text;
}

namespace {

// The vector header (SQL Server 2025, the bytes a vector value casts to varbinary): a magic byte,
// the layout version, the element count (16 bits), the element type, three reserved bytes.
constexpr size_t kVectorHeader = 8;
constexpr uint8_t kVectorMagic = 0xA9;
constexpr uint8_t kVectorLayout = 1;
// The element type also fixes the element width: 4 bytes for the first, 2 for the second.
constexpr uint8_t kVectorFloat32 = 0;
constexpr uint8_t kVectorFloat16 = 1;

// Moves the exponent from bias 15 to bias 127 and the fraction from 10 bits to 23. For 0x3E00 the
// exponent 15 becomes 127 and the fraction 0x200 becomes 0x400000, which makes 0x3FC00000, or 1.5.
// Every half fits a single exactly, so nothing is rounded.
float HalfToSingle(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const int exponent = (half >> 10) & 0x1F;
    const uint32_t fraction = half & 0x3FF;
    if (exponent == 0) {
        // Zero and the subnormals: fraction * 2^-24, exact in a single.
        const float magnitude = std::ldexp(static_cast<float>(fraction), -24);
        // Negating the float keeps the sign of a negative zero.
        return sign ? -magnitude : magnitude;
    }
    uint32_t bits = sign | uint32_t(exponent - 15 + 127) << 23 | fraction << 13;
    // An exponent of all ones must stay all ones, which the new bias would not give (31 + 112 is
    // 143). DecodeVector needs this to recognise and refuse such elements.
    if (exponent == 0x1F) bits = sign | 0x7F800000u | fraction << 13;  // infinity, NaN
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The shortest text of a single; a reader that parses it as a double and rounds that to a
// single must get the same value back, else nine digits, which always do.
void AppendSingleText(std::u16string& out, float v) {
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    double back = 0;
    // Going through a double rounds twice, which can land on a neighbouring single, so the
    // shortest digits are tested that way before they are kept. The pointer check makes sure that
    // the whole text was read.
    if (std::from_chars(buffer, r.ptr, back).ptr != r.ptr || static_cast<float>(back) != v)
        r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 9);
    AppendAscii(out, buffer, r.ptr);
}

}  // namespace

// Gives the elements as a bracketed list such as [1.5,2], or an empty optional when the header,
// the length or an element does not fit.
std::optional<std::u16string> CDataConversion::DecodeVector(const uint8_t* data, uint16_t count,
                                                            const CLongValueFile* longValues) {
    std::vector<uint8_t> bytes;
    if (longValues) {
        longValues->ReadAll(LocationOf(data, count), bytes);
        // From here on data and count describe the buffer just read, so one set of checks serves
        // both sources. A value too long for the 16-bit count is refused below, so the capped
        // count is never used.
        data = bytes.data();
        count = static_cast<uint16_t>(std::min<size_t>(bytes.size(), UINT16_MAX));
        if (bytes.size() > UINT16_MAX) return std::nullopt;
    }
    if (!data || count < kVectorHeader || data[0] != kVectorMagic || data[1] != kVectorLayout) return std::nullopt;
    const size_t elements = data[2] | size_t(data[3]) << 8;
    // An unknown element type gets width 0, which the next check refuses.
    const size_t width = data[4] == kVectorFloat32 ? 4 : data[4] == kVectorFloat16 ? 2 : 0;
    // The length must match exactly, which also keeps the loop inside the value: three 4-byte
    // elements need 8 + 12 = 20 bytes. No elements at all is valid and gives [].
    if (width == 0 || count != kVectorHeader + elements * width) return std::nullopt;
    std::u16string text = u"[";
    for (size_t i = 0; i < elements; ++i) {
        const uint8_t* e = data + kVectorHeader + i * width;
        const float v = width == 4 ? LoadSingle(e) : HalfToSingle(static_cast<uint16_t>(LoadLe(e, 2)));
        // The server stores no infinity or NaN: such an element is damage.
        if (!std::isfinite(v)) return std::nullopt;
        if (i > 0) text += u',';
        AppendSingleText(text, v);
    }
    text += u']';
    return text;
}

// The marker comes back as ordinary text; a caller that has to tell damage from a value should use
// DecodeXml.
std::u16string CDataConversion::ConvertXml(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    // Stored xml is binary XML, never text: a value that does not decode is no value at all,
    // rather than its bytes read as characters.
    if (std::optional<std::u16string> text = DecodeXml(data, count, longValues)) return *text;
    return u"<Damaged xml>";
}

std::u16string CDataConversion::ConvertVarBinary(const uint8_t* data, uint16_t count, const CLongValueFile* longValues, bool preview,
                                                 std::u16string_view missingText) {
    if (!longValues) return ConvertBinary(data, count);
    // Only a long value is replaced by this marker; one held in the row is written out in full
    // even for a preview.
    if (preview) return u"<Binary data>";
    std::u16string text;
    // Pieces that came before a failure are discarded, since a cut-off run of hex digits would
    // look like a complete, shorter value.
    if (!StreamLongValue(*longValues, LocationOf(data, count), ELongValueKind::kHex,
                        [&](std::u16string_view piece) { text += piece; }))
        return std::u16string(missingText);
    return text;
}

// A long value is read only up to the size of head, so the cost of a preview does not grow with
// the value.
std::u16string CDataConversion::PreviewBinary(const uint8_t* data, uint16_t count, const CLongValueFile* longValues) {
    uint8_t head[kPreviewBinaryBytes];
    const uint8_t* shown = data;
    size_t taken = count;
    uint64_t size = count;
    if (longValues) {
        const ferrox::store::STLocation at = LocationOf(data, count);
        if (!longValues->IsReadable(at)) return u"<Unreadable>";
        size = longValues->AvailableLength(at);
        // May be fewer bytes than asked for, so the count that was read decides what is shown.
        taken = longValues->ReadPiece(at, 0, head, sizeof head);
        shown = head;
    }
    taken = std::min<size_t>(taken, kPreviewBinaryBytes);
    std::u16string text = u"0x" + CDataConversion().ConvertBinary(shown, taken);
    // Compares with the bytes shown, so the total also appears after a short read, not only when
    // the limit cuts the value.
    if (size > taken) text += u"\u2026 (" + ferrox::Utf8ToUtf16(std::to_string(size)) + u" bytes)";
    return text;
}

// The value describes itself: byte 0 is the base type, and the header length follows from it. With
// exportForm, float and real get the text that reads back exactly, and the older date types use
// another converter.
std::u16string CDataConversion::ConvertVariant(const uint8_t* data, uint16_t count, bool exportForm) {
    using namespace tarnwick::xtype;
    if (!data || count < 2) return {};
    const uint8_t base = data[0];
    const int offset = VariantOffset(base);
    // Has to come before the switch: it ensures that the scale bytes data[2] and data[3] exist for
    // the types that read them.
    if (offset < 0 || count < offset) return {};
    const uint8_t* value = data + offset;
    // The value has no length of its own; it is what remains after the header. An int variant of 6
    // bytes leaves 4.
    const auto n = static_cast<uint16_t>(count - offset);
    switch (base) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: return ConvertInteger(value, n);
    case kBit: return n >= 1 ? ConvertBit(value) : std::u16string();
    case kMoney: case kSmallMoney: return ConvertMoney(value, n);
    case kDecimal: case kNumeric: return ConvertDecimal(value, n, data[3]);
    case kFloat:
        // ConvertFloat and ConvertFloatExact take no count, so the length is checked here.
        if (n < 8) return {};
        return exportForm ? ConvertFloatExact(value) : ConvertFloat(value);
    case kReal:
        if (n < 4) return {};
        return exportForm ? ConvertRealExact(value) : ConvertReal(value);
    case kSmallDateTime: case kDateTime:
        return exportForm ? ConvertDateTime24(value, n, true) : ConvertDateTime12(value, n);
    case kDate: return ConvertDate2008(value, n);
    case kTime: case kDateTime2: case kDateTimeOffset: return ConvertDateTime2008(base, value, n, data[2]);
    case kUniqueIdentifier: return ConvertGuid(value, n);
    case kBinary: case kVarBinary: return ConvertBinary(value, n);
    case kChar: case kVarChar: return ConvertChar(value, n);
    case kNChar: case kNVarChar: return ConvertNChar(value, n);
    default: return {};
    }
}

// An empty optional means that the type is not handled here, not that the value is empty or
// damaged; ConvertForPreview relies on that to go on to its own switch.
std::optional<std::u16string> CDataConversion::ConvertCharacterType(uint8_t type, const uint8_t* data,
                                                                    uint16_t count, const CLongValueFile* longValues) {
    using namespace tarnwick::xtype;
    switch (type) {
    case kChar: return ConvertChar(data, count);
    case kVarChar: return ConvertVarChar(data, count, longValues);
    case kText: return ConvertText(data, count, longValues);
    case kNChar: return ConvertNChar(data, count);
    case kNVarChar: return ConvertNVarChar(data, count, longValues);
    case kNText: return ConvertNText(data, count, longValues);
    case kXml: return ConvertXml(data, count, longValues);
    case kSqlVariant: return ConvertVariant(data, count);
    default: return std::nullopt;
    }
}

// Null data and a zero count both give empty text, so a caller that shows NULL has to tell it
// apart beforehand, as PreviewEntryText does.
std::u16string CDataConversion::ConvertForPreview(const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                                                  const CLongValueFile* longValues, uint32_t codePage) {
    using namespace tarnwick::xtype;
    if (!data || count == 0) return {};
    CDataConversion c(codePage);
    if (auto text = c.ConvertCharacterType(type, data, count, longValues)) return *text;
    switch (type) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: return c.ConvertInteger(data, count);
    case kBit: return c.ConvertBit(data) == u"1" ? u"True" : u"False";
    case kMoney: case kSmallMoney: return c.ConvertMoney(data, count);
    case kDecimal: case kNumeric: return c.ConvertDecimal(data, count, scale);
    case kFloat: return count >= 8 ? c.ConvertFloat(data) : std::u16string();
    case kReal: return count >= 4 ? c.ConvertReal(data) : std::u16string();
    case kSmallDateTime: case kDateTime: return c.ConvertDateTime12(data, count);
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
        return c.ConvertDateTime2008(type, data, count, scale);
    case kUniqueIdentifier: return c.ConvertGuid(data, count);
    case kBinary: case kVarBinary: case kClrType: case kImage: case kTimestamp:
        // The type no longer matters here; these are all shown as the first bytes in hex.
        return PreviewBinary(data, count, longValues);
    case kVector:
        if (auto text = DecodeVector(data, count, longValues)) return *text;
        return u"<Damaged vector>";
    default: return {};
    }
}

// A length word of 0 is NULL, while 0x8000 has a count of 0 and so gives empty text. The low 15
// bits are the count: 0x8010 means 16 payload bytes.
std::u16string CDataConversion::PreviewEntryText(uint16_t lengthWord, const uint8_t* payload, uint8_t type,
                                                 uint8_t bitPos, uint8_t scale,
                                                 const CLongValueFile* longValues) {
    if (lengthWord == 0) return u"NULL";
    const auto count = static_cast<uint16_t>(lengthWord & 0x7FFF);
    if (count == 0 || !payload) return {};
    // The file is passed on only when the length word marks a long value; otherwise the converters
    // would read ordinary payload bytes as a location.
    const CLongValueFile* entryLongValues = ferrox::store::IsLongValue(lengthWord) ? longValues : nullptr;
    if (type == tarnwick::xtype::kBit) {
        // Keeps just this column's bit, as ConvertBit accepts any nonzero byte. With payload 0x05,
        // position 2 leaves 0x04 and shows True, while position 1 leaves 0 and shows False. A
        // position above 7 reads as 0.
        const uint8_t masked = bitPos < 8 ? static_cast<uint8_t>(payload[0] & (1u << bitPos)) : 0;
        return ConvertForPreview(&masked, type, 1, scale, nullptr);
    }
    return ConvertForPreview(payload, type, count, scale, entryLongValues);
}
