// Binary XML to text in one pass over the tokens. Open elements and nested documents live on
// explicit stacks, so deep nesting cannot exhaust the call stack, and every step of the token
// loop consumes at least one byte, so no input loops forever.
#include "conversion/BinaryXml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePages.h"

namespace bx = binaryxml;

namespace {

// The server refuses XML nested deeper than 128 levels; the margin keeps any value it could
// have stored while bounding the stacks a damaged value can build.
constexpr size_t kMaxDepth = 4096;
// A name is written again at each use, so a short damaged value could ask for an endless text.
constexpr size_t kMaxTextUnits = size_t{1} << 30;
constexpr std::u16string_view kXmlPrefix = u"xml";
constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";
constexpr std::u16string_view kXmlnsPrefix = u"xmlns";
constexpr std::u16string_view kXmlnsColon = u"xmlns:";

constexpr int64_t kDaysToUnixEpoch = 719162;   // 0001-01-01 to 1970-01-01
constexpr int64_t kDaysTo1900 = 693595;        // 0001-01-01 to 1900-01-01
constexpr int64_t kLastDay = 3652058;          // 9999-12-31 counted from 0001-01-01
constexpr int64_t kFirstDateTimeDay = -53690;  // 1753-01-01 counted from 1900-01-01
constexpr int64_t kLastDateTimeDay = 2958463;  // 9999-12-31 counted from 1900-01-01
constexpr int64_t kDateTimeTicksPerDay = 24LL * 60 * 60 * 300;
constexpr int64_t kMinutesPerDay = 24 * 60;
constexpr int64_t kUnitsPerSecond = 10000000;  // the 2008 time types count 100 ns units
constexpr int64_t kUnitsPerDay = 86400 * kUnitsPerSecond;
constexpr int kMaxZoneMinutes = 14 * 60;

// ---------------------------------------------------------------------------------------
// Text of typed values.

void AppendAscii(std::u16string& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

template <typename T>
void AppendInteger(std::u16string& out, T value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    AppendAscii(out, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// Zero-padded to width, for the fields of dates and times.
void AppendPadded(std::u16string& out, uint64_t value, int width) {
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 20);
    for (int i = n; i < width; ++i) out += u'0';
    while (n > 0) out += static_cast<char16_t>(buffer[--n]);
}

void AppendHexDigit(std::u16string& out, unsigned nibble) { out += u"0123456789ABCDEF"[nibble & 0xF]; }

void AppendHexBytes(std::u16string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        AppendHexDigit(out, bytes[i] >> 4);
        AppendHexDigit(out, bytes[i]);
    }
}

void AppendBase64(std::u16string& out, const uint8_t* bytes, size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = count - i;
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) : 0);
        out += static_cast<char16_t>(kAlphabet[group >> 18]);
        out += static_cast<char16_t>(kAlphabet[(group >> 12) & 0x3F]);
        out += left > 1 ? static_cast<char16_t>(kAlphabet[(group >> 6) & 0x3F]) : u'=';
        out += left > 2 ? static_cast<char16_t>(kAlphabet[group & 0x3F]) : u'=';
    }
}

// xs:float and xs:double cast to xs:string: the shortest digits that read back as the same
// value, plain between 1.0E-6 and 1.0E6, otherwise d.dddE-n with at least one fraction digit,
// so zero is 0.0E0. The server has no NaN; INF and -INF are the XSD spellings.
template <typename T>
void AppendFloating(std::u16string& out, T value) {
    if (std::isnan(value)) return AppendAscii(out, "NaN");
    if (std::isinf(value)) return AppendAscii(out, value < 0 ? "-INF" : "INF");
    char buffer[64];
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1e-6 && magnitude < 1e6) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return AppendAscii(out, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    std::string_view exponent = text.substr(e + 1);
    AppendAscii(out, mantissa);
    if (mantissa.find('.') == std::string_view::npos) AppendAscii(out, ".0");
    out += u'E';
    if (exponent.front() == '-') out += u'-';
    exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    AppendAscii(out, exponent);
}

