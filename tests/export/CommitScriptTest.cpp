// The two replays of an output folder: commit.sh run against logging stand-ins for sqlcmd and
// bcp, and commit.bat run line by line as cmd.exe would. Both take the steps in one order, keep
// hostile names and arguments whole, and stop at the first step that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "BcpReader.h"
#include "CommitReplay.h"
#include "RealData.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"

using namespace testdb;
using replaytest::CStandIns;
using replaytest::FindOnPath;
using replaytest::STProgramRun;

namespace {

// A writer-made or real database recovered and exported; the folder goes with the object.
class CReplayFolder {
public:
    CReplayFolder(CTestDatabase& db, bool is2005) {
        const std::string mdf = m_folder.File("replay.mdf");
        EXPECT_TRUE(db.Write(mdf));
        m_pContainer->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        CInterface2K::SetFileVersion(is2005);
        EXPECT_TRUE(CInterface2K().ParseFile(m_pContainer.get()));
        Export();
    }
    explicit CReplayFolder(const std::filesystem::path& realFile) {
        m_pContainer = realdata::Recover(realFile);
        Export();
    }
    const std::string& Path() const { return m_strOut; }
    std::string Script() const { return m_strOut + "/commit.sh"; }

private:
    void Export() {
        std::filesystem::create_directory(m_folder.File("out"));
        g_bSavingStopped = false;
        std::u16string output;
        std::string error;
        EXPECT_TRUE(ExportRecovery(m_pContainer.get(), m_folder.File16("out"), &output, &error)) << error;
        m_strOut = ferrox::Utf16ToUtf8(output);
    }

    CTempFolder m_folder;
    std::unique_ptr<CSqlDataContainer> m_pContainer = std::make_unique<CSqlDataContainer>();
    std::string m_strOut;
};

// Table names that quote, substitute, expand and glob in bash, and quote, escape and chain
// in cmd.exe; a table whose values hold tabs and line breaks (its own terminators); a table in
// a schema the catalog lost.
void AddReplayTables(CTestDatabase& db) {
    db.AddTable("Orders").Column("ID", kInt).Column("Name", VarChar(20)).Rows({{1, "a"}, {2, "b"}});
    db.AddTable("Notes").Column("ID", kInt).Column("Body", VarChar(40)).Rows({{1, "a\tb"}, {2, "c\r\nd"}});
    for (const char* name : {"$(touch pwned)", "`touch pwned`", "it's \"x\" $HOME * a&b", "100% (sure)!",
                             "back\\\"slash"})
        db.AddTable(name).Column("ID", kInt).Column("v", VarChar(10)).Rows({{1, "x"}});
    CTestTable& lost = db.AddTable("Lost");
    lost.Owner(5);
    lost.Column("ID", kInt).Rows({{7}});
}

bool HaveBash() { return !FindOnPath("bash").empty(); }

// Every file named "pwned" under the folders: a name's command substitution ran.
std::vector<std::string> Pwned(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename() == "pwned") found.push_back(entry.path().string());
    return found;
}

unsigned Umask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Server, database, login and password that a shell would split, expand or run.
const std::string kServer = "srv,1433 $(touch pwned)";
const std::string kDatabase = "d\"b `touch pwned` $HOME";
const std::string kLogin = "o'brien & co";
const std::string kPassword = "p w&^|<>\"x'$(touch pwned)%PATH%!";

std::vector<std::string> ScriptArgs(const CReplayFolder& folder) {
    return {folder.Script(), kServer, kDatabase, kLogin};
}

}  // namespace

