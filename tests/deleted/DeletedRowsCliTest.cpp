// tarnwick recover --deleted: the counts per table and source, in the text report and in JSON.
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "MiniJson.h"
#include "TestRecovery.h"

using namespace testdb;

namespace {

struct STRun {
    int nCode = -1;
    std::string strOut;
};

STRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    STRun run;
    run.nCode = tarnwick::RunCli(args, out, err, tarnwick::STCliEnvironment());
    run.strOut = out.str();
    return run;
}

const testjson::CValue* TableOf(const testjson::CValue& json, const std::string& name) {
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == name) return &t;
    return nullptr;
}

class CDeletedRowsCli : public ::testing::Test {
protected:
    void SetUp() override {
        CTestTable& orders = m_db.AddTable("Orders");
        orders.Column("ID", kInt).NotNull().Column("Who", VarChar(20));
        orders.PrimaryKey("PK_Orders", {"ID"});
        orders.Rows({{1, "ann"}, {2, "bob"}});
        orders.GhostRows({{3, "cy"}});
        orders.FreedSlotRows({{4, "di"}, {5, "ed"}});
        orders.FreedPageRows({{6, "flo"}});
        m_db.AddTable("Clean").Column("N", kInt).Rows({{1}});
        m_pFile = std::make_unique<CWrittenFile>(m_db);
    }
    void TearDown() override {
        CInterface2K::SetRecoverDeletedRows(false);
        CInterface2K::SetFileVersion(false);
    }
    std::string Path() const { return ferrox::Utf16ToUtf8(m_pFile->GetPath()); }

    CTestDatabase m_db{k2005};
    std::unique_ptr<CWrittenFile> m_pFile;
};

TEST_F(CDeletedRowsCli, JsonCountsEachTablesDeletedRowsBySource) {
    const STRun run = RunCli({"recover", Path(), "--deleted", "--json"});
    // Deleted rows found are no loss: the run is complete.
    EXPECT_EQ(run.nCode, 0) << run.strOut;
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    const testjson::CValue* orders = TableOf(json, "Orders");
    const testjson::CValue* clean = TableOf(json, "Clean");
    ASSERT_TRUE(orders && clean);
    const testjson::CValue& d = (*orders)["deleted_rows"];
    EXPECT_EQ(d["ghost"].dValue, 1);
    EXPECT_EQ(d["freed_slot"].dValue, 2);
    EXPECT_EQ(d["freed_page"].dValue, 1);
    EXPECT_EQ(d["same_as_live"].dValue, 0);
    EXPECT_EQ((*orders)["decoded_rows"].dValue, 2);
    EXPECT_EQ((*clean)["deleted_rows"]["ghost"].dValue, 0);
    EXPECT_EQ((*clean)["deleted_rows"].eKind, testjson::CValue::kObject);
}

TEST_F(CDeletedRowsCli, TheTextReportNamesThemAndAPlainRunDoesNotLook) {
    const STRun asked = RunCli({"recover", Path(), "--deleted"});
    EXPECT_NE(asked.strOut.find("    deleted rows: 4 (1 ghost records, 2 freed slots, 1 from freed pages)\n"),
              std::string::npos)
        << asked.strOut;
    EXPECT_NE(asked.strOut.find("Deleted rows: 4 in 1 tables (1 ghost records, 2 freed slots, 1 from freed pages; 0 "
                                "copies of live rows left out)\n"),
              std::string::npos);
    const STRun plain = RunCli({"recover", Path(), "--json"});
    EXPECT_EQ(plain.strOut.find("deleted_rows"), std::string::npos);
    EXPECT_EQ(RunCli({"recover", Path()}).strOut.find("eleted rows"), std::string::npos);
    EXPECT_EQ(RunCli({"pages", Path(), "--deleted"}).nCode, tarnwick::kExitUsage);
}


// A dropped table of a layout no table has: its counts, and the columns its rows were read under.
TEST(DeletedRowsCliDropped, JsonAndTextNameTheInferredColumnsOfADroppedTable) {
    CTestDatabase db(k2005);
    db.AddTable("Kept").Column("ID", kInt).NotNull().Rows({{1}});
    CTestTable& gone = db.AddTable("Gone");
    // No column is set in every record: the one read under is named with the records it is NULL in.
    gone.Column("ID", kInt).Column("Stamp", kBigInt).Column("Who", VarChar(20)).NotInCatalog();
    gone.FreedPageRows({{nullptr, 10LL, "ann"}, {2, nullptr, "bob"}, {3, 30LL, nullptr}});
    const CWrittenFile file(db);
    const std::string path = ferrox::Utf16ToUtf8(file.GetPath());
    const STRun run = RunCli({"recover", path, "--deleted", "--json"});
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    const testjson::CValue* rec = TableOf(json, "RecTab##1");
    ASSERT_TRUE(rec) << run.strOut;
    EXPECT_EQ((*rec)["deleted_rows"]["freed_page"].dValue, 3);
    EXPECT_TRUE((*rec)["dropped"].bValue);
    const std::string columns = "InferredFixed binary(12), InferredVariable1 varbinary(max) (the place they are read "
                                "under is NULL in 1 records, whose values come back as NULL)";
    EXPECT_EQ((*rec)["inferred_columns"].strValue, columns);
    EXPECT_TRUE((*rec)["layout_of"].IsNull());
    const STRun text = RunCli({"recover", path, "--deleted"});
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    EXPECT_NE(text.strOut.find("    dropped: not in the catalog; no table has the layout of its freed pages' rows, read "
                               "under columns inferred from them: " + columns + "\n"),
              std::string::npos)
        << text.strOut;
}

}  // namespace
