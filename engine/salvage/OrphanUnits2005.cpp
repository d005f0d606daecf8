#include "salvage/OrphanUnits2005.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"
#include "platform/TextCodec.h"
#include "records/HeaderFoundPages.h"
#include "records/PageDamage.h"
#include "records/SqlIAMPageParser.h"

namespace ferrox::sys2005 {

namespace {

constexpr uint16_t kFirstUserAllocUnitHi = 256;
constexpr int32_t kRecordHeader = 4;  // status bytes and the fixed part's end: the first column follows

struct STUnit {
    std::vector<STPageId> pages;
    STPageId firstIam;
    uint64_t nRecords = 0;  // rows on its pages (primary and forwarded records)
};

struct STLayout {
    int32_t nFixedEnd = 0;
    int32_t nColumns = 0;
    int32_t nVariable = 0;
    int32_t nUnknown = 0;  // places no column holds (dropped ones the catalog lost): of either kind
};

constexpr size_t kSampledPages = 4;

bool LacksUnit(const CSqlTable& table) {
    return table.GetObjType() == u"U " && table.GetAllocUnitId() == 0 && table.GetFirstIAMPage().IsNull() &&
           table.m_pColumnList;
}

bool NeedsStorage(const CSqlTable& table) { return LacksUnit(table) && table.m_pColumnList->m_pHead; }

// A table that lost its columns with its unit, whose row count the catalog still gives.
bool NeedsStorageByCount(const CSqlTable& table) {
    return LacksUnit(table) && !table.m_pColumnList->m_pHead && table.GetRowsetId() != 0 &&
           table.GetCatalogRecords() > 0 && !table.IsCompressed();
}

// What a record of the table looks like: the fixed part ends after its last fixed column, the
// column count is the highest place in the null bitmap, and the variable columns are counted;
// the places dropped and altered columns left (which the catalog kept) count as well.
// upTo: only the first places (a record written before the later columns were added).
STLayout LayoutOf(const CSqlTable& table, int32_t upTo = INT32_MAX) {
    STLayout layout{kRecordHeader, 0, 0};
    auto take = [&](int32_t place, int32_t offset, int32_t length) {
        if (place > upTo) return;
        layout.nColumns = std::max(layout.nColumns, place);
        if (offset > 0) layout.nFixedEnd = std::max(layout.nFixedEnd, offset + std::max(length, 0));
        if (offset < 0) layout.nVariable = std::max(layout.nVariable, -offset);
    };
    int32_t held = 0;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (!c->IsComputed() && c->GetColOrder() <= upTo) {
            take(c->GetColOrder(), c->GetXOffset(), c->GetLength());
            ++held;
        }
    for (const STVacatedColumn& v : table.GetVacatedColumns())
        if (v.nNullBit <= upTo) {
            take(v.nNullBit, v.nOffset, v.nLength);
            ++held;
        }
    layout.nUnknown = std::max(0, layout.nColumns - held);
    return layout;
}

bool IsRow(const uint8_t* rec) {
    const uint8_t type = record::RecordType(rec[record::kStatusA]);
    return type == record::kPrimaryRecord || type == record::kForwardedRecord;
}

bool IsWideText(uint8_t type) { return type == 231 || type == 239; }  // nvarchar, nchar

// The record parses under the table's columns: its fixed part and column count are the
// table's, no NOT NULL column is null, and each variable value lies inside the record, within
// its column's declared length, and of even length where it holds UTF-16 text.
// How far the records may differ from the columns' places: a unit that may be another
// table's must match them whole; the table's own records written before its last columns were
// added hold only the first ones; and under places laid out without the catalog, places of
// dropped columns it lost may follow the last column or lie among the variable-length ones.
enum class EMatch { kWhole, kOwnRecords, kLaidOut };

bool RecordFits(const uint8_t* rec, uint32_t room, const CSqlTable& table, const STLayout& whole, EMatch match) {
    const int32_t fixedEnd = LoadI16(rec + record::kFixedEnd);
    if (fixedEnd < kRecordHeader || room < uint32_t(fixedEnd) + 2) return false;
    const int32_t columns = LoadI16(rec + fixedEnd);
    if (columns <= 0 || (columns != whole.nColumns && match == EMatch::kWhole) ||
        (columns > whole.nColumns && match != EMatch::kLaidOut))
        return false;
    const bool trailing = columns > whole.nColumns;  // places of dropped columns after the last
    const STLayout layout = columns < whole.nColumns ? LayoutOf(table, columns) : whole;
    if (fixedEnd != layout.nFixedEnd || (!trailing && layout.nColumns != columns)) return false;
    const uint32_t bitmapBytes = (uint32_t(columns) + 7) / 8;
    const uint8_t* bitmap = rec + fixedEnd + 2;
    uint32_t end = uint32_t(fixedEnd) + 2 + bitmapBytes;
    if (end > room) return false;
    const bool hasVariable = rec[record::kStatusA] & record::kHasVariableColumns;
    uint32_t variable = 0;
    if (hasVariable) {
        if (end + 2 > room) return false;
        variable = LoadU16(rec + end);
        // A forwarded record carries the link back to its forwarding stub as one more value.
        const bool forwarded = record::RecordType(rec[record::kStatusA]) == record::kForwardedRecord;
        // The values of the columns are held against their bounds below.
        if (match != EMatch::kLaidOut && variable > uint32_t(layout.nVariable + layout.nUnknown) + (forwarded ? 1 : 0))
            return false;
        end += 2 + 2 * variable;
        if (end > room) return false;
    }
    const uint32_t arrayAt = uint32_t(layout.nFixedEnd) + 2 + bitmapBytes + 2;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) {
        if (c->IsComputed() || c->GetColOrder() < 1 || c->GetColOrder() > columns) continue;
        const int32_t order = c->GetColOrder() - 1;
        const bool isNull = (bitmap[order / 8] >> (order % 8)) & 1;
        if (isNull && (c->GetTypeState() & 1)) return false;
        const int32_t k = -c->GetXOffset();
        if (k <= 0 || isNull || uint32_t(k) > variable) continue;
        const uint16_t endEntry = LoadU16(rec + arrayAt + 2 * (k - 1));
        const uint32_t start = k == 1 ? end : LoadU16(rec + arrayAt + 2 * (k - 2)) & record::kOffsetMask;
        const uint32_t stop = endEntry & record::kOffsetMask;
        if (stop < start || stop > room) return false;
        if (endEntry & record::kComplexColumn) continue;
        const uint32_t length = stop - start;
        if (c->GetLength() > 0 && length > uint32_t(c->GetLength())) return false;
        if (IsWideText(c->GetDataType()) && length % 2 != 0) return false;
    }
    return true;
}

// Every row on the unit's first pages parses under the table's columns, and when the catalog
// still counts the table's rows the unit holds that many.
// countKnown: the unit must hold exactly the catalog's row count; atMost: no more than it (pages
// of the unit lost to damage hold the rest).
bool Fits(const CPageReader& reader, const STUnit& unit, const CSqlTable& table, bool countKnown, bool atMost) {
    const STLayout layout = LayoutOf(table);
    if (countKnown && !atMost && unit.nRecords != table.GetCatalogRecords()) return false;
    if (countKnown && atMost && unit.nRecords > table.GetCatalogRecords()) return false;
    std::vector<uint8_t> page(page::kPageSize);
    size_t rows = 0;
    for (size_t i = 0; i < unit.pages.size() && i < kSampledPages; ++i) {
        if (!reader.ReadPage(unit.pages[i], page.data())) continue;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
            const uint32_t off = LoadU16(page.data() + page::SlotEntryPos(s));
            if (!page::IsValidRecordOffset(off) || off + 4 >= page::kPageSize || !IsRow(page.data() + off)) continue;
            const uint32_t slotArray = page::SlotEntryPos(slots - 1);
            if (off >= slotArray || !RecordFits(page.data() + off, slotArray - off, table, layout, EMatch::kWhole)) return false;
            ++rows;
        }
    }
    return rows > 0;
}

