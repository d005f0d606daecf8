// 8-bit text comes back in the code page it was stored in, for every server version the writer
// imitates: char, varchar and text values under Windows and SQL collations of several code pages
// (a double-byte character cut between two fragments of a long text value included), in the data
// files and in the preview alike, with COLLATE kept where a column's collation is not the
// database's; and module texts in both stored forms.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CsvReader.h"
#include "SqliteReader.h"
#include "WriterRun.h"
#include "conversion/DataConversion.h"
#include "export/CsvOutput.h"
#include "export/SqliteOutput.h"
#include "platform/Collations.h"
#include "records/RecordStore.h"

using namespace testdb;
using namespace writerrun;

namespace {

// The stored bytes are spelt out, not narrowed by the code under test: each decodes to other
// characters in every other code page of the set.
struct STCollationCase {
    const char* pszColumn;
    int32_t nCollationId;
    const char* pszCollation;  // as COLLATE names it
    Bytes bytes;
    const char* pszText;
};
const STCollationCase kCollations[] = {
    {"latin", 53256, "Latin1_General_CI_AS", {'c', 'a', 'f', 0xE9, ' ', 0x80}, "caf\xc3\xa9 \xe2\x82\xac"},
    {"chinese", 53284, "Chinese_PRC_CI_AS", {0xD6, 0xD0, 0xCE, 0xC4}, "\xe4\xb8\xad\xe6\x96\x87"},
    {"cyrillic", 0xD015, "Cyrillic_General_CI_AS", {0xC6, 0xF3, 0xEA}, "\xd0\x96\xd1\x83\xd0\xba"},
    {"turkish", 0xD01A, "Turkish_CI_AS", {0xF0, 0xFD, 0xFE}, "\xc4\x9f\xc4\xb1\xc5\x9f"},
    {"sqllatin", 872468488, "SQL_Latin1_General_CP1_CI_AS", {0xD1, 'a', 'n', 'd', 0xFA}, "\xc3\x91" "and\xc3\xba"},
};
// The database's own collation: Cyrillic, so a column of an unknown collation reads as Cyrillic.
constexpr int32_t kDatabaseCollation = 0xD015;
constexpr int32_t kUnknownCollation = 0xD415;  // bit 10 is set by no collation

// A text value over several 1000-byte fragments, each cut after the lead byte of a character:
// "a" then the pairs of 中 文 字 over and over.
constexpr size_t kFragment = 1000;
const Bytes kPairs[] = {{0xD6, 0xD0}, {0xCE, 0xC4}, {0xD7, 0xD6}};
const char* const kPairTexts[] = {"\xe4\xb8\xad", "\xe6\x96\x87", "\xe5\xad\x97"};
constexpr size_t kLongPairs = 2600;
// Byte 0 is "a", so a pair starts at every odd offset and each fragment ends on a lead byte.
static_assert(kFragment % 2 == 0 && 1 + 2 * kLongPairs > 5 * kFragment);

Bytes LongBytes() {
    Bytes out{'a'};
    for (size_t i = 0; i < kLongPairs; ++i) out.insert(out.end(), kPairs[i % 3].begin(), kPairs[i % 3].end());
    return out;
}
std::string LongText() {
    std::string out = "a";
    for (size_t i = 0; i < kLongPairs; ++i) out += kPairTexts[i % 3];
    return out;
}

// Columns c_<case>, v_<case>, t_<case> (char, varchar, text) for each collation, then one of an
// unknown collation and the long text; one row.
struct STColumnWant {
    std::string strName;
    std::string strText;
};

std::vector<STColumnWant> DescribeCollations(CTestDatabase& db) {
    db.DefaultCollation(kDatabaseCollation, 1251).FragmentSize(kFragment);
    CTestTable& t = db.AddTable("Texts");
    CTestRow row;
    std::vector<STColumnWant> want;
    for (const STCollationCase& c : kCollations) {
        const std::string name = c.pszColumn;
        t.Column("c_" + name, Char(static_cast<int16_t>(c.bytes.size()))).Collation(c.nCollationId);
        t.Column("v_" + name, VarChar(20)).Collation(c.nCollationId);
        t.Column("t_" + name, kText).Collation(c.nCollationId);
        for (const char* prefix : {"c_", "v_", "t_"}) {
            row.push_back(CTestValue::Raw(c.bytes));
            want.push_back({prefix + name, c.pszText});
        }
    }
    t.Column("v_unknown", VarChar(20)).Collation(kUnknownCollation);
    row.push_back(CTestValue::Raw(kCollations[2].bytes));
    want.push_back({"v_unknown", kCollations[2].pszText});
    t.Column("t_long", kText).Collation(53284);
    row.push_back(CTestValue::Raw(LongBytes()));
    want.push_back({"t_long", LongText()});
    t.Row(row);
    return want;
}

// The first row of a recovered table as the preview shows it, each value in its column's code page.
std::vector<std::u16string> PreviewRow(CRun& run, const CSqlTable& table, size_t columns) {
    std::vector<std::u16string> texts;
    CRecordStoreReader reader;
    std::vector<STStoreEntry> entries;
    if (!reader.Open(table.m_strRecordStorePath) || !reader.ReadRow(columns, entries)) {
        ADD_FAILURE() << "the record store has no row";
        return texts;
    }
    const CSqlColumn* column = table.m_pColumnList->m_pHead;
    for (size_t i = 0; i < columns && column; ++i, column = column->m_pNext) {
        const STStoreEntry& e = entries[i];
        texts.push_back(CDataConversion::ConvertForPreview(e.payload.data(), column->GetDataType(),
                                                           static_cast<uint16_t>(e.payload.size()), 0,
                                                           e.IsLongValue() ? e.pLongValues : nullptr,
                                                           run.Container().CodePageOf(column->GetCollationId())));
    }
    return texts;
}

class CWriterCollations : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterCollations, EveryValueReadsInItsColumnsCodePage) {
    ASSERT_FALSE(ferrox::DescribeCollation(kUnknownCollation).has_value());
    auto db = NewDatabase(GetParam());
    const std::vector<STColumnWant> want = DescribeCollations(*db);
    const CTestTable& written = *db->FindTable("Texts");
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();
    CSqlTable* table = run.Table(written.GetId());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(run.Container().m_nDefaultCollationId, kDatabaseCollation);

