#pragma once
// What the export tests expect of every output folder: the script clock they fix, and the
// fixed head and tail of commit.bat around the lines of the data files.
#include <ctime>
#include <string>

#include "export/SqlScriptManager.h"

namespace exporttest {

// The script headers' time: 7 December 2025, 09:05:07 (folder name "... 07-Dec-25 09.05.07").
inline void FixScriptClock() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    CSqlScriptManager::SetTimeForTesting(&t);
}

// Between them, each data file's load (see Load) and, after the last, the removal of bcp's
// error file.
inline const std::string kCommitHead =
    "@echo off\r\nsetlocal EnableExtensions DisableDelayedExpansion\r\n"
    "cd /d \"%~dp0\"\r\n"
    "if errorlevel 1 (echo   Failed: cannot change to the folder of commit.bat& exit /b 1)\r\n\r\n"
    "if \"%~1\"==\"\" goto Usage\r\nif \"%~2\"==\"\" goto Usage\r\n"
    "if \"%~3\"==\"\" goto Usage\r\nif \"%~4\"==\"\" goto Usage\r\n\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i DefRule.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"DefRule.sql\"& exit /b 1)\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i Types.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"Types.sql\"& exit /b 1)\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i Schema.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"Schema.sql\"& exit /b 1)\r\n";
inline const std::string kCommitTail =
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i Constraints.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"Constraints.sql\"& exit /b 1)\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i Objects.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"Objects.sql\"& exit /b 1)\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i Indexes.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"Indexes.sql\"& exit /b 1)\r\n"
    "osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i FKeys.sql\r\n"
    "if errorlevel 1 (echo   Failed: \"FKeys.sql\"& exit /b 1)\r\n"
    "echo   Saving Done.....\r\nexit /b 0\r\n\r\n:Usage\r\necho Usage\r\n"
    "echo   commit.bat Server_Name Database_Name User_Name Password\r\nexit /b 2\r\n";
inline const std::string kCommitErrorFile = "%TEMP%\\commit-errors.txt";

// The lines that load one data file: the old error file removed, bcp (terminators: the -t and
// -r options, empty for the default pair), the check of its error file, then of its exit code.
inline std::string Load(const std::string& table, const std::string& file, const std::string& terminators = "") {
    return "del \"" + kCommitErrorFile + "\" 2>nul\r\n"
           "bcp \"" + table + "\" in \"" + file + "\" -d\"%~2\" -w -q -E -k" + (terminators.empty() ? "" : " ") +
           terminators + " -S\"%~1\" -U\"%~3\" -e\"" + kCommitErrorFile + "\" -P\"%~4\"\r\n"
           "for %%E in (\"" + kCommitErrorFile + "\") do if %%~zE0 GTR 0 (echo   Rows bcp could not load are in "
           "\"%%~fE\"& echo   Failed: \"" + file + "\"& exit /b 1)\r\n"
           "if errorlevel 1 (echo   Failed: \"" + file + "\"& exit /b 1)\r\n";
}

// commit.bat of an ASCII folder whose data files these loads bring in.
inline std::string CommitBat(const std::string& loads) {
    return kCommitHead + loads + (loads.empty() ? "" : "del \"" + kCommitErrorFile + "\" 2>nul\r\n") + kCommitTail;
}

}  // namespace exporttest