// commit.sh takes commit.bat's steps in its order with the same tables, files and
// terminators; the script is run by path from another folder (it changes to its own, whose
// name has spaces), and nothing in a name or an argument is run by the shell.
TEST(CommitScript, ReplaysEveryStepOfCommitBatInItsOrder) {
    if (!HaveBash()) GTEST_SKIP() << "bash is not installed";
    CTestDatabase db(k2005, u"replay");
    AddReplayTables(db);
    const CReplayFolder folder(db, true);
    CStandIns standIns;
    CTempFolder elsewhere;

    const std::string text = ReadBytes(folder.Script());
    EXPECT_EQ(text.rfind("#!/usr/bin/env bash\n", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(ferrox::Utf16ToUtf8(ferrox::Utf8ToUtf16(text)), text) << "not UTF-8";
    struct stat st {};
    ASSERT_EQ(::stat(folder.Script().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755 & ~Umask());

    const STProgramRun run =
        standIns.Run(ScriptArgs(folder), elsewhere.Path(), {"SQLCMDPASSWORD=" + kPassword});
    ASSERT_EQ(run.calls.size(), 7u + 8u) << run.strErr;
    replaytest::ExpectSameStepsAsCommitBat(folder.Path(), run, kServer, kDatabase, kLogin, kPassword);
    EXPECT_EQ(run.strErr, "");
    EXPECT_EQ(Pwned({folder.Path(), elsewhere.Path(), standIns.TempFolder()}), std::vector<std::string>{});
    // The error file of every load that rejected nothing is gone.
    EXPECT_TRUE(std::filesystem::is_empty(standIns.TempFolder()));
}

// A tool that exits non-zero, or a bcp that exits 0 but wrote rejected rows to its error
// file, ends the run there: its name and status on stderr, no later step, a non-zero exit.
TEST(CommitScript, StopsAtTheFirstFailingStepWithItsNameAndStatus) {
    if (!HaveBash()) GTEST_SKIP() << "bash is not installed";
    CTestDatabase db(k2005, u"replay");
    AddReplayTables(db);
    const CReplayFolder folder(db, true);
    CStandIns standIns;
    const STProgramRun full = standIns.Run(ScriptArgs(folder), folder.Path(), {"SQLCMDPASSWORD=" + kPassword});
    ASSERT_EQ(full.nStatus, 0) << full.strErr;

    const struct {
        const char* strStep;
        bool bReject;  // bcp exits 0 but rejected a row
        int nStatus;   // the stand-in's exit status, and so the script's
    } cases[] = {
        {"DefRule.sql", false, 3},
        {"Notes.bcp", false, 5},
        {"$(touch pwned).bcp", false, 1},
        {"FKeys.sql", false, 2},
        {"Orders.bcp", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strStep);
        const auto position = std::find_if(full.calls.begin(), full.calls.end(), [&](const replaytest::STCall& call) {
            return std::find(call.args.begin(), call.args.end(), c.strStep) != call.args.end();
        });
        ASSERT_NE(position, full.calls.end());
        std::vector<std::string> env = {"SQLCMDPASSWORD=" + kPassword};
        if (c.bReject) env.push_back(std::string("STANDIN_REJECT=") + c.strStep);
        else env.insert(env.end(), {std::string("STANDIN_FAIL=") + c.strStep, "STANDIN_STATUS=" + std::to_string(c.nStatus)});
        const STProgramRun run = standIns.Run(ScriptArgs(folder), folder.Path(), env);

        EXPECT_EQ(run.nStatus, c.nStatus);
        EXPECT_EQ(run.calls.size(), size_t(position - full.calls.begin()) + 1);
        EXPECT_TRUE(run.strOut.ends_with(std::string(c.strStep) + "\n")) << run.strOut;
        EXPECT_EQ(run.strOut.find("Saving Done"), std::string::npos);
        EXPECT_NE(run.strErr.find(std::string("Failed: ") + c.strStep + " (exit status " + std::to_string(c.nStatus) +
                                  ")"),
                  std::string::npos)
            << run.strErr;
        if (c.bReject) {
            // The rejected rows are kept where the message says.
            const std::string said = "Rows bcp could not load are in ";
            const size_t at = run.strErr.find(said);
            ASSERT_NE(at, std::string::npos) << run.strErr;
            const std::string kept = run.strErr.substr(at + said.size(), run.strErr.find('\n', at) - at - said.size());
            EXPECT_EQ(ReadBytes(kept), "row 1: conversion failed\n");
            std::filesystem::remove(kept);
        }
    }
}

// Without three non-empty arguments and SQLCMDPASSWORD the script runs nothing: the usage,
// exit status 2. A password given as a fourth argument is refused too.
TEST(CommitScript, RefusesMissingArgumentsAndAMissingPassword) {
    if (!HaveBash()) GTEST_SKIP() << "bash is not installed";
    CTestDatabase db(k2005, u"replay");
    db.AddTable("Orders").Column("ID", kInt).Rows({{1}});
    const CReplayFolder folder(db, true);
    CStandIns standIns;
    const struct {
        std::vector<std::string> args;
        bool bPassword;
    } cases[] = {
        {{}, true},
        {{"srv", "db"}, true},
        {{"srv", "", "login"}, true},
        {{"srv", "db", "login", "secret"}, true},
        {{"srv", "db", "login"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {folder.Script()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(std::to_string(c.args.size()) + " arguments" + (c.bPassword ? "" : ", no SQLCMDPASSWORD"));
        const STProgramRun run =
            standIns.Run(argv, folder.Path(), c.bPassword ? std::vector<std::string>{"SQLCMDPASSWORD=pw"} : std::vector<std::string>{});
        EXPECT_EQ(run.nStatus, 2);
        EXPECT_EQ(run.strErr.rfind("Usage\n", 0), 0u) << run.strErr;
        // bcp reads the password from its -P: the usage says where it can be seen.
        EXPECT_NE(run.strErr.find("process list"), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strOut, "");
        EXPECT_TRUE(run.calls.empty());
    }
}

// shellcheck has nothing to say of the script, with hostile names and with no table at all.
TEST(CommitScript, ShellcheckFindsNothing) {
    const std::string shellcheck = FindOnPath("shellcheck");
    if (shellcheck.empty()) GTEST_SKIP() << "shellcheck is not installed (apt-get install shellcheck)";
    CTestDatabase hostile(k2005, u"replay");
    AddReplayTables(hostile);
    CTestDatabase empty(k2000, u"empty");
    for (CTestDatabase* db : {&hostile, &empty}) {
        const CReplayFolder folder(*db, db == &hostile);
        CStandIns runner;
        const STProgramRun run = runner.Run({shellcheck, "commit.sh"}, folder.Path());
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.strOut + run.strErr, "");
    }
}

// The folder of the real 2000 pubs file replays as its commit.bat does (pub_info has its own
// terminators).
TEST(CommitScript, RealPubsFolderReplaysLikeItsCommitBat) {
    if (!HaveBash()) GTEST_SKIP() << "bash is not installed";
    const std::filesystem::path file = realdata::Dir() / "539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "real database file not found: " << file;
    const CReplayFolder folder(file);
    CStandIns standIns;
    const STProgramRun run = standIns.Run(ScriptArgs(folder), "/", {"SQLCMDPASSWORD=" + kPassword});
    ASSERT_GT(run.calls.size(), 7u) << run.strErr;
    replaytest::ExpectSameStepsAsCommitBat(folder.Path(), run, kServer, kDatabase, kLogin, kPassword);
    const auto pubInfo = std::find_if(run.calls.begin(), run.calls.end(), [](const replaytest::STCall& call) {
        return call.strTool == "bcp" && call.args[2] == "pub_info.bcp";
    });
    ASSERT_NE(pubInfo, run.calls.end());
    EXPECT_NE(pubInfo->args[8], "\\t");
}

// Every osql and bcp run of commit.bat is followed by its check: a failing step, or a bcp that
// exits 0 but wrote rejected rows to its error file, ends the run with its name and exit code
// 1, and "Saving Done" is echoed only after every step.
TEST(CommitBatch, EachFailingStepEndsTheRunWithItsName) {
    CTestDatabase db(k2005, u"replay");
    AddReplayTables(db);
    const CReplayFolder folder(db, true);
    const std::string bytes = ReadBytes(folder.Path() + "/commit.bat");
    bcptest::STBatchEnvironment environment;
    environment.params = {u"srv", u"db", u"login", u"pw"};
    const bcptest::STBatchRun full = bcptest::RunBatch(bytes, environment, [](size_t, const auto&) { return 0; });
    ASSERT_EQ(full.strError, "");
    ASSERT_EQ(full.commands.size(), 7u + 8u);
    EXPECT_EQ(full.echoed, std::vector<std::u16string>{u"  Saving Done....."});
    EXPECT_EQ(full.exitCode, std::optional<int>(0));

    for (size_t failing = 0; failing < full.commands.size(); ++failing) {
        const std::vector<std::u16string>& command = full.commands[failing];
        const std::u16string step = command[0] == u"osql" ? command.back() : command[3];
        SCOPED_TRACE(ferrox::Utf16ToUtf8(step));
        if (command[0] == u"osql") {
            EXPECT_NE(std::find(command.begin(), command.end(), u"-b"), command.end());
        }
        const bcptest::STBatchRun run =
            bcptest::RunBatch(bytes, environment, [&](size_t n, const auto&) { return n == failing ? 1 : 0; });
        EXPECT_EQ(run.strError, "");
        EXPECT_EQ(run.commands.size(), failing + 1);
        EXPECT_EQ(run.echoed, std::vector<std::u16string>{u"  Failed: \"" + step + u"\""});
        EXPECT_EQ(run.exitCode, std::optional<int>(1));
        if (command[0] != u"bcp") continue;
        // bcp's exit code 0 does not hide the rows it rejected.
        const bcptest::STBatchRun rejected = bcptest::RunBatch(bytes, environment, [&](size_t n, const auto&) {
            return bcptest::STToolResult(0, n == failing);
        });
        EXPECT_EQ(rejected.strError, "");
        EXPECT_EQ(rejected.commands.size(), failing + 1);
        EXPECT_EQ(rejected.echoed, (std::vector<std::u16string>{
                                       u"  Rows bcp could not load are in \"C:\\Temp & more\\commit-errors.txt\"",
                                       u"  Failed: \"" + step + u"\""}));
        EXPECT_EQ(rejected.exitCode, std::optional<int>(1));
    }
    // The rejected rows an earlier run left are removed before each load: they fail no later run.
    bcptest::STBatchEnvironment leftOver = environment;
    leftOver.filesWithRows = {u"C:\\Temp & more\\commit-errors.txt"};
    const bcptest::STBatchRun again = bcptest::RunBatch(bytes, leftOver, [](size_t, const auto&) { return 0; });
    EXPECT_EQ(again.strError, "");
    EXPECT_EQ(again.exitCode, std::optional<int>(0));
}

// Started from another folder, commit.bat changes to its own before its first step, so every
// osql and bcp run finds the scripts and data files it names.
TEST(CommitBatch, RunsInItsOwnFolderWhereverItIsStarted) {
    CTestDatabase db(k2000, u"replay");
    db.AddTable("Orders").Column("ID", kInt).Rows({{1}});
    const CReplayFolder folder(db, false);
    bcptest::STBatchEnvironment environment;
    environment.params = {u"srv", u"db", u"login", u"pw"};
    environment.strFolder = u"D:\\Recovered & saved (2)\\";
    const bcptest::STBatchRun run =
        bcptest::RunBatch(ReadBytes(folder.Path() + "/commit.bat"), environment, [](size_t, const auto&) { return 0; });
    ASSERT_EQ(run.strError, "");
    ASSERT_EQ(run.commands.size(), 8u);
    EXPECT_EQ(run.folders, std::vector<std::u16string>(8, environment.strFolder));
    EXPECT_EQ(run.exitCode, std::optional<int>(0));
}

// cmd.exe reads a batch file in the console's OEM code page, line by line as it runs. Table and
// file names that ASCII cannot spell are written in UTF-8 and read only after "chcp 65001":
// read so, each reaches bcp whole and names a file that exists, and the console's own code page
// is back at every exit. A folder of ASCII names leaves the console's code page alone.
TEST(CommitBatch, NamesBeyondAsciiAreReadInUtf8AndTheCodePageIsRestored) {
    CTestDatabase db(k2005, u"replay");
    db.AddTable("Orders").Column("ID", kInt).Rows({{1}});
    const char* names[] = {"B\xC3\xBC" "cher", "\xE6\xB3\xA8\xE6\x96\x87", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                           "\xF0\x9F\x98\x80 %x%"};
    for (const char* name : names) db.AddTable(name).Column("ID", kInt).Rows({{2}});
    const CReplayFolder folder(db, true);
    const std::string bytes = ReadBytes(folder.Path() + "/commit.bat");
    bcptest::STBatchEnvironment environment;
    environment.params = {u"srv", u"db", u"login", u"pw"};
    for (const char16_t* start : {u"437", u"850", u"932"}) {
        SCOPED_TRACE(ferrox::Utf16ToUtf8(start));
        const bcptest::STBatchRun run =
            bcptest::RunBatch(bytes, environment, [](size_t, const auto&) { return 0; }, start);
        ASSERT_EQ(run.strError, "");
        EXPECT_EQ(run.exitCode, std::optional<int>(0));
        EXPECT_EQ(run.codePages, (std::vector<std::u16string>{u"65001", start}));
        EXPECT_EQ(run.strCodePage, start);
        std::vector<std::string> tables;
        for (const auto& command : run.commands) {
            if (command[0] != u"bcp") continue;
            tables.push_back(ferrox::Utf16ToUtf8(command[1]));
            EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/" + ferrox::Utf16ToUtf8(command[3])))
                << ferrox::Utf16ToUtf8(command[3]);
        }
        std::vector<std::string> expected = {"[dbo].[Orders]"};
        for (const char* name : names) expected.push_back(std::string("[dbo].[") + name + "]");
        std::sort(tables.begin(), tables.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tables, expected);
        // A step that fails ends the run with the console as it was.
        const bcptest::STBatchRun failed =
            bcptest::RunBatch(bytes, environment, [](size_t n, const auto&) { return n == 4 ? 1 : 0; }, start);
        EXPECT_EQ(failed.exitCode, std::optional<int>(1));
        EXPECT_EQ(failed.strCodePage, start);
    }

    CTestDatabase ascii(k2005, u"replay");
    ascii.AddTable("Orders").Column("ID", kInt).Rows({{1}});
    const CReplayFolder plain(ascii, true);
    const std::string plainBytes = ReadBytes(plain.Path() + "/commit.bat");
    EXPECT_TRUE(std::all_of(plainBytes.begin(), plainBytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const bcptest::STBatchRun run = bcptest::RunBatch(plainBytes, environment, [](size_t, const auto&) { return 0; });
    EXPECT_EQ(run.strError, "");
    EXPECT_TRUE(run.codePages.empty());
}

// Server, database, login and password with spaces and & | < > ^ ( ) % ! reach osql and bcp
// whole, each as the arguments it was given (a " doubled inside the quotes a caller types),
// and nothing in them ends the line, redirects or starts a command.
TEST(CommitBatch, ArgumentsWithSpacesAndOperatorsStayWhole) {
    CTestDatabase db(k2005, u"replay");
    AddReplayTables(db);
    const CReplayFolder folder(db, true);
    const std::string bytes = ReadBytes(folder.Path() + "/commit.bat");
    const auto tables = bcptest::ReadBcpLines(folder.Path() + "/commit.bat");
    const struct {
        std::u16string strTyped;  // as %N holds it
        std::u16string strValue;  // as the program gets it
    } cases[] = {
        {u"\"p w&^|<>\"\"x\"", u"p w&^|<>\"x"},
        // Typed with carets at a prompt, the batch file receives the bare characters.
        {u"p&w|x<y>z^", u"p&w|x<y>z^"},
        {u"\"100% (sure)! %PATH%\"", u"100% (sure)! %PATH%"},
        {u"\"srv\\inst,1433\"", u"srv\\inst,1433"},
        // A database named with a dot and a bracket: given to bcp whole, apart from the table.
        {u"\"a.b]c\"", u"a.b]c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ferrox::Utf16ToUtf8(c.strTyped));
        bcptest::STBatchEnvironment environment;
        environment.params = {c.strTyped, c.strTyped, c.strTyped, c.strTyped};
        const bcptest::STBatchRun run = bcptest::RunBatch(bytes, environment, [](size_t, const auto&) { return 0; });
        EXPECT_EQ(run.strError, "");
        ASSERT_EQ(run.commands.size(), 7u + tables.size());
        for (const std::vector<std::u16string>& command : run.commands) {
            if (command[0] == u"osql") {
                EXPECT_EQ(std::vector<std::u16string>(command.begin() + 1, command.begin() + 9),
                          (std::vector<std::u16string>{u"-S", c.strValue, u"-d", c.strValue, u"-U", c.strValue, u"-P",
                                                       c.strValue}));
                continue;
            }
            ASSERT_GE(command.size(), 5u);
            const auto line = tables.find(command[3]);
            ASSERT_NE(line, tables.end());
            EXPECT_EQ(command[1], line->second.strTable);
            EXPECT_EQ(command[4], u"-d" + c.strValue);
            EXPECT_EQ(std::vector<std::u16string>(command.end() - 4, command.end()),
                      (std::vector<std::u16string>{u"-S" + c.strValue, u"-U" + c.strValue,
                                                   u"-eC:\\Temp & more\\commit-errors.txt", u"-P" + c.strValue}));
        }
    }
}

TEST(CommitBatch, MissingArgumentsShowTheUsageAndExitTwo) {
    CTestDatabase db(k2000, u"replay");
    db.AddTable("Orders").Column("ID", kInt).Rows({{1}});
    const CReplayFolder folder(db, false);
    const std::string bytes = ReadBytes(folder.Path() + "/commit.bat");
    const std::vector<std::vector<std::u16string>> cases = {
        {}, {u"srv"}, {u"srv", u"db", u"login"}, {u"srv", u"\"\"", u"login", u"pw"}, {u"srv", u"db", u"login", u"\"\""}};
    for (const auto& params : cases) {
        SCOPED_TRACE(params.size());
        bcptest::STBatchEnvironment environment;
        environment.params = params;
        const bcptest::STBatchRun run = bcptest::RunBatch(bytes, environment, [](size_t, const auto&) { return 0; });
        EXPECT_EQ(run.strError, "");
        EXPECT_TRUE(run.commands.empty());
        EXPECT_EQ(run.echoed, (std::vector<std::u16string>{u"Usage",
                                                           u"  commit.bat Server_Name Database_Name User_Name Password"}));
        EXPECT_EQ(run.exitCode, std::optional<int>(2));
    }
}
