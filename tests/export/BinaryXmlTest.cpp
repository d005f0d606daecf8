// Stored xml values (binary XML) built by hand, the byte examples of the format notes, and damaged
// values: each decodes to the text the server gives for it, or is refused without a read past
// its last byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "conversion/BinaryXml.h"
#include "platform/TextCodec.h"

namespace {

namespace bx = binaryxml;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testbytes::Cat;
using testbytes::Le;

Bytes Mb(uint64_t value) {
    Bytes bytes;
    do {
        const uint8_t group = value & 0x7F;
        value >>= 7;
        bytes.push_back(value != 0 ? group | 0x80 : group);
    } while (value != 0);
    return bytes;
}

Bytes Units(std::u16string_view text) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

// One piece of a value: a byte, a string as stored text (its length in UTF-16 units, then the
// units), or bytes as they are.
struct P {
    Bytes bytes;
    P(int byte) : bytes{static_cast<uint8_t>(byte)} {}
    P(const char16_t* text) : bytes(Cat(Mb(std::u16string_view(text).size()), Units(text))) {}
    P(Bytes raw) : bytes(std::move(raw)) {}
};

Bytes Join(std::initializer_list<P> pieces) {
    Bytes bytes;
    for (const P& piece : pieces) bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
    return bytes;
}

Bytes Header(uint8_t version = 2) { return {bx::kSignature0, bx::kSignature1, version, 0xB0, 0x04}; }
Bytes Value(std::initializer_list<P> pieces) { return Cat(Header(), Join(pieces)); }

Bytes Name(const char16_t* text) { return Join({bx::kNameDef, text}); }
Bytes QName(uint32_t uri, uint32_t prefix, uint32_t local) {
    return Join({bx::kQNameDef, Mb(uri), Mb(prefix), Mb(local)});
}
Bytes Elem(uint32_t qname) { return Join({bx::kElement, Mb(qname)}); }
Bytes Attr(uint32_t qname) { return Join({bx::kAttribute, Mb(qname)}); }
Bytes Str(const char16_t* text) { return Join({bx::kSqlNVarChar, text}); }
Bytes Pi(uint32_t name, const char16_t* data) { return Join({bx::kPi, Mb(name), data}); }
Bytes Comment(const char16_t* text) { return Join({bx::kComment, text}); }
Bytes Extn(Bytes data) { return Join({bx::kExtension, Mb(data.size()), data}); }
Bytes Nested(std::initializer_list<P> pieces) { return Join({bx::kNest, Header(1), Join(pieces), bx::kEndNest}); }
constexpr int kEnd = bx::kEndElement;
constexpr int kEndAttrs = bx::kEndAttributes;

// Names a, b, c; qnames 1, 2, 3 are the unqualified a, b, c.
Bytes Abc() { return Join({Name(u"a"), Name(u"b"), Name(u"c"), QName(0, 0, 1), QName(0, 0, 2), QName(0, 0, 3)}); }

Bytes Hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct STResult {
    bool bOk;
    std::u16string text;
    std::string strError;
};

// The value is copied to a buffer of exactly its size, so that the sanitizer build reports any
// read past the end.
STResult Decode(const Bytes& value) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[value.size()]);
    if (!value.empty()) std::memcpy(exact.get(), value.data(), value.size());
    STResult result{};
    result.bOk = CBinaryXmlDecoder::Decode(exact.get(), value.size(), result.text, result.strError);
    return result;
}

std::string Show(std::u16string_view text) { return ferrox::Utf16ToUtf8(text); }

struct STCase {
    const char* name;
    Bytes value;
    const char16_t* expected;
};

void CheckCases(const std::vector<STCase>& cases) {
    for (const STCase& c : cases) {
        const STResult result = Decode(c.value);
        EXPECT_TRUE(result.bOk) << c.name << ": " << result.strError;
        EXPECT_EQ(Show(result.text), Show(c.expected)) << c.name;
    }
}

struct STReject {
    const char* name;
    Bytes value;
    std::string strError;  // part of the reason
};

void CheckRejects(const std::vector<STReject>& cases) {
    for (const STReject& c : cases) {
        const STResult result = Decode(c.value);
        EXPECT_FALSE(result.bOk) << c.name << " decoded to " << Show(result.text);
        EXPECT_NE(result.strError.find(c.strError), std::string::npos) << c.name << " gave: " << result.strError;
    }
}

// The packed fields of the XSD date and time tokens, above their two marker bits.
Bytes XsdDateTime(int64_t y, int mo, int d, int h, int mi, int s, int ms) {
    const int64_t days = d - 1 + 31 * (mo - 1 + 12 * (y + 9999));
    return Le(static_cast<uint64_t>((ms + 1000 * (s + 60 * (mi + 60 * (h + 24 * days)))) << 2 | 2), 8);
}
Bytes XsdTime(int h, int mi, int s, int ms) {
    return Le(static_cast<uint64_t>(int64_t{ms + 1000 * (s + 60 * (mi + 60 * h))} << 2), 8);
}
Bytes XsdDate(int64_t y, int mo, int d, int zoneMinutes) {
    const int64_t days = d - 1 + 31 * (mo - 1 + 12 * (y + 9999));
    return Le(static_cast<uint64_t>((840 - zoneMinutes + 1740 * days) << 2 | 1), 8);
}
// The 2008 types: a scale byte and 3 to 5 bytes of 10^-scale seconds; days since 0001-01-01.
Bytes Time2(uint8_t scale, uint64_t count) { return Cat({scale}, Le(count, scale <= 2 ? 3 : scale <= 4 ? 4 : 5)); }
Bytes Date2(uint32_t day) { return Le(day, 3); }
constexpr uint32_t k20080315 = 733115;
constexpr uint32_t k19000101 = 693595;

Bytes Double(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    return Le(bits, 8);
}
Bytes Single(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
}
// length, precision, scale, sign (1 positive), magnitude of width bytes.
Bytes Decimal(uint8_t precision, uint8_t scale, uint8_t sign, unsigned __int128 magnitude, int width = 16) {
    Bytes bytes{static_cast<uint8_t>(3 + width), precision, scale, sign};
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(magnitude >> (8 * i)));
    return bytes;
}

