// A work folder that cannot take what a recovery writes (full, read-only) fails the run with the
// work folder and the system's reason, in whichever phase the failure comes: no output is
// written, no rows are reported as if they were all, and nothing says complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestDatabase.h"
#include "WorkFolderTrap.h"

using namespace testdb;
using testmount::CWorkFolderTrap;
using testmount::EWorkFolderTrap;

namespace {

// About 1 MB of record store, far beyond the small file systems below, behind a catalog that fits.
void WriteOrders(const std::string& path) {
    CTestDatabase db(k2000, u"orders");
    CTestTable& t = db.AddTable("Orders");
    t.Column("ID", kInt).NotNull().Column("Note", VarChar(40));
    t.Generate(30000, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), "order note number " + std::to_string(i)};
    });
    ASSERT_TRUE(db.Write(path));
}

// A small record store whose long values (each spread over several text pages) fill the folder.
void WriteDocuments(const std::string& path) {
    CTestDatabase db(k2005, u"documents");
    CTestTable& t = db.AddTable("Documents");
    t.Column("ID", kInt).NotNull().Column("Body", kText);
    t.Generate(60, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), CTestValue(std::string(30000, char('a' + i % 26)))};
    });
    ASSERT_TRUE(db.Write(path));
}

struct STCase {
    const char* pszWhat;
    EWorkFolderTrap eTrap;
    const char* pszSize;
    void (*write)(const std::string&);
    bool bCatalogRead;  // the failure comes in the data phase, after the catalog was read
    const char* pszFailingFile = nullptr;  // what the message names of the file that failed
};

void ExpectFailureNamingTheWorkFolder(const STCase& c) {
    SCOPED_TRACE(c.pszWhat);
    clitest::CTempFolder temp;
    const std::string file = temp.File("given.mdf");
    c.write(file);
    const std::string out = temp.File("out");
    std::filesystem::create_directory(out);
    CWorkFolderTrap trap(temp.GetPath(), c.eTrap, c.pszSize);
    if (!trap.IsReady()) GTEST_SKIP() << trap.Why();
    clitest::CWorkFolderRedirect redirect(trap.Path());

    const clitest::STCliRun run = clitest::Run({"recover", file, "--out", out, "--json"});
    EXPECT_EQ(run.nCode, tarnwick::kExitFailed);
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    const std::string error = json["error"].strValue;
    EXPECT_NE(error.find(trap.WorkFolder()), std::string::npos) << error;
    EXPECT_NE(error.find(trap.Reason()), std::string::npos) << error;
    EXPECT_EQ(json["complete"].eKind, testjson::CValue::kBool);
    EXPECT_FALSE(json["complete"].bValue);
    EXPECT_TRUE(json["output_folder"].IsNull());
    EXPECT_NE(run.strErr.find(error), std::string::npos) << run.strErr;
    // Not "the catalog could not be rebuilt": the file's catalog is whole.
    EXPECT_EQ(error.find("catalog"), std::string::npos) << error;
    if (c.bCatalogRead) EXPECT_EQ(json["tables"].items.size(), 1u) << run.strOut;
    if (c.pszFailingFile) EXPECT_NE(error.find(c.pszFailingFile), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_EQ(clitest::CountWorkFiles(trap.Path()), 0u);

    const clitest::STCliRun text = clitest::Run({"recover", file});
    EXPECT_EQ(text.nCode, tarnwick::kExitFailed);
    EXPECT_NE(text.strErr.find(trap.Reason()), std::string::npos) << text.strErr;
    EXPECT_EQ(text.strOut.find("decoded"), std::string::npos) << text.strOut;
}

}  // namespace

TEST(WorkFolderCli, AFullWorkFolderFailsTheRun) {
    const STCase cases[] = {
        {"full before the catalog is read", EWorkFolderTrap::kFull, "16k", WriteOrders, false},
        {"full in a table's rows", EWorkFolderTrap::kFull, "256k", WriteOrders, true},
        {"full in a table's long values", EWorkFolderTrap::kFull, "256k", WriteDocuments, true, ".long failed"},
    };
    for (const STCase& c : cases) {
        ExpectFailureNamingTheWorkFolder(c);
        if (IsSkipped() || HasFatalFailure()) return;
    }
}

// As root a read-only tmpfs; otherwise a folder of mode 0500, which binds every other user.
TEST(WorkFolderCli, AReadOnlyWorkFolderFailsTheRun) {
    const STCase cases[] = {
        {"read-only temporary directory", EWorkFolderTrap::kReadOnly, "64k", WriteOrders, false},
        {"read-only work folder", EWorkFolderTrap::kReadOnlyWithFolder, "64k", WriteOrders, false},
    };
    for (const STCase& c : cases) {
        ExpectFailureNamingTheWorkFolder(c);
        if (IsSkipped() || HasFatalFailure()) return;
    }
}
