#pragma once
// Column types and values of the table layer. A type carries the syscolumns fields a server
// stores for it (xtype, xusertype, length, precision, scale); a value is encoded into the
// bytes a server keeps in a record (or in long-value fragments) by EncodeValue.
#include <cstdint>
#include <string>
#include <vector>

#include "TestPage.h"

namespace testdb {

struct STTestType {
    uint8_t nXType = 0;
    uint16_t nUserType = 0;
    int16_t nLength = 0;     // bytes; 16 for text/ntext/image (the text pointer), -1 for max
    uint8_t nPrec = 0;
    uint8_t nScale = 0;

    bool IsLob() const { return nXType == 34 || nXType == 35 || nXType == 99; }
    // Stored in the variable part of a record (text pointers included).
    bool IsVariable() const {
        return IsLob() || nXType == 165 || nXType == 167 || nXType == 231 || nXType == 98 || nXType == 241 ||
               nXType == 240 ||  // 2008 CLR types
               nXType == 244;    // 2025 json
    }
    bool IsBit() const { return nXType == 104; }
    bool IsUnicode() const { return nXType == 239 || nXType == 231 || nXType == 99 || nXType == 241; }
};

// Every storage type code the catalog knows.
inline constexpr STTestType kImage{34, 34, 16, 0, 0};
inline constexpr STTestType kText{35, 35, 16, 0, 0};
inline constexpr STTestType kUniqueIdentifier{36, 36, 16, 0, 0};
inline constexpr STTestType kTinyInt{48, 48, 1, 3, 0};
inline constexpr STTestType kSmallInt{52, 52, 2, 5, 0};
inline constexpr STTestType kInt{56, 56, 4, 10, 0};
inline constexpr STTestType kSmallDateTime{58, 58, 4, 16, 0};
inline constexpr STTestType kReal{59, 59, 4, 24, 0};
inline constexpr STTestType kMoney{60, 60, 8, 19, 4};
inline constexpr STTestType kDateTime{61, 61, 8, 23, 3};
inline constexpr STTestType kFloat{62, 62, 8, 53, 0};
inline constexpr STTestType kSqlVariant{98, 98, 8016, 0, 0};
inline constexpr STTestType kNText{99, 99, 16, 0, 0};
inline constexpr STTestType kBit{104, 104, 1, 1, 0};
inline constexpr STTestType kSmallMoney{122, 122, 4, 10, 4};
inline constexpr STTestType kBigInt{127, 127, 8, 19, 0};
inline constexpr STTestType kTimestamp{189, 80, 8, 0, 0};
inline constexpr STTestType kXml{241, 241, -1, 0, 0};
inline constexpr STTestType kSysName{231, 256, 256, 0, 0};
// SQL Server 2025: json, a (max) type of its own binary form (its values are given as Raw bytes).
inline constexpr STTestType kJson{244, 244, -1, 0, 0};

STTestType Char(int16_t n);
STTestType VarChar(int16_t n);      // n = -1: varchar(max)
STTestType NChar(int16_t n);        // n in characters; length 2n
STTestType NVarChar(int16_t n);     // n in characters; -1: nvarchar(max)
STTestType Binary(int16_t n);
STTestType VarBinary(int16_t n);
STTestType Decimal(uint8_t prec, uint8_t scale);
STTestType Numeric(uint8_t prec, uint8_t scale);
// SQL Server 2025: vector(n) is varbinary (xtype 165) of user type 255, its length the 8-byte
// header and n elements of 4 bytes (float32) or 2 (float16). Its values: VectorBytes.
STTestType Vector(int16_t elements, bool half = false);
// A vector value as the server stores it: magic 0xA9, layout 1, the element count, the element
// type (0 float32, 1 float16), three reserved bytes, then the elements.
Bytes VectorBytes(const std::vector<float>& elements);
Bytes HalfVectorBytes(const std::vector<uint16_t>& halves);

// How a long value is laid out on text pages.
enum class ELobShape {
    kAuto,          // small root up to the database's small-root limit, else a large root tree
    kSmallRoot,
    kDataFragment,  // the text pointer names one data fragment directly
    kLargeRoot,     // large root (type 4 in 2000 files, 5 in 2005) over data fragments
    kInternalNode,  // the text pointer names an internal node over data fragments
};

// A column value. Integers, doubles and strings are converted by the column's type:
// strings are parsed for datetime ("YYYY-MM-DD HH:MM:SS.mmm"), smalldatetime, money,
// decimal/numeric ("-12.3400") and uniqueidentifier; taken as 8-bit (Windows-1252 bytes
// of the UTF-8 text's code points below 256) for char/varchar/text; as UTF-16LE for the
// national types. Raw bytes are stored exactly as given.
class CTestValue {
public:
    enum class EKind { kNull, kInt, kDouble, kString, kRaw, kAddedLater };

    CTestValue() = default;
    CTestValue(std::nullptr_t) {}
    CTestValue(int v) : m_eKind(EKind::kInt), m_nInt(v) {}
    CTestValue(long v) : m_eKind(EKind::kInt), m_nInt(v) {}
    CTestValue(long long v) : m_eKind(EKind::kInt), m_nInt(v) {}
    CTestValue(unsigned v) : m_eKind(EKind::kInt), m_nInt(v) {}
    CTestValue(double v) : m_eKind(EKind::kDouble), m_dValue(v) {}
    CTestValue(const char* s) : m_eKind(EKind::kString), m_strText(s) {}
    CTestValue(std::string s) : m_eKind(EKind::kString), m_strText(std::move(s)) {}
    // Bytes stored as given: a char/varchar/text value of a column of any collation, spelt out
    // by the test rather than narrowed by the code under test. A string value is text in 1252.
    static CTestValue Raw(Bytes bytes);
    // The column was added to the table (ALTER TABLE ADD) after the row was written: the
    // record ends before it, with the column count, fixed part and variable columns it had
    // then. Only the last columns of a row can be so.
    static CTestValue AddedLater();

    // Storage options.
    CTestValue& OffRow() { m_bOffRow = true; return *this; }          // variable value stored off the row
    CTestValue& Shape(ELobShape shape) { m_eShape = shape; return *this; }

    EKind GetKind() const { return m_eKind; }
    bool IsNull() const { return m_eKind == EKind::kNull; }
    bool IsAddedLater() const { return m_eKind == EKind::kAddedLater; }
    bool IsOffRow() const { return m_bOffRow; }
    ELobShape GetShape() const { return m_eShape; }
    int64_t GetInt() const { return m_nInt; }
    double GetDouble() const { return m_dValue; }
    const std::string& GetText() const { return m_strText; }
    const Bytes& GetRaw() const { return m_raw; }

private:
    EKind m_eKind = EKind::kNull;
    int64_t m_nInt = 0;
    double m_dValue = 0;
    std::string m_strText;
    Bytes m_raw;
    bool m_bOffRow = false;
    ELobShape m_eShape = ELobShape::kAuto;
};

// The stored bytes of a non-NULL value: fixed types padded/sized to the column's length,
// variable types as long as the value, long types the whole long value. ok (when given)
// turns false when a string cannot be parsed for the type.
Bytes EncodeValue(const STTestType& type, const CTestValue& value, bool* ok = nullptr);

// Values of any length that differ along their length (so that pieces of them differ from each
// other): text cycling through 26 letters from the first, bytes stepping by 7 from the seed.
std::string Letters(size_t n, char first = 'a');
Bytes Pattern(size_t n, uint8_t seed);

// Date helpers: day number since 1900-01-01 of a proleptic Gregorian date.
int32_t DayNumber(int year, int month, int day);

}  // namespace testdb