const std::u16string kProductUri =
    u"http://schemas.microsoft.com/sqlserver/2004/07/adventure-works/ProductModelDescription";

// Shaped as the real catalog descriptions: a stylesheet PI, type annotations (EXTN) before the
// element, attribute and value tokens, names defined right before their first use, a stored
// namespace declaration first, comments and an xs:decimal.
Bytes CatalogPrelude() {
    return Join({Name(u"xml-stylesheet"), Pi(1, u"href=\"ProductDescription.xsl\" type=\"text/xsl\""),
                 Extn({0x00, 0x0B, 0x00, 0x01, 0x00}), Name(u"ProductDescription"), Name(kProductUri.c_str()),
                 Name(u"p1"), QName(3, 4, 2)});
}
Bytes CatalogRoot() {
    return Join({
        Elem(1),
        Name(u"xmlns:p1"), QName(0, 5, 0), Attr(2), Str(kProductUri.c_str()),
        Extn({0x00, 0x0F, 0x00, 0x00, 0x0F}), Name(u"ProductModelID"), QName(0, 0, 6), Attr(3), Str(u"19"),
        kEndAttrs,
        Extn({0x00, 0x0E, 0x00, 0x01, 0x00}), Name(u"Summary"), QName(3, 4, 7),
        Elem(4), Str(u"Light & quick,\n\tit's <fast>."), kEnd,
        Comment(u" add any tags in <specifications> "),
        Name(u"ProductPhotoID"), QName(3, 4, 8),
        Elem(5), Extn({0x00, 0x6D, 0x00, 0x00, 0x13}), bx::kXsdDecimal, Decimal(38, 10, 1, 870000000000), kEnd,
        kEnd,
    });
}
const std::u16string kCatalogText =
    u"<?xml-stylesheet href=\"ProductDescription.xsl\" type=\"text/xsl\"?><p1:ProductDescription xmlns:p1=\"" +
    kProductUri +
    u"\" ProductModelID=\"19\"><p1:Summary>Light &amp; quick,\n\tit's &lt;fast&gt;.</p1:Summary>"
    u"<!-- add any tags in <specifications> --><p1:ProductPhotoID>87</p1:ProductPhotoID></p1:ProductDescription>";

// Valid values with where their single top-level element starts.
struct STValid {
    const char* name;
    Bytes value;
    size_t nRootStart;
};

std::vector<STValid> ValidValues() {
    const Bytes catalogPrelude = Cat(Header(), CatalogPrelude());
    const Bytes abc = Cat(Header(), Abc());
    return {
        {"catalog", Cat(catalogPrelude, CatalogRoot()), catalogPrelude.size()},
        {"attributes, CDATA, nested",
         Cat(abc, Join({Elem(1), Attr(2), Str(u"x&\"y"), Attr(3), kEndAttrs, bx::kCData, u"a]]>b", bx::kCData, u"c",
                        bx::kEndCData, Nested({Name(u"n"), QName(0, 0, 1), Elem(1), Str(u"in"), kEnd}), Elem(2), kEnd,
                        kEnd})),
         abc.size()},
        {"typed content",
         Cat(abc, Join({Elem(1), bx::kSqlInt, Le(-7, 4), bx::kSqlFloat, Double(13.4), bx::kXsdDateTimeOffset,
                        Time2(7, 810001234567), Date2(k20080315), Le(120, 2), bx::kXsdBase64, 3, 1, 2, 3, Elem(2),
                        bx::kXsdDate, XsdDate(2008, 3, 15, -330), kEnd, kEnd})),
         abc.size()},
    };
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The byte examples of the format notes, as hex.

TEST(BinaryXmlExamples, NotesExamplesDecodeToTheirTexts) {
    const std::vector<STCase> cases = {
        {"xs:decimal 20.0030 is canonical", Hex("DF FF 02 B0 04 87 07 06 04 01 5E 0D 03 00"), u"20.003"},
        {"a SQL decimal keeps its scale", Hex("DF FF 02 B0 04 0A 07 06 04 01 5E 0D 03 00"), u"20.0030"},
        {"binhex, high nibble first", Hex("DF FF 02 B0 04 84 03 42 AC EF"), u"42ACEF"},
        {"empty element <Δ/>", Hex("DF FF 02 B0 04 F0 01 94 03 EF 00 00 01 F8 01 F7"), u"<Δ/>"},
        {"EXTN of 5 bytes is skipped", Hex("DF FF 02 B0 04 EA 05 00 0F 00 00 0F F0 01 61 00 EF 00 00 01 F8 01 F7"),
         u"<a/>"},
        {"EXTN of 9 bytes is skipped",
         Hex("DF FF 02 B0 04 F0 01 61 00 EF 00 00 01 F8 01 EA 09 01 0F 00 00 0F 10 00 00 00 11 01 78 00 F7"),
         u"<a>x</a>"},
        {"version 0 reads as 1", Hex("DF FF 00 B0 04 F0 01 61 00 EF 00 00 01 F8 01 F7"), u"<a/>"},
    };
    CheckCases(cases);

    // Text length CE 01 is 206 units.
    const STResult result = Decode(Cat(Hex("DF FF 02 B0 04 11 CE 01"), Units(std::u16string(206, u'x'))));
    EXPECT_TRUE(result.bOk) << result.strError;
    EXPECT_EQ(result.text, std::u16string(206, u'x'));
}

// Every example the notes give as `bytes` → `text` (or = ... `text`) in the atomic value table,
// the multi-byte integer example, the server's <Δ/> bytes and the EXTN samples, read from the
// notes themselves.
TEST(BinaryXmlExamples, ReferenceNotesExamplesDecodeToTheirTexts) {
    const fs::path notes = fs::path(TARNWICK_REALDATA_DIR).parent_path() / "xml-binary.md";
    std::error_code ec;
    if (!fs::exists(notes, ec))
        GTEST_SKIP() << "format notes " << notes << " absent: their byte examples are not checked";
    std::ifstream file(notes);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::smatch match;
    const std::regex headerExample("start\\s+`(DF FF 0[0-2] B0 04)`");
    ASSERT_TRUE(std::regex_search(text, match, headerExample)) << "the notes no longer give the real values' header";
    const Bytes header = Hex(match[1].str());

    int checked = 0;
    const std::regex tableRow("^\\| ([0-9A-F]{2}) \\|");
    const std::regex example("`((?:[0-9A-Fa-f]{2} )*[0-9A-Fa-f]{2})`(?: → |\\s*=[^`|]*)`([^`]+)`");
    const std::regex lengthExample("length `((?:[0-9A-F]{2} )*[0-9A-F]{2})` = (\\d+)");
    const std::regex serverBytes("`0xFFFE([0-9A-F]+)` = BOM `<([^`/]+)/>`");
    const std::regex hexRun("`((?:[0-9A-Fa-f]{2} )*[0-9A-Fa-f]{2})`");
    std::istringstream lines(text);
    int extnLines = 0;  // the EXTN samples follow on the line after their introduction
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, tableRow)) {
            const uint8_t token = Hex(match[1].str())[0];
            for (std::sregex_iterator it(line.begin(), line.end(), example), end; it != end; ++it) {
                // The notes give a payload with or without its length in front.
                const Bytes payload = Hex((*it)[1].str());
                const std::string expected = (*it)[2].str();
                const STResult bare = Decode(Cat(Cat(header, {token}), payload));
                const STResult counted = Decode(Cat(Cat(Cat(header, {token}), Mb(payload.size())), payload));
                EXPECT_TRUE((bare.bOk && Show(bare.text) == expected) ||
                            (counted.bOk && Show(counted.text) == expected))
                    << "token " << match[1] << ": " << (*it)[0] << " gave " << Show(bare.text) << " / "
                    << Show(counted.text);
                ++checked;
            }
        }
        if (std::regex_search(line, match, lengthExample)) {
            const size_t count = std::stoul(match[2].str());
            const STResult result = Decode(
                Cat(Cat(Cat(header, {bx::kSqlNVarChar}), Hex(match[1].str())), Units(std::u16string(count, u'x'))));
            EXPECT_EQ(result.text, std::u16string(count, u'x')) << match[0] << ": " << result.strError;
            ++checked;
        }
        if (std::regex_search(line, match, serverBytes)) {
            const std::u16string name = ferrox::Utf8ToUtf16(match[2].str());
            const STResult result = Decode(Cat(header, Join({Name(name.c_str()), QName(0, 0, 1), Elem(1), kEnd})));
            EXPECT_EQ(Units(result.text), Hex(match[1].str())) << match[0] << ": " << result.strError;
            ++checked;
        }
        if (line.find("EXTN per value") != std::string::npos) extnLines = 2;
        if (extnLines > 0) {
            --extnLines;
            for (std::sregex_iterator it(line.begin(), line.end(), hexRun), end; it != end; ++it) {
                const Bytes value = Cat(header, Join({Extn(Hex((*it)[1].str())), Abc(), Elem(1), kEnd}));
                const STResult result = Decode(value);
                EXPECT_EQ(Show(result.text), "<a/>") << "EXTN " << (*it)[0] << ": " << result.strError;
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 6) << "the notes' examples were not found";
}

