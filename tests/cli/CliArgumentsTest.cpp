#include <gtest/gtest.h>

#include "Cli.h"
#include "CliTestSupport.h"
#include "ExportBridge.h"

using namespace tarnwick;

namespace {

struct STParseCase {
    std::vector<std::string> args;
    bool bOk;
    ECommand command;
    const char* errorPart;  // expected inside the error text when !bOk
};

TEST(CliArguments, ParsesCommandsAndRejectsBadUsage) {
    const STParseCase cases[] = {
        {{"--help"}, true, ECommand::kHelp, ""},
        {{"recover", "x.mdf", "-h"}, true, ECommand::kHelp, ""},
        {{"--version"}, true, ECommand::kVersion, ""},
        {{"pages", "x.mdf"}, true, ECommand::kPages, ""},
        {{"pages", "x.mdf", "--json"}, true, ECommand::kPages, ""},
        {{"recover", "x.mdf"}, true, ECommand::kRecover, ""},
        {{"recover", "--format", "2005", "x.mdf", "--json"}, true, ECommand::kRecover, ""},
        {{"recover", "x.mdf", "--format=2000", "--out=/tmp"}, true, ECommand::kRecover, ""},
        {{"recover", "--", "-odd-name.mdf"}, true, ECommand::kRecover, ""},
        {{}, false, ECommand::kNone, "no command"},
        {{"restore", "x.mdf"}, false, ECommand::kNone, "unknown command 'restore'"},
        {{"recover"}, false, ECommand::kNone, "needs a database FILE"},
        {{"recover", "a.mdf", "b.ndf", "--json", "c.ndf"}, true, ECommand::kRecover, ""},
        // More files are a backup's stripes or its differential's file (told when the run opens them).
        {{"recover", "a.bak", "b.bak"}, true, ECommand::kRecover, ""},
        {{"recover", "a.bak", "--backup-set", "2"}, true, ECommand::kRecover, ""},
        {{"recover", "a.bak", "--backup-set=0"}, false, ECommand::kNone, "--backup-set takes a set number from 1"},
        {{"recover", "a.bak", "--backup-set", "x"}, false, ECommand::kNone, "not 'x'"},
        {{"backup-sets", "a.bak", "--json"}, true, ECommand::kBackupSets, ""},
        {{"recover", "x.mdf", "--format", "2008"}, true, ECommand::kRecover, ""},
        {{"recover", "x.mdf", "--format", "2012"}, false, ECommand::kNone, "not '2012'"},
        {{"recover", "x.mdf", "--format"}, false, ECommand::kNone, "--format needs a value"},
        {{"recover", "x.mdf", "--out"}, false, ECommand::kNone, "--out needs a value"},
        {{"recover", "x.mdf", "--out="}, false, ECommand::kNone, "--out needs a folder"},
        {{"recover", "x.mdf", "--verbose"}, false, ECommand::kNone, "unknown option '--verbose'"},
        {{"recover", "x.mdf", "--formats=2000"}, false, ECommand::kNone, "unknown option"},
        {{"pages", "x.mdf", "--format", "2000"}, false, ECommand::kNone, "pages takes only"},
        {{"recover", "x.mdf", "--out", "o", "--sqlite", "a.db", "--csv=d"}, true, ECommand::kRecover, ""},
        {{"recover", "x.mdf", "--sqlite"}, false, ECommand::kNone, "--sqlite needs a value"},
        {{"recover", "x.mdf", "--sqlite="}, false, ECommand::kNone, "--sqlite needs a file name"},
        {{"recover", "x.mdf", "--csv="}, false, ECommand::kNone, "--csv needs a folder"},
        {{"pages", "x.mdf", "--sqlite", "a.db"}, false, ECommand::kNone, "pages takes only"},
        {{"pages", "x.mdf", "--csv", "d"}, false, ECommand::kNone, "pages takes only"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        STCliOptions options;
        std::string error;
        const bool ok = ParseArguments(c.args, &options, &error);
        EXPECT_EQ(ok, c.bOk);
        if (ok) {
            EXPECT_EQ(options.command, c.command);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

TEST(CliArguments, KeepsTheValuesItWasGiven) {
    STCliOptions options;
    std::string error;
    ASSERT_TRUE(ParseArguments({"recover", "--out", "/dest", "db.mdf", "a.ndf", "--format=2005", "--json", "b.ndf"},
                               &options, &error));
    EXPECT_EQ(options.strFile, "db.mdf");
    EXPECT_EQ(options.moreFiles, (std::vector<std::string>{"a.ndf", "b.ndf"}));
    EXPECT_EQ(options.format, EFormatOption::k2005);
    EXPECT_TRUE(options.bOut);
    EXPECT_EQ(options.strOutDir, "/dest");
    EXPECT_TRUE(options.bJson);
    EXPECT_FALSE(options.bSqlite);
    EXPECT_FALSE(options.bCsv);

    ASSERT_TRUE(ParseArguments({"recover", "db.mdf", "--csv", "/csv", "--sqlite=/x/r.db"}, &options, &error));
    EXPECT_TRUE(options.bSqlite);
    EXPECT_EQ(options.strSqlitePath, "/x/r.db");
    EXPECT_TRUE(options.bCsv);
    EXPECT_EQ(options.strCsvDir, "/csv");
    EXPECT_FALSE(options.bOut);

    ASSERT_TRUE(ParseArguments({"recover", "--", "--json"}, &options, &error));
    EXPECT_EQ(options.strFile, "--json");
    EXPECT_FALSE(options.bJson);
}

TEST(CliArguments, ExitCodesOfTheFrontEnd) {
    clitest::CTempFolder temp;
    const auto help = clitest::Run({"--help"});
    EXPECT_EQ(help.nCode, kExitDone);
    EXPECT_NE(help.strOut.find("tarnwick recover FILE"), std::string::npos);
    // Every exit status the front end gives is named, with its meaning.
    for (const char* status : {"0 done", "1 stopped or failed", "2 bad usage", "3 recovered with losses or guesses"})
        EXPECT_NE(help.strOut.find(status), std::string::npos) << status;
    const auto version = clitest::Run({"--version"});
    EXPECT_EQ(version.nCode, kExitDone);
    EXPECT_EQ(version.strOut.rfind("tarnwick ", 0), 0u);

    const auto usage = clitest::Run({"recover", "x.mdf", "--bogus"});
    EXPECT_EQ(usage.nCode, kExitUsage);
    EXPECT_NE(usage.strErr.find("--help"), std::string::npos);
    EXPECT_TRUE(usage.strOut.empty());

    for (const char* command : {"pages", "recover"}) {
        const auto missing = clitest::Run({command, temp.File("absent.mdf")});
        EXPECT_EQ(missing.nCode, kExitUsage) << command;
        EXPECT_NE(missing.strErr.find("cannot open"), std::string::npos) << missing.strErr;
        EXPECT_NE(missing.strErr.find("absent.mdf"), std::string::npos) << missing.strErr;
    }
    // A folder is not a database file.
    EXPECT_EQ(clitest::Run({"recover", temp.GetPath()}).nCode, kExitUsage);
}

}  // namespace
