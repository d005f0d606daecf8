#pragma once
// A page's address in the database: the file it lies in and its page number there. Page
// headers, IAM pages, catalog rows, text pointers and row locators all name pages this way.
#include <compare>
#include <cstdint>
#include <string>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

// File id 1 is always the primary data file (the one holding the boot page and the catalog),
// 2 the first log file; secondary data files take 3 and up.
constexpr uint16_t kPrimaryFile = 1;

struct STPageId {
    uint16_t nFile = 0;
    uint32_t nPage = 0;

    constexpr STPageId() = default;
    constexpr STPageId(uint16_t file, uint32_t page) : nFile(file), nPage(page) {}
    // A page of the primary file.
    static constexpr STPageId Primary(uint32_t page) { return {kPrimaryFile, page}; }

    // Page 0 of every file is its file header page: no chain, map or value points at it, so
    // page 0 stands for "none" whatever the file id beside it.
    constexpr bool IsNull() const { return nPage == 0; }
    // One number per page, for sets and maps.
    constexpr uint64_t GetKey() const { return (uint64_t(nFile) << 32) | nPage; }
    static constexpr STPageId FromKey(uint64_t key) {
        return {static_cast<uint16_t>(key >> 32), static_cast<uint32_t>(key)};
    }
    constexpr uint64_t GetOffset() const { return uint64_t(nPage) * page::kPageSize; }
    // The page n pages further on in the same file.
    constexpr STPageId Plus(uint32_t n) const { return {nFile, nPage + n}; }

    friend constexpr auto operator<=>(const STPageId&, const STPageId&) = default;
};

// A 6-byte page pointer as pages and catalog rows store it: page number, then file id.
inline STPageId LoadPageId(const uint8_t* bytes) {
    return {LoadU16(bytes + page::kPagePointerFile), LoadU32(bytes)};
}
inline void StorePageId(uint8_t* bytes, STPageId id) {
    StoreU32(bytes, id.nPage);
    StoreU16(bytes + page::kPagePointerFile, id.nFile);
}

// "(1:234)", as the server names pages in its messages.
inline std::string PageIdText(STPageId id) {
    return "(" + std::to_string(id.nFile) + ":" + std::to_string(id.nPage) + ")";
}

}  // namespace ferrox