uint64_t CountRows(const CPageReader& reader, STPageId pageNo) {
    std::vector<uint8_t> page(page::kPageSize);
    if (!reader.ReadPage(pageNo, page.data())) return 0;
    uint64_t rows = 0;
    const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
    for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
        const uint32_t off = LoadU16(page.data() + page::SlotEntryPos(s));
        if (page::IsValidRecordOffset(off) && off + 4 < page::kPageSize && IsRow(page.data() + off)) ++rows;
    }
    return rows;
}

// A page of an allocation unit found by its header: a data page counts with its rows, the
// chain's first IAM page (the one without a previous) starts the unit's map.
void TakeUnitPage(const CPageReader& reader, STPageId p, uint16_t word, STUnit& unit) {
    if (word == page::kIamPage) {
        if (reader.ReadPageId(p, page::kPrevPage).IsNull() && unit.firstIam.IsNull()) unit.firstIam = p;
        return;
    }
    unit.pages.push_back(p);
    unit.nRecords += CountRows(reader, p);
}

// Every user allocation unit that no id in claimed names, from the headers of the pages the
// allocation maps mark in use (data and IAM pages; CHeaderFoundPages judges data pages whose
// PFS page is lost). A data page still carrying the 2000 header of an object of oldOwners goes
// to oldHeader instead. False when stopped.
bool CollectUnclaimedUnits(const CSqlDataContainer& container, const CPageReader& reader,
                           const std::set<uint64_t>& claimed, const std::set<uint32_t>& oldOwners,
                           std::map<uint64_t, STUnit>& units,
                           const std::function<void(STPageId page, uint32_t objectId)>& oldHeader) {
    CPfsMap allocation(reader);
    std::map<uint64_t, std::unique_ptr<CHeaderFoundPages>> found;
    STHeaderQuestion question;
    question.match = [claimed, oldOwners](const STPageHeaderFields& f) {
        if (f.nHeaderWord != page::kDataPage && f.nHeaderWord != page::kIamPage) return false;
        if (f.nIndexId2005Hi == 0 && f.nHeaderWord == page::kDataPage) return oldOwners.count(f.nObjectId) != 0;
        return f.nIndexId2005Hi >= kFirstUserAllocUnitHi &&
               !claimed.count(page::AllocUnitIdOfHeader(f.nIndexId2005Hi, f.nObjectId));
    };
    const bool whole = CHeaderCensus::ForEachMatch(
        container.m_strFilePath, reader, question, [&](STPageId p, const STPageHeaderFields& f) {
            if (f.nIndexId2005Hi == 0) {
                if (allocation.IsAllocated(p)) oldHeader(p, f.nObjectId);
                return;
            }
            const uint64_t id = page::AllocUnitIdOfHeader(f.nIndexId2005Hi, f.nObjectId);
            if (f.nHeaderWord == page::kIamPage) {
                if (allocation.IsAllocated(p)) TakeUnitPage(reader, p, f.nHeaderWord, units[id]);
                return;
            }
            std::unique_ptr<CHeaderFoundPages>& pages = found[id];
            if (!pages) pages = std::make_unique<CHeaderFoundPages>(reader, allocation, std::set<STMappedInterval>{});
            pages->Offer(p, id);
        });
    if (!whole) return false;
    for (auto& [id, pages] : found)
        for (STPageId p : pages->Finish({})) TakeUnitPage(reader, p, page::kDataPage, units[id]);
    return !IsStopRequested();
}

