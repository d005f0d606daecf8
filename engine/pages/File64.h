#pragma once
// The open database file: read-only, positioned 64-bit reads, closed in the destructor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/PageFormat.h"
#include "platform/FerroxExport.h"
#include "platform/FileSystem.h"

class FERROXU_API CFile64 {
public:
    CFile64() = default;
    virtual ~CFile64() = default;
    CFile64(const CFile64&) = delete;
    CFile64& operator=(const CFile64&) = delete;

    // Closes any file held, opens the named one read-only; true when it is open.
    bool Open(const std::u16string& path);
    void Close() {
        m_file.reset();
        m_nWindowBytes = 0;
        m_nLastProbePage = UINT64_MAX;
    }
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& GetLastError() const { return m_strError; }

    uint64_t GetSize() const { return m_file ? m_file->GetSize() : 0; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const;

    static constexpr uint64_t PageOffset(uint32_t page) {
        return static_cast<uint64_t>(page) * ferrox::page::kPageSize;
    }
    // A page lies inside the file when its last byte does.
    bool PageInside(uint32_t page) const { return PageOffset(page) + ferrox::page::kPageSize <= GetSize(); }
    uint32_t GetPageCount() const {
        return static_cast<uint32_t>(std::min<uint64_t>(GetSize() / ferrox::page::kPageSize, UINT32_MAX));
    }

    // Reads a whole page and restores its torn bits when flagged. False when the read does not
    // deliver all 8192 bytes (the page is then not readable) or the stop flag is raised
    // during repair.
    bool ReadPage(uint32_t page, uint8_t* buffer) const;
    // Short header probes: a failed probe reads as 0.
    uint16_t ReadHeaderWord(uint32_t page) const { return ReadU16(PageOffset(page) + ferrox::page::kHeaderWord); }
    uint16_t ReadU16(uint64_t offset) const;
    uint32_t ReadU32(uint64_t offset) const;

private:
    // Header probes: a scan that probes page after page in file order is served from a window
    // of pages read at once; other probes read the file directly. The bytes given are those
    // a direct read gives.
    bool Probe(uint64_t offset, uint8_t* out, size_t n) const;
    static constexpr size_t kWindowPages = 32;

    std::unique_ptr<ferrox::CRandomAccessFile> m_file;
    std::string m_strError;
    mutable std::vector<uint8_t> m_window;
    mutable uint64_t m_nWindowStart = 0;
    mutable size_t m_nWindowBytes = 0;
    mutable uint64_t m_nLastProbePage = UINT64_MAX;
};

// Restores the two low bits of the last byte of sectors 1..15 from the torn-bits word at
// header offset 60. Always works on 8192-byte pages. False (page unchanged) when stopped.
bool RestoreTornBits(uint8_t* page);
// The same repair without the stop test, for the boot-page probes that run before a
// recovery starts, when a stop left over from the previous recovery must not fail them.
FERROXU_API void RepairTornBits(uint8_t* page);
// True when the page's flag byte says it carries torn bits.
FERROXU_API bool HasTornBits(const uint8_t* page);