// A decimal's magnitude is four little-endian 32-bit words; up to 39 digits.
std::string DecimalDigits(uint32_t words[4]) {
    std::string reversed;
    while (words[0] != 0 || words[1] != 0 || words[2] != 0 || words[3] != 0) {
        uint64_t remainder = 0;
        for (int i = 3; i >= 0; --i) {
            const uint64_t part = remainder << 32 | words[i];
            words[i] = static_cast<uint32_t>(part / 10);
            remainder = part % 10;
        }
        reversed += static_cast<char>('0' + remainder);
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

// canonical: xs:decimal drops trailing fraction zeros and a bare point ("87", "20.003"); the
// SQL decimal types keep all `scale` fraction digits.
void AppendDecimal(std::u16string& out, uint32_t words[4], uint8_t scale, bool negative, bool canonical) {
    std::string digits = DecimalDigits(words);
    const bool zero = digits.empty();
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    if (canonical) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (negative && !zero) out += u'-';
    AppendAscii(out, whole);
    if (!fraction.empty()) {
        out += u'.';
        AppendAscii(out, fraction);
    }
}

// Money counts 1/10000; written with its four decimals, as a SQL money value is. No source gives
// the server's text for this token, which typed XML does not produce.
void AppendMoney(std::u16string& out, int64_t value) {
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) out += u'-';
    AppendInteger(out, magnitude / 10000);
    out += u'.';
    AppendPadded(out, magnitude % 10000, 4);
}

struct STDate {
    int64_t nYear;
    int nMonth, nDay;
};

// Proleptic Gregorian date of a day counted from 0001-01-01.
STDate DateOfDay(int64_t day) {
    const int64_t z = day - kDaysToUnixEpoch + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return STDate{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// XSD dates count days as d-1 + 31 * (m-1 + 12 * (y+9999)), so every month has 31 slots and the
// impossible ones are damage.
bool PackedDate(int64_t days, STDate& date) {
    date = STDate{days / 372 - 9999, static_cast<int>(days / 31 % 12) + 1, static_cast<int>(days % 31) + 1};
    return date.nYear <= 9999 && date.nDay <= DaysInMonth(date.nYear, date.nMonth);
}

void AppendDate(std::u16string& out, const STDate& date) {
    if (date.nYear < 0) out += u'-';
    AppendPadded(out, static_cast<uint64_t>(date.nYear < 0 ? -date.nYear : date.nYear), 4);
    out += u'-';
    AppendPadded(out, static_cast<uint64_t>(date.nMonth), 2);
    out += u'-';
    AppendPadded(out, static_cast<uint64_t>(date.nDay), 2);
}

// Fraction digits after the point with the trailing zeros cut; nothing for a whole second.
void AppendFraction(std::u16string& out, uint64_t fraction, int digits) {
    if (fraction == 0) return;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out += u'.';
    AppendPadded(out, fraction, digits);
}

// units: 100 ns units since midnight, below one day.
void AppendTimeOfDay(std::u16string& out, int64_t units) {
    const int64_t seconds = units / kUnitsPerSecond;
    AppendPadded(out, static_cast<uint64_t>(seconds / 3600), 2);
    out += u':';
    AppendPadded(out, static_cast<uint64_t>(seconds / 60 % 60), 2);
    out += u':';
    AppendPadded(out, static_cast<uint64_t>(seconds % 60), 2);
    AppendFraction(out, static_cast<uint64_t>(units % kUnitsPerSecond), 7);
}

void AppendZone(std::u16string& out, int minutes) {
    if (minutes == 0) {
        out += u'Z';
        return;
    }
    out += minutes < 0 ? u'-' : u'+';
    const int magnitude = minutes < 0 ? -minutes : minutes;
    AppendPadded(out, static_cast<uint64_t>(magnitude / 60), 2);
    out += u':';
    AppendPadded(out, static_cast<uint64_t>(magnitude % 60), 2);
}

// ---------------------------------------------------------------------------------------
// Escaping.

std::string HexByte(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0xF];
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

void AppendReference(std::u16string& out, uint32_t code, int width) {
    out += u"&#x";
    int digits = 1;
    while (digits < 8 && (code >> (4 * digits)) != 0) ++digits;
    for (int i = digits; i < width; ++i) out += u'0';
    for (int i = digits - 1; i >= 0; --i) AppendHexDigit(out, code >> (4 * i));
    out += u';';
}

// So that reparsing gives the same characters: CR always, tab and LF in attributes, where a
// parser would normalise them.
const char16_t* EntityOf(char16_t c, bool attribute) {
    switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'\r': return u"&#xD;";
    case u'"': return attribute ? u"&quot;" : nullptr;
    case u'\t': return attribute ? u"&#x9;" : nullptr;
    case u'\n': return attribute ? u"&#xA;" : nullptr;
    default: return nullptr;
    }
}

// A surrogate pair becomes one eight-digit reference; a lone surrogate, which the server does not
// check, passes through.
void AppendEscaped(std::u16string& out, std::u16string_view text, bool attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (const char16_t* entity = EntityOf(c, attribute)) {
            out += entity;
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendReference(out, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u), 8);
            ++i;
        } else {
            out += c;
        }
    }
}

// A text node of white space alone keeps its last character as a reference, so that a parser
// that drops white-space nodes still keeps it.
void AppendTextNode(std::u16string& out, std::u16string_view text) {
    bool blank = !text.empty();
    for (char16_t c : text) blank = blank && IsWhiteSpace(c);
    if (!blank) return AppendEscaped(out, text, false);
    AppendEscaped(out, text.substr(0, text.size() - 1), false);
    AppendReference(out, text.back(), 1);
}

// ---------------------------------------------------------------------------------------
// The reader.

struct STQName {
    uint32_t nNamespace, nPrefix, nLocal;  // indexes into the name table
};

struct STDocument {
    // Name 0 is the empty string; qname 0 is never valid.
    std::vector<std::u16string> vecNames{std::u16string()};
    std::vector<STQName> vecQNames{STQName{0, 0, 0}};
    // Elements open in the enclosing documents, which this one may not close.
    size_t nOuterElements = 0;
    // Only metadata so far: an XML declaration may stand here.
    bool bAtStart = true;
    // No content yet: a document type may stand here.
    bool bInProlog = true;
    bool bDocTypeSeen = false;
};

// Adjacent atomic values form one text: strings run together, typed values are set apart by
// a space (the server's rule for lists of values is not documented).
struct STRun {
    std::u16string strText;
    bool bLastTyped = false;
    bool bAny = false;
};

struct STAttribute {
    std::u16string strName;  // as written: "prefix:local", "local", "xmlns" or "xmlns:p"
    std::u16string strPrefix, strUri;
    bool bDeclaration = false;
    STRun value;
};

struct STStartTag {
    std::u16string strPrefix, strLocal, strUri;
    std::vector<STAttribute> vecAttributes;
};

struct STOpenElement {
    size_t nNameStart, nNameLength;  // the name inside the start tag already written
    size_t nTagEnd;                  // text length after the start tag's '>'
    size_t nScopeSize;
};

struct STBinding {
    std::u16string strPrefix, strUri;
};

class CBinaryXmlReader {
public:
    CBinaryXmlReader(const uint8_t* data, size_t size, std::u16string& text)
        : m_pData(data), m_nSize(data ? size : 0), m_strText(text) {}

    bool Run();
    const std::string& GetError() const { return m_strError; }

private:
    // Bytes.
    bool Fail(const std::string& reason) { return Fail(reason, m_nTokenPos); }
    bool Fail(const std::string& reason, size_t pos);
    bool Truncated() { return Fail("truncated value"); }
    bool ReadByte(uint8_t& value);
    bool ReadBytes(size_t count, const uint8_t*& bytes);
    bool ReadMultiByte(int maxBytes, uint64_t maxValue, uint64_t& value);
    bool ReadMb32(uint32_t& value);
    bool ReadLength(bool wide, size_t& length);
    bool ReadTextData(bool wide, std::u16string& text);
    bool TakeToken(uint8_t token);

    // Names and documents.
    bool ReadHeader();
    bool ReadMetadata(uint8_t token);
    bool ReadQNameDef();
    bool GetName(uint32_t index, std::u16string& name);
    bool ReadQName(std::u16string& prefix, std::u16string& local, std::u16string& uri);
    STDocument& Doc() { return m_vecDocuments.back(); }
    bool CheckDepth();

