#pragma once
// The pages of a backup set served as the database files a restore of it would write: page p
// of file f is the page the set holds under (f, p). A page the backup lacks reads short, as a
// damaged page of a data file does.
#include <memory>
#include <string>
#include <vector>

#include "backup/BackupReader.h"
#include "pages/PageSource.h"

namespace ferrox::backup {

class FERROXU_API CBackupPageSource final : public CPageSource {
public:
    // The reader must have a set selected; path names the backup in the file list.
    CBackupPageSource(std::shared_ptr<const CBackupReader> reader, std::u16string path);

    std::string GetKind() const override { return "backup"; }
    std::vector<STSourceFile> GetFiles() const override;
    uint64_t GetSize(uint16_t fileId) const override;
    size_t ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const override;
    bool GetHeaderFields(uint16_t fileId, std::vector<STPageHeaderFields>* fields) const override;
    std::vector<STStripe> GetDamagedBytes(uint16_t fileId) const override { return m_pReader->GetDamagedBytes(fileId); }

    const CBackupReader& GetReader() const { return *m_pReader; }

private:
    std::shared_ptr<const CBackupReader> m_pReader;
    std::u16string m_strPath;
};

}  // namespace ferrox::backup
