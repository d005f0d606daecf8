#include "util/RecoveryInput.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "backup/BackupFormat.h"
#include "catalog/DatabaseFiles.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace bk = ferrox::backup;
namespace fs = std::filesystem;

namespace {

unsigned DecodeThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// A folder of many files is looked through for so many primary files at most: each costs a read.
constexpr size_t kPrimaryCandidates = 64;

ferrox::STFileHeader HeaderOf(const std::string& path) {
    ferrox::CPageReader reader;
    if (!reader.Open(ferrox::Utf8ToUtf16(path))) return {};
    return ferrox::ReadFileHeader(reader);
}

bool HasPrimaryExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mdf";
}

// The primary file of the database beside the secondary file: the first .mdf (by name) whose
// header is that of file 1 of the same database.
std::string FindPrimaryBeside(const std::string& path, const ferrox::STFileHeader& own) {
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    std::error_code ec;
    std::vector<fs::path> candidates;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator() && candidates.size() < kPrimaryCandidates; it.increment(ec))
        if (HasPrimaryExtension(it->path()) && it->is_regular_file(ec)) candidates.push_back(it->path());
    std::sort(candidates.begin(), candidates.end());
    for (const fs::path& c : candidates) {
        const ferrox::STFileHeader h = HeaderOf(c.string());
        if (h.bReadable && h.nFileId == ferrox::kPrimaryFile && h.bindingId == own.bindingId) return c.string();
    }
    return {};
}

}  // namespace

bool IsBackupFile(const std::string& path) {
    std::string why;
    const auto file = ferrox::CFileSystem::Get().OpenReadOnly(path, &why);
    std::vector<uint8_t> head(bk::kHeadProbeSize);
    return file && bk::CBackupMedium::LooksLikeBackup(head.data(), file->ReadAt(0, head.data(), head.size()));
}

std::shared_ptr<bk::CBackupReader> OpenBackupFiles(const std::vector<std::string>& files, std::string* why) {
    auto reader = std::make_shared<bk::CBackupReader>();
    if (!reader->OpenPaths(files, why)) return nullptr;
    return reader;
}

std::string WhyNoDataSet(const bk::CBackupReader& reader) {
    if (reader.GetDefaultSet() >= 0) return {};
    return "the backup holds no full or differential backup set, only log backups: they hold log records, not the "
           "database's pages";
}

bool SelectBackupSet(std::shared_ptr<bk::CBackupReader> reader, uint32_t nSet, const std::string& name,
                     STBackupInput* input, std::string* why) {
    if (nSet == 0 && !(*why = WhyNoDataSet(*reader)).empty()) return false;
    const int set = nSet == 0 ? reader->GetDefaultSet() : static_cast<int>(nSet) - 1;
    if (!reader->Select(static_cast<size_t>(set), DecodeThreads(), why)) return false;
    input->pReader = reader;
    input->pSource = std::make_shared<bk::CBackupPageSource>(reader, ferrox::Utf8ToUtf16(name));
    return true;
}

bool OpenBackupInput(const std::vector<std::string>& files, uint32_t nSet, STBackupInput* input, std::string* why) {
    auto reader = OpenBackupFiles(files, why);
    return reader && SelectBackupSet(std::move(reader), nSet, files.front(), input, why);
}

bool CheckSecondaryFiles(const std::vector<std::string>& secondary, const ferrox::CPageReader& primary,
                         std::string* why) {
    std::vector<uint16_t> ids;
    for (const std::string& path : secondary) {
        uint16_t id = 0;
        const std::string problem = ferrox::CheckSecondaryFile(primary, {}, ferrox::Utf8ToUtf16(path), &id);
        if (problem.empty() && id == ferrox::kLogFileId) {
            *why = path + " is the database's log file (file id 2): it holds no data pages";
            return false;
        }
        if (!problem.empty()) {
            *why = path + " " + problem;
            return false;
        }
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            *why = path + " is file " + std::to_string(id) + " of the database, as is a file named before it";
            return false;
        }
        ids.push_back(id);
    }
    return true;
}

std::optional<STSecondaryFile> LookAtSecondaryFile(const std::string& path) {
    if (IsBackupFile(path)) return std::nullopt;
    const ferrox::STFileHeader own = HeaderOf(path);
    if (!own.bReadable || own.nFileId == ferrox::kPrimaryFile || own.nFileId == ferrox::kLogFileId) return std::nullopt;
    return STSecondaryFile{own.nFileId, FindPrimaryBeside(path, own)};
}

}  // namespace tarnwick
