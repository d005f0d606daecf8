#pragma once
// `tarnwick backup-sets`: the sets of a backup's files, as text or JSON. The backup itself is
// opened as every input is (util/RecoveryInput.h).
#include <string>
#include <vector>

#include "backup/BackupReader.h"

namespace tarnwick {

std::string FormatBackupSetsText(const ferrox::backup::CBackupReader& reader);
std::string FormatBackupSetsJson(const ferrox::backup::CBackupReader& reader, const std::vector<std::string>& files);

}  // namespace tarnwick
