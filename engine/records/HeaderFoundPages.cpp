#include "records/HeaderFoundPages.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageLsn.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"

namespace ferrox {

namespace pg = page;

bool HasSaneSlots(const uint8_t* p) {
    const uint32_t count = LoadU16(p + pg::kSlotCount);
    const uint32_t freeData = LoadU16(p + pg::kFreeData);
    if (count == 0 || pg::SlotEntryPos(count - 1) < pg::kHeaderSize || freeData > pg::kPageSize) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = LoadU16(p + pg::SlotEntryPos(i));
        if (off != 0 && (!pg::IsValidRecordOffset(off) || off >= freeData)) return false;
    }
    return true;
}

namespace {

// The bytes of the record as its own header counts them (fixed part, column count, null
// bitmap, variable columns up to the last one's end), or all of room when they do not add up:
// a freed copy of a row then matches the live row even where the space after it differs.
uint32_t RecordLength(const uint8_t* rec, uint32_t room) {
    const uint8_t status = rec[record::kStatusA];
    if (room < record::kFixedStart) return room;
    uint32_t end = LoadU16(rec + record::kFixedEnd);
    if (end < record::kFixedStart || end + 2 > room) return room;
    const uint32_t columns = LoadU16(rec + end);
    end += 2;
    if (status & record::kHasNullBitmap) end += (columns + 7) / 8;
    if (status & record::kHasVariableColumns) {
        if (end + 2 > room) return room;
        const uint32_t variable = LoadU16(rec + end);
        end += 2 + 2 * variable;
        if (end > room) return room;
        if (variable > 0) end = std::max<uint32_t>(end, LoadU16(rec + end - 2) & record::kOffsetMask);
    }
    return std::min(end, room);
}

// One number per row of the page (primary and forwarded records); false when the page is no
// data page whose slots parse.
bool HashRows(const CPageReader& reader, STPageId id, std::vector<uint8_t>& buffer, std::vector<uint64_t>& out) {
    out.clear();
    if (!reader.PageInside(id) || !reader.ReadPage(id, buffer.data())) return false;
    const uint8_t* p = buffer.data();
    if (LoadU16(p + pg::kHeaderWord) != pg::kDataPage || !HasSaneSlots(p)) return false;
    const uint32_t count = LoadU16(p + pg::kSlotCount);
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t off = LoadU16(p + pg::SlotEntryPos(i)); off != 0) starts.push_back(off);
    std::sort(starts.begin(), starts.end());
    const uint32_t freeData = LoadU16(p + pg::kFreeData);
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint8_t type = record::RecordType(p[starts[i] + record::kStatusA]);
        if (type != record::kPrimaryRecord && type != record::kForwardedRecord) continue;
        const uint32_t next = i + 1 < starts.size() ? starts[i + 1] : freeData;
        const uint32_t length = RecordLength(p + starts[i], next - starts[i]);
        out.push_back(std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(p + starts[i]), length)));
    }
    return true;
}

}  // namespace

CHeaderFoundPages::CHeaderFoundPages(const CPageReader& reader, CPfsMap& pfs, std::set<STMappedInterval> mapped)
    : m_reader(reader), m_pfs(pfs), m_mapped(std::move(mapped)) {}

void CHeaderFoundPages::Offer(STPageId id, uint64_t owner) {
    if (!m_pfs.IsLost(id)) {
        if (m_pfs.IsKnownAllocated(id)) m_taken.push_back(id);
        return;
    }
    if (!m_mapped.count(MappedInterval(owner, id))) m_judged.push_back(id);
}

std::vector<STPageId> CHeaderFoundPages::Finish(const std::vector<STPageId>& held) {
    if (m_judged.empty()) return std::move(m_taken);
    std::vector<uint8_t> buffer(pg::kPageSize);
    std::vector<uint64_t> rows;
    // The rows of the pages the maps vouch for, sorted: a large table's are many, and a sorted
    // array holds them in a fifth of the memory of a hash set.
    std::vector<uint64_t> vouched;
    for (const std::vector<STPageId>* list : {&held, static_cast<const std::vector<STPageId>*>(&m_taken)})
        for (STPageId id : *list) {
            if (IsStopRequested()) return std::move(m_taken);
            if (HashRows(m_reader, id, buffer, rows)) vouched.insert(vouched.end(), rows.begin(), rows.end());
        }
    std::sort(vouched.begin(), vouched.end());
    struct STJudged {
        STPageId id;
        STPageLsn lsn;
    };
    std::vector<STJudged> order;
    for (STPageId id : m_judged)
        if (m_reader.PageInside(id) && m_reader.ReadPage(id, buffer.data())) order.push_back({id, STPageLsn::Of(buffer.data())});
    std::stable_sort(order.begin(), order.end(), [](const STJudged& a, const STJudged& b) { return a.lsn > b.lsn; });
    std::unordered_set<uint64_t> taken;
    std::vector<STPageId> kept;
    for (const STJudged& j : order) {
        if (IsStopRequested()) break;
        if (!HashRows(m_reader, j.id, buffer, rows) || rows.empty()) continue;
        size_t repeated = 0;
        for (uint64_t r : rows)
            if (taken.count(r) || std::binary_search(vouched.begin(), vouched.end(), r)) ++repeated;
        if (2 * repeated >= rows.size()) {
            ++m_nStale;
            continue;
        }
        taken.insert(rows.begin(), rows.end());
        kept.push_back(j.id);
    }
    m_taken.insert(m_taken.end(), kept.begin(), kept.end());
    std::sort(m_taken.begin(), m_taken.end());
    return std::move(m_taken);
}

}  // namespace ferrox
