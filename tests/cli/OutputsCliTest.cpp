// `tarnwick recover` writing the SQLite database and the CSV folder, alone or beside the output
// folder, from one recovery: the paths it reports, its report inside the database, and the
// usage errors it gives before recovering anything.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TinyMount.h"

using namespace tarnwick;

namespace {

const std::string kRealData = TARNWICK_REALDATA_DIR;

// The text column of a query on a database, one string a row.
std::vector<std::string> QueryTexts(const std::string& path, const std::string& sql) {
    std::vector<std::string> texts;
    sqlite3* raw = nullptr;
    const bool opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (!opened || sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(raw);
        return texts;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return texts;
}

// Each is refused before the recovery starts, so a mistyped name costs no recovery time.
TEST(OutputsCli, UnusableOutputNamesAreRefusedBeforeTheRecovery) {
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(16);
    image.SetBootPage(539);
    const std::string mdf = temp.File("db.mdf");
    image.Write(mdf);
    std::ofstream(temp.File("taken.db")) << "keep";
    const struct {
        std::vector<std::string> args;
        std::string strMessage;
    } cases[] = {
        {{"--sqlite", temp.File("taken.db")}, "already exists"},
        {{"--sqlite", temp.File("missing/out.db")}, "is not an existing folder"},
        {{"--sqlite", temp.GetPath()}, "is a folder"},
        {{"--sqlite", temp.File("sub/")}, "names a folder"},
        {{"--csv", temp.File("missing")}, "--csv: " + temp.File("missing") + " is not an existing folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"recover", mdf};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto run = clitest::Run(args);
        EXPECT_EQ(run.nCode, kExitUsage);
        EXPECT_NE(run.strErr.find(c.strMessage), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strOut, "");
        EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);
    }
    // With --json the refusal is one JSON object too, naming no output as written.
    const auto json = clitest::Run({"recover", mdf, "--sqlite", temp.File("taken.db"), "--json"});
    EXPECT_EQ(json.nCode, kExitUsage);
    const testjson::CValue summary = testjson::CParser(json.strOut).Parse();
    EXPECT_NE(summary["error"].strValue.find("already exists"), std::string::npos) << json.strOut;
    for (const char* key : {"output_folder", "sqlite", "csv_folder"})
        EXPECT_TRUE(std::any_of(summary.members.begin(), summary.members.end(),
                                [&](const auto& m) { return m.first == key && m.second.IsNull(); }))
            << key << " in " << json.strOut;
    std::ifstream kept(temp.File("taken.db"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST(OutputsCli, OneRecoveryWritesTheOutputFolderTheCsvFolderAndTheDatabase) {
    const std::string path = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    const std::string dest = temp.File("dest");
    std::filesystem::create_directory(dest);
    const std::string db = dest + "/pubs.db";

    const auto run = clitest::Run({"recover", path, "--out", dest, "--sqlite", db, "--csv", dest, "--json"});
    ASSERT_EQ(run.nCode, kExitDone) << run.strErr;
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    EXPECT_TRUE(json["error"].IsNull());
    EXPECT_EQ(json["sqlite"].strValue, db);
    const std::string folder = json["output_folder"].strValue;
    const std::string csv = json["csv_folder"].strValue;
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(dest));
    EXPECT_EQ(std::filesystem::path(csv).parent_path(), std::filesystem::path(dest));
    EXPECT_NE(folder, csv) << "each output has a folder of its own";
    EXPECT_EQ(csv.rfind(folder, 0), 0u) << "named as the output folder, with a suffix";
    for (const char* file : {"authors.csv", "titles.csv", "pub_info.csv"})
        EXPECT_TRUE(std::filesystem::exists(csv + "/" + file)) << file;
    EXPECT_TRUE(std::filesystem::exists(folder + "/authors.bcp"));

    // The database's report is the text report of the run, taken once the other two were written.
    const std::vector<std::string> report = QueryTexts(db, "SELECT text FROM _tarnwick_report ORDER BY line");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "File: " + path);
    EXPECT_NE(std::find(report.begin(), report.end(), "Output folder: " + folder), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "CSV folder: " + csv), report.end());
    EXPECT_EQ(QueryTexts(db, "SELECT name FROM sqlite_schema WHERE name = 'authors'"), std::vector<std::string>{"authors"});
    EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);

    // The text report names them too.
    const std::string db2 = dest + "/again.db";
    const auto text = clitest::Run({"recover", path, "--sqlite", db2});
    ASSERT_EQ(text.nCode, kExitDone) << text.strErr;
    EXPECT_NE(text.strOut.find("\nSQLite database: " + db2 + "\n"), std::string::npos);
}

// An output that fails after the recovery is reported with its reason and makes the run exit 1;
// the other outputs are still written, and no database is left under the asked name. (Every
// temporary name the database could be built under is taken.)
TEST(OutputsCli, AFailedOutputIsReportedAndTheOthersAreStillWritten) {
    const std::string path = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    const std::string db = temp.File("pubs.db");
    for (int n = 0; n < 100; ++n)
        std::ofstream(temp.File(".pubs.db." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part")) << "";
    const auto run = clitest::Run({"recover", path, "--sqlite", db, "--csv", temp.GetPath(), "--json"});
    EXPECT_EQ(run.nCode, kExitFailed);
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    EXPECT_TRUE(json["sqlite"].IsNull());
    const std::string error = json["error"].strValue;
    EXPECT_EQ(error.rfind("cannot write the SQLite database " + db + ": ", 0), 0u) << error;
    EXPECT_NE(run.strErr.find(error), std::string::npos) << run.strErr;
    EXPECT_FALSE(std::filesystem::exists(db));
    // A run with an output that failed is never complete, though nothing of the file was lost.
    EXPECT_EQ(json["complete"].eKind, testjson::CValue::kBool);
    EXPECT_FALSE(json["complete"].bValue);
    EXPECT_TRUE(json["losses"].items.empty());
    const std::string csv = json["csv_folder"].strValue;
    EXPECT_TRUE(std::filesystem::exists(csv + "/authors.csv")) << csv;
    std::ifstream in(csv + "/Recovery report.txt");
    const std::string report(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(report.find("\nNot complete: " + error), std::string::npos) << report;
    EXPECT_EQ(report.find("Complete: nothing was lost"), std::string::npos) << report;
}

// An output folder that cannot be finished is no success: the run exits 1 naming the file and
// the system's reason, and the folder it leaves says what is missing.
TEST(OutputsCli, AnOutputFolderThatCannotBeWrittenFailsTheRun) {
    const std::string path = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent (the real data folder is missing)";
    const struct {
        const char* strSize;
        bool bReadOnly;
        const char* strReason;
        bool bFolderLeft;
    } cases[] = {
        {"64k", false, "No space left on device", true},
        {"64k", true, "Read-only file system", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strReason);
        clitest::CTempFolder temp;
        clitest::CWorkFolderRedirect redirect(temp.GetPath());
        const std::string target = temp.File("target");
        std::filesystem::create_directory(target);
        testmount::CTinyMount mount(target, c.strSize, c.bReadOnly);
        if (!mount.IsMounted()) GTEST_SKIP() << mount.Why();
        const auto run = clitest::Run({"recover", path, "--out", target, "--json"});
        EXPECT_EQ(run.nCode, kExitFailed);
        const testjson::CValue json = testjson::CParser(run.strOut).Parse();
        const std::string error = json["error"].strValue;
        EXPECT_NE(error.find("cannot write " + target + "/Recovered "), std::string::npos) << error;
        EXPECT_NE(error.find(c.strReason), std::string::npos) << error;
        EXPECT_NE(run.strErr.find(error), std::string::npos) << run.strErr;
        if (!c.bFolderLeft) continue;
        std::string marker;
        for (const auto& entry : std::filesystem::directory_iterator(target))
            if (std::filesystem::exists(entry.path() / "INCOMPLETE.txt")) marker = (entry.path() / "INCOMPLETE.txt").string();
        ASSERT_FALSE(marker.empty()) << "no INCOMPLETE.txt in " << target;
        std::ifstream in(marker);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find(c.strReason), std::string::npos) << text;
        EXPECT_NE(text.find("Missing or incomplete:\n"), std::string::npos) << text;
        EXPECT_NE(text.find("authors.bcp"), std::string::npos) << text;
    }
}

}  // namespace