    const bcptest::STDataFile data = run.DataFileOf(u"[dbo].[Texts]");
    ASSERT_EQ(data.rows.size(), 1u);
    ASSERT_EQ(data.rows[0].size(), want.size());

    const std::vector<std::u16string> preview = PreviewRow(run, *table, want.size());
    ASSERT_EQ(preview.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].strName);
        EXPECT_EQ(data.rows[0][i] ? ferrox::Utf16ToUtf8(*data.rows[0][i]) : "NULL", want[i].strText);
        EXPECT_EQ(ferrox::Utf16ToUtf8(preview[i]), want[i].strText);
    }
    EXPECT_EQ(run.Container().GetUnknownCollationIds(), std::vector<int32_t>{kUnknownCollation});

    // A column of another collation than the database's keeps it; one of the database's own, or
    // of a collation no name is known for, is written without.
    const std::string schema = run.Script("Schema.sql");
    for (const STCollationCase& c : kCollations) {
        SCOPED_TRACE(c.pszColumn);
        const std::string clause = c.nCollationId == kDatabaseCollation ? "" : std::string("COLLATE ") + c.pszCollation + " ";
        const std::string name = c.pszColumn;
        const std::string length = std::to_string(c.bytes.size());
        EXPECT_NE(schema.find(" [c_" + name + "] [char](" + length + ") " + clause + "NULL ,"), std::string::npos);
        EXPECT_NE(schema.find(" [v_" + name + "] [varchar](20) " + clause + "NULL ,"), std::string::npos);
        EXPECT_NE(schema.find(" [t_" + name + "] [text] " + clause + "NULL ,"), std::string::npos);
    }
    EXPECT_NE(schema.find(" [v_unknown] [varchar](20) NULL ,"), std::string::npos) << schema;
    EXPECT_NE(schema.find(" [t_long] [text] COLLATE Chinese_PRC_CI_AS NULL "), std::string::npos) << schema;
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CWriterCollations, ::testing::Values(kDbi2000, kDbi2005, kDbi2008, kDbi2019),
                         VersionName);

