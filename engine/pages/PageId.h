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
constexpr uint16_t kLogFileId = 2;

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

// The page a long-value link names, in the text pointer form (16 bytes: text, ntext and image
// columns, internal nodes of the long-value tree) and in the off-row link form (12 bytes:
// off-row values and large roots).
inline STPageId LoadTextPointerPage(const uint8_t* pointer) {
    return {LoadU16(pointer + record::kTextPointerFile), LoadU32(pointer + record::kTextPointerPage)};
}
inline STPageId LoadOffRowLinkPage(const uint8_t* link) {
    return {LoadU16(link + record::kOffRowLinkFile), LoadU32(link + record::kOffRowLinkPage)};
}

// A header that is the page's own: header version 1 and the page's own file and number, as
// every page a server wrote carries them. A header hit by damage (zeroed, overwritten, a stripe
// of random bytes) fails it, and nothing it says (its kind, its owner, its torn bits) is taken.
inline bool HeaderNamesPage(const uint8_t* page, STPageId id) {
    return page[page::kHeaderVersion] == 1 && LoadU32(page + page::kThisPage) == id.nPage &&
           LoadU16(page + page::kThisFile) == id.nFile;
}

// How messages name a page: its number alone in the primary file, where nearly every page of
// nearly every database lies, and "3:80" (file 3, page 80) in any other.
inline std::string PageNumberText(STPageId id) {
    if (id.nFile == kPrimaryFile) return std::to_string(id.nPage);
    return std::to_string(id.nFile) + ":" + std::to_string(id.nPage);
}

}  // namespace ferrox