// ---------------------------------------------------------------------------------------
// Structure.

TEST(BinaryXmlStructure, RealShapedValueDecodesAsTheServerWritesIt) {
    const STResult result = Decode(ValidValues()[0].value);
    ASSERT_TRUE(result.bOk) << result.strError;
    EXPECT_EQ(Show(result.text), Show(kCatalogText));
}

TEST(BinaryXmlStructure, ElementsAttributesAndMarkup) {
    CheckCases({
        {"empty value", Value({}), u""},
        {"metadata only", Value({Abc(), Extn({1, 2})}), u""},
        {"no content", Value({Abc(), Elem(1), kEnd}), u"<a/>"},
        {"only an empty string", Value({Abc(), Elem(1), Str(u""), kEnd}), u"<a/>"},
        {"only metadata inside", Value({Abc(), Elem(1), Name(u"z"), Extn({0}), bx::kFlushNames, kEnd}), u"<a/>"},
        {"children", Value({Abc(), Elem(1), Elem(2), kEnd, Elem(3), Str(u"t"), kEnd, kEnd}), u"<a><b/><c>t</c></a>"},
        {"attributes in stored order", Value({Abc(), Elem(1), Attr(3), Str(u"3"), Attr(2), Str(u"2"), kEndAttrs, kEnd}),
         u"<a c=\"3\" b=\"2\"/>"},
        {"attribute without a value", Value({Abc(), Elem(1), Attr(2), kEndAttrs, Str(u"t"), kEnd}), u"<a b=\"\">t</a>"},
        {"metadata around an attribute's value",
         Value({Abc(), Elem(1), Name(u"d"), QName(0, 0, 4), Attr(4), Extn({0, 0x0F}), Name(u"e"), Str(u"v"), kEndAttrs,
                kEnd}),
         u"<a d=\"v\"/>"},
        {"several top-level items", Value({Abc(), Elem(1), kEnd, Str(u"t"), Elem(2), kEnd}), u"<a/>t<b/>"},
        {"PI with and without data", Value({Name(u"pi"), Pi(1, u"x=\"1\" & <y>"), Pi(1, u"")}),
         u"<?pi x=\"1\" & <y>?><?pi?>"},
        {"comment as stored", Value({Comment(u" <b> & 'q' \r ")}), u"<!-- <b> & 'q' \r -->"},
        {"CDATA chunks form one section",
         Value({Abc(), Elem(1), bx::kCData, u"a<", Name(u"z"), bx::kCData, u"&b", bx::kEndCData, kEnd}),
         u"<a><![CDATA[a<&b]]></a>"},
        {"CDATA holding ]]>", Value({bx::kCData, u"x]]>y", bx::kEndCData}), u"<![CDATA[x]]]]><![CDATA[>y]]>"},
        {"XML declaration dropped", Value({bx::kXmlDecl, u"1.0", bx::kEncoding, u"utf-8", 1, Abc(), Elem(1), kEnd}),
         u"<a/>"},
        {"document type",
         Value({bx::kDocType, u"a", bx::kSystemId, u"a.dtd", bx::kPublicId, u"-//A//EN", Abc(), Elem(1), kEnd}),
         u"<!DOCTYPE a PUBLIC \"-//A//EN\" \"a.dtd\"><a/>"},
        {"document type with a system id only", Value({bx::kDocType, u"a", bx::kSystemId, u"a.dtd", Comment(u"c")}),
         u"<!DOCTYPE a SYSTEM \"a.dtd\"><!--c-->"},
        // The end tag keeps the name from before the flush; numbering restarts at 1.
        {"flush of the name tables",
         Value({Abc(), Elem(1), bx::kFlushNames, Name(u"x"), QName(0, 0, 1), Elem(1), kEnd, kEnd}), u"<a><x/></a>"},
        // Own tables inside; the parent's qname 2 is "b" again after the end.
        {"nested document",
         Value({Abc(), Elem(1), Nested({Name(u"n"), QName(0, 0, 1), Elem(1), Str(u"in"), kEnd}), Elem(2), kEnd, kEnd}),
         u"<a><n>in</n><b/></a>"},
        {"nested document with a declaration and nothing else",
         Value({Abc(), Elem(1), Nested({bx::kXmlDecl, u"1.0", 0}), kEnd}), u"<a/>"},
    });
}

