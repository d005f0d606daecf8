#include "BackupSource.h"

#include "platform/TextCodec.h"

namespace tarnwick {

namespace bk = ferrox::backup;

std::vector<STSourceListedFile> ListedFilesOf(const bk::STBackupSet& set) {
    std::vector<STSourceListedFile> files;
    for (const bk::STBackupFileEntry& f : set.files)
        files.push_back({f.nFileId, f.bLog, ferrox::Utf16ToUtf8(f.strLogicalName), ferrox::Utf16ToUtf8(f.strPhysicalName)});
    return files;
}

void DescribeBackupSource(const bk::CBackupReader& reader, STRecoverySummary* summary) {
    if (reader.GetSelected() < 0) return;
    const bk::STBackupSet& set = reader.GetSets()[static_cast<size_t>(reader.GetSelected())];
    STSourceSummary& src = summary->source;
    src.strKind = "backup";
    src.backupFiles = reader.GetNames();
    src.nBackupSet = static_cast<uint32_t>(reader.GetSelected() + 1);
    src.strBackupKind = bk::BackupKindName(set.kind);
    src.nBaseSet = reader.GetSelectedBase() >= 0 ? static_cast<uint32_t>(reader.GetSelectedBase() + 1) : 0;
    src.strDatabase = ferrox::Utf16ToUtf8(set.strDatabase);
    src.strServer = ferrox::Utf16ToUtf8(set.strServer);
    src.strStart = set.strStart;
    src.strFinish = set.strFinish;
    src.listedFiles = ListedFilesOf(set);
    for (const std::string& d : reader.GetStructureDamage()) summary->fileFallbacks.push_back("the backup " + d);
    for (const bk::STBackupLack& l : reader.GetLacks()) summary->fileFallbacks.push_back("the backup lacks " + l.strWhat);
}

}  // namespace tarnwick
