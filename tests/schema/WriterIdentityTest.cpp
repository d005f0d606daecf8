// decimal and numeric identities of every server version the writer imitates come back with
// their seed and increment exactly, as values of the column's type: in Schema.sql, in the
// text report and in the JSON summary, and the rows beside them decode.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <string>

#include "WriterRun.h"
#include "RecoverySummary.h"

using namespace testdb;
using namespace writerrun;

namespace {

struct STIdentityCase {
    const char* pszTable;
    STTestType type;
    const char* pszType;  // as Schema.sql writes it
    int64_t nSeed;
    int64_t nIncrement;
    const char* pszSeed;
    const char* pszIncrement;
};
const STIdentityCase kIdentities[] = {
    {"Wide", Numeric(38, 0), "[numeric](38, 0)", 1, 1, "1", "1"},
    {"Big", Numeric(18, 0), "[numeric](18, 0)", 100000000000, 7, "100000000000", "7"},
    {"Down", Decimal(10, 0), "[decimal](10, 0)", -5, -1, "-5", "-1"},
};

class CWriterIdentity : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterIdentity, DecimalIdentitiesKeepTheirSeedAndIncrement) {
    auto db = NewDatabase(GetParam());
    for (const STIdentityCase& c : kIdentities)
        db->AddTable(c.pszTable)
            .Column("ID", c.type)
            .Identity(c.nSeed, c.nIncrement)
            .Column("Note", VarChar(10))
            .Rows({{CTestValue(c.nSeed), "first"}, {CTestValue(c.nSeed + c.nIncrement), "second"}});
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    tarnwick::STRecoverySummary summary;
    tarnwick::CollectRecoverySummary(run.Container(), true, &summary);
    const std::string text = tarnwick::FormatSummaryText(summary);
    const std::string json = tarnwick::FormatSummaryJson(summary);
    const std::string schema = run.Script("Schema.sql");
    for (const STIdentityCase& c : kIdentities) {
        SCOPED_TRACE(c.pszTable);
        const std::string identity = std::string("IDENTITY(") + c.pszSeed + "," + c.pszIncrement + ")";
        EXPECT_NE(schema.find(std::string("CREATE TABLE [dbo].[") + c.pszTable + "]( [ID] " + c.pszType + " " +
                              identity + " NOT NULL"),
                  std::string::npos)
            << schema;
        EXPECT_NE(text.find(identity), std::string::npos) << text;
        EXPECT_NE(json.find(std::string("\"seed\":") + c.pszSeed + ",\"increment\":" + c.pszIncrement + "}"),
                  std::string::npos);
        const bcptest::STDataFile rows = run.DataFileOf(u"[dbo].[" + ferrox::Utf8ToUtf16(c.pszTable) + u"]");
        ASSERT_EQ(rows.rows.size(), 2u);
        EXPECT_EQ(rows.rows[0][0], std::optional<std::u16string>(ferrox::Utf8ToUtf16(c.pszSeed)));
    }
    // Nothing was guessed: no fallback names an identity.
    EXPECT_EQ(text.find("scripted as IDENTITY(1,1)"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CWriterIdentity, ::testing::Values(kDbi2000, kDbi2005, kDbi2008, kDbi2019),
                         VersionName);

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