void GiveUnit(CSqlTable* table, uint64_t id, const STUnit& unit) {
    table->SetAllocUnitId(id);
    table->GetPageList().RemoveAll();
    for (STPageId p : unit.pages) table->GetPageList().AddUnique(p);
    table->SetFirstIAMPage(unit.firstIam);
}

// Tables that lost their columns as well as their unit: only the row count the catalog still
// gives can tie a unit to one, where exactly one unclaimed unit holds that many rows and no
// other such table counts as many. Its columns are inferred from its records later.
void AdoptUnitsByRowCount(const std::vector<CSqlTable*>& tables, const std::map<uint64_t, STUnit>& units,
                          std::set<uint64_t>& claimed) {
    std::map<uint64_t, std::vector<CSqlTable*>> tablesOf;
    for (CSqlTable* t : tables) tablesOf[t->GetCatalogRecords()].push_back(t);
    std::map<uint64_t, std::vector<uint64_t>> unitsOf;
    for (const auto& [id, unit] : units)
        if (!claimed.count(id) && unit.nRecords > 0) unitsOf[unit.nRecords].push_back(id);
    for (const auto& [rows, sameCount] : tablesOf) {
        const auto found = unitsOf.find(rows);
        if (sameCount.size() != 1 || found == unitsOf.end() || found->second.size() != 1) continue;
        const uint64_t id = found->second.front();
        const STUnit& unit = units.at(id);
        claimed.insert(id);
        GiveUnit(sameCount.front(), id, unit);
        sameCount.front()->AddFallback(
            "its allocation unit's catalog row and its column definitions are lost; allocation unit " +
            std::to_string(id) + " with " + std::to_string(unit.pages.size()) +
            " data pages, found by the pages' headers, was matched to it by its row count (" + std::to_string(rows) +
            " rows: no other unclaimed unit holds as many, no other such table counts as many)");
    }
}

}  // namespace

