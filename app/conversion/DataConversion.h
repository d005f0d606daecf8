#pragma once
// Turns the stored bytes of one column value, exactly as they stand in a record store file,
// into text. Integers, money and decimals are converted with integer arithmetic; dates with
// the proleptic Gregorian calendar. A value whose byte count does not fit its type (damaged
// data) is never read past its bytes and gives empty text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/LongValueFile.h"

class CDataConversion {
public:
    // codePage: the Windows code page of the 8-bit text this conversion widens (the column's
    // collation's); 0 for the configured ANSI code page.
    explicit CDataConversion(uint32_t codePage = 0) : m_nCodePage(codePage) {}
    virtual ~CDataConversion() = default;

    std::u16string ConvertInteger(const uint8_t* data, uint16_t count);
    // The Append forms add the text the Convert form gives to out: the export converts every
    // value into one text it reuses, with no string of its own per value.
    static void AppendInteger(std::u16string& out, const uint8_t* data, uint16_t count);
    static void AppendMoney(std::u16string& out, const uint8_t* data, uint16_t count);
    static void AppendDecimal(std::u16string& out, const uint8_t* data, uint16_t count, uint8_t scale);
    static void AppendFloatExact(std::u16string& out, const uint8_t* data);
    static void AppendRealExact(std::u16string& out, const uint8_t* data);
    static void AppendDateTime24(std::u16string& out, const uint8_t* data, uint16_t count, bool milliseconds);
    static void AppendGuid(std::u16string& out, const uint8_t* data, uint16_t count);
    static void AppendBinary(std::u16string& out, const uint8_t* data, size_t count);
    void AppendChar(std::u16string& out, const uint8_t* data, size_t count) const;
    static void AppendNChar(std::u16string& out, const uint8_t* data, size_t count);
    std::u16string ConvertBit(const uint8_t* data);
    std::u16string ConvertMoney(const uint8_t* data, uint16_t count);
    std::u16string ConvertDecimal(const uint8_t* data, uint16_t count, uint8_t scale);
    std::u16string ConvertFloat(const uint8_t* data);
    std::u16string ConvertReal(const uint8_t* data);
    // Texts that read back as the same double / single: the shortest that round-trips.
    std::u16string ConvertFloatExact(const uint8_t* data);
    std::u16string ConvertRealExact(const uint8_t* data);

    // half = half the byte count: 2 for smalldatetime, 4 for datetime.
    std::u16string ConvertDate(const uint8_t* day, uint16_t half);
    std::u16string ConvertTime12(const uint8_t* time, uint16_t half);
    std::u16string ConvertTime24(const uint8_t* time, uint16_t half);
    std::u16string ConvertDateTime12(const uint8_t* data, uint16_t count);
    // With milliseconds, a datetime keeps its 1/300 s ticks as the server shows them.
    std::u16string ConvertDateTime24(const uint8_t* data, uint16_t count, bool milliseconds = false);

    // The 2008 types, scale = the column's fractional digits (0 to 7): "YYYY-MM-DD",
    // "HH:MM:SS[.f...]", "YYYY-MM-DD HH:MM:SS[.f...]", the last with " +HH:MM" for an offset.
    std::u16string ConvertDate2008(const uint8_t* data, uint16_t count);
    std::u16string ConvertTime2008(const uint8_t* data, uint16_t count, uint8_t scale);
    std::u16string ConvertDateTime2(const uint8_t* data, uint16_t count, uint8_t scale);
    std::u16string ConvertDateTimeOffset(const uint8_t* data, uint16_t count, uint8_t scale);
    // One of the four by storage type; empty text for any other type.
    std::u16string ConvertDateTime2008(uint8_t type, const uint8_t* data, uint16_t count, uint8_t scale);
    // Bytes of the time part for a scale: 3, 4 or 5.
    static int TimeByteCount(uint8_t scale);

    std::u16string ConvertGuid(const uint8_t* data, uint16_t count = 16);
    std::u16string ConvertBinary(const uint8_t* data, size_t count);
    std::u16string ConvertChar(const uint8_t* data, size_t count);
    std::u16string ConvertNChar(const uint8_t* data, size_t count);

