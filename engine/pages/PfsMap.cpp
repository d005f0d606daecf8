#include "pages/PfsMap.h"

#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

const std::vector<uint8_t>* CPfsMap::Interval(STPageId pfsPage) {
    auto found = m_intervals.find(pfsPage.GetKey());
    if (found != m_intervals.end()) return found->second.empty() ? nullptr : &found->second;
    std::vector<uint8_t>& bytes = m_intervals[pfsPage.GetKey()];
    std::vector<uint8_t> buffer(page::kPageSize);
    if (!m_reader.PageInside(pfsPage) || !m_reader.ReadPage(pfsPage, buffer.data())) return nullptr;
    const uint16_t word = LoadU16(buffer.data() + page::kHeaderWord);
    // A PFS page lies where it lies: one whose header a stripe of damage took is read by its
    // place, the bytes of the stripe unknown.
    std::vector<std::pair<uint32_t, uint32_t>> damaged;
    if (word != page::kPfsPage && !HeaderNamesPage(buffer.data(), pfsPage) && !page::IsKnownPageKind(word))
        damaged = StripeBytes(pfsPage, buffer.data());
    if (word != page::kPfsPage && damaged.empty()) return nullptr;
    const auto onDamage = [&](uint32_t from, uint32_t to) {
        for (const auto& [a, b] : damaged)
            if (from < b && a < to) return true;
        return false;
    };
    const uint32_t slot = page::SlotEntryPos(0);
    const uint32_t record = onDamage(slot, slot + 2) ? 0 : LoadU16(buffer.data() + slot);
    const uint32_t first = record + pfs::kRecordHeader;
    if (!page::IsValidRecordOffset(record) || first >= slot) return nullptr;
    bytes.assign(buffer.begin() + first, buffer.begin() + slot);
    for (uint32_t i = first; i < slot; ++i)
        if (onDamage(i, i + 1)) {
            m_unknown[pfsPage.GetKey()].resize(bytes.size(), false);
            m_unknown[pfsPage.GetKey()][i - first] = true;
        }
    return bytes.empty() ? nullptr : &bytes;
}

namespace {

STPageId PfsPageOf(STPageId id) {
    return {id.nFile, id.nPage < pfs::kInterval ? pfs::kFirstPage : (id.nPage / pfs::kInterval) * pfs::kInterval};
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> CPfsMap::StripeBytes(STPageId pfsPage, const uint8_t* bytes) const {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::FindKnown(m_reader.GetName());
    if (!census) return ranges;
    for (const STStripe& s : census->GetStripesOf(pfsPage))
        if (IsPageHitByStripe(s, pfsPage.nPage, bytes) && s.nStart < page::kHeaderSize) ranges.emplace_back(s.nStart, s.nEnd);
    return ranges;
}

bool CPfsMap::IsUnknown(STPageId pfsPage, uint32_t index) const {
    const auto found = m_unknown.find(pfsPage.GetKey());
    return found != m_unknown.end() && index < found->second.size() && found->second[index];
}

bool CPfsMap::IsAllocated(STPageId id) {
    const std::vector<uint8_t>* bytes = Interval(PfsPageOf(id));
    const uint32_t index = id.nPage % pfs::kInterval;
    if (!bytes || index >= bytes->size() || IsUnknown(PfsPageOf(id), index)) return true;
    return ((*bytes)[index] & pfs::kAllocated) != 0;
}

bool CPfsMap::IsKnownAllocated(STPageId id) {
    const std::vector<uint8_t>* bytes = Interval(PfsPageOf(id));
    const uint32_t index = id.nPage % pfs::kInterval;
    return bytes && index < bytes->size() && !IsUnknown(PfsPageOf(id), index) &&
           ((*bytes)[index] & pfs::kAllocated) != 0;
}

bool CPfsMap::IsLost(STPageId id) {
    const std::vector<uint8_t>* bytes = Interval(PfsPageOf(id));
    return !bytes || id.nPage % pfs::kInterval >= bytes->size();
}

uint32_t CountAllocatedPastEnd(const CPageReader& reader, uint16_t file, uint32_t* last) {
    const uint32_t pages = reader.GetPageCount(file);
    *last = 0;
    if (pages <= pfs::kFirstPage) return 0;
    const uint32_t first = pages < pfs::kInterval ? 0 : (pages / pfs::kInterval) * pfs::kInterval;
    // The interval's own PFS page must lie inside the file for anything to be known.
    if (first != 0 && first >= pages) return 0;
    CPfsMap pfs(reader);
    uint32_t count = 0;
    for (uint32_t p = pages; p < first + pfs::kInterval; ++p)
        if (pfs.IsKnownAllocated({file, p})) {
            ++count;
            *last = p;
        }
    return count;
}

namespace {

// The pages of fixed place (file header, allocation maps, boot page) are always in use; a lost
// PFS page hides which others are, so it is named itself. Only the primary file has a boot page.
// A page whose header a stripe of damage took is read around it, and named with the stripe.
bool IsWrecked(STPageId id, uint16_t word, CPfsMap& pfs, const std::vector<STStripe>& stripes) {
    uint16_t expected = page::FixedPageKind(id.nPage);
    if (expected == page::kBootPage && id.nFile != kPrimaryFile) expected = 0;
    bool striped = false;
    for (const STStripe& s : stripes)
        striped = striped || (s.nStart < page::kHeaderSize && id.nPage % s.nPeriod == s.nResidue);
    // A PFS page is read by its place, around the stripe that took its header.
    if (expected == page::kPfsPage && striped && !page::IsKnownPageKind(word)) return false;
    if (expected != 0) return word != expected;
    if (striped) return false;
    return !page::IsKnownPageKind(word) && pfs.IsKnownAllocated(id);
}

}  // namespace

std::vector<STPageId> FindWreckedPages(const CPageReader& reader, const std::u16string& path, bool (*stopped)()) {
    std::vector<STPageId> wrecked;
    CPfsMap pfs(reader);
    if (const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(path)) {
        for (uint16_t file : reader.GetFileIds()) {
            // Only pages wholly inside the file, as the scan below reads them.
            const uint64_t pages = std::min<uint64_t>(census->GetPageCount(file), reader.GetPageCount(file));
            for (uint64_t p = 0; p < pages; ++p) {
                if (stopped && (p & 0xFFFF) == 0 && stopped()) return wrecked;
                const STPageId id(file, static_cast<uint32_t>(p));
                if (IsWrecked(id, census->At(id).nHeaderWord, pfs, census->GetStripesOf(id))) wrecked.push_back(id);
            }
        }
        return wrecked;
    }
    constexpr uint32_t kRun = 128;
    std::vector<uint8_t> buffer(size_t(kRun) * page::kPageSize);
    for (uint16_t file : reader.GetFileIds()) {
        const uint32_t pages = reader.GetPageCount(file);
        for (uint32_t first = 0; first < pages; first += kRun) {
            if (stopped && stopped()) return wrecked;
            const uint32_t got = reader.ReadRun({file, first}, kRun, buffer.data());
            for (uint32_t i = 0; i < got; ++i) {
                const STPageId id(file, first + i);
                const uint16_t word = LoadU16(buffer.data() + size_t(i) * page::kPageSize + page::kHeaderWord);
                if (IsWrecked(id, word, pfs, {})) wrecked.push_back(id);
            }
        }
    }
    return wrecked;
}

}  // namespace ferrox
