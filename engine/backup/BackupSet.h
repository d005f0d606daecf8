#pragma once
// What one backup set of a backup file holds, as its descriptor blocks and configuration
// stream say it: the kind of backup, the database and server, when it ran, the database files
// it lists, and where its data pages lie in the file's stream.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"

namespace ferrox::backup {

enum class EBackupKind { Full, Differential, Log, Other };

// "full", "differential", "log", "other": the words the reports use.
FERROXU_API const char* BackupKindName(EBackupKind kind);

struct STBackupFileEntry {
    uint32_t nFileId = 0;
    bool bLog = false;
    std::u16string strLogicalName;
    std::u16string strPhysicalName;
};

// A run of page bytes in the stream of one backup file (after the data stream's lead bytes).
struct STDataRange {
    size_t nMedium = 0;   // which of the files read together
    uint64_t nOffset = 0;
    uint64_t nLength = 0;
    uint64_t nStatedLength = 0;   // what the stream header says; more than nLength when the file is cut
};

struct STBackupSet {
    uint32_t nPosition = 0;   // the set's number in its file, from 1
    EBackupKind kind = EBackupKind::Other;
    std::u16string strSetName;
    std::u16string strDatabase;
    std::u16string strServer;
    std::u16string strUser;
    std::string strStart;     // "YYYY-MM-DD HH:MM:SS", empty when not recorded
    std::string strFinish;
    uint64_t nDataBytes = 0;  // page bytes the set holds
    bool bEncrypted = false;  // its data streams say they are encrypted
    bool bEnded = false;      // its end block was found
    std::vector<STBackupFileEntry> files;
    std::vector<STDataRange> data;
    std::vector<size_t> media;   // the files it was read from (several for a striped backup)
};

}  // namespace ferrox::backup
