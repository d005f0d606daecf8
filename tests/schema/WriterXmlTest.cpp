// xml columns of writer-made 2005 and later files: binary XML values in the row and off it, with
// namespaces, attribute values that need escapes, a comment, a processing instruction, a CDATA
// section and a typed value, come back in the data file as the server's own text; a value cut
// short is written as NULL and counted for the report.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <string>
#include <string_view>
#include <vector>

#include "WriterRun.h"

using namespace testdb;
using namespace writerrun;

namespace {

// Binary XML token by token, spelt out here rather than taken from the decoder: the signature,
// version 1 and code page 1200, then names (1, 2 ...) and qnames (1, 2 ...) as they are defined.
class CXmlValue {
public:
    CXmlValue() : m_bytes{0xDF, 0xFF, 0x01, 0xB0, 0x04} {}
    uint32_t Name(std::u16string_view text) {
        m_bytes.push_back(0xF0);
        Text(text);
        return ++m_nNames;
    }
    // Namespace URI, prefix and local name, each a name index (0: the empty name).
    uint32_t QName(uint32_t ns, uint32_t prefix, uint32_t local) {
        m_bytes.push_back(0xEF);
        for (uint32_t n : {ns, prefix, local}) Length(n);
        return ++m_nQNames;
    }
    CXmlValue& Element(uint32_t qname) { return Token(0xF8).Index(qname); }
    CXmlValue& Attribute(uint32_t qname, std::u16string_view value) { return Token(0xF6).Index(qname).String(value); }
    CXmlValue& EndAttributes() { return Token(0xF5); }
    CXmlValue& EndElement() { return Token(0xF7); }
    CXmlValue& String(std::u16string_view text) {  // SQL-NVARCHAR
        Token(0x11);
        Text(text);
        return *this;
    }
    CXmlValue& Int(int32_t value) {  // SQL-INT, little-endian
        Token(0x02);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    CXmlValue& Comment(std::u16string_view text) {
        Token(0xF3);
        Text(text);
        return *this;
    }
    CXmlValue& Pi(uint32_t target, std::u16string_view data) {
        Token(0xF4).Index(target);
        Text(data);
        return *this;
    }
    CXmlValue& CData(std::u16string_view text) {
        Token(0xF2);
        Text(text);
        return Token(0xF1);
    }
    const Bytes& GetBytes() const { return m_bytes; }

private:
    CXmlValue& Token(uint8_t token) {
        m_bytes.push_back(token);
        return *this;
    }
    CXmlValue& Index(uint32_t n) {
        Length(n);
        return *this;
    }
    // Seven bits a byte, low group first, the high bit on all but the last.
    void Length(uint64_t n) {
        do {
            const uint8_t group = n & 0x7F;
            n >>= 7;
            m_bytes.push_back(n ? group | 0x80 : group);
        } while (n);
    }
    void Text(std::u16string_view text) {
        Length(text.size());
        for (char16_t c : text) {
            m_bytes.push_back(static_cast<uint8_t>(c));
            m_bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
    }

    Bytes m_bytes;
    uint32_t m_nNames = 0;
    uint32_t m_nQNames = 0;
};

// An order document; body is the element's closing text (long for the off-row value).
Bytes Order(const std::u16string& body) {
    CXmlValue x;
    const uint32_t stylesheet = x.Name(u"xml-stylesheet");
    x.Pi(stylesheet, u"href=\"s.xsl\"");
    const uint32_t ordersUri = x.Name(u"urn:orders");
    const uint32_t p = x.Name(u"p");
    const uint32_t order = x.QName(ordersUri, p, x.Name(u"order"));
    x.Element(order);
    x.Attribute(x.QName(0, x.Name(u"xmlns:p"), 0), u"urn:orders");
    x.Attribute(x.QName(0, 0, x.Name(u"id")), u"7");
    x.Attribute(x.QName(0, 0, x.Name(u"note")), u"a & b <c> \"q\"\t'end'");
    x.EndAttributes();
    x.Comment(u"made by <hand>");
    x.Element(x.QName(ordersUri, p, x.Name(u"qty"))).Int(42).EndElement();
    const uint32_t defaultUri = x.Name(u"urn:d");
    x.Element(x.QName(defaultUri, 0, x.Name(u"item")));
    x.Attribute(x.QName(0, x.Name(u"xmlns"), 0), u"urn:d").EndAttributes().EndElement();
    x.CData(u"x < y && z");
    x.String(body).EndElement();
    return x.GetBytes();
}

std::string OrderText(const std::string& body) {
    return "<?xml-stylesheet href=\"s.xsl\"?>"
           "<p:order xmlns:p=\"urn:orders\" id=\"7\" note=\"a &amp; b &lt;c&gt; &quot;q&quot;&#x9;'end'\">"
           "<!--made by <hand>--><p:qty>42</p:qty><item xmlns=\"urn:d\"/><![CDATA[x < y && z]]>" +
           body + "</p:order>";
}

class CWriterXml : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterXml, ValuesComeBackAsTheirTextAndACutOneAsNull) {
    const std::string longBody(6000, 'w');
    const Bytes inRow = Order(u"tail & more");
    const Bytes offRow = Order(std::u16string(longBody.begin(), longBody.end()));
    ASSERT_GT(offRow.size(), 8000u);
    const Bytes cut(inRow.begin(), inRow.begin() + static_cast<std::ptrdiff_t>(inRow.size() / 2));

    auto db = NewDatabase(GetParam());
    CTestTable& docs = db->AddTable("Docs");
    docs.Column("Id", kInt).Column("Doc", kXml);
    docs.Rows({{1, CTestValue::Raw(inRow)},
               {2, CTestValue::Raw(offRow).OffRow()},
               {3, CTestValue::Raw(cut)},
               {4, CTestValue::Raw(cut).OffRow()},
               {5, nullptr}});
    db->Build();
    ASSERT_FALSE(docs.GetTextPages().empty());  // the off-row values really are off the row
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    const bcptest::STDataFile data = run.DataFileOf(u"[dbo].[Docs]");
    const std::vector<std::vector<std::string>> want = {
        {"1", OrderText("tail &amp; more")},
        {"2", OrderText(longBody)},
        {"3", "NULL"},
        {"4", "NULL"},
        {"5", "NULL"},
    };
    ASSERT_EQ(data.rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(RowText(data.rows[i]), want[i]) << "row " << i + 1;
    ASSERT_NE(run.Table(docs.GetId()), nullptr);
    EXPECT_EQ(run.Table(docs.GetId())->GetUndecodedValues(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Versions2005On, CWriterXml, ::testing::Values(kDbi2005, kDbi2008, kDbi2019), VersionName);

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