    std::u16string ConvertText(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    std::u16string ConvertNText(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    std::u16string ConvertVarChar(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    std::u16string ConvertNVarChar(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    // longValues: the table's long-value file when data is the location of a long value there,
    // nullptr for a value held in the entry itself.
    // The text of a stored xml value (binary XML, in the row or in the long-value file); nullopt when
    // it does not decode. ConvertXml shows such a value as "<Damaged xml>".
    static std::optional<std::u16string> DecodeXml(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    std::u16string ConvertXml(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    // A vector (SQL Server 2025) as the JSON array the server shows, "[0.1,2,30]": each element
    // in the shortest text that gives back the same single (or half) precision value, so a
    // replay into a vector column stores the same bytes. Empty when the bytes are no vector
    // (no 8-byte header of magic 0xA9 and layout 1, an element type not known, a length that
    // does not fit the element count).
    static std::optional<std::u16string> DecodeVector(const uint8_t* data, uint16_t count,
                                                      const CLongValueFile* longValues);
    // preview: a long value is not read and shows "<Binary data>". Otherwise a long value whose
    // location cannot be read gives missingText.
    std::u16string ConvertVarBinary(const uint8_t* data, uint16_t count, const CLongValueFile* longValues, bool preview,
                                    std::u16string_view missingText = u"NULL");
    // exportForm: floats, reals and dates inside the variant get the export form's exact
    // texts, as they do in columns of their own type.
    std::u16string ConvertVariant(const uint8_t* data, uint16_t count, bool exportForm = false);
    // Character, XML and variant values read alike in the preview and the export; nullopt
    // for every other type.
    std::optional<std::u16string> ConvertCharacterType(uint8_t type, const uint8_t* data, uint16_t count,
                                                       const CLongValueFile* longValues);

    // How a long value's bytes become text.
    enum class ELongValueKind { kAnsi, kUtf16, kHex };
    // Converts a long value in pieces, handing each piece of text to sink; the pieces joined are
    // the text of a whole-value conversion. False (nothing handed on) when its location cannot
    // be read.
    static bool StreamLongValue(const CLongValueFile& file, const ferrox::store::STLocation& at, ELongValueKind kind,
                                const std::function<void(std::u16string_view)>& sink,
                                size_t chunkSize = 1 << 20, uint32_t codePage = 0);
    static ferrox::store::STLocation LocationOf(const uint8_t* data, uint16_t count) {
        return ferrox::store::DecodeLocation(data, count);
    }

    // The preview form of a value (the record list): the text of the stored bytes, as the
    // dispatcher of the record preview gives it.
    // The preview's one form of every binary value, in the row or long (binary, varbinary,
    // image, timestamp, CLR types): "0x" and the digits of its first bytes, then its size when
    // it holds more; "<Unreadable>" for a long value that cannot be read.
    static constexpr size_t kPreviewBinaryBytes = 32;
    static std::u16string PreviewBinary(const uint8_t* data, uint16_t count, const CLongValueFile* longValues);
    static std::u16string ConvertForPreview(const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                                            const CLongValueFile* longValues, uint32_t codePage = 0);
    // The preview text of one record store entry: "NULL" for a NULL entry, empty text for a
    // present empty value; a bit column's byte is masked with its bit position first.
    static std::u16string PreviewEntryText(uint16_t lengthWord, const uint8_t* payload, uint8_t type,
                                           uint8_t bitPos, uint8_t scale, const CLongValueFile* longValues);

    // 8-bit text in this conversion's code page.
    std::u16string Widen(const uint8_t* data, size_t count) const;

private:
    uint32_t m_nCodePage = 0;
};

// The text bytes of the datetime conversions, shared with tests.
namespace tarnwick {
struct STCivilDate {
    int32_t nYear;
    uint32_t nMonth;
    uint32_t nDay;
};
// Day 0 = 1 January 1900; any day number of the datetime range.
STCivilDate CivilFromDayNumber(int64_t day);
}  // namespace tarnwick