size_t AdoptOrphanAllocUnits(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    std::vector<CSqlTable*> homeless, byCount;
    std::set<uint64_t> claimed;
    std::map<uint32_t, CSqlTable*> byId;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table) continue;
        if (table->GetAllocUnitId() != 0) claimed.insert(table->GetAllocUnitId());
        if (NeedsStorage(*table)) {
            homeless.push_back(table);
            byId[table->GetId()] = table;
        }
        if (NeedsStorageByCount(*table)) byCount.push_back(table);
    }
    if (homeless.empty() && byCount.empty()) return 0;

    CPageReader reader;
    if (!reader.Open(container->m_strFilePath)) return 0;
    std::map<uint64_t, STUnit> units;
    // Pages still carrying the 2000 header of their object (a file upgraded from 2000) name
    // their table outright.
    std::map<CSqlTable*, std::vector<STPageId>> byOldHeader;
    std::set<uint32_t> oldOwners;
    for (const auto& [id, table] : byId) oldOwners.insert(id);
    const bool scanned =
        CollectUnclaimedUnits(*container, reader, claimed, oldOwners, units, [&](STPageId p, uint32_t objectId) {
            byOldHeader[byId.at(objectId)].push_back(p);
        });
    if (!scanned) return 0;
    for (auto& [table, pages] : byOldHeader) {
        for (STPageId p : pages) table->GetPageList().AddUnique(p);
        table->AddFallback("its allocation unit's catalog row is lost; " + std::to_string(pages.size()) +
                           " data pages were found by the object id in their headers");
    }

    // First every unit whose row count is the catalog's (or whose table's count is lost), then,
    // among what is left, units holding fewer rows than their table's count: damage took the rest.
    std::map<uint64_t, std::vector<CSqlTable*>> fitsOfUnit;
    std::map<CSqlTable*, std::vector<uint64_t>> unitsOfTable;
    // What fitted in the first round, for the report of the tables left without storage.
    std::map<uint64_t, std::vector<CSqlTable*>> firstFits;
    std::map<CSqlTable*, std::vector<uint64_t>> firstUnits;
    for (bool atMost : {false, true}) {
        fitsOfUnit.clear();
        unitsOfTable.clear();
        for (CSqlTable* table : homeless) {
            if (byOldHeader.count(table) || table->GetAllocUnitId() != 0) continue;
            // A table whose rowset row survived keeps its row count: a unit must agree with it.
            const bool countKnown = table->GetRowsetId() != 0;
            if (countKnown && table->GetCatalogRecords() == 0) continue;
            if (atMost && !countKnown) continue;
            for (const auto& [id, unit] : units)
                if (!claimed.count(id) && Fits(reader, unit, *table, countKnown, atMost)) {
                    fitsOfUnit[id].push_back(table);
                    unitsOfTable[table].push_back(id);
                }
        }
        for (const auto& [id, tables] : fitsOfUnit) {
            if (tables.size() != 1 || unitsOfTable[tables[0]].size() != 1) continue;
            CSqlTable* table = tables[0];
            const STUnit& unit = units[id];
            const STLayout layout = LayoutOf(*table);
            claimed.insert(id);
            GiveUnit(table, id, unit);
            table->AddFallback("its allocation unit's catalog row is lost; " + std::to_string(unit.pages.size()) +
                               " data pages were found by their headers and matched to it by their record layout (" +
                               std::to_string(layout.nColumns) + " columns, a fixed part of " +
                               std::to_string(layout.nFixedEnd) + " bytes)");
        }
        if (!atMost) {
            firstFits = fitsOfUnit;
            firstUnits = unitsOfTable;
        }
    }
    size_t left = 0;
    for (CSqlTable* table : homeless) {
        if (table->GetAllocUnitId() != 0 || byOldHeader.count(table)) continue;
        if (table->GetRowsetId() != 0 && table->GetCatalogRecords() == 0) continue;  // nothing to find
        const auto found = firstUnits.find(table);
        const size_t candidates = found == firstUnits.end() ? 0 : found->second.size();
        if (candidates == 0 && units.empty()) continue;
        ++left;
        const bool shared = candidates == 1 && firstFits[found->second[0]].size() > 1;
        table->AddFallback(candidates == 0 ? "its allocation unit's catalog row is lost and no unclaimed allocation "
                                             "unit's records fit its columns: its rows are not decoded under its name (unclaimed units come back as RecTab##U tables)"
                           : shared ? "its allocation unit's catalog row is lost and the records that fit its columns "
                                      "fit other tables as well: its rows are not decoded under its name (unclaimed units come back as RecTab##U tables)"
                                    : "its allocation unit's catalog row is lost and " + std::to_string(candidates) +
                                          " unclaimed allocation units fit its columns: its rows are not decoded under its name (unclaimed units come back as RecTab##U tables)");
    }
    AdoptUnitsByRowCount(byCount, units, claimed);
    return left;
}