TEST(BinaryXmlStructure, DamagedValueKeepsTheTextBeforeTheFault) {
    const STResult result = Decode(Value({Abc(), Elem(1), Str(u"x"), Elem(2), 0x5A}));
    EXPECT_FALSE(result.bOk);
    EXPECT_EQ(result.strError, "unknown token 0x5A at byte " + std::to_string(Cat(Header(), Abc()).size() + 2 + 4 + 2));
    EXPECT_EQ(Show(result.text), "<a>x<b>");
}

TEST(BinaryXmlStructure, DeepNestingIsBoundedWithoutRecursion) {
    Bytes deep = Cat(Header(), Abc());
    for (int i = 0; i < 128; ++i) deep = Cat(deep, Elem(1));
    for (int i = 0; i < 128; ++i) deep.push_back(kEnd);
    std::u16string expected;
    for (int i = 0; i < 127; ++i) expected += u"<a>";
    expected += u"<a/>";
    for (int i = 0; i < 127; ++i) expected += u"</a>";
    const STResult ok = Decode(deep);
    EXPECT_TRUE(ok.bOk) << ok.strError;
    EXPECT_EQ(Show(ok.text), Show(expected));

    Bytes tooDeep = Cat(Header(), Abc());
    Bytes nests = Header();
    for (int i = 0; i < 200000; ++i) {
        tooDeep.insert(tooDeep.end(), {bx::kElement, 1});
        nests.push_back(bx::kNest);
        for (uint8_t b : Header()) nests.push_back(b);
    }
    CheckRejects({{"elements", tooDeep, "nesting deeper than"}, {"nested documents", nests, "nesting deeper than"}});
}

// ---------------------------------------------------------------------------------------
// Namespaces.

TEST(BinaryXmlNamespaces, DeclarationsAsStoredAndImpliedOnes) {
    // names: 1 r, 2 U, 3 p, 4 xmlns:p, 5 xmlns, 6 b, 7 V, 8 q, 9 c, 10 lang, 11 XML namespace, 12 xml
    const Bytes names =
        Join({Name(u"r"), Name(u"U"), Name(u"p"), Name(u"xmlns:p"), Name(u"xmlns"), Name(u"b"), Name(u"V"), Name(u"q"),
              Name(u"c"), Name(u"lang"), Name(u"http://www.w3.org/XML/1998/namespace"), Name(u"xml")});
    // qnames: 1 p:r {U}, 2 xmlns:p, 3 xmlns, 4 r {U}, 5 b, 6 q:b {V}, 7 c, 8 p:c {U}, 9 xml:lang, 10 r
    const Bytes qnames = Join({QName(2, 3, 1), QName(0, 4, 0), QName(0, 5, 0), QName(2, 0, 1), QName(0, 0, 6),
                               QName(7, 8, 6), QName(0, 0, 9), QName(2, 3, 9), QName(11, 12, 10), QName(0, 0, 1)});
    auto v = [&](std::initializer_list<P> pieces) { return Cat(Cat(Header(), Cat(names, qnames)), Join(pieces)); };
    CheckCases({
        {"stored prefix declaration first",
         v({Elem(1), Attr(2), Str(u"U"), Attr(5), Str(u"1"), kEndAttrs, Elem(8), kEnd, kEnd}),
         u"<p:r xmlns:p=\"U\" b=\"1\"><p:c/></p:r>"},
        {"stored default declaration", v({Elem(4), Attr(3), Str(u"U"), kEndAttrs, kEnd}), u"<r xmlns=\"U\"/>"},
        {"implied declaration after the stored attributes", v({Elem(1), Attr(5), Str(u"1"), kEndAttrs, kEnd}),
         u"<p:r b=\"1\" xmlns:p=\"U\"/>"},
        {"implied default namespace", v({Elem(4), kEnd}), u"<r xmlns=\"U\"/>"},
        {"prefixed attribute's namespace implied", v({Elem(7), Attr(6), Str(u"1"), kEndAttrs, kEnd}),
         u"<c q:b=\"1\" xmlns:q=\"V\"/>"},
        {"default namespace undeclared in a child", v({Elem(4), Elem(10), kEnd, kEnd}),
         u"<r xmlns=\"U\"><r xmlns=\"\"/></r>"},
        {"xml prefix never declared", v({Elem(7), Attr(9), Str(u"en"), kEndAttrs, kEnd}), u"<c xml:lang=\"en\"/>"},
        {"scope ends with its element", v({Elem(7), Elem(8), kEnd, Elem(8), kEnd, kEnd}),
         u"<c><p:c xmlns:p=\"U\"/><p:c xmlns:p=\"U\"/></c>"},
        {"a nested document shares the scope",
         v({Elem(1), Attr(2), Str(u"U"), kEndAttrs,
            Nested({Name(u"U"), Name(u"p"), Name(u"n"), QName(1, 2, 3), Elem(1), kEnd}), kEnd}),
         u"<p:r xmlns:p=\"U\"><p:n/></p:r>"},
    });
    CheckRejects({
        {"prefix mapped to two namespaces", v({Elem(1), Attr(2), Str(u"V"), kEndAttrs, kEnd}),
         "prefix mapped to two namespaces"},
        {"two declarations of one prefix", v({Elem(7), Attr(2), Str(u"U"), Attr(2), Str(u"V"), kEndAttrs, kEnd}),
         "prefix mapped to two namespaces"},
        {"prefix without a namespace", v({QName(0, 3, 1), Elem(11), kEnd}), "element prefix without a namespace"},
        {"attribute namespace without a prefix", v({Elem(7), Attr(4), kEndAttrs, kEnd}),
         "attribute prefix and namespace"},
    });
}