// Text of the code pages a converter gets wrong most easily, spelt out as stored and as the server
// reads it: Vietnamese and Hebrew values ending in a letter a combining mark could still follow,
// Japanese and Korean values with the pairs where glibc's tables and the server's part, and in
// each the bytes the server keeps for no character. Every value comes back exact in the row and
// as a long value, in the data file, the CSV file, the SQLite database and the preview.
struct STPageCase {
    const char* pszColumn;
    int32_t nCollationId;
    Bytes bytes;
    std::u16string text;
};
const STPageCase kPageCases[] = {
    {"vietnamese", 0xD020, {'V', 'i', 0xEA, 0xF2, 't', ' ', 0x8A, ' ', 'S', 'k', 'y', 'l', 'a', 'k', 'e'},
     u"Vi\u00EA\u0323t \u008A Skylake"},
    {"hebrew", 0xD00C, {0xF9, 0xEC, 0xE5, 0xED, ' ', 0x8A, 0xD9, ' ', 0xE0, 0xC8, 0xE1},
     u"\u05E9\u05DC\u05D5\u05DD \u008A\uF88D \u05D0\u05B8\u05D1"},
    {"japanese", 0xD010, {0x81, 0x60, 0x81, 0x5F, 0x81, 0x7C, 0x82, 0xA0, ' ', 0xA0, 0xB1, 0x80},
     u"\uFF5E\uFF3C\uFF0D\u3042 \uF8F0\uFF71\u0080"},
    {"korean", 0xD011, {0x81, 0x41, 0x82, 0xB4, ' ', 0x80, 0xFF}, u"\uAC02\uADA1 \u0080\uF8F7"},
};
constexpr int kLongRepeats = 1500;  // some 15 kB a value: several text pages

template <typename T>
T Repeated(const T& one, int times) {
    T out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

class CWriterCodePages : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterCodePages, ValuesComeBackExactInEveryOutput) {
    auto db = NewDatabase(GetParam());
    CTestTable& t = db->AddTable("Pages");
    CTestRow row;
    std::vector<std::pair<std::string, std::u16string>> want;  // column, text
    for (const STPageCase& c : kPageCases) {
        const std::string name = c.pszColumn;
        t.Column("v_" + name, VarChar(40)).Collation(c.nCollationId);
        t.Column("t_" + name, GetParam() == kDbi2000 ? kText : VarChar(-1)).Collation(c.nCollationId);
        row.push_back(CTestValue::Raw(c.bytes));
        row.push_back(GetParam() == kDbi2000 ? CTestValue::Raw(Repeated(c.bytes, kLongRepeats))
                                             : CTestValue::Raw(Repeated(c.bytes, kLongRepeats)).OffRow());
        want.push_back({"v_" + name, c.text});
        want.push_back({"t_" + name, Repeated(c.text, kLongRepeats)});
    }
    t.Row(row);
    const uint32_t tableId = t.GetId();
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    const bcptest::STDataFile data = run.DataFileOf(u"[dbo].[Pages]");
    ASSERT_EQ(data.rows.size(), 1u);
    ASSERT_EQ(data.rows[0].size(), want.size());

    CTempFolder outputs;
    std::string error;
    std::u16string csvFolder;
    ASSERT_TRUE(CCsvOutput(&run.Container()).Write(outputs.Path16(), &csvFolder, &error)) << error;
    const csvtest::STCsvFile csv = csvtest::Parse(ReadBytes(ferrox::Utf16ToUtf8(csvFolder) + "/Pages.csv"));
    ASSERT_EQ(csv.strError, "");
    ASSERT_EQ(csv.records.size(), 2u);  // the heading and the row
    ASSERT_TRUE(CSqliteOutput(&run.Container()).Write(outputs.File16("out.db"), &error)) << error;
    const sqlitetest::Rows sqlite = sqlitetest::CDatabase(outputs.File("out.db")).Query("SELECT * FROM \"Pages\"");
    ASSERT_EQ(sqlite.size(), 1u);

