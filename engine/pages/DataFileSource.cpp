#include "pages/DataFileSource.h"

#include "pages/PageId.h"
#include "platform/TextCodec.h"

namespace ferrox {

std::shared_ptr<CDataFileSource> CDataFileSource::OpenLone(const std::u16string& path, std::string* why) {
    auto source = std::make_shared<CDataFileSource>();
    if (!source->AddFile(kPrimaryFile, path, why)) return nullptr;
    return source;
}

CDataFileSource::STEntry& CDataFileSource::Entry(uint16_t fileId) {
    STEntry& entry = m_entries[fileId];
    entry.file.nFileId = fileId;
    return entry;
}

bool CDataFileSource::AddFile(uint16_t fileId, const std::u16string& path, std::string* why) {
    std::string problem;
    std::unique_ptr<CRandomAccessFile> file = CFileSystem::Get().OpenReadOnly(Utf16ToUtf8(path), &problem);
    if (!file) {
        if (why) *why = problem;
        return false;
    }
    STEntry& entry = Entry(fileId);
    entry.file.strPath = path;
    entry.file.nSize = file->GetSize();
    entry.file.strProblem.clear();
    entry.pFile = std::move(file);
    if (fileId == kPrimaryFile) m_pPrimary = entry.pFile.get();
    return true;
}

void CDataFileSource::AddMissingFile(uint16_t fileId, std::string problem) {
    STEntry& entry = Entry(fileId);
    if (fileId == kPrimaryFile) m_pPrimary = nullptr;
    entry.pFile.reset();
    entry.file.strPath.clear();
    entry.file.nSize = 0;
    entry.file.strProblem = std::move(problem);
}

void CDataFileSource::SetListedNames(uint16_t fileId, std::u16string logicalName, std::u16string listedPath,
                                     uint16_t fileGroupId) {
    STEntry& entry = Entry(fileId);
    entry.file.strLogicalName = std::move(logicalName);
    entry.file.strListedPath = std::move(listedPath);
    entry.file.nFileGroupId = fileGroupId;
}

std::vector<STSourceFile> CDataFileSource::GetFiles() const {
    std::vector<STSourceFile> files;
    files.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) files.push_back(entry.file);
    return files;
}

uint64_t CDataFileSource::GetSize(uint16_t fileId) const {
    if (fileId == kPrimaryFile) return m_pPrimary ? m_pPrimary->GetSize() : 0;
    const auto found = m_entries.find(fileId);
    return found != m_entries.end() && found->second.pFile ? found->second.pFile->GetSize() : 0;
}

size_t CDataFileSource::ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const {
    if (fileId == kPrimaryFile) return m_pPrimary ? m_pPrimary->ReadAt(offset, buffer, n) : 0;
    const auto found = m_entries.find(fileId);
    if (found == m_entries.end() || !found->second.pFile) return 0;
    return found->second.pFile->ReadAt(offset, buffer, n);
}

}  // namespace ferrox
