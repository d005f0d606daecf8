#pragma once
// One reader's handle on a page source: whole pages with their torn bits restored, runs of
// consecutive pages, and short header probes. A handle belongs to one reader at a time (its
// probe window is its own); the source behind it may be shared by many.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/PageFormat.h"
#include "pages/PageId.h"
#include "pages/PageSource.h"
#include "platform/FerroxExport.h"

namespace ferrox {

class CHeaderCensus;

// Where a page lies as the source sees it.
enum class EPageState : uint8_t {
    kInside,    // the source can be asked for it (a read may still fail)
    kPastEnd,   // past the end of its file: a file cut short, or extents its maps name beyond it
    kNoFile,    // in a file the source lacks (a missing secondary file, a file id of no file)
};

class FERROXU_API CPageReader {
public:
    CPageReader() = default;
    explicit CPageReader(std::shared_ptr<const CPageSource> source) { Attach(std::move(source)); }
    CPageReader(const CPageReader&) = delete;
    CPageReader& operator=(const CPageReader&) = delete;

    // Opens the source of the named database (see OpenPageSource); true when it is open. While
    // a census of the name is taken, the headers of the whole pages read are noted in it.
    bool Open(const std::u16string& name);
    void Attach(std::shared_ptr<const CPageSource> source);
    void Close() { Attach(nullptr); }
    bool IsOpen() const { return m_pSource != nullptr; }
    const std::string& GetLastError() const { return m_strError; }
    // The name Open was given (empty for an attached source): the census of a recovery is kept
    // under it.
    const std::u16string& GetName() const { return m_strName; }
    const std::shared_ptr<const CPageSource>& GetSource() const { return m_pSource; }

    // The files the source holds pages of, by ascending id: file 1 first when it is there.
    const std::vector<uint16_t>& GetFileIds() const { return m_fileIds; }
    uint64_t GetSize(uint16_t file = kPrimaryFile) const { return file < m_sizes.size() ? m_sizes[file] : 0; }
    // Whole pages of the file.
    uint32_t GetPageCount(uint16_t file = kPrimaryFile) const;
    // Pages that begin inside the file, the last one possibly cut short.
    uint64_t GetPagesBegun(uint16_t file = kPrimaryFile) const {
        return (GetSize(file) + page::kPageSize - 1) / page::kPageSize;
    }
    EPageState Locate(STPageId id) const;
    // A page lies inside its file when its last byte does.
    bool PageInside(STPageId id) const { return id.GetOffset() + page::kPageSize <= GetSize(id.nFile); }

    // Reads a whole page and restores its torn bits when flagged. False when the read does not
    // deliver all 8192 bytes (the page is then not readable) or the stop flag is raised during
    // repair.
    bool ReadPage(STPageId id, uint8_t* buffer) const;
    // Up to count consecutive pages from first, as stored (torn bits not restored): how many
    // whole pages were delivered.
    uint32_t ReadRun(STPageId first, uint32_t count, uint8_t* buffer) const;
    size_t ReadAt(uint16_t file, uint64_t offset, void* buffer, size_t n) const;

    // Short header probes: a failed probe reads as 0.
    uint16_t ReadHeaderWord(STPageId id) const { return ReadU16(id, page::kHeaderWord); }
    uint16_t ReadU16(STPageId id, uint32_t field) const;
    uint32_t ReadU32(STPageId id, uint32_t field) const;
    // A 6-byte page pointer inside the page (the header's previous and next page, say).
    STPageId ReadPageId(STPageId id, uint32_t field) const;

private:
    // Every read of the source: whole pages read from a page's start go to the census.
    size_t Fetch(uint16_t file, uint64_t offset, void* buffer, size_t n) const;
    // Header probes: a scan that probes page after page in file order is served from a window
    // of pages read at once; other probes read the source directly. The bytes given are those
    // a direct read gives.
    bool Probe(uint16_t file, uint64_t offset, uint8_t* out, size_t n) const;
    static constexpr size_t kWindowPages = 32;

    std::shared_ptr<const CPageSource> m_pSource;
    std::u16string m_strName;
    std::shared_ptr<CHeaderCensus> m_pCensus;
    std::string m_strError;
    std::vector<uint16_t> m_fileIds;
    std::vector<uint64_t> m_sizes;  // by file id
    mutable std::vector<uint8_t> m_window;
    mutable uint16_t m_nWindowFile = 0;
    mutable uint64_t m_nWindowStart = 0;
    mutable size_t m_nWindowBytes = 0;
    mutable uint64_t m_nLastProbeKey = UINT64_MAX;
};

// Calls visit(id) for every whole page of every file the reader holds, file by file in page
// order, until visit returns false; false when it did.
template <class FVisit>
bool ForEachPage(const CPageReader& reader, FVisit&& visit) {
    for (uint16_t file : reader.GetFileIds()) {
        const uint32_t pages = reader.GetPageCount(file);
        for (uint32_t p = 0; p < pages; ++p)
            if (!visit(STPageId(file, p))) return false;
    }
    return true;
}

}  // namespace ferrox