    // Structure.
    bool ReadToken(uint8_t token);
    bool ReadStartTagToken(uint8_t token, bool& consumed);
    bool ReadContentToken(uint8_t token, bool atStart);
    bool BeginElement();
    bool BeginAttribute();
    bool WriteStartTag();
    bool BindNamespaces(std::vector<STBinding>& own, std::vector<STBinding>& implied);
    void AppendAttribute(std::u16string_view name, std::u16string_view value);
    bool DeclareImplied(std::vector<STBinding>& own, std::vector<STBinding>& implied, const std::u16string& prefix,
                        const std::u16string& uri);
    const std::u16string* LookUp(std::u16string_view prefix) const;
    bool EndElement();
    bool ReadPi();
    bool ReadComment();
    bool ReadCData();
    bool ReadXmlDecl();
    bool ReadDocType();
    bool BeginNested();
    bool EndNested();
    void FlushText();
    bool Finish();

    // Atomic values.
    bool IsAtomic(uint8_t token) const;
    bool ReadValue(uint8_t token, STRun& run);
    bool ReadValueText(uint8_t token, std::u16string& out, bool& typed);
    bool ReadFixed(size_t count, const uint8_t*& bytes) { return ReadBytes(count, bytes) || Truncated(); }
    bool ReadInteger(uint8_t token, std::u16string& out);
    bool ReadMoney(size_t count, std::u16string& out);
    bool ReadBoolean(std::u16string& out);
    bool ReadFloating(uint8_t token, std::u16string& out);
    bool ReadDecimal(bool canonical, std::u16string& out);
    bool ReadSqlDateTime(std::u16string& out);
    bool ReadSqlSmallDateTime(std::u16string& out);
    bool ReadUuid(std::u16string& out);
    bool ReadBlob(bool wide, bool hex, std::u16string& out);
    bool ReadCodePageText(bool wide, std::u16string& out);
    bool ReadXsdDateTime(uint8_t token, std::u16string& out);
    bool ReadXsdDate(int64_t packed, std::u16string& out);
    bool ReadTime2(int64_t& units);
    bool ReadDate2(int64_t& day);
    bool ReadZone(int& minutes);
    bool Read2008Value(uint8_t token, std::u16string& out);
    bool ReadXsdQName(std::u16string& out);

    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    size_t m_nTokenPos = 0;
    uint8_t m_nVersion = 1;
    std::u16string& m_strText;
    std::string m_strError;

    std::vector<STDocument> m_vecDocuments;
    std::vector<STOpenElement> m_vecElements;
    std::vector<STBinding> m_vecScope;
    bool m_bInStartTag = false;
    STStartTag m_startTag;
    STRun m_pendingText;
    size_t m_nHeldUnits = 0;  // text held in the pending text or start tag, not yet written
};

bool CBinaryXmlReader::Fail(const std::string& reason, size_t pos) {
    if (m_strError.empty()) m_strError = reason + " at byte " + std::to_string(pos);
    return false;
}

bool CBinaryXmlReader::ReadByte(uint8_t& value) {
    if (m_nPos >= m_nSize) return false;
    value = m_pData[m_nPos++];
    return true;
}

bool CBinaryXmlReader::ReadBytes(size_t count, const uint8_t*& bytes) {
    if (count > m_nSize - m_nPos) return false;
    bytes = m_pData + m_nPos;
    m_nPos += count;
    return true;
}

// 7 bits a byte, least significant first, the high bit set on all but the last byte.
bool CBinaryXmlReader::ReadMultiByte(int maxBytes, uint64_t maxValue, uint64_t& value) {
    const char* overflow = maxBytes <= 5 ? "mb32 overflow" : "mb64 overflow";
    value = 0;
    for (int i = 0; i < maxBytes; ++i) {
        uint8_t b = 0;
        if (!ReadByte(b)) return Truncated();
        const uint64_t group = b & 0x7F;
        if (7 * i + 7 > 64 && (group >> (64 - 7 * i)) != 0) return Fail(overflow, m_nPos - 1);
        value |= group << (7 * i);
        if ((b & 0x80) == 0) return value <= maxValue || Fail(overflow, m_nPos - 1);
    }
    return Fail(overflow, m_nPos - 1);
}

