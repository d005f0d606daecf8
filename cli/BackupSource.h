#pragma once
// A backup as the reports name it: the set a recovery read, its kind, database, server and
// times, the database files it lists, and what it lacked.
#include <vector>

#include "RecoverySummary.h"
#include "backup/BackupReader.h"

namespace tarnwick {

// The database files the set lists, as the reports give them.
std::vector<STSourceListedFile> ListedFilesOf(const ferrox::backup::STBackupSet& set);

// The source entry of the summary for the reader's selected set, and what the backup lacked as
// the file's losses.
void DescribeBackupSource(const ferrox::backup::CBackupReader& reader, STRecoverySummary* summary);

}  // namespace tarnwick