// ---------------------------------------------------------------------------------------
// Escapes.

TEST(BinaryXmlEscapes, TextAndAttributeValues) {
    auto text = [](const char16_t* s) { return Value({Abc(), Elem(1), Str(s), kEnd}); };
    auto attribute = [](const char16_t* s) { return Value({Abc(), Elem(1), Attr(2), Str(s), kEndAttrs, kEnd}); };
    CheckCases({
        {"markup characters in text", text(u"a&b<c>d'e\"f"), u"<a>a&amp;b&lt;c&gt;d'e\"f</a>"},
        {"white space in text", text(u"x\ty\nz\rw"), u"<a>x\ty\nz&#xD;w</a>"},
        {"markup characters in an attribute", attribute(u"&<>\"'"), u"<a b=\"&amp;&lt;&gt;&quot;'\"/>"},
        {"white space in an attribute", attribute(u"x\ty\nz\rw  "), u"<a b=\"x&#x9;y&#xA;z&#xD;w  \"/>"},
        {"white-space text node keeps its last character", text(u"  \n"), u"<a>  &#xA;</a>"},
        {"one space", text(u" "), u"<a>&#x20;</a>"},
        {"a tab among spaces", text(u" \t"), u"<a> &#x9;</a>"},
        {"a CR", text(u"\r"), u"<a>&#xD;</a>"},
        {"surrogate pair in text", text(u"x\U00010300y"), u"<a>x&#x00010300;y</a>"},
        {"surrogate pair in an attribute", attribute(u"\U0001F600"), u"<a b=\"&#x0001F600;\"/>"},
        {"surrogate pair in a comment", Value({Comment(u"\U00010300")}), u"<!--\U00010300-->"},
    });
    // A lone surrogate (not checked by the server) passes through as it is.
    const std::u16string lone = {u'x', char16_t(0xD800), u'y', char16_t(0xDC00)};
    const STResult result = Decode(Value({Abc(), Elem(1), Str(lone.c_str()), kEnd}));
    EXPECT_TRUE(result.bOk) << result.strError;
    EXPECT_TRUE(result.text == u"<a>" + lone + u"</a>");
}

// ---------------------------------------------------------------------------------------
// Typed values.

TEST(BinaryXmlTypedValues, IntegersAndBooleans) {
    CheckCases({
        {"bit", Value({bx::kSqlBit, 1}), u"1"},
        {"bit of another value", Value({bx::kSqlBit, 5}), u"5"},
        {"tinyint is signed", Value({bx::kSqlTinyInt, 0xFF}), u"-1"},
        {"smallint", Value({bx::kSqlSmallInt, Le(-2, 2)}), u"-2"},
        {"int", Value({bx::kSqlInt, Le(-123456, 4)}), u"-123456"},
        {"bigint min", Value({bx::kSqlBigInt, Le(static_cast<uint64_t>(INT64_MIN), 8)}), u"-9223372036854775808"},
        {"xsd byte is unsigned", Value({bx::kXsdByte, 0xFF}), u"255"},
        {"unsignedShort", Value({bx::kXsdUnsignedShort, 0xFF, 0xFF}), u"65535"},
        {"unsignedInt", Value({bx::kXsdUnsignedInt, Le(0xFFFFFFFF, 4)}), u"4294967295"},
        {"unsignedLong", Value({bx::kXsdUnsignedLong, Le(UINT64_MAX, 8)}), u"18446744073709551615"},
        {"boolean false", Value({bx::kXsdBoolean, 0}), u"false"},
        {"boolean true", Value({bx::kXsdBoolean, 2}), u"true"},
    });
}

