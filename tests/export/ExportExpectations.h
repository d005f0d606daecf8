#pragma once
// What the export tests expect of every output folder: the script clock they fix, and the
// fixed head and tail of commit.bat around the lines of the data files.
#include <ctime>
#include <string>

#include "export/SqlScriptManager.h"

namespace exporttest {

// The script headers' time: 7 December 2025, 09:05:07 (folder name "... 07-Dec-25 9.5.7").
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

// Between them, each data file's bcp line and the errorlevel check after it.
inline const std::string kCommitHead =
    "@echo off\r\nsetlocal EnableExtensions DisableDelayedExpansion\r\n\r\n"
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

}  // namespace exporttest
