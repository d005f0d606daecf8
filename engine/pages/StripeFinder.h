#pragma once
// Stripes of damaged bytes at one place of every Nth page. Ransomware that encrypts only part
// of a file (128 bytes of every 128 KB, say) leaves each hit page whole but for those bytes, at
// the same offset in every hit page. They are told by their look: over the pages of one place
// in the period, the same 64-byte blocks hold bytes as random as encryption leaves them (nearly
// every value distinct, hardly a zero), while the same blocks of the other pages hold what
// pages hold. The edges are then set to the byte: by how much likelier each byte of the hit
// pages is under random bytes than under the file's own mix of bytes.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/FerroxExport.h"

namespace ferrox {

class CPageReader;

struct STStripe {
    uint32_t nPeriod = 0;   // in pages
    uint32_t nResidue = 0;  // the pages it hits: page % nPeriod == nResidue
    // The damaged bytes of a hit page, [nStart, nEnd), and the 64-byte blocks wholly inside,
    // [nInnerStart, nInnerEnd), whose look tells a hit page.
    uint32_t nStart = 0, nEnd = 0;
    uint32_t nInnerStart = 0, nInnerEnd = 0;
    // Told by the page source for the one page nResidue (nPeriod kOnePage): a backup's stripes
    // lie at the backup file's offsets, which its pages' places do not follow.
    bool bTold = false;
    static constexpr uint32_t kOnePage = UINT32_MAX;
    static STStripe Told(uint32_t page, uint32_t from, uint32_t to) {
        return {kOnePage, page, from, to, from, to, true};
    }
};

class FERROXU_API CStripeFinder {
public:
    static constexpr uint32_t kBlock = 64;
    // Periods looked for, in pages: 64 KB to 2 MB.
    static constexpr std::array<uint32_t, 6> kPeriods = {8, 16, 32, 64, 128, 256};

    CStripeFinder();
    // Which 64-byte blocks of a page look random: taken apart from AddLook, so that readers on
    // several threads can look at their pages before they hand them over one at a time.
    using CLook = std::bitset<8192 / kBlock>;
    static CLook LookAt(const uint8_t* bytes);
    // Whether a page is looked at at all: every page of the first 128 MB of a file, then the
    // pages of one 256-page window in eight. Every place of every period is in each window, and
    // a stripe hits the whole file, so a large file's stripes are found from a share of its pages
    // (which pages a stripe hit is told page by page, IsPageHitByStripe).
    static bool IsLookedAt(uint32_t page) {
        return page < kDensePages || (page / kWindowPages) % kWindowsPerLook == 0;
    }
    // Every page of one file in turn (the order does not matter); short pages and pages not
    // looked at are left out.
    void AddPage(uint32_t page, const uint8_t* bytes) {
        if (IsLookedAt(page)) AddLook(page, LookAt(bytes), bytes);
    }
    void AddLook(uint32_t page, const CLook& look, const uint8_t* bytes);
    // The stripes of the pages added, the smallest period that explains them; their edges
    // are set from the hit pages, read again through the reader.
    std::vector<STStripe> Finish(const CPageReader& reader, uint16_t file) const;
    // The same over pages read by read (false when page p cannot be read whole), nPages of them.
    using ReadFn = std::function<bool(uint64_t page, uint8_t* out)>;
    std::vector<STStripe> Finish(const ReadFn& read, uint64_t nPages) const;

    // 64 bytes as encryption leaves them: at least 44 distinct values and at most 3 zeros
    // (random bytes give 57 distinct values and a quarter of a zero on average; records and
    // free space give far fewer distinct values or many zeros).
    static bool LooksRandom(const uint8_t* block);

private:
    static constexpr uint32_t kBlocks = 8192 / kBlock;
    static constexpr uint32_t kDensePages = 16384;
    static constexpr uint32_t kWindowPages = 256;
    static constexpr uint32_t kWindowsPerLook = 8;
    uint64_t m_nPages = 0;
    std::array<uint64_t, kBlocks> m_randomBlocks{};  // pages whose block b looks random
    // Per period and place in it: the pages added, and those with each block random.
    std::vector<std::vector<uint32_t>> m_pagesAt;
    std::vector<std::vector<std::array<uint32_t, kBlocks>>> m_randomAt;
    std::array<uint64_t, 256> m_byteCounts{};  // the file's mix of bytes (of a sample of pages)
};

// True when the page is hit by the stripe: it lies at the stripe's place in the period, and one
// of its inner blocks looks random (a told stripe: it is the page told). A page whose checksum
// passes is not hit, whatever it looks like.
FERROXU_API bool IsPageHitByStripe(const STStripe& stripe, uint32_t page, const uint8_t* bytes);

}  // namespace ferrox
