#include "TestAllocationMaps.h"

#include <algorithm>

#include "TestSystemPages.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace testdb {

using namespace ferrox;

namespace {

constexpr uint32_t kExtent = gam::kPagesPerExtent;
constexpr uint32_t kBootExtent = page::kBootPageNumber / kExtent;

// How full the page is, in the PFS byte's five steps.
uint8_t Fullness(const CTestPage& p) {
    constexpr uint32_t kRoom = page::kPageSize - page::kHeaderSize;
    const uint32_t free = std::min<uint32_t>(kRoom, LoadU16(p.GetData() + page::kFreeCount));
    const uint32_t used = kRoom - free;
    if (p.GetSlotCount() == 0 || used == 0) return pfs::kEmpty;
    const uint32_t percent = (used * 100 + kRoom - 1) / kRoom;
    if (percent <= 50) return pfs::kUpToHalfFull;
    if (percent <= 80) return pfs::kUpTo80Full;
    return percent <= 95 ? pfs::kUpTo95Full : pfs::kFull;
}

bool HoldsGhosts(const CTestPage& p) {
    for (uint16_t s = 0; s < p.GetSlotCount(); ++s) {
        const uint16_t offset = p.GetSlotOffset(s);
        if (!page::IsValidRecordOffset(offset)) continue;
        const uint8_t type = record::RecordType(p.GetData()[offset]);
        if (type == record::kGhostIndexRecord || type == record::kGhostDataRecord ||
            type == record::kGhostVersionRecord)
            return true;
    }
    return false;
}

// The page numbers of an interval's GAM, SGAM, DCM and BCM pages.
struct STIntervalMaps {
    uint32_t nGam, nSgam, nDiff, nBulk;
};
STIntervalMaps MapsOf(uint32_t firstPage) {
    if (firstPage == 0) return {gam::kFirstPage, gam::kFirstSgamPage, gam::kDiffMapOffset, gam::kBulkMapOffset};
    return {firstPage, firstPage + gam::kSgamOffset, firstPage + gam::kDiffMapOffset, firstPage + gam::kBulkMapOffset};
}

}  // namespace

bool HoldsFixedPage(uint32_t extent) {
    for (uint32_t p = extent * kExtent; p < (extent + 1) * kExtent; ++p)
        if (page::FixedPageKind(p) != 0) return true;
    return false;
}

CAllocationMaps::CAllocationMaps(uint32_t pageCount)
    : m_nPageCount(pageCount), m_states(pageCount, 0), m_inUse(pageCount, false), m_keptInPfs(pageCount, false),
      m_mixed(pageCount / kExtent + 1, false) {
    for (uint32_t p = 0; p < pageCount; ++p)
        if (page::FixedPageKind(p) != 0) {
            m_inUse[p] = true;
            m_states[p] = pfs::kAllocated | pfs::kFull;
        }
    // The boot page shares its extent with the first pages objects get (page 8 and 10..15 of a
    // real file); the writer leaves those free.
    if (kBootExtent < m_mixed.size()) m_mixed[kBootExtent] = true;
}

void CAllocationMaps::MixedExtent(uint32_t extent) {
    if (extent < m_mixed.size()) m_mixed[extent] = true;
}

void CAllocationMaps::PageInUse(uint32_t pageNo, const CTestPage& p, bool tracksFreeSpace) {
    if (pageNo >= m_nPageCount) return;
    uint8_t state = pfs::kAllocated;
    if (p.GetHeaderWord() == page::kIamPage) state |= pfs::kIamPage;
    if (tracksFreeSpace) state |= Fullness(p);
    if (HoldsGhosts(p)) state |= pfs::kHasGhosts;
    m_states[pageNo] = state;
    m_inUse[pageNo] = true;
}

void CAllocationMaps::PageFreed(uint32_t pageNo, bool keepInPfs) {
    if (pageNo >= m_nPageCount) return;
    m_inUse[pageNo] = false;
    m_keptInPfs[pageNo] = keepInPfs;
}

void CAllocationMaps::PageNeverUsed(uint32_t pageNo) {
    if (pageNo >= m_nPageCount) return;
    m_inUse[pageNo] = false;
    m_keptInPfs[pageNo] = false;
    m_states[pageNo] = 0;
}

bool CAllocationMaps::IsExtentFree(uint32_t extent) const {
    for (uint32_t p = extent * kExtent; p < (extent + 1) * kExtent && p < m_nPageCount; ++p)
        if (m_inUse[p]) return false;
    return true;
}

bool CAllocationMaps::IsMixedWithFreePage(uint32_t extent) const {
    if (extent >= m_mixed.size() || !m_mixed[extent] || IsExtentFree(extent)) return false;
    for (uint32_t p = extent * kExtent; p < (extent + 1) * kExtent; ++p)
        if (p >= m_nPageCount || !m_inUse[p]) return true;
    return false;
}

uint8_t CAllocationMaps::PfsByte(uint32_t pageNo) const {
    const uint32_t extent = pageNo / kExtent;
    const uint8_t mixed = m_mixed[extent] ? pfs::kMixedExtent : 0;
    const uint8_t state = m_states[pageNo];
    if (m_inUse[pageNo]) return state | mixed;
    // A page never used has no bit set, in a mixed extent too.
    if (state == 0) return 0;
    if (IsExtentFree(extent)) return m_keptInPfs[pageNo] ? state | mixed : 0;
    // Given back in an extent still allocated: only the allocated bit goes.
    return static_cast<uint8_t>((state | mixed) & ~pfs::kAllocated);
}

std::vector<uint32_t> CAllocationMaps::IntervalExtents(uint32_t firstPage, uint16_t headerWord) const {
    std::vector<uint32_t> set;
    for (uint32_t e = 0; e < gam::kExtentsPerInterval; ++e) {
        const uint32_t extent = firstPage / kExtent + e;
        const bool inside = extent * kExtent < m_nPageCount;
        bool on = false;
        if (headerWord == page::kGamPage) on = !inside || IsExtentFree(extent);
        else if (headerWord == page::kSgamPage) on = inside && IsMixedWithFreePage(extent);
        else if (headerWord == page::kDiffMapPage)
            on = (inside && !IsExtentFree(extent)) || page::FixedPageKind(extent * kExtent) == page::kPfsPage;
        if (on) set.push_back(e);
    }
    return set;
}

std::vector<CTestPage> CAllocationMaps::Pages() const {
    std::vector<CTestPage> out;
    for (uint32_t p = pfs::kFirstPage; p < m_nPageCount; p = (p / pfs::kInterval + 1) * pfs::kInterval) {
        const uint32_t first = p == pfs::kFirstPage ? 0 : p;
        std::vector<uint8_t> states(std::min(pfs::kInterval, m_nPageCount - first));
        for (uint32_t i = 0; i < states.size(); ++i) states[i] = PfsByte(first + i);
        out.push_back(BuildPfsPage(p, states.data(), states.size()));
    }
    for (uint32_t first = 0; first < m_nPageCount; first += gam::kInterval) {
        const STIntervalMaps maps = MapsOf(first);
        out.push_back(BuildExtentMapPage(page::kGamPage, maps.nGam, IntervalExtents(first, page::kGamPage)));
        out.push_back(BuildExtentMapPage(page::kSgamPage, maps.nSgam, IntervalExtents(first, page::kSgamPage)));
        out.push_back(BuildExtentMapPage(page::kDiffMapPage, maps.nDiff, IntervalExtents(first, page::kDiffMapPage)));
        out.push_back(BuildExtentMapPage(page::kBulkMapPage, maps.nBulk, {}));
    }
    return out;
}

}  // namespace testdb
