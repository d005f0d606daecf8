#include "BackupInput.h"

#include <sstream>
#include <thread>

#include "JsonDocument.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace bk = ferrox::backup;

namespace {

std::string U8(const std::u16string& s) { return ferrox::Utf16ToUtf8(s); }

unsigned DecodeThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<STSourceListedFile> ListedFiles(const bk::STBackupSet& set) {
    std::vector<STSourceListedFile> files;
    for (const bk::STBackupFileEntry& f : set.files)
        files.push_back({f.nFileId, f.bLog, U8(f.strLogicalName), U8(f.strPhysicalName)});
    return files;
}

}  // namespace

bool IsBackupFile(const std::string& path) {
    std::string why;
    const auto file = ferrox::CFileSystem::Get().OpenReadOnly(path, &why);
    uint8_t head[8] = {};
    return file && bk::CBackupMedium::LooksLikeBackup(head, file->ReadAt(0, head, sizeof head));
}

bool OpenBackupInput(const std::vector<std::string>& files, uint32_t nSet, STBackupInput* input, std::string* why) {
    auto reader = std::make_shared<bk::CBackupReader>();
    if (!reader->OpenPaths(files, why)) return false;
    const int set = nSet == 0 ? reader->GetDefaultSet() : static_cast<int>(nSet) - 1;
    if (set < 0) {
        *why = "the backup holds no full or differential backup set, only log backups: they hold log records, not "
               "the database's pages";
        return false;
    }
    if (!reader->Select(static_cast<size_t>(set), DecodeThreads(), why)) return false;
    input->pReader = reader;
    input->pSource = std::make_shared<bk::CBackupPageSource>(reader, ferrox::Utf8ToUtf16(files.front()));
    return true;
}

void DescribeBackupSource(const STBackupInput& input, const std::vector<std::string>& files, STRecoverySummary* summary) {
    const bk::CBackupReader& r = *input.pReader;
    const bk::STBackupSet& set = r.GetSets()[r.GetSelected()];
    STSourceSummary& src = summary->source;
    src.strKind = "backup";
    src.backupFiles = files;
    src.nBackupSet = static_cast<uint32_t>(r.GetSelected() + 1);
    src.strBackupKind = bk::BackupKindName(set.kind);
    src.nBaseSet = r.GetSelectedBase() >= 0 ? static_cast<uint32_t>(r.GetSelectedBase() + 1) : 0;
    src.strDatabase = U8(set.strDatabase);
    src.strServer = U8(set.strServer);
    src.strStart = set.strStart;
    src.strFinish = set.strFinish;
    src.listedFiles = ListedFiles(set);
    for (const bk::STBackupLack& l : r.GetLacks()) summary->fileFallbacks.push_back("the backup lacks " + l.strWhat);
}

std::string FormatBackupSetsText(const bk::CBackupReader& reader) {
    std::ostringstream out;
    const auto& sets = reader.GetSets();
    out << "Backup sets: " << sets.size() << " ("
        << (reader.GetMediumKind() == bk::EMediumKind::Compressed ? "compressed" : "tape format") << ")\n";
    for (size_t i = 0; i < sets.size(); ++i) {
        const bk::STBackupSet& s = sets[i];
        out << "  " << (i + 1) << ": " << bk::BackupKindName(s.kind) << " backup of " << U8(s.strDatabase) << " on "
            << U8(s.strServer) << ", " << s.strStart << " to " << s.strFinish << ", " << s.nDataBytes << " bytes of pages";
        if (s.media.size() > 1) out << ", striped over " << s.media.size() << " files";
        if (s.bEncrypted) out << ", encrypted";
        out << (static_cast<int>(i) == reader.GetDefaultSet() ? " (recovered by default)" : "") << "\n";
        for (const STSourceListedFile& f : ListedFiles(s)) out << "     " << DatabaseFileLine(f) << "\n";
    }
    return out.str();
}

std::string FormatBackupSetsJson(const bk::CBackupReader& reader, const std::vector<std::string>& files) {
    JsonDocument json = JsonDocument::object();
    json["files"] = files;
    json["container"] = reader.GetMediumKind() == bk::EMediumKind::Compressed ? "compressed" : "tape format";
    json["default_set"] = reader.GetDefaultSet() >= 0 ? JsonDocument(reader.GetDefaultSet() + 1) : JsonDocument(nullptr);
    json["backup_sets"] = JsonDocument::array();
    const auto& sets = reader.GetSets();
    for (size_t i = 0; i < sets.size(); ++i) {
        const bk::STBackupSet& s = sets[i];
        json["backup_sets"].push_back({{"set", i + 1},
                                       {"kind", bk::BackupKindName(s.kind)},
                                       {"name", U8(s.strSetName)},
                                       {"database", U8(s.strDatabase)},
                                       {"server", U8(s.strServer)},
                                       {"start", s.strStart},
                                       {"finish", s.strFinish},
                                       {"page_bytes", s.nDataBytes},
                                       {"stripes", s.media.size()},
                                       {"encrypted", s.bEncrypted},
                                       {"database_files", DatabaseFilesJson(ListedFiles(s))}});
    }
    return DumpJson(json);
}

}  // namespace tarnwick