bool CBinaryXmlReader::ReadMb32(uint32_t& value) {
    uint64_t wide = 0;
    if (!ReadMultiByte(5, INT32_MAX, wide)) return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

// wide: a 64-bit length (textdata64, blob64); the same encoding, up to ten bytes.
bool CBinaryXmlReader::ReadLength(bool wide, size_t& length) {
    uint64_t value = 0;
    if (!ReadMultiByte(wide ? 10 : 5, wide ? INT64_MAX : INT32_MAX, value)) return false;
    if (value > m_nSize - m_nPos) return Truncated();
    length = static_cast<size_t>(value);
    return true;
}

// The length counts UTF-16 units, not bytes.
bool CBinaryXmlReader::ReadTextData(bool wide, std::u16string& text) {
    uint64_t count = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadMultiByte(wide ? 10 : 5, wide ? INT64_MAX : INT32_MAX, count)) return false;
    if (count > (m_nSize - m_nPos) / 2 || !ReadBytes(2 * static_cast<size_t>(count), bytes)) return Truncated();
    text.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

bool CBinaryXmlReader::TakeToken(uint8_t token) {
    if (m_nPos >= m_nSize || m_pData[m_nPos] != token) return false;
    m_nTokenPos = m_nPos++;
    return true;
}

bool CBinaryXmlReader::ReadHeader() {
    const size_t start = m_nPos;
    const uint8_t* header = nullptr;
    if (!ReadBytes(5, header)) return Fail("truncated value", start);
    if (header[0] != bx::kSignature0 || header[1] != bx::kSignature1) return Fail("no binary XML signature", start);
    const uint8_t version = header[2] == 0 ? 1 : header[2];
    if (version > bx::kLastVersion) return Fail("unknown version " + std::to_string(header[2]), start + 2);
    const unsigned codePage = header[3] | header[4] << 8;
    if (codePage != bx::kUtf16CodePage) return Fail("unknown code page " + std::to_string(codePage), start + 3);
    // A nested document of version 2 turns the rest of its parent to version 2 as well.
    if (version > m_nVersion) m_nVersion = version;
    return true;
}

bool CBinaryXmlReader::ReadMetadata(uint8_t token) {
    switch (token) {
    case bx::kNameDef: {
        std::u16string name;
        if (!ReadTextData(false, name)) return false;
        Doc().vecNames.push_back(std::move(name));
        return true;
    }
    case bx::kQNameDef: return ReadQNameDef();
    case bx::kExtension: {
        // Application data; the server's own extensions are type annotations of typed columns
        // and change nothing in the text.
        size_t length = 0;
        const uint8_t* bytes = nullptr;
        return ReadLength(false, length) && ReadBytes(length, bytes);
    }
    default:  // kFlushNames: numbering starts again at 1 in both tables
        Doc().vecNames.resize(1);
        Doc().vecQNames.resize(1);
        return true;
    }
}

bool CBinaryXmlReader::ReadQNameDef() {
    STQName qname{};
    if (!ReadMb32(qname.nNamespace) || !ReadMb32(qname.nPrefix) || !ReadMb32(qname.nLocal)) return false;
    for (uint32_t index : {qname.nNamespace, qname.nPrefix, qname.nLocal}) {
        if (index >= Doc().vecNames.size()) return Fail("name index " + std::to_string(index) + " not defined");
    }
    Doc().vecQNames.push_back(qname);
    return true;
}

bool CBinaryXmlReader::GetName(uint32_t index, std::u16string& name) {
    if (index >= Doc().vecNames.size()) return Fail("name index " + std::to_string(index) + " not defined");
    name = Doc().vecNames[index];
    m_nHeldUnits += name.size();
    return true;
}

// The strings, not the indexes, are kept: a flush may empty the tables before they are written.
bool CBinaryXmlReader::ReadQName(std::u16string& prefix, std::u16string& local, std::u16string& uri) {
    uint32_t index = 0;
    if (!ReadMb32(index)) return false;
    if (index == 0 || index >= Doc().vecQNames.size())
        return Fail("qname index " + std::to_string(index) + " not defined");
    const STQName qname = Doc().vecQNames[index];
    return GetName(qname.nPrefix, prefix) && GetName(qname.nLocal, local) && GetName(qname.nNamespace, uri);
}

bool CBinaryXmlReader::CheckDepth() {
    if (m_vecElements.size() + m_vecDocuments.size() < kMaxDepth) return true;
    return Fail("nesting deeper than " + std::to_string(kMaxDepth));
}

bool CBinaryXmlReader::Run() {
    m_vecDocuments.emplace_back();
    m_vecScope = {STBinding{u"", u""}, STBinding{std::u16string(kXmlPrefix), std::u16string(kXmlNamespace)}};
    if (!ReadHeader()) return false;
    while (m_nPos < m_nSize) {
        m_nTokenPos = m_nPos;
        if (!ReadToken(m_pData[m_nPos++])) return false;
        if (m_strText.size() + m_nHeldUnits > kMaxTextUnits) return Fail("text longer than 2^30 characters");
    }
    return Finish();
}

bool CBinaryXmlReader::ReadToken(uint8_t token) {
    if (token == bx::kNameDef || token == bx::kQNameDef || token == bx::kExtension || token == bx::kFlushNames)
        return ReadMetadata(token);
    const bool atStart = Doc().bAtStart;
    Doc().bAtStart = false;
    if (m_bInStartTag) {
        bool consumed = false;
        if (!ReadStartTagToken(token, consumed)) return false;
        if (consumed) return true;
    }
    return ReadContentToken(token, atStart);
}

// After an element's name: its attributes up to ENDATTRIBUTES, or, without attributes, the
// first content token, which closes the start tag.
bool CBinaryXmlReader::ReadStartTagToken(uint8_t token, bool& consumed) {
    consumed = true;
    std::vector<STAttribute>& attributes = m_startTag.vecAttributes;
    if (token == bx::kAttribute) return BeginAttribute();
    if (token == bx::kEndAttributes) {
        if (attributes.empty()) return Fail("end of attributes without an attribute");
        return WriteStartTag();
    }
    if (!attributes.empty()) {
        if (!IsAtomic(token)) return Fail("attribute list not ended");
        return ReadValue(token, attributes.back().value);
    }
    consumed = false;
    return WriteStartTag();
}

bool CBinaryXmlReader::ReadContentToken(uint8_t token, bool atStart) {
    STDocument& doc = Doc();
    if (IsAtomic(token)) {
        doc.bInProlog = false;
        return ReadValue(token, m_pendingText);
    }
    FlushText();
    switch (token) {
    case bx::kElement: doc.bInProlog = false; return BeginElement();
    case bx::kEndElement: return EndElement();
    case bx::kPi: return ReadPi();
    case bx::kComment: return ReadComment();
    case bx::kCData: doc.bInProlog = false; return ReadCData();
    case bx::kNest: doc.bInProlog = false; return BeginNested();
    case bx::kEndNest: return EndNested();
    case bx::kXmlDecl:
        if (!atStart) return Fail("XML declaration after the start of the document");
        return ReadXmlDecl();
    case bx::kDocType:
        if (!doc.bInProlog || doc.bDocTypeSeen) return Fail("document type after the start of the content");
        return ReadDocType();
    case bx::kAttribute:
    case bx::kEndAttributes:
    case bx::kEndCData:
    case bx::kEncoding:
    case bx::kSystemId:
    case bx::kPublicId:
    case bx::kSubset: return Fail("misplaced token " + HexByte(token));
    // Also 0xED, XML text to be parsed: the .NET reader takes it, but the server's format has no
    // such token, so in a stored value it is damage.
    default: return Fail("unknown token " + HexByte(token));
    }
}

bool CBinaryXmlReader::BeginElement() {
    if (!CheckDepth()) return false;
    m_startTag = STStartTag();
    if (!ReadQName(m_startTag.strPrefix, m_startTag.strLocal, m_startTag.strUri)) return false;
    if (m_startTag.strLocal.empty()) return Fail("element without a local name");
    if (!m_startTag.strPrefix.empty() && m_startTag.strUri.empty()) return Fail("element prefix without a namespace");
    m_bInStartTag = true;
    return true;
}

// A namespace declaration is an attribute with no namespace and no local name whose prefix
// name is "xmlns" or "xmlns:p".
bool CBinaryXmlReader::BeginAttribute() {
    STAttribute attribute;
    std::u16string prefix;
    std::u16string local;
    if (!ReadQName(prefix, local, attribute.strUri)) return false;
    const bool declaresDefault = prefix == kXmlnsPrefix;
    const bool declaresPrefix = prefix.size() > kXmlnsColon.size() && prefix.starts_with(kXmlnsColon);
    if (attribute.strUri.empty() && local.empty() && (declaresDefault || declaresPrefix)) {
        attribute.bDeclaration = true;
        attribute.strName = prefix;
        if (declaresPrefix) attribute.strPrefix = prefix.substr(kXmlnsColon.size());
    } else {
        if (local.empty()) return Fail("attribute without a local name");
        if (prefix.empty() != attribute.strUri.empty()) return Fail("attribute prefix and namespace do not match");
        attribute.strName = prefix.empty() ? local : prefix + u':' + local;
        attribute.strPrefix = std::move(prefix);
    }
    m_nHeldUnits += attribute.strName.size();
    m_startTag.vecAttributes.push_back(std::move(attribute));
    return true;
}

const std::u16string* CBinaryXmlReader::LookUp(std::u16string_view prefix) const {
    for (auto it = m_vecScope.rbegin(); it != m_vecScope.rend(); ++it) {
        if (it->strPrefix == prefix) return &it->strUri;
    }
    return nullptr;
}

// A prefix whose namespace the scope does not already give is declared on the element, after
// its stored attributes, as the server's reader adds them. One element maps a prefix once.
bool CBinaryXmlReader::DeclareImplied(std::vector<STBinding>& own, std::vector<STBinding>& implied,
                                      const std::u16string& prefix, const std::u16string& uri) {
    if (prefix == kXmlnsPrefix) return true;
    for (const STBinding& binding : own) {
        if (binding.strPrefix == prefix) return binding.strUri == uri || Fail("prefix mapped to two namespaces");
    }
    const std::u16string* inScope = LookUp(prefix);
    if (inScope && *inScope == uri) return true;
    own.push_back(STBinding{prefix, uri});
    implied.push_back(STBinding{prefix, uri});
    return true;
}

// own: the prefixes this element maps, stored ones first; implied: those it must declare.
bool CBinaryXmlReader::BindNamespaces(std::vector<STBinding>& own, std::vector<STBinding>& implied) {
    for (const STAttribute& attribute : m_startTag.vecAttributes) {
        if (!attribute.bDeclaration) continue;
        for (const STBinding& binding : own) {
            if (binding.strPrefix == attribute.strPrefix && binding.strUri != attribute.value.strText)
                return Fail("prefix mapped to two namespaces");
        }
        own.push_back(STBinding{attribute.strPrefix, attribute.value.strText});
    }
    if (!DeclareImplied(own, implied, m_startTag.strPrefix, m_startTag.strUri)) return false;
    for (const STAttribute& attribute : m_startTag.vecAttributes) {
        if (attribute.bDeclaration || attribute.strPrefix.empty()) continue;
        if (!DeclareImplied(own, implied, attribute.strPrefix, attribute.strUri)) return false;
    }
    return true;
}

void CBinaryXmlReader::AppendAttribute(std::u16string_view name, std::u16string_view value) {
    m_strText.append(1, u' ').append(name).append(u"=\"");
    AppendEscaped(m_strText, value, true);
    m_strText += u'"';
}

bool CBinaryXmlReader::WriteStartTag() {
    m_bInStartTag = false;
    std::vector<STBinding> own;
    std::vector<STBinding> implied;
    if (!BindNamespaces(own, implied)) return false;

    STOpenElement element{};
    element.nScopeSize = m_vecScope.size();
    m_vecScope.insert(m_vecScope.end(), own.begin(), own.end());
    m_strText += u'<';
    element.nNameStart = m_strText.size();
    if (!m_startTag.strPrefix.empty()) m_strText.append(m_startTag.strPrefix).append(1, u':');
    m_strText += m_startTag.strLocal;
    element.nNameLength = m_strText.size() - element.nNameStart;
    for (const STAttribute& attribute : m_startTag.vecAttributes)
        AppendAttribute(attribute.strName, attribute.value.strText);
    for (const STBinding& binding : implied) {
        const std::u16string name = binding.strPrefix.empty() ? std::u16string(kXmlnsPrefix)
                                                              : std::u16string(kXmlnsPrefix) + u':' + binding.strPrefix;
        AppendAttribute(name, binding.strUri);
    }
    m_strText += u'>';
    element.nTagEnd = m_strText.size();
    m_vecElements.push_back(element);
    m_startTag = STStartTag();
    m_nHeldUnits = 0;
    return true;
}

// An element that wrote nothing, also one holding only an empty string, is written <a/>.
bool CBinaryXmlReader::EndElement() {
    if (m_vecElements.size() <= Doc().nOuterElements) return Fail("end of element without a start");
    const STOpenElement element = m_vecElements.back();
    m_vecElements.pop_back();
    m_vecScope.resize(element.nScopeSize);
    if (m_strText.size() == element.nTagEnd) {
        m_strText.back() = u'/';
        m_strText += u'>';
        return true;
    }
    const std::u16string name = m_strText.substr(element.nNameStart, element.nNameLength);
    m_strText.append(u"</").append(name).append(1, u'>');
    return true;
}

bool CBinaryXmlReader::ReadPi() {
    uint32_t index = 0;
    std::u16string target;
    std::u16string data;
    if (!ReadMb32(index) || !GetName(index, target) || !ReadTextData(false, data)) return false;
    if (target.empty()) return Fail("processing instruction without a target");
    m_strText.append(u"<?").append(target);
    if (!data.empty()) m_strText.append(1, u' ').append(data);
    m_strText += u"?>";
    m_nHeldUnits = 0;
    return true;
}

bool CBinaryXmlReader::ReadComment() {
    std::u16string comment;
    if (!ReadTextData(false, comment)) return false;
    m_strText.append(u"<!--").append(comment).append(u"-->");
    return true;
}

// The chunks up to CDATAEND form one section. A "]]>" inside is split across two sections, so
// the text still parses back to the same characters.
bool CBinaryXmlReader::ReadCData() {
    std::u16string section;
    do {
        std::u16string chunk;
        if (!ReadTextData(false, chunk)) return false;
        section += chunk;
        m_nHeldUnits += chunk.size();
        while (m_nPos < m_nSize && (m_pData[m_nPos] == bx::kNameDef || m_pData[m_nPos] == bx::kQNameDef ||
                                    m_pData[m_nPos] == bx::kExtension || m_pData[m_nPos] == bx::kFlushNames)) {
            m_nTokenPos = m_nPos;
            if (!ReadMetadata(m_pData[m_nPos++])) return false;
        }
    } while (TakeToken(bx::kCData));
    if (m_nPos >= m_nSize) return Fail("truncated value", m_nSize);
    if (!TakeToken(bx::kEndCData)) return Fail("CDATA section not ended", m_nPos);
    m_strText += u"<![CDATA[";
    for (size_t start = 0;;) {
        const size_t end = section.find(u"]]>", start);
        if (end == std::u16string::npos) {
            m_strText.append(section, start, std::u16string::npos);
            break;
        }
        m_strText.append(section, start, end + 2 - start).append(u"]]><![CDATA[");
        start = end + 2;
    }
    m_strText += u"]]>";
    m_nHeldUnits = 0;
    return true;
}

// The server does not keep the declaration; it is read only to be skipped.
bool CBinaryXmlReader::ReadXmlDecl() {
    std::u16string text;
    if (!ReadTextData(false, text)) return false;
    if (TakeToken(bx::kEncoding) && !ReadTextData(false, text)) return false;
    uint8_t standalone = 0;
    if (!ReadByte(standalone)) return Truncated();
    return standalone <= 2 || Fail("standalone flag " + std::to_string(standalone));
}

// Written only in the outermost document: a nested one stands inside content, where no document
// type may.
bool CBinaryXmlReader::ReadDocType() {
    Doc().bDocTypeSeen = true;
    std::u16string name;
    std::u16string systemId;
    std::u16string publicId;
    std::u16string subset;
    if (!ReadTextData(false, name)) return false;
    const bool hasSystem = TakeToken(bx::kSystemId);
    if (hasSystem && !ReadTextData(false, systemId)) return false;
    const bool hasPublic = TakeToken(bx::kPublicId);
    if (hasPublic && !ReadTextData(false, publicId)) return false;
    const bool hasSubset = TakeToken(bx::kSubset);
    if (hasSubset && !ReadTextData(false, subset)) return false;
    if (m_vecDocuments.size() > 1) return true;
    m_strText.append(u"<!DOCTYPE ").append(name);
    if (hasPublic)
        m_strText.append(u" PUBLIC \"").append(publicId).append(1, u'"');
    else if (hasSystem)
        m_strText.append(u" SYSTEM");
    if (hasSystem) m_strText.append(u" \"").append(systemId).append(1, u'"');
    if (hasSubset) m_strText.append(u" [").append(subset).append(1, u']');
    m_strText += u'>';
    return true;
}

// A nested document has its own header and name tables and shares the namespaces in scope.
bool CBinaryXmlReader::BeginNested() {
    if (!CheckDepth()) return false;
    STDocument nested;
    nested.nOuterElements = m_vecElements.size();
    m_vecDocuments.push_back(std::move(nested));
    return ReadHeader();
}

bool CBinaryXmlReader::EndNested() {
    if (m_vecDocuments.size() == 1) return Fail("end of nested document without a start");
    if (m_vecElements.size() != Doc().nOuterElements) return Fail("element not closed in nested document");
    m_vecDocuments.pop_back();
    return true;
}

void CBinaryXmlReader::FlushText() {
    if (m_pendingText.bAny) AppendTextNode(m_strText, m_pendingText.strText);
    m_pendingText = STRun();
    m_nHeldUnits = 0;
}

bool CBinaryXmlReader::Finish() {
    if (m_bInStartTag || !m_vecElements.empty() || m_vecDocuments.size() > 1) return Fail("truncated value", m_nSize);
    FlushText();
    return true;
}

// ---------------------------------------------------------------------------------------
// Atomic values.

bool CBinaryXmlReader::IsAtomic(uint8_t token) const {
    if (token >= bx::kSqlSmallInt && token <= bx::kSqlSmallMoney) return true;
    if (token == bx::kSqlText || token == bx::kSqlImage || token == bx::kSqlNText || token == bx::kSqlUdt) return true;
    if (token >= bx::kXsdTimeOffset && token <= bx::kXsdDate2) return m_nVersion >= 2;
    return token >= bx::kXsdTime && token <= bx::kXsdQName;
}

bool CBinaryXmlReader::ReadValue(uint8_t token, STRun& run) {
    std::u16string text;
    bool typed = true;
    if (!ReadValueText(token, text, typed)) return false;
    if (typed && run.bLastTyped) run.strText += u' ';
    run.strText += text;
    run.bLastTyped = typed;
    run.bAny = true;
    m_nHeldUnits += text.size() + 1;
    return true;
}

bool CBinaryXmlReader::ReadValueText(uint8_t token, std::u16string& out, bool& typed) {
    typed = true;
    switch (token) {
    case bx::kSqlNChar: typed = false; return ReadTextData(false, out);
    case bx::kSqlNVarChar:
    case bx::kSqlNText: typed = false; return ReadTextData(true, out);
    case bx::kSqlChar: typed = false; return ReadCodePageText(false, out);
    case bx::kSqlVarChar:
    case bx::kSqlText: typed = false; return ReadCodePageText(true, out);
    case bx::kSqlReal:
    case bx::kSqlFloat: return ReadFloating(token, out);
    case bx::kSqlMoney: return ReadMoney(8, out);
    case bx::kSqlSmallMoney: return ReadMoney(4, out);
    case bx::kXsdBoolean: return ReadBoolean(out);
    case bx::kSqlDecimal:
    case bx::kSqlNumeric: return ReadDecimal(false, out);
    case bx::kXsdDecimal: return ReadDecimal(true, out);
    case bx::kSqlDateTime: return ReadSqlDateTime(out);
    case bx::kSqlSmallDateTime: return ReadSqlSmallDateTime(out);
    case bx::kSqlUuid: return ReadUuid(out);
    case bx::kSqlBinary:
    case bx::kSqlUdt:
    case bx::kXsdBase64: return ReadBlob(false, false, out);
    case bx::kSqlVarBinary:
    case bx::kSqlImage: return ReadBlob(true, false, out);
    case bx::kXsdBinHex: return ReadBlob(false, true, out);
    case bx::kXsdTime:
    case bx::kXsdDateTime:
    case bx::kXsdDate: return ReadXsdDateTime(token, out);
    case bx::kXsdQName: return ReadXsdQName(out);
    default:
        if (token >= bx::kXsdTimeOffset && token <= bx::kXsdDate2) return Read2008Value(token, out);
        return ReadInteger(token, out);
    }
}

uint64_t LoadLittleEndian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) value = value << 8 | bytes[i - 1];
    return value;
}

