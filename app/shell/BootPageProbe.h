#pragma once
// Reads the format version (dbi_version) from a database file's boot page, so the right
// catalog reader is chosen before a recovery starts.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

enum class EFileFormat { kSql2000, kSql2005, kSql2008, kOther };

// The version, or nothing when the boot page cannot be read or does not look like one.
std::optional<uint16_t> ReadDbiVersion(const std::string& path);
EFileFormat FormatOfVersion(uint16_t version);

// Why the path cannot be recovered before a byte of it is read, as the first view says it: it
// names nothing, a folder or something other than a file, or a file this user may not read;
// nothing when it opens.
std::optional<std::string> WhyCannotOpen(const std::string& path);
// The first view's words for an open or a look at the path that failed with the system's error.
std::string OpenFailureMessage(const std::string& path, int error);

// Why the file cannot be a SQL Server data file whatever its damage (it cannot be opened or
// read, with the system's reason; it is empty; it holds text; it is too short for the boot
// page); nothing when it may be one.
std::optional<std::string> WhyNoDataFile(const std::string& path);
// Why the boot page cannot be read; nothing when it can. A damaged file may still give rows
// without it, so this only names the cause once a recovery found nothing.
std::optional<std::string> WhyNoBootPage(const std::string& path);
// The message of the first view for such a file.
std::string NotADataFileMessage(const std::string& path, const std::string& why);

}  // namespace tarnwick