TEST(BinaryXmlTypedValues, FloatsDecimalsAndMoney) {
    unsigned __int128 nines = 0;
    for (int i = 0; i < 38; ++i) nines = nines * 10 + 9;
    CheckCases({
        {"double 1.34e1", Value({bx::kSqlFloat, Double(1.34e1)}), u"13.4"},
        {"real 13.4", Value({bx::kSqlReal, Single(13.4f)}), u"13.4"},
        {"whole double", Value({bx::kSqlFloat, Double(100)}), u"100"},
        {"just below a million", Value({bx::kSqlFloat, Double(999999.5)}), u"999999.5"},
        {"a millionth", Value({bx::kSqlFloat, Double(1e-6)}), u"0.000001"},
        {"a million", Value({bx::kSqlFloat, Double(1e6)}), u"1.0E6"},
        {"small negative", Value({bx::kSqlFloat, Double(-0.00000000002)}), u"-2.0E-11"},
        {"large", Value({bx::kSqlFloat, Double(1.5e300)}), u"1.5E300"},
        {"zero", Value({bx::kSqlFloat, Double(0)}), u"0.0E0"},
        {"negative zero", Value({bx::kSqlFloat, Double(-0.0)}), u"-0.0E0"},
        {"real a million", Value({bx::kSqlReal, Single(1e6f)}), u"1.0E6"},
        {"real 1.2345678E7", Value({bx::kSqlReal, Single(12345678.0f)}), u"1.2345678E7"},
        {"infinity", Value({bx::kSqlFloat, Double(-HUGE_VAL)}), u"-INF"},
        {"xs:decimal 87 (38, 10)", Value({bx::kXsdDecimal, Decimal(38, 10, 1, 870000000000)}), u"87"},
        {"xs:decimal negative", Value({bx::kXsdDecimal, Decimal(6, 4, 0, 200030, 4)}), u"-20.003"},
        {"xs:decimal zero", Value({bx::kXsdDecimal, Decimal(6, 4, 0, 0, 4)}), u"0"},
        {"xs:decimal below one", Value({bx::kXsdDecimal, Decimal(38, 38, 1, 1)}),
         u"0.00000000000000000000000000000000000001"},
        {"xs:decimal of 38 digits", Value({bx::kXsdDecimal, Decimal(38, 0, 1, nines)}),
         u"99999999999999999999999999999999999999"},
        {"numeric keeps its scale", Value({bx::kSqlNumeric, Decimal(10, 2, 1, 5, 8)}), u"0.05"},
        {"decimal zero keeps its scale", Value({bx::kSqlDecimal, Decimal(10, 2, 0, 0, 12)}), u"0.00"},
        {"money", Value({bx::kSqlMoney, Le(123456, 8)}), u"12.3456"},
        {"negative money", Value({bx::kSqlMoney, Le(-5000, 8)}), u"-0.5000"},
        {"smallmoney", Value({bx::kSqlSmallMoney, Le(10000, 4)}), u"1.0000"},
    });
}

TEST(BinaryXmlTypedValues, DatesAndTimes) {
    const Bytes utc2230 = Time2(0, 81000);
    CheckCases({
        {"datetime, whole hour", Value({bx::kSqlDateTime, Le(0, 4), Le(1080000, 4)}), u"1900-01-01T01:00:00"},
        {"datetime, one tick", Value({bx::kSqlDateTime, Le(39520, 4), Le(1, 4)}), u"2008-03-15T00:00:00.003"},
        {"datetime, three ticks", Value({bx::kSqlDateTime, Le(39520, 4), Le(3, 4)}), u"2008-03-15T00:00:00.010"},
        {"datetime, first day", Value({bx::kSqlDateTime, Le(-53690, 4), Le(0, 4)}), u"1753-01-01T00:00:00"},
        {"datetime, last tick", Value({bx::kSqlDateTime, Le(2958463, 4), Le(25919999, 4)}), u"9999-12-31T23:59:59.997"},
        {"smalldatetime", Value({bx::kSqlSmallDateTime, Le(1, 2), Le(61, 2)}), u"1900-01-02T01:01:00"},
        {"xsd dateTime", Value({bx::kXsdDateTime, XsdDateTime(2008, 3, 15, 12, 34, 56, 500)}),
         u"2008-03-15T12:34:56.5Z"},
        {"xsd dateTime, whole second", Value({bx::kXsdDateTime, XsdDateTime(1, 1, 1, 0, 0, 0, 0)}),
         u"0001-01-01T00:00:00Z"},
        {"xsd time", Value({bx::kXsdTime, XsdTime(23, 59, 58, 250)}), u"23:59:58.25Z"},
        {"xsd date east", Value({bx::kXsdDate, XsdDate(2008, 3, 15, 120)}), u"2008-03-15+02:00"},
        {"xsd date west", Value({bx::kXsdDate, XsdDate(2008, 2, 29, -330)}), u"2008-02-29-05:30"},
        {"xsd date UTC", Value({bx::kXsdDate, XsdDate(9999, 12, 31, 0)}), u"9999-12-31Z"},
        {"date", Value({bx::kXsdDate2, Date2(k20080315)}), u"2008-03-15"},
        {"first date", Value({bx::kXsdDate2, Date2(0)}), u"0001-01-01"},
        {"last date", Value({bx::kXsdDate2, Date2(3652058)}), u"9999-12-31"},
        {"datetime2, scale 3", Value({bx::kXsdDateTime2, Time2(3, 12345), Date2(k20080315)}),
         u"2008-03-15T00:00:12.345"},
        {"datetime2, scale 7", Value({bx::kXsdDateTime2, Time2(7, 1), Date2(k20080315)}),
         u"2008-03-15T00:00:00.0000001"},
        {"datetime2, scale 0", Value({bx::kXsdDateTime2, Time2(0, 86399), Date2(k20080315)}), u"2008-03-15T23:59:59"},
        {"time2", Value({bx::kXsdTime2, Time2(2, 4550), Date2(k19000101)}), u"00:00:45.5"},
        {"datetimeoffset across midnight", Value({bx::kXsdDateTimeOffset, utc2230, Date2(k20080315), Le(120, 2)}),
         u"2008-03-16T00:30:00+02:00"},
        {"datetimeoffset west",
         Value({bx::kXsdDateTimeOffset, Time2(7, 288000000000 + 1234567), Date2(k20080315), Le(-300, 2)}),
         u"2008-03-15T03:00:00.1234567-05:00"},
        {"datetimeoffset UTC", Value({bx::kXsdDateTimeOffset, utc2230, Date2(k20080315), Le(0, 2)}),
         u"2008-03-15T22:30:00Z"},
        {"date with zone keeps its date", Value({bx::kXsdDateOffset, utc2230, Date2(k20080315), Le(120, 2)}),
         u"2008-03-15+02:00"},
        {"time with zone", Value({bx::kXsdTimeOffset, Time2(0, 82800), Date2(k19000101), Le(120, 2)}),
         u"01:00:00+02:00"},
    });
}