int64_t SignExtend(uint64_t value, size_t count) {
    const unsigned shift = static_cast<unsigned>(64 - 8 * count);
    return static_cast<int64_t>(value << shift) >> shift;
}

struct STIntegerLayout {
    uint8_t nToken;
    uint8_t nBytes;
    bool bSigned;
};

// The SQL integers are signed, the XSD unsigned ones and the bit are not (a bit of any value
// reads as its number).
constexpr STIntegerLayout kIntegerLayouts[] = {
    {bx::kSqlBit, 1, false},           {bx::kSqlTinyInt, 1, true},
    {bx::kSqlSmallInt, 2, true},       {bx::kSqlInt, 4, true},
    {bx::kSqlBigInt, 8, true},         {bx::kXsdByte, 1, false},
    {bx::kXsdUnsignedShort, 2, false}, {bx::kXsdUnsignedInt, 4, false},
    {bx::kXsdUnsignedLong, 8, false},
};

bool CBinaryXmlReader::ReadInteger(uint8_t token, std::u16string& out) {
    for (const STIntegerLayout& layout : kIntegerLayouts) {
        if (layout.nToken != token) continue;
        const uint8_t* bytes = nullptr;
        if (!ReadFixed(layout.nBytes, bytes)) return false;
        const uint64_t value = LoadLittleEndian(bytes, layout.nBytes);
        if (layout.bSigned)
            AppendInteger(out, SignExtend(value, layout.nBytes));
        else
            AppendInteger(out, value);
        return true;
    }
    return Fail("unknown token " + HexByte(token));
}

