#include "records/PageDamage.h"

#include <algorithm>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

namespace {

// No record is shorter: a forwarding stub must fit in the space a record leaves.
constexpr uint32_t kMinimumRecord = 9;

// A page written with torn-page protection ends every sector but the first in one 2-bit
// pattern (1 or 2); a page without it shows that by chance once in billions.
bool HasTornPattern(const uint8_t* page) {
    const uint8_t pattern = page[2 * page::kSectorSize - 1] & 0x03;
    if (pattern != 1 && pattern != 2) return false;
    for (uint32_t k = 2; k < page::kSectorCount; ++k)
        if ((page[page::kSectorSize * (k + 1) - 1] & 0x03) != pattern) return false;
    return true;
}

bool StartsRecordAt(uint32_t offset, uint32_t slotPos) {
    return page::IsValidRecordOffset(offset) && offset + 2 <= slotPos;
}

}  // namespace

CPageDamage::CPageDamage(const std::vector<STStripe>& stripes, STPageId id, const uint8_t* page, bool headerLost) {
    for (const STStripe& s : stripes)
        if (IsPageHitByStripe(s, id.nPage, page)) m_ranges.push_back({s.nStart, s.nEnd, false});
    if (!headerLost || !HasTornPattern(page)) return;
    const bool wordSurvived = (page[page::kFlagBitsHigh] & page::kTornBitsFlag) &&
                              (LoadU32(page + page::kTornBits) & 0x03) == (page[2 * page::kSectorSize - 1] & 0x03) &&
                              !Overlaps(page::kFlagBits, page::kFlagBits + 2) &&
                              !Overlaps(page::kTornBits, page::kTornBits + 4);
    if (wordSurvived) {
        m_bRestoreTornBits = true;
        return;
    }
    for (uint32_t k = 1; k < page::kSectorCount; ++k) {
        const uint32_t last = page::kSectorSize * (k + 1) - 1;
        m_ranges.push_back({last, last + 1, true});
    }
}

bool CPageDamage::Overlaps(uint32_t from, uint32_t to) const {
    for (const STRange& r : m_ranges)
        if (from < r.nTo && r.nFrom < to) return true;
    return false;
}

bool CPageDamage::IsOnlyTornByte(uint32_t from, uint32_t to, uint32_t* byte) const {
    uint32_t count = 0;
    for (const STRange& r : m_ranges) {
        if (!(from < r.nTo && r.nFrom < to)) continue;
        if (!r.bTornBits || ++count > 1) return false;
        *byte = r.nFrom;
    }
    return count == 1;
}

std::vector<uint32_t> CPageDamage::GetTornBytes() const {
    std::vector<uint32_t> bytes;
    for (const STRange& r : m_ranges)
        if (r.bTornBits) bytes.push_back(r.nFrom);
    return bytes;
}

void CPageDamage::SetTornByteKnown(uint32_t byte) {
    std::erase_if(m_ranges, [&](const STRange& r) { return r.bTornBits && r.nFrom == byte; });
}

std::string CPageDamage::Describe(STPageId id, uint32_t from, uint32_t to) const {
    for (const STRange& r : m_ranges) {
        if (!(from < r.nTo && r.nFrom < to)) continue;
        if (r.bTornBits)
            return "the two low bits of byte " + std::to_string(r.nFrom) + " of page " + PageNumberText(id) +
                   " were lost with its header (torn-page protection kept them there)";
        return "bytes " + std::to_string(r.nFrom) + " to " + std::to_string(r.nTo - 1) + " of page " +
               PageNumberText(id) + " are damaged (a stripe of random bytes at one place of many pages)";
    }
    return {};
}

bool IsSlotArrayDamaged(const uint8_t* page, const CPageDamage& damage) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    if (2 * slots > page::kPageSize - page::kHeaderSize) return true;
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t pos = page::SlotEntryPos(i);
        if (damage.Overlaps(pos, pos + 2)) return true;
        const uint16_t offset = LoadU16(page + pos);
        if (offset != 0 && !StartsRecordAt(offset, page::SlotEntryPos(slots - 1))) return true;
    }
    return false;
}

