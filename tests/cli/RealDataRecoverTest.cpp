#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

#include "CliTestSupport.h"
#include "ExportBridge.h"
#include "Interrupt.h"
#include "JsonStrict.h"
#include "MiniJson.h"
#include "RealData.h"
#include "RecoveryProgress.h"
#include "RecoveryRun.h"
#include "RecoverySummary.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

using namespace tarnwick;

namespace {

const std::string kRealData = TARNWICK_REALDATA_DIR;

using realdata::FindByName;

// The names of the 2000 files and of those of 2008 or later.
std::vector<std::string> FilesOf2000And2008AndLater() {
    std::vector<std::string> names;
    for (const auto& mdf : realdata::Files())
        if (const int version = realdata::VersionOf(mdf); version == 539 || version >= 655)
            names.push_back(mdf.filename().string());
    return names;
}

// `tarnwick recover FILE --json` on every SQL Server 2000 file and every file of 2008 or later
// agrees with what the file is known to hold, and the run leaves nothing in the work folder.
TEST(RealDataRecover, JsonSummaryMatchesTheExpectations) {
    const auto files = FilesOf2000And2008AndLater();
    if (files.empty()) GTEST_SKIP() << "no 539 or 655+ files in " << kRealData << " (the real data folder is absent)";
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        clitest::CTempFolder temp;
        clitest::CWorkFolderRedirect redirect(temp.GetPath());
        const auto run = clitest::Run({"recover", kRealData + "/" + name, "--json"});
        EXPECT_EQ(run.nCode, kExitDone) << run.strErr;
        ASSERT_TRUE(clitest::CStrictJson::IsValid(run.strOut)) << run.strOut.substr(0, 400);
        EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);

        const testjson::CValue got = testjson::CParser(run.strOut).Parse();
        const testjson::CValue expected = testjson::ParseFile(kRealData + "/expected/" + name + ".json");
        ASSERT_EQ(expected.eKind, testjson::CValue::kObject);
        const double version = expected["dbi_version"].dValue;
        EXPECT_EQ(got["format"].strValue, version >= 655 ? "2008" : "2000");
        EXPECT_EQ(got["format_source"].strValue, "boot page");
        EXPECT_EQ(got["dbi_version"].dValue, version);
        EXPECT_FALSE(got["stopped"].bValue);
        EXPECT_EQ(got["tables"].items.size(), expected["tables"].items.size());

        double rows = 0;
        for (const auto& table : expected["tables"].items) {
            const std::string tableName = table["name"].strValue;
            SCOPED_TRACE(tableName);
            const testjson::CValue* mine = FindByName(got["tables"].items, tableName);
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ((*mine)["id"].dValue, table["id"].dValue);
            EXPECT_EQ((*mine)["decoded_rows"].dValue, table["rows"].dValue);
            EXPECT_FALSE((*mine)["compressed"].bValue);
            rows += table["rows"].dValue;
            const auto& columns = (*mine)["columns"].items;
            ASSERT_EQ(columns.size(), table["columns"].items.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                const auto& want = table["columns"].items[i];
                SCOPED_TRACE(want["name"].strValue);
                EXPECT_EQ(columns[i]["name"].strValue, want["name"].strValue);
                EXPECT_EQ(columns[i]["xtype"].dValue, want["xtype"].dValue);
                EXPECT_EQ(columns[i]["length"].dValue, want["length"].dValue);
                EXPECT_EQ(columns[i]["precision"].dValue, want["prec"].dValue);
                EXPECT_EQ(columns[i]["scale"].dValue, want["scale"].dValue);
                EXPECT_EQ(columns[i]["nullable"].bValue, want["nullable"].bValue);
                EXPECT_EQ(columns[i]["identity"].bValue, want["identity"].bValue);
            }
        }
        EXPECT_EQ(got["counters"]["records"].dValue, rows);
        EXPECT_EQ(got["modules"].items.size(), expected["modules"].items.size());
        for (const auto& module : expected["modules"].items) {
            SCOPED_TRACE(module["name"].strValue);
            const testjson::CValue* mine = FindByName(got["modules"].items, module["name"].strValue);
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ((*mine)["type"].strValue, module["type"].strValue);
            EXPECT_EQ((*mine)["text_length"].dValue, module["text_length"].dValue);
        }
    }
}

