#pragma once
// The `tarnwick` command line: argument parsing and the two commands. main() only gathers
// the process's surroundings; everything else lives here so the tests can drive it.
#include <ostream>
#include <string>
#include <vector>

#include "BootPage.h"

namespace tarnwick {

enum class ECommand { kNone, kHelp, kVersion, kPages, kRecover, kBackupSets };

struct STCliOptions {
    ECommand command = ECommand::kNone;
    std::string strFile;
    EFormatOption format = EFormatOption::kAuto;
    std::string strOutDir;
    bool bOut = false;
    std::string strSqlitePath;  // --sqlite: the database file to write
    bool bSqlite = false;
    std::string strCsvDir;      // --csv: the folder to create the CSV folder in
    bool bCsv = false;
    bool bJson = false;
    bool bProgress = false;     // --progress: the progress line also with --json
    bool bDeleted = false;      // --deleted: also recover the deleted rows the file still holds
    // --partial-values: a long value that lost a piece is written as the bytes before it, not NULL
    bool bPartialValues = false;
    // The files named after strFile: of a backup, its stripes or a differential's file; of a
    // primary data file, its secondary files (.ndf; the others it lists are looked for beside it).
    std::vector<std::string> moreFiles;
    uint32_t nBackupSet = 0;    // --backup-set N (from 1); 0: the last full backup
};

// Exit codes.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;   // stopped, or the recovery failed
constexpr int kExitUsage = 2;    // bad usage or unreadable input
constexpr int kExitIncomplete = 3;  // recovered, with losses or guesses the report names

struct STCliEnvironment {
    bool bProgressLine = false;  // stderr is a terminal: the progress line goes there
    int nTerminalWidth = 80;
};

// False with *error set on bad usage.
bool ParseArguments(const std::vector<std::string>& args, STCliOptions* options, std::string* error);

std::string GetUsageText();
std::string GetVersionText();

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const STCliEnvironment& environment);

}  // namespace tarnwick