namespace {

// The bytes from a record's start that may hold its structure under the layout: the fixed part,
// the column count, the null bitmap, the variable-column count and offsets.
uint32_t StructureWindow(const STRecordLayout& layout) {
    int32_t fixedEnd = 0, columns = 0;
    for (int32_t f : layout.fixedEnds) fixedEnd = std::max(fixedEnd, f);
    for (int32_t n : layout.columnCounts) columns = std::max(columns, n);
    return uint32_t(fixedEnd) + 4 + uint32_t(columns + 7) / 8 + 2 * uint32_t(std::max(layout.nMaxVariable, 0));
}

// Walks the slot array: the records its readable entries name, and what it cannot say.
struct STSlotWalk {
    std::vector<uint16_t> offsets;
    std::vector<uint16_t> named;  // every offset an entry named
    std::vector<std::pair<uint32_t, uint32_t>> covered;  // the bytes each named record spans
    uint32_t nUnknown = 0;   // entries on damaged bytes or naming nothing a record can be
    std::vector<uint32_t> unknownBefore;  // for each, the count of records named before it
    uint32_t nHit = 0;       // entries naming a record whose start the damage took
    std::vector<uint32_t> hitBefore;  // for each, the count of records named before it
    std::vector<size_t> structureHit;  // the covered entries of hit records whose end is not known
    uint32_t nLowest = page::kPageSize;  // the lowest entry read: the slot array starts there
    uint32_t nRecordsEnd = page::kHeaderSize;
};

void NoteUnknown(STSlotWalk& walk) {
    ++walk.nUnknown;
    walk.unknownBefore.push_back(static_cast<uint32_t>(walk.offsets.size()));
}

// A slot entry whose two bits torn-page protection kept in the lost header: of the four values
// it may hold, the one that names a place a record of the table starts at, or a record the
// damage took. False when none or several do.
bool ResolveTornEntry(const uint8_t* page, uint32_t pos, const CPageDamage& damage, const STRecordLayout& layout,
                      uint16_t* offset) {
    uint32_t byte = 0;
    if (!damage.IsOnlyTornByte(pos, pos + 2, &byte)) return false;
    const auto any = [](const uint8_t*, bool) { return true; };
    uint32_t fits = 0;
    for (uint32_t bits = 0; bits < 4; ++bits) {
        uint8_t entry[2] = {page[pos], page[pos + 1]};
        entry[byte - pos] = static_cast<uint8_t>((entry[byte - pos] & 0xFC) | bits);
        const uint16_t value = LoadU16(entry);
        if (!StartsRecordAt(value, pos)) continue;
        const bool taken = damage.Overlaps(value, value + record::kFixedStart);
        if (!taken && ExactRecordLength(page, value, pos, layout, any) == 0) continue;
        ++fits;
        *offset = value;
    }
    return fits == 1;
}

// Without the header the slot count is not known: entries are read until they reach the
// records, or name a place no record can start at.
STSlotWalk WalkSlots(const uint8_t* page, bool headerLost, const CPageDamage& damage, const STRecordLayout& layout) {
    STSlotWalk walk;
    const uint32_t slots = headerLost ? (page::kPageSize - page::kHeaderSize) / 2 : LoadU16(page + page::kSlotCount);
    const uint32_t arrayStart = headerLost ? page::kHeaderSize : page::SlotEntryPos(std::max(slots, 1u) - 1);
    const auto any = [](const uint8_t*, bool) { return true; };
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t pos = page::SlotEntryPos(i);
        if (pos < page::kHeaderSize || (headerLost && pos < walk.nRecordsEnd)) break;
        walk.nLowest = pos;
        uint16_t offset = LoadU16(page + pos);
        if (damage.Overlaps(pos, pos + 2) && !ResolveTornEntry(page, pos, damage, layout, &offset)) {
            NoteUnknown(walk);
            continue;
        }
        if (offset == 0) continue;  // a slot freed by a delete
        const uint32_t limit = headerLost ? pos : arrayStart;
        // No two slots of a slot array name one record: an offset named again is an old slot
        // past the slot count (entries freed at the array's end keep their bytes).
        const bool again = std::find(walk.named.begin(), walk.named.end(), offset) != walk.named.end();
        if (again && headerLost) break;
        walk.named.push_back(offset);
        if (again || !StartsRecordAt(offset, limit)) {
            if (headerLost) break;
            NoteUnknown(walk);
            continue;
        }
        if (damage.Overlaps(offset, offset + record::kFixedStart)) {
            ++walk.nHit;
            walk.hitBefore.push_back(static_cast<uint32_t>(walk.offsets.size()));
            walk.covered.emplace_back(offset, offset + kMinimumRecord);
            continue;
        }
        const uint32_t length = RecordCoveredLength(page, offset);
        // Without the slot count, an entry is only taken when its record is one of the table's:
        // the free space above the slot array may hold old bytes.
        const bool trusted = length > 0 && offset + length <= limit &&
                             (!headerLost || ExactRecordLength(page, offset, limit, layout, any) > 0 ||
                              record::RecordType(page[offset]) == record::kForwardingStub);
        if (!trusted) {
            // Without the slot count, an entry that names none of the table's records says the
            // slot array has ended (what lies past it are old slots), unless the damage hit that
            // record.
            const bool onDamage = damage.Overlaps(offset, offset + std::max(length, StructureWindow(layout)));
            if (headerLost && !onDamage) break;
            if (!headerLost && onDamage) {
                // A record the page counts whose structure the damage took: hit, and its bytes
                // up to the next record are its own, where no record is looked for by shape.
                ++walk.nHit;
                walk.hitBefore.push_back(static_cast<uint32_t>(walk.offsets.size()));
                walk.structureHit.push_back(walk.covered.size());
                walk.covered.emplace_back(offset, offset + kMinimumRecord);
                continue;
            }
            NoteUnknown(walk);
            continue;
        }
        walk.offsets.push_back(offset);
        walk.covered.emplace_back(offset, offset + std::max(length, kMinimumRecord));
        walk.nRecordsEnd = std::max(walk.nRecordsEnd, offset + length);
    }
    for (size_t k : walk.structureHit) {
        uint32_t next = walk.nLowest;
        for (uint16_t named : walk.named)
            if (named > walk.covered[k].first) next = std::min<uint32_t>(next, named);
        walk.covered[k].second = std::max(walk.covered[k].second, next);
    }
    return walk;
}