size_t AdoptUnnamedAllocUnits(CSqlDataContainer* container, const std::set<uint64_t>& known) {
    if (!container || !container->m_pObjectList) return 0;
    std::set<uint64_t> claimed = known;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(o); table && table->GetAllocUnitId() != 0)
            claimed.insert(table->GetAllocUnitId());
    CPageReader reader;
    if (!reader.Open(container->m_strFilePath)) return 0;
    std::map<uint64_t, STUnit> units;
    if (!CollectUnclaimedUnits(*container, reader, claimed, {}, units, [](STPageId, uint32_t) {})) return 0;
    size_t made = 0;
    for (const auto& [id, unit] : units) {
        if (unit.nRecords == 0) continue;
        auto* table = new CSqlTable;
        table->SetName(u"RecTab##U" + Utf8ToUtf16(std::to_string(made)));
        table->SetId(kUnitPlaceholderIds + static_cast<uint32_t>(made));
        table->SetObjType(u"U ");
        table->SetAllocUnitId(id);
        for (STPageId p : unit.pages) table->GetPageList().AddUnique(p);
        table->SetFirstIAMPage(unit.firstIam);
        table->AddFallback("the catalog rows that name it are lost; allocation unit " + std::to_string(id) +
                           " with " + std::to_string(unit.pages.size()) +
                           " data pages was found by the pages' headers");
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(table));
        ++made;
    }
    return made;
}