bool CBinaryXmlReader::ReadMoney(size_t count, std::u16string& out) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(count, bytes)) return false;
    AppendMoney(out, SignExtend(LoadLittleEndian(bytes, count), count));
    return true;
}

bool CBinaryXmlReader::ReadBoolean(std::u16string& out) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(1, bytes)) return false;
    AppendAscii(out, bytes[0] != 0 ? "true" : "false");
    return true;
}

bool CBinaryXmlReader::ReadFloating(uint8_t token, std::u16string& out) {
    const size_t count = token == bx::kSqlReal ? 4 : 8;
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(count, bytes)) return false;
    const uint64_t bits = LoadLittleEndian(bytes, count);
    if (count == 4) {
        const uint32_t narrow = static_cast<uint32_t>(bits);
        float value = 0;
        std::memcpy(&value, &narrow, sizeof value);
        AppendFloating(out, value);
    } else {
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        AppendFloating(out, value);
    }
    return true;
}

// length (7, 11, 15 or 19), precision, scale, sign (1 positive, 0 negative), magnitude.
bool CBinaryXmlReader::ReadDecimal(bool canonical, std::u16string& out) {
    const size_t start = m_nPos;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadMb32(length)) return false;
    if (length != 7 && length != 11 && length != 15 && length != 19)
        return Fail("decimal length " + std::to_string(length), start);
    if (!ReadFixed(length, bytes)) return false;
    const uint8_t precision = bytes[0];
    const uint8_t scale = bytes[1];
    if (precision == 0 || precision > 38 || scale > precision)
        return Fail("decimal precision or scale out of range", start);
    if (bytes[2] > 1) return Fail("decimal sign " + std::to_string(bytes[2]), start);
    uint32_t words[4] = {};
    for (size_t i = 0; i < (length - 3) / 4; ++i)
        words[i] = static_cast<uint32_t>(LoadLittleEndian(bytes + 3 + 4 * i, 4));
    AppendDecimal(out, words, scale, bytes[2] == 0, canonical);
    return true;
}

