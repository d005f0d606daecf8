#pragma once
// Reads the descriptor blocks of one backup file's stream: the sets it holds and where their
// data pages lie. Every length and offset read is checked against the stream: a damaged block
// is skipped to the next block boundary, a stream cut short ends where the file ends.
#include <cstdint>
#include <string>
#include <vector>

#include "backup/BackupMedium.h"
#include "backup/BackupSet.h"

namespace ferrox::backup {

class CBackupCatalog {
public:
    // The sets of one file; nMedium is stored in the data ranges. What was damaged in its blocks
    // and streams, and what was done about it, goes to *damage (name names the file).
    static std::vector<STBackupSet> ReadSets(const CBackupMedium& medium, size_t nMedium,
                                             std::vector<std::string>* damage = nullptr, const std::string& name = {});

    // The configuration stream's records into the set (database, server, times, files).
    static void ParseConfiguration(const uint8_t* data, size_t n, STBackupSet* set);
    // A packed 5-byte date as "YYYY-MM-DD HH:MM:SS"; empty when zero.
    static std::string PackedDate(const uint8_t* p);
};

}  // namespace ferrox::backup