namespace {

// The slots of a page whose records are checked: every one, but on a page a stripe of damage hit
// those whose entry or record (up to the next record's start) lies on damaged bytes, and none
// when its header (its slot count) is damaged: those records say nothing about the columns, and
// the rows are read around the damage later.
std::vector<uint32_t> UndamagedSlots(const uint8_t* data, uint32_t slots, const CPageDamage& damage) {
    std::vector<uint32_t> kept;
    if (damage.Overlaps(0, page::kHeaderSize)) return kept;
    std::vector<uint32_t> starts;
    for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s)
        starts.push_back(LoadU16(data + page::SlotEntryPos(s)));
    std::vector<uint32_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t slotArray = page::SlotEntryPos(slots - 1);
    for (uint32_t s = 0; s < starts.size(); ++s) {
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[s]);
        const uint32_t end = std::max(starts[s], next == sorted.end() ? slotArray : std::min(*next, slotArray));
        if (!damage.Overlaps(page::SlotEntryPos(s), page::SlotEntryPos(s) + 2) && !damage.Overlaps(starts[s], end))
            kept.push_back(s);
    }
    return kept;
}

}  // namespace

bool EveryRecordFits(const std::u16string& filePath, const CSqlTable& table, size_t* rowsChecked, bool laidOut) {
    *rowsChecked = 0;
    CPageReader reader;
    if (!table.m_pColumnList || !reader.Open(filePath)) return false;
    CSqlTable probe;
    probe.SetId(table.GetId());
    probe.SetAllocUnitId(table.GetAllocUnitId());
    probe.SetFirstIAMPage(table.GetFirstIAMPage());
    for (STPageId p : table.GetPageList().GetPages()) probe.GetPageList().AddUnique(p);
    CSqlIAMPageParser().ReadIAMPages(&probe, filePath);
    const STLayout layout = LayoutOf(table);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::FindKnown(filePath);
    std::vector<uint8_t> page(page::kPageSize);
    for (STPageId p : probe.GetPageList().GetPages()) {
        if (IsStopRequested()) return false;
        if (!reader.PageInside(p) || !reader.ReadPage(p, page.data())) continue;
        const uint8_t* data = page.data();
        const CPageDamage damage = census ? CPageDamage(census->GetStripesOf(p), p, data, false) : CPageDamage();
        // Pages of other units (or wiped ones) in the list are not the table's records.
        if (LoadU16(data + page::kHeaderWord) != page::kDataPage) continue;
        if (table.GetAllocUnitId() != 0 &&
            !page::IsPageOfAllocUnit(LoadU16(data + page::kIndexId2005Hi), LoadU32(data + page::kObjectId),
                                     table.GetAllocUnitId(), table.GetId()))
            continue;
        const uint32_t slots = LoadU16(data + page::kSlotCount);
        if (slots == 0) continue;
        const uint32_t slotArray = page::SlotEntryPos(slots - 1);
        for (uint32_t s : UndamagedSlots(data, slots, damage)) {
            const uint32_t off = LoadU16(data + page::SlotEntryPos(s));
            if (!page::IsValidRecordOffset(off) || off + 4 >= page::kPageSize || !IsRow(data + off)) continue;
            if (off >= slotArray || !RecordFits(data + off, slotArray - off, table, layout,
                                                          laidOut ? EMatch::kLaidOut : EMatch::kOwnRecords)) return false;
            ++*rowsChecked;
        }
    }
    return true;
}

}  // namespace ferrox::sys2005