TEST(BinaryXmlTypedValues, StringsBinaryGuidAndQName) {
    CheckCases({
        {"nchar", Value({bx::kSqlNChar, u"n"}), u"n"},
        {"ntext", Value({bx::kSqlNText, u"t"}), u"t"},
        {"char of code page 1252", Value({bx::kSqlChar, 8, Le(1252, 4), 'c', 'a', 'f', 0xE9}), u"café"},
        {"varchar of code page 1200", Value({bx::kSqlVarChar, 8, Le(1200, 4), Units(u"Δx")}), u"Δx"},
        {"text of code page 1252 with nothing", Value({bx::kSqlText, 4, Le(1252, 4)}), u""},
        {"binary", Value({bx::kSqlBinary, 3, 1, 2, 3}), u"AQID"},
        {"varbinary", Value({bx::kSqlVarBinary, 2, 0xFF, 0xFE}), u"//4="},
        {"image, empty", Value({bx::kSqlImage, 0}), u""},
        {"base64", Value({bx::kXsdBase64, 1, 0}), u"AA=="},
        {"udt", Value({bx::kSqlUdt, 4, 't', 'e', 's', 't'}), u"dGVzdA=="},
        {"uniqueidentifier",
         Value({bx::kSqlUuid, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                0xFF}),
         u"33221100-5544-7766-8899-AABBCCDDEEFF"},
        {"qname",
         Value({Name(u"U"), Name(u"p"), Name(u"l"), QName(1, 2, 3), QName(0, 0, 3), bx::kXsdQName, 1, bx::kSqlNChar,
                u" ", bx::kXsdQName, 2}),
         u"p:l l"},
    });
}

// Strings run together; typed values are set apart by one space; markup ends the run.
TEST(BinaryXmlTypedValues, AdjacentValues) {
    CheckCases({
        {"strings", Value({Abc(), Elem(1), Str(u"a"), bx::kSqlNChar, u"b", kEnd}), u"<a>ab</a>"},
        {"typed values", Value({Abc(), Elem(1), bx::kSqlInt, Le(1, 4), Extn({0}), bx::kXsdBoolean, 1, kEnd}),
         u"<a>1 true</a>"},
        {"a list in an attribute",
         Value({Abc(), Elem(1), Attr(2), bx::kSqlInt, Le(1, 4), bx::kSqlInt, Le(2, 4), kEndAttrs, kEnd}),
         u"<a b=\"1 2\"/>"},
        {"text around an element", Value({Abc(), Elem(1), Str(u"x "), Elem(2), kEnd, Str(u" "), kEnd}),
         u"<a>x <b/>&#x20;</a>"},
    });
    const STResult result = Decode(ValidValues()[2].value);
    EXPECT_TRUE(result.bOk) << result.strError;
    EXPECT_EQ(Show(result.text), "<a>-7 13.4 2008-03-16T00:30:00.1234567+02:00 AQID<b>2008-03-15-05:30</b></a>");
}

// ---------------------------------------------------------------------------------------
// Refusals.

