#include "BackupInput.h"

#include <sstream>

#include "BackupSource.h"
#include "JsonDocument.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace bk = ferrox::backup;

namespace {

std::string U8(const std::u16string& s) { return ferrox::Utf16ToUtf8(s); }

}  // namespace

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
        for (const STSourceListedFile& f : ListedFilesOf(s)) out << "     " << DatabaseFileLine(f) << "\n";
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
                                       {"database_files", DatabaseFilesJson(ListedFilesOf(s))}});
    }
    return DumpJson(json);
}

}  // namespace tarnwick