// Days since 1900-01-01, then 1/300 s ticks. Typed XML does not produce this token and no source
// gives the server's text for it; written as a dateTime without a zone, the form FOR XML gives,
// with three millisecond digits unless they are all zero. The millisecond is the nearest to the
// tick (.003, .007, .010 ...).
bool CBinaryXmlReader::ReadSqlDateTime(std::u16string& out) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(8, bytes)) return false;
    const int64_t day = SignExtend(LoadLittleEndian(bytes, 4), 4);
    const int64_t ticks = static_cast<int64_t>(LoadLittleEndian(bytes + 4, 4));
    if (day < kFirstDateTimeDay || day > kLastDateTimeDay || ticks >= kDateTimeTicksPerDay)
        return Fail("datetime out of range");
    AppendDate(out, DateOfDay(day + kDaysTo1900));
    out += u'T';
    const int64_t milliseconds = (20 * (ticks % 300) + 3) / 6;
    AppendTimeOfDay(out, ticks / 300 * kUnitsPerSecond);
    if (milliseconds != 0) {
        out += u'.';
        AppendPadded(out, static_cast<uint64_t>(milliseconds), 3);
    }
    return true;
}

bool CBinaryXmlReader::ReadSqlSmallDateTime(std::u16string& out) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(4, bytes)) return false;
    const int64_t day = static_cast<int64_t>(LoadLittleEndian(bytes, 2));
    const int64_t minutes = static_cast<int64_t>(LoadLittleEndian(bytes + 2, 2));
    if (minutes >= kMinutesPerDay) return Fail("smalldatetime out of range");
    AppendDate(out, DateOfDay(day + kDaysTo1900));
    out += u'T';
    AppendTimeOfDay(out, minutes * 60 * kUnitsPerSecond);
    return true;
}