// Raises the stop request at the first progress message after the first user table has been
// given its record store file, i.e. in the middle of the data phase.
class CStopAfterFirstTable : public CRecoveryProgress {
public:
    explicit CStopAfterFirstTable(CSqlDataContainer* container) : m_pContainer(container) {}
    void SetPos(int32_t pos) override {
        if (IsDataPhase())
            for (CSqlObject* o = m_pContainer->m_pObjectList->m_pHead; o; o = o->m_pNext)
                if (auto* t = dynamic_cast<CSqlTable*>(o); t && !t->m_strRecordStorePath.empty()) RequestInterrupt();
        CRecoveryProgress::SetPos(pos);
    }

private:
    CSqlDataContainer* m_pContainer;
};

TEST(RealDataRecover, AStopInTheDataPhaseKeepsWhatWasDecodedAndCleansUp) {
    const std::string path = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    ClearInterrupt();
    STRecoverySummary summary;
    {
        auto container = std::make_unique<CSqlDataContainer>();
        container->m_strFilePath = ferrox::Utf8ToUtf16(path);
        CStopAfterFirstTable progress(container.get());
        container->m_pProgressWnd = &progress;
        realdata::SelectReader(539);
        const STRunResult run = RunRecovery(container.get(), &progress, nullptr, 80);
        EXPECT_TRUE(run.bStopped);
        EXPECT_TRUE(run.bDataPhase);
        EXPECT_FALSE(run.bParsed);
        CollectRecoverySummary(*container, run.bDataPhase, &summary);
        EXPECT_GT(clitest::CountWorkFiles(temp.GetPath()), 0u) << "the decoded table's record store exists";
    }
    ClearInterrupt();
    EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);
    ASSERT_EQ(summary.tables.size(), 11u);
    size_t decoded = 0;
    for (const auto& table : summary.tables) {
        if (table.nDecodedRows) {
            ++decoded;
            EXPECT_EQ(*table.nDecodedRows, table.nCatalogRows);
        }
    }
    EXPECT_EQ(decoded, 1u);
}

}  // namespace

namespace {

TEST(RealDataRecover, OutWritesTheOutputFolderAndLeavesNoWorkFiles) {
    const std::string path = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    const std::string dest = temp.File("dest");
    std::filesystem::create_directory(dest);

    EXPECT_EQ(clitest::Run({"recover", path, "--out", temp.File("missing")}).nCode, kExitUsage);

    const auto run = clitest::Run({"recover", path, "--out", dest, "--json"});
    ASSERT_EQ(run.nCode, kExitDone) << run.strErr;
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    const std::string folder = json["output_folder"].strValue;
    ASSERT_FALSE(folder.empty()) << run.strOut.substr(0, 300);
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(dest));
    for (const char* file : {"Schema.sql", "Indexes.sql", "commit.bat", "authors.bcp"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
    EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);
}

}  // namespace

namespace {

// A copy of Northwind whose Order Details table has lost its IAM page: its rows still come back,
// but only through a fallback, which the run must not report as a plain success.
TEST(RealDataRecover, AFallbackMakesTheRunIncompleteWithExitThree) {
    const std::string path = kRealData + "/655__itsligo__sampledbs__northwnd.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());

    const auto intact = clitest::Run({"recover", path, "--json"});
    EXPECT_EQ(intact.nCode, tarnwick::kExitDone);
    EXPECT_TRUE(testjson::CParser(intact.strOut).Parse()["complete"].bValue);

    const auto container = realdata::Recover(path);
    const auto* table = dynamic_cast<CSqlTable*>(container->m_pObjectList->SearchNode(u"Order Details"));
    ASSERT_NE(table, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.replace(size_t(table->GetFirstIAMPage().nPage) * 8192, 8192, std::string(8192, '\0'));
    const std::string copy = temp.File("damaged.mdf");
    std::ofstream(copy, std::ios::binary) << bytes;

    const auto damaged = clitest::Run({"recover", copy, "--json"});
    EXPECT_EQ(damaged.nCode, tarnwick::kExitIncomplete);
    const testjson::CValue json = testjson::CParser(damaged.strOut).Parse();
    EXPECT_FALSE(json["complete"].bValue);
    // The table's fallback, and the zeroed IAM page itself as a page in use that is wrecked.
    ASSERT_EQ(json["losses"].items.size(), 2u);
    EXPECT_NE(json["losses"].items[0].strValue.find("zeroed or overwritten (pages " +
                                                    std::to_string(table->GetFirstIAMPage().nPage) + ")"),
              std::string::npos);
    EXPECT_NE(json["losses"].items[1].strValue.find("Order Details"), std::string::npos);
    const auto text = clitest::Run({"recover", copy});
    EXPECT_EQ(text.nCode, tarnwick::kExitIncomplete);
    EXPECT_NE(text.strOut.find("Recovered with losses or guesses (exit status 3)"), std::string::npos);
}

}  // namespace