// The live records of the table's layout in [from, to) that start on no damaged byte.
void ScanForRecords(const uint8_t* page, uint32_t from, uint32_t to, const CPageDamage& damage,
                    const STRecordLayout& layout, std::vector<uint16_t>& found) {
    const auto any = [](const uint8_t*, bool) { return true; };
    for (uint32_t pos = from; pos + kMinimumRecord <= to;) {
        if (damage.Overlaps(pos, pos + record::kFixedStart)) {
            ++pos;
            continue;
        }
        const uint32_t length = ExactRecordLength(page, pos, to, layout, any);
        if (length == 0) {
            ++pos;
            continue;
        }
        // A ghost is a deleted row, whose bytes stay until the page is compacted: never one of
        // the rows a lost slot named.
        if (record::RecordType(page[pos]) != record::kGhostDataRecord) found.push_back(static_cast<uint16_t>(pos));
        pos += std::max(length, kMinimumRecord);
    }
}

// The layout with the shapes of the page's readable records, which the catalog may not know.
STRecordLayout WithShapesOf(const uint8_t* page, const std::vector<uint16_t>& offsets, STRecordLayout layout) {
    for (uint16_t offset : offsets) {
        const uint8_t status = page[offset];
        if (record::RecordType(status) != record::kPrimaryRecord || !(status & record::kHasNullBitmap)) continue;
        const uint32_t fixedEnd = LoadU16(page + offset + record::kFixedEnd);
        if (offset + fixedEnd + 2 > page::kPageSize) continue;
        layout.fixedEnds.insert(int32_t(fixedEnd));
        layout.columnCounts.insert(LoadU16(page + offset + fixedEnd));
    }
    return layout;
}

}  // namespace