// The first three groups are stored least significant byte first. Upper case, as the server
// writes a uniqueidentifier.
bool CBinaryXmlReader::ReadUuid(std::u16string& out) {
    const uint8_t* b = nullptr;
    if (!ReadFixed(16, b)) return false;
    const uint8_t ordered[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                                 b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += u'-';
        AppendHexBytes(out, ordered + i, 1);
    }
    return true;
}

bool CBinaryXmlReader::ReadBlob(bool wide, bool hex, std::u16string& out) {
    size_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadLength(wide, length) || !ReadFixed(length, bytes)) return false;
    if (hex)
        AppendHexBytes(out, bytes, length);
    else
        AppendBase64(out, bytes, length);
    return true;
}

// The length counts the 4-byte code page number in front of the text's bytes.
bool CBinaryXmlReader::ReadCodePageText(bool wide, std::u16string& out) {
    const size_t start = m_nPos;
    size_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadLength(wide, length)) return false;
    if (length < 4) return Fail("code page text of " + std::to_string(length) + " bytes", start);
    if (!ReadFixed(length, bytes)) return false;
    const uint32_t codePage = static_cast<uint32_t>(LoadLittleEndian(bytes, 4));
    out = ferrox::WidenCodePage(codePage, bytes + 4, length - 4);
    return true;
}

// XSD time, dateTime and date pack their fields in one 64-bit number above two marker bits,
// which are not checked; dateTime and time are UTC.
bool CBinaryXmlReader::ReadXsdDateTime(uint8_t token, std::u16string& out) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(8, bytes)) return false;
    const int64_t packed = static_cast<int64_t>(LoadLittleEndian(bytes, 8));
    if (packed < 0) return Fail("date or time out of range");
    if (token == bx::kXsdDate) return ReadXsdDate(packed >> 2, out);
    int64_t value = packed >> 2;
    const int64_t milliseconds = value % 1000;
    value /= 1000;
    const int64_t seconds = value % (24 * 60 * 60);
    value /= 24 * 60 * 60;
    if (token == bx::kXsdTime && value != 0) return Fail("time out of range");
    if (token == bx::kXsdDateTime) {
        STDate date{};
        if (!PackedDate(value, date)) return Fail("date out of range");
        AppendDate(out, date);
        out += u'T';
    }
    AppendTimeOfDay(out, (seconds * 1000 + milliseconds) * 10000);
    out += u'Z';
    return true;
}

// The low field of 1740 values is 840 minus the zone's minutes east of UTC.
bool CBinaryXmlReader::ReadXsdDate(int64_t value, std::u16string& out) {
    const int zone = kMaxZoneMinutes - static_cast<int>(value % 1740);
    STDate date{};
    if (!PackedDate(value / 1740, date) || zone < -kMaxZoneMinutes) return Fail("date out of range");
    AppendDate(out, date);
    AppendZone(out, zone);
    return true;
}

// A scale byte, then 3, 4 or 5 bytes counting 10^-scale seconds.
bool CBinaryXmlReader::ReadTime2(int64_t& units) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(1, bytes)) return false;
    const uint8_t scale = bytes[0];
    if (scale > 7) return Fail("time scale " + std::to_string(scale));
    const size_t count = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
    if (!ReadFixed(count, bytes)) return false;
    units = static_cast<int64_t>(LoadLittleEndian(bytes, count));
    for (uint8_t i = scale; i < 7; ++i) units *= 10;
    return units < kUnitsPerDay || Fail("time out of range");
}

bool CBinaryXmlReader::ReadDate2(int64_t& day) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(3, bytes)) return false;
    day = static_cast<int64_t>(LoadLittleEndian(bytes, 3));
    return day <= kLastDay || Fail("date out of range");
}

bool CBinaryXmlReader::ReadZone(int& minutes) {
    const uint8_t* bytes = nullptr;
    if (!ReadFixed(2, bytes)) return false;
    minutes = static_cast<int>(SignExtend(LoadLittleEndian(bytes, 2), 2));
    return (minutes >= -kMaxZoneMinutes && minutes <= kMaxZoneMinutes) || Fail("time zone out of range");
}

// The offset types store UTC and are written in local time with their zone; the date of a
// time with zone and the time of a date with zone are not written.
bool CBinaryXmlReader::Read2008Value(uint8_t token, std::u16string& out) {
    int64_t day = 0;
    int64_t units = 0;
    int zone = 0;
    if (token == bx::kXsdDate2) {
        if (!ReadDate2(day)) return false;
        AppendDate(out, DateOfDay(day));
        return true;
    }
    if (!ReadTime2(units) || !ReadDate2(day)) return false;
    if (token == bx::kXsdTime2) {
        AppendTimeOfDay(out, units);
        return true;
    }
    if (token == bx::kXsdDateTime2) {
        AppendDate(out, DateOfDay(day));
        out += u'T';
        AppendTimeOfDay(out, units);
        return true;
    }
    if (!ReadZone(zone)) return false;
    if (token == bx::kXsdDateOffset) {
        AppendDate(out, DateOfDay(day));
        AppendZone(out, zone);
        return true;
    }
    const int64_t local = day * kUnitsPerDay + units + zone * 60 * kUnitsPerSecond;
    const int64_t localDay = local >= 0 ? local / kUnitsPerDay : -1;
    if (token == bx::kXsdDateTimeOffset) {
        if (localDay < 0 || localDay > kLastDay) return Fail("date out of range");
        AppendDate(out, DateOfDay(localDay));
        out += u'T';
    }
    AppendTimeOfDay(out, ((local % kUnitsPerDay) + kUnitsPerDay) % kUnitsPerDay);
    AppendZone(out, zone);
    return true;
}

bool CBinaryXmlReader::ReadXsdQName(std::u16string& out) {
    std::u16string prefix;
    std::u16string local;
    std::u16string uri;
    if (!ReadQName(prefix, local, uri)) return false;
    out = prefix.empty() ? local : prefix + u':' + local;
    return true;
}

}  // namespace

bool CBinaryXmlDecoder::Decode(const uint8_t* data, size_t size, std::u16string& text, std::string& error) {
    error.clear();
    try {
        text.clear();
        CBinaryXmlReader reader(data, size, text);
        if (reader.Run()) return true;
        error = reader.GetError();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (...) {
        error = "unexpected failure";
    }
    if (error.empty()) error = "unexpected failure";
    return false;
}