TEST(BinaryXmlRejects, HeaderTokensAndNames) {
    const size_t body = Header().size();
    CheckRejects({
        {"nothing", {}, "truncated value at byte 0"},
        {"header cut", Hex("DF FF 02 B0"), "truncated value at byte 0"},
        {"signature", Hex("DF FE 02 B0 04"), "no binary XML signature"},
        {"version 3", Hex("DF FF 03 B0 04"), "unknown version 3 at byte 2"},
        {"code page", Hex("DF FF 02 E4 04"), "unknown code page 1252"},
        {"unknown token", Value({0x5A}), "unknown token 0x5A at byte " + std::to_string(body)},
        {"token between the atomic ones", Value({0x15}), "unknown token 0x15"},
        {"XML text token", Value({0xED, u"<a/>"}), "unknown token 0xED"},
        {"2008 type in version 1", Cat(Header(1), {bx::kXsdDate2, 0, 0, 0}), "unknown token 0x7F"},
        {"name not defined", Value({QName(0, 0, 9)}), "name index 9 not defined"},
        {"PI target not defined", Value({Pi(3, u"x")}), "name index 3 not defined"},
        {"qname not defined", Value({Abc(), Elem(5)}), "qname index 5 not defined"},
        {"qname 0", Value({Abc(), Elem(0)}), "qname index 0 not defined"},
        {"qname gone after a flush", Value({Abc(), bx::kFlushNames, Elem(1), kEnd}), "qname index 1 not defined"},
        {"name gone after a nested document", Value({Nested({Name(u"a")}), QName(0, 0, 1)}),
         "name index 1 not defined"},
        {"element without a local name", Value({QName(0, 0, 0), Elem(1), kEnd}), "element without a local name"},
        {"PI without a target", Value({Pi(0, u"x")}), "processing instruction without a target"},
        {"mb32 of six bytes", Value({bx::kNameDef, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
         "mb32 overflow at byte " + std::to_string(body + 5)},
        {"mb32 above 2^31-1", Value({bx::kNameDef, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "mb32 overflow"},
        {"mb64 of eleven bytes", Value({bx::kSqlNVarChar, Bytes(10, 0x80), 0x00}), "mb64 overflow"},
        {"length past the end", Value({bx::kSqlNVarChar, 3, 'a', 0}),
         "truncated value at byte " + std::to_string(body)},
        {"huge length", Value({bx::kSqlVarBinary, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1}),
         "truncated value"},
        {"fixed value cut", Value({bx::kSqlBigInt, 1, 2, 3}), "truncated value"},
        {"EXTN past the end", Value({bx::kExtension, 9, 1}), "truncated value"},
    });
}

TEST(BinaryXmlRejects, GrammarAndValues) {
    const Bytes abc = Abc();
    auto v = [&](std::initializer_list<P> pieces) { return Cat(Cat(Header(), abc), Join(pieces)); };
    CheckRejects({
        {"element not closed", v({Elem(1), Elem(2), kEnd}), "truncated value"},
        {"start tag not finished", v({Elem(1), Attr(2), Str(u"x")}), "truncated value"},
        {"end without a start", v({Elem(1), kEnd, kEnd}), "end of element without a start"},
        {"end of attributes without one", v({Elem(1), kEndAttrs, kEnd}), "end of attributes without an attribute"},
        {"attribute list not ended", v({Elem(1), Attr(2), Str(u"x"), Elem(2), kEnd, kEnd}), "attribute list not ended"},
        {"attribute in content", v({Elem(1), Str(u"x"), Attr(2), kEnd}), "misplaced token 0xF6"},
        {"CDATA end alone", v({bx::kEndCData}), "misplaced token 0xF1"},
        {"CDATA not ended", v({bx::kCData, u"x", Elem(1), kEnd}), "CDATA section not ended"},
        {"CDATA cut", v({bx::kCData, u"x"}), "truncated value"},
        {"XML declaration late", v({Comment(u"c"), bx::kXmlDecl, u"1.0", 0}), "XML declaration after the start"},
        {"standalone flag", Value({bx::kXmlDecl, u"1.0", 3}), "standalone flag 3"},
        {"document type after content", v({Elem(1), kEnd, bx::kDocType, u"a"}), "document type after the start"},
        {"second document type", v({bx::kDocType, u"a", bx::kDocType, u"a"}), "document type after the start"},
        {"end of nesting without a start", v({bx::kEndNest}), "end of nested document without a start"},
        {"nested element not closed", v({Elem(1), Nested({Abc(), Elem(1)}), kEnd}),
         "element not closed in nested document"},
        {"nested document closes the outer element", v({Elem(1), bx::kNest, Header(), kEnd, bx::kEndNest}),
         "end of element without a start"},
        {"nested document not ended", v({bx::kNest, Header()}), "truncated value"},
        {"nested document header", v({bx::kNest, 0xDF, 0xFF, 9, 0xB0, 0x04, bx::kEndNest}), "unknown version 9"},
        {"decimal length", Value({bx::kXsdDecimal, 8, 6, 4, 1, 0, 0, 0, 0, 0}), "decimal length 8"},
        {"decimal scale above precision", Value({bx::kXsdDecimal, 7, 2, 4, 1, 0, 0, 0, 0}),
         "decimal precision or scale"},
        {"decimal sign", Value({bx::kSqlDecimal, 7, 6, 4, 2, 0, 0, 0, 0}), "decimal sign 2"},
        {"code page text shorter than its code page", Value({bx::kSqlChar, 3, 0xE4, 0x04, 0}),
         "code page text of 3 bytes"},
        {"datetime day", Value({bx::kSqlDateTime, Le(2958464, 4), Le(0, 4)}), "datetime out of range"},
        {"datetime ticks", Value({bx::kSqlDateTime, Le(0, 4), Le(25920000, 4)}), "datetime out of range"},
        {"smalldatetime minutes", Value({bx::kSqlSmallDateTime, Le(0, 2), Le(1440, 2)}), "smalldatetime out of range"},
        {"xsd date of 30 February", Value({bx::kXsdDate, XsdDate(2008, 2, 30, 0)}), "date out of range"},
        {"xsd time past a day", Value({bx::kXsdTime, XsdTime(24, 0, 0, 0)}), "time out of range"},
        {"time scale", Value({bx::kXsdTime2, 8, 0, 0, 0, 0, 0, Date2(0)}), "time scale 8"},
        {"time past a day", Value({bx::kXsdTime2, Time2(0, 86400), Date2(0)}), "time out of range"},
        {"date past 9999", Value({bx::kXsdDate2, Date2(3652059)}), "date out of range"},
        {"zone", Value({bx::kXsdDateTimeOffset, Time2(0, 0), Date2(0), Le(841, 2)}), "time zone out of range"},
        {"local date before year 1", Value({bx::kXsdDateTimeOffset, Time2(0, 0), Date2(0), Le(-60, 2)}),
         "date out of range"},
    });
}

// A strict prefix is refused, unless it stops between top-level items before the element, where
// it is a fragment of its own: then its text starts the whole text and is shorter.
TEST(BinaryXmlRejects, EveryStrictPrefixOfAValidValue) {
    for (const STValid& valid : ValidValues()) {
        const STResult whole = Decode(valid.value);
        ASSERT_TRUE(whole.bOk) << valid.name << ": " << whole.strError;
        for (size_t size = 0; size < valid.value.size(); ++size) {
            const STResult cut = Decode(Bytes(valid.value.begin(), valid.value.begin() + static_cast<ptrdiff_t>(size)));
            if (size > valid.nRootStart) {
                EXPECT_FALSE(cut.bOk) << valid.name << " cut to " << size << " bytes decoded to " << Show(cut.text);
            }
            if (cut.bOk) {
                EXPECT_EQ(whole.text.compare(0, cut.text.size(), cut.text), 0) << valid.name << " cut to " << size;
                EXPECT_LT(cut.text.size(), whole.text.size()) << valid.name << " cut to " << size;
            } else {
                EXPECT_FALSE(cut.strError.empty()) << valid.name << " cut to " << size;
            }
        }
    }
}

// Under the sanitizer build this is where a read past the end or an overflow would show.
TEST(BinaryXmlRejects, CorruptedValuesGiveAnErrorOrSomeText) {
    std::mt19937 random(20240611);
    for (const STValid& valid : ValidValues()) {
        for (size_t i = 0; i < valid.value.size(); ++i) {
            for (int replacement : {valid.value[i] ^ 0x01, valid.value[i] ^ 0x80, valid.value[i] ^ 0xFF, 0x00, 0x7F,
                                    int{bx::kElement}, int{bx::kEndElement}, int{bx::kNest}, int{bx::kFlushNames}}) {
                Bytes damaged = valid.value;
                damaged[i] = static_cast<uint8_t>(replacement);
                const STResult result = Decode(damaged);
                EXPECT_EQ(result.bOk, result.strError.empty()) << valid.name << " byte " << i << " = " << replacement;
            }
        }
        for (int round = 0; round < 3000; ++round) {
            Bytes damaged = valid.value;
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            if (random() % 4 == 0) damaged.resize(random() % damaged.size());
            const STResult result = Decode(damaged);
            EXPECT_EQ(result.bOk, result.strError.empty()) << valid.name << " round " << round;
        }
    }
}
