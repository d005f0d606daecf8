#pragma once
// A backup as the command line's input: its files opened together, the set chosen, and its
// pages served to the recovery as the database files a restore would write.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "RecoverySummary.h"
#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"

namespace tarnwick {

// True when the file's first bytes name a backup (TAPE or MSSQLBAK).
bool IsBackupFile(const std::string& path);

struct STBackupInput {
    std::shared_ptr<ferrox::backup::CBackupReader> pReader;
    std::shared_ptr<ferrox::backup::CBackupPageSource> pSource;
};

// Opens the backup's files (the stripes of one backup, or a full backup and a differential)
// and places the pages of set nSet (from 1; 0: the last full backup, a differential laid over
// its full backup). False with *why for a file that is no backup, an encrypted backup, a
// database under transparent data encryption, a log backup or a set that does not exist.
bool OpenBackupInput(const std::vector<std::string>& files, uint32_t nSet, STBackupInput* input, std::string* why);

// The source entry of the summary, and what the backup lacked as the file's losses.
void DescribeBackupSource(const STBackupInput& input, const std::vector<std::string>& files, STRecoverySummary* summary);

// `tarnwick backup-sets`: every set of the files, as text or JSON.
std::string FormatBackupSetsText(const ferrox::backup::CBackupReader& reader);
std::string FormatBackupSetsJson(const ferrox::backup::CBackupReader& reader, const std::vector<std::string>& files);

}  // namespace tarnwick