    CSqlTable* table = run.Table(tableId);
    ASSERT_NE(table, nullptr);
    const std::vector<std::u16string> preview = PreviewRow(run, *table, want.size());
    ASSERT_EQ(preview.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        const std::string text = ferrox::Utf16ToUtf8(want[i].second);
        ASSERT_TRUE(data.rows[0][i].has_value());
        EXPECT_TRUE(*data.rows[0][i] == want[i].second) << "bcp";
        EXPECT_EQ(csv.records[0][i], want[i].first) << "CSV heading";
        EXPECT_TRUE(csv.records[1][i] == text) << "CSV";
        EXPECT_TRUE(sqlite[0][i] == sqlitetest::Text(text)) << "SQLite";
        EXPECT_TRUE(preview[i] == want[i].second) << "preview";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CWriterCodePages, ::testing::Values(kDbi2000, kDbi2005, kDbi2008), VersionName);

// Module texts say how they are stored (syscomments.status in 2000 files, sysobjvalues.value
// from 2005 on): UTF-16 whatever the database's code page (characters it lacks included, the
// text mostly of them, so only the stored form tells it from 8-bit text), or 8-bit in the code
// page of the database's collation. Short ones are in the row, long ones on large-value pages
// (2005) or in several syscomments rows (2000).
class CWriterModuleTexts : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterModuleTexts, BothStoredFormsComeBackExact) {
    const std::string cyrillic = "\xd0\x96\xd1\x83\xd0\xba \xd0\xb8 \xd0\xb5\xd0\xb6";  // Жук и еж
    const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87";
    std::string wideLiteral;
    for (int i = 0; i < 8; ++i) wideLiteral += cyrillic + chinese;
    const struct {
        int32_t nCollation;
        uint32_t nCodePage;
        const char* pszName;
        bool bUtf16;
        std::string strText;
    } kCases[] = {
        {53256, 1252, "V_Wide", true, "CREATE VIEW V_Wide AS SELECT N'" + wideLiteral + "' AS w"},
        {53256, 1252, "P_Eight", false, "CREATE PROCEDURE P_Eight AS SELECT 'caf\xc3\xa9 \xe2\x82\xac'"},
        {53256, 1252, "V_WideLong", true, "CREATE VIEW V_WideLong AS SELECT N'" + [&] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += wideLiteral;
             return s;
         }() + "' AS w"},
        {53256, 1252, "P_EightLong", false,
         "CREATE PROCEDURE P_EightLong AS SELECT '" + std::string(5000, 'x') + "\xc3\xa9'"},
        {kDatabaseCollation, 1251, "P_Cyrillic", false, "CREATE PROCEDURE P_Cyrillic AS SELECT '" + cyrillic + "'"},
        {kDatabaseCollation, 1251, "P_CyrillicLong", false,
         "CREATE PROCEDURE P_CyrillicLong AS SELECT '" + std::string(4500, ' ') + cyrillic + "'"},
    };
    for (int32_t collation : {53256, kDatabaseCollation}) {
        SCOPED_TRACE(collation);
        auto db = NewDatabase(GetParam());
        uint32_t codePage = 0;
        for (const auto& c : kCases)
            if (c.nCollation == collation) {
                codePage = c.nCodePage;
                CTestObject& module = c.strText.rfind("CREATE VIEW", 0) == 0 ? db->AddView(c.pszName, c.strText)
                                                                              : db->AddProcedure(c.pszName, c.strText);
                if (c.bUtf16) module.Unicode();
                else module.EightBit();
            }
        db->DefaultCollation(collation, codePage);
        CRun run(*db, GetParam());
        ASSERT_TRUE(run.IsExported()) << run.GetError();
        const std::string objects = run.Script("Objects.sql");
        for (const auto& c : kCases) {
            if (c.nCollation != collation) continue;
            SCOPED_TRACE(c.pszName);
            auto* module = dynamic_cast<CSqlObjectProps*>(run.Container().m_pObjectList->SearchNode(
                ferrox::Utf8ToUtf16(c.pszName)));
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(ferrox::Utf16ToUtf8(module->GetValue()), c.strText);
            EXPECT_NE(objects.find(c.strText + "\r\nGO\r\n"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CWriterModuleTexts, ::testing::Values(kDbi2000, kDbi2005, kDbi2008, kDbi2019),
                         VersionName);

// A module whose sysobjvalues value is lost: its text is read as its bytes suggest, UTF-16 or
// 8-bit, and the module is named as guessed; a marked module is not.
class CWriterLostTextForms : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterLostTextForms, AreReadByTheirBytesAndNamed) {
    auto db = NewDatabase(GetParam());
    const std::string wide = "CREATE VIEW V_Wide AS SELECT N'\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c' AS w";
    const std::string narrow = "CREATE VIEW V_Narrow AS SELECT 'caf\xc3\xa9' AS w";
    const uint32_t wideId = db->AddView("V_Wide", wide).Unicode().Unmarked().GetId();
    const uint32_t narrowId = db->AddView("V_Narrow", narrow).EightBit().Unmarked().GetId();
    const uint32_t markedId = db->AddView("V_Marked", "CREATE VIEW V_Marked AS SELECT 1 AS one").EightBit().GetId();
    db->DefaultCollation(53256, 1252);
    CRun run(*db, GetParam(), false);
    ASSERT_TRUE(run.IsParsed());
    for (const auto& [id, text] : {std::pair{wideId, wide}, std::pair{narrowId, narrow}}) {
        auto* module = dynamic_cast<CSqlObjectProps*>(run.Find(id));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ferrox::Utf16ToUtf8(module->GetValue()), text);
    }
    EXPECT_EQ(run.Container().m_guessedTextModules, (std::vector<uint32_t>{wideId, narrowId}));
    EXPECT_EQ(std::count(run.Container().m_guessedTextModules.begin(), run.Container().m_guessedTextModules.end(),
                         markedId),
              0);
}

INSTANTIATE_TEST_SUITE_P(Versions2005On, CWriterLostTextForms, ::testing::Values(kDbi2005, kDbi2008), VersionName);

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