void ResolveTornStructures(uint8_t* page, CPageDamage& damage, const STRecordLayout& layout) {
    const std::vector<uint32_t> torn = damage.GetTornBytes();
    if (torn.empty()) return;
    const uint32_t window = StructureWindow(layout);
    const auto any = [](const uint8_t*, bool) { return true; };
    // The places slots name, read down the slot array while they can be record starts.
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < (page::kPageSize - page::kHeaderSize) / 2; ++i) {
        const uint32_t pos = page::SlotEntryPos(i);
        const uint16_t offset = LoadU16(page + pos);
        if (offset != 0 && !StartsRecordAt(offset, pos)) break;
        if (offset != 0) starts.push_back(offset);
    }
    for (uint32_t byte : torn) {
        for (uint32_t start : starts) {
            if (byte < start || byte >= start + window || damage.Overlaps(start, byte)) continue;
            const uint8_t kept = page[byte];
            uint32_t fits = 0;
            uint8_t value = kept;
            for (uint32_t bits = 0; bits < 4; ++bits) {
                page[byte] = static_cast<uint8_t>((kept & 0xFC) | bits);
                const uint32_t length = ExactRecordLength(page, start, page::kPageSize, layout, any);
                // Within the record's structure only: a byte of its values fits every candidate.
                if (length > 0 && byte < start + length) {
                    ++fits;
                    value = page[byte];
                }
            }
            page[byte] = fits == 1 ? value : kept;
            if (fits == 1) damage.SetTornByteKnown(byte);
            break;
        }
    }
}

STFoundRecords FindPageRecords(const uint8_t* page, bool headerLost, const CPageDamage& damage,
                               const STRecordLayout& layout) {
    STSlotWalk walk = WalkSlots(page, headerLost, damage, layout);
    STFoundRecords found;
    found.offsets = walk.offsets;
    found.nVouched = headerLost ? 0 : static_cast<uint32_t>(walk.offsets.size());
    found.nHit = walk.nHit;
    found.hitBefore = walk.hitBefore;
    // A lost header whose slots named nothing leaves every record to be found by its shape.
    const bool noSlots = headerLost && walk.offsets.empty() && walk.nHit == 0;
    if (walk.nUnknown == 0 && !noSlots) return found;
    // Records lie below the first free byte; above it, old versions (a row an update moved) may
    // still parse. Without the header that byte is lost: no record past the last one a slot
    // names is taken, unless no slot names any.
    uint32_t end = walk.nLowest;
    if (!headerLost) {
        const uint32_t freeData = LoadU16(page + page::kFreeData);
        if (freeData >= walk.nRecordsEnd && freeData <= end) end = freeData;
    } else if (!noSlots) {
        end = std::min(end, walk.nRecordsEnd);
    }
    const STRecordLayout shapes = WithShapesOf(page, walk.offsets, layout);
    std::sort(walk.covered.begin(), walk.covered.end());
    std::vector<uint16_t> candidates;
    uint32_t from = page::kHeaderSize;
    for (const auto& [start, stop] : walk.covered) {
        if (start > from) ScanForRecords(page, from, std::min(start, end), damage, shapes, candidates);
        from = std::max(from, stop);
    }
    if (from < end) ScanForRecords(page, from, end, damage, shapes, candidates);
    // More records than slots that could hold them: some are old copies no slot names any
    // more, and nothing tells which; none is taken, and the records of those slots are left out
    // and counted (a catalog page's lost rows name what lies beside them).
    if (!noSlots && candidates.size() > walk.nUnknown) {
        found.nHit += walk.nUnknown;
        found.hitBefore.insert(found.hitBefore.end(), walk.unknownBefore.begin(), walk.unknownBefore.end());
        return found;
    }
    found.nFoundByShape = static_cast<uint32_t>(candidates.size());
    found.offsets.insert(found.offsets.end(), candidates.begin(), candidates.end());
    // An intact header counts the page's slots: those whose record was not found are left out.
    if (!headerLost && candidates.size() < walk.nUnknown)
        found.nHit += walk.nUnknown - static_cast<uint32_t>(candidates.size());
    return found;
}

}  // namespace ferrox
