#pragma once
// What a recovery reads, as the user names it: the files of a backup (its stripes, or a full
// backup and a differential taken after it), or a primary data file with secondary files. The
// command line and the desktop program open their input here, so both take and refuse the same
// files for the same reasons, in the same words.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"
#include "pages/PageReader.h"

namespace tarnwick {

// True when the file's first bytes name a backup (TAPE or MSSQLBAK), whatever its name.
bool IsBackupFile(const std::string& path);

struct STBackupInput {
    std::shared_ptr<ferrox::backup::CBackupReader> pReader;
    std::shared_ptr<ferrox::backup::CBackupPageSource> pSource;
};

// Opens the backup's files together and reads their sets; nullptr with *why for a file that is
// no backup or cannot be read, and for an encrypted backup.
std::shared_ptr<ferrox::backup::CBackupReader> OpenBackupFiles(const std::vector<std::string>& files, std::string* why);
// Why a recovery that names no set has none to take (the files hold only log backups); empty
// when the reader has a default set.
std::string WhyNoDataSet(const ferrox::backup::CBackupReader& reader);
// Places the pages of set nSet (from 1; 0: the last full backup, a differential laid over its
// full backup) and serves them under name (the first backup file's path). False with *why for
// a log backup, an encrypted set, a database under transparent data encryption or a set that
// does not exist. Reads the whole set: a worker's job for a large backup.
bool SelectBackupSet(std::shared_ptr<ferrox::backup::CBackupReader> reader, uint32_t nSet, const std::string& name,
                     STBackupInput* input, std::string* why);
// Both steps at once.
bool OpenBackupInput(const std::vector<std::string>& files, uint32_t nSet, STBackupInput* input, std::string* why);

// The secondary files named beside a primary data file belong to its database and are each
// another file of it; false with *why naming the first that does not.
bool CheckSecondaryFiles(const std::vector<std::string>& secondary, const ferrox::CPageReader& primary,
                         std::string* why);

// A secondary data file (file id 3 and up) as its header page gives it, and the primary file
// of its database found in its folder (a .mdf whose header names the same database).
struct STSecondaryFile {
    uint16_t nFileId = 0;
    std::string strPrimary;   // empty when no primary file of its database lies beside it
};
// Nothing when the file is no secondary data file (a primary file, a backup, no data file).
std::optional<STSecondaryFile> LookAtSecondaryFile(const std::string& path);

}  // namespace tarnwick
