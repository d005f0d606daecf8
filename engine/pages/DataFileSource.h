#pragma once
// The pages of a database read from its data files: a lone .mdf, or a primary file with the
// secondary files beside it. Page p of file f lies at p × 8192 of the file taken for id f.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/PageSource.h"
#include "platform/FileSystem.h"

namespace ferrox {

class FERROXU_API CDataFileSource final : public CPageSource {
public:
    CDataFileSource() = default;

    // The data file at path on its own, as file id 1; nullptr (and *why) when it cannot be opened.
    static std::shared_ptr<CDataFileSource> OpenLone(const std::u16string& path, std::string* why = nullptr);

    // Reads the pages of fileId from the file at path (opened read-only); false, and *why,
    // when it cannot be opened. A file id given again replaces the earlier file.
    bool AddFile(uint16_t fileId, const std::u16string& path, std::string* why = nullptr);
    // A file the database lists but the source has no pages of; problem says why.
    void AddMissingFile(uint16_t fileId, std::string problem);
    // The names the database's file catalog gives a file (present or missing), and its
    // filegroup (0: not known).
    void SetListedNames(uint16_t fileId, std::u16string logicalName, std::u16string listedPath, uint16_t fileGroupId = 0);

    std::string GetKind() const override { return "data files"; }
    std::vector<STSourceFile> GetFiles() const override;
    uint64_t GetSize(uint16_t fileId) const override;
    size_t ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const override;

private:
    struct STEntry {
        STSourceFile file;
        std::unique_ptr<CRandomAccessFile> pFile;  // null for a missing file
    };
    STEntry& Entry(uint16_t fileId);
    // The primary file is asked for far more often than any other: it is kept apart, so the
    // plain single-file recovery pays no lookup.
    const CRandomAccessFile* m_pPrimary = nullptr;
    std::map<uint16_t, STEntry> m_entries;
};

}  // namespace ferrox
