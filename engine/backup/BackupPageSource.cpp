#include "backup/BackupPageSource.h"

#include <map>

#include "pages/PageFormat.h"

namespace ferrox::backup {

CBackupPageSource::CBackupPageSource(std::shared_ptr<const CBackupReader> reader, std::u16string path)
    : m_pReader(std::move(reader)), m_strPath(std::move(path)) {}

std::vector<STSourceFile> CBackupPageSource::GetFiles() const {
    std::map<uint16_t, STSourceFile> files;
    const int selected = m_pReader->GetSelected();
    if (selected >= 0)
        for (const STBackupFileEntry& e : m_pReader->GetSets()[selected].files) {
            if (e.bLog || e.nFileId == 0 || e.nFileId > UINT16_MAX) continue;
            STSourceFile& f = files[static_cast<uint16_t>(e.nFileId)];
            f.nFileId = static_cast<uint16_t>(e.nFileId);
            f.strLogicalName = e.strLogicalName;
            f.strListedPath = e.strPhysicalName;
        }
    for (uint16_t id : m_pReader->GetFileIds()) files[id].nFileId = id;
    std::vector<STSourceFile> out;
    for (auto& [id, f] : files) {
        f.nSize = GetSize(id);
        if (f.nSize > 0)
            f.strPath = m_strPath;
        else
            f.strProblem = "the backup holds no page of it";
        out.push_back(std::move(f));
    }
    return out;
}

uint64_t CBackupPageSource::GetSize(uint16_t fileId) const {
    return uint64_t(m_pReader->GetPageCount(fileId)) * page::kPageSize;
}

size_t CBackupPageSource::ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        const uint64_t pageNo = at / page::kPageSize;
        if (pageNo > UINT32_MAX) break;
        const uint32_t within = static_cast<uint32_t>(at % page::kPageSize);
        const size_t want = std::min<size_t>(n - done, page::kPageSize - within);
        const size_t got = m_pReader->ReadPagePart(fileId, static_cast<uint32_t>(pageNo), within, out + done, want);
        done += got;
        if (got < want) break;
    }
    return done;
}

bool CBackupPageSource::GetHeaderFields(uint16_t fileId, std::vector<STPageHeaderFields>* fields) const {
    *fields = m_pReader->GetHeaderFields(fileId);
    return true;
}

}  // namespace ferrox::backup
