#pragma once
// The server versions a boot page's dbi_version names. One table for the engine, the command
// line and the program: every message that names a version takes its words from here.
#include <cstdint>
#include <string>

#include "platform/FerroxExport.h"

namespace ferrox {

// The file format of the newest server this program knows (SQL Server 2025). A later number
// comes from a server whose changes to the files are not known here.
constexpr uint16_t kNewestKnownDbiVersion = 998;

// "SQL Server 2022" for a version a released server writes, "a build between SQL Server 2016
// and SQL Server 2017" for a number between two of them (a pre-release build or an upgrade
// step), "a version later than SQL Server 2025" past the newest known one, "a version older
// than SQL Server 2000" before the first.
FERROXU_API std::string DescribeDbiVersion(uint16_t version);

// True for a version past kNewestKnownDbiVersion: its files are read as the newest known
// server's are, which is a guess the report names.
constexpr bool IsNewerThanKnown(uint16_t version) { return version > kNewestKnownDbiVersion; }

}  // namespace ferrox
