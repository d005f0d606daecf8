// The dropped tables of CDeletedRowScanner: freed pages of owners the catalog no longer has.
#include <memory>
#include <set>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/DeletedRowScanner.h"

using namespace ferrox;

namespace {

constexpr uint32_t kAllocUnitHiOfUserTables = 256;  // 2005: system base tables' units have 0 or 1

// Freed pages of the server's own tables are no user's table. A 2000 page, and a 2005 page from
// before an upgrade, names its object; a 2005 user table's units have 256 or more in the high part.
bool IsServerOwned(uint64_t key, bool is2005) {
    const uint16_t hi = uint16_t(key >> 32);
    const uint32_t id = uint32_t(key);
    if (!is2005 || hi == 0) return id == 0 || IsSystemObjectId(id);
    return hi < kAllocUnitHiOfUserTables;
}

void CopyColumns(const CSqlTable& from, CSqlTable* to) {
    for (const CSqlColumn* c = from.m_pColumnList ? from.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        auto* column = new CSqlColumn;
        column->SetColName(c->GetColName());
        column->SetDataType(c->GetDataType());
        column->SetUserDataType(c->GetUserDataType());
        column->SetTypeState(c->GetTypeState());
        column->SetLength(c->GetLength());
        column->SetPrecision(c->GetPrecision());
        column->SetScale(c->GetScale());
        column->SetColId(c->GetColId());
        column->SetXOffset(c->GetXOffset());
        column->SetBitPos(c->GetBitPos());
        column->SetColOrder(c->GetColOrder());
        column->SetPhysicalColId(c->GetPhysicalColId());
        column->SetCollationId(c->GetCollationId());
        column->SetComputed(c->IsComputed());
        column->SetComputedText(c->GetComputedText());
        AddTail(to->m_pColumnList, column);
    }
}

}  // namespace

std::vector<uint64_t> CDeletedRowScanner::OwnerKeys(const CSqlTable& table) const {
    std::vector<uint64_t> keys;
    if (IsFormat2005() && table.GetAllocUnitId() != 0) {
        const uint64_t unit = table.GetAllocUnitId();
        keys.push_back(OwnerKey(uint16_t(unit >> page::kAllocUnitHiShift), uint32_t(unit >> page::kAllocUnitIdShift)));
        keys.push_back(OwnerKey(0, table.GetId()));
    } else if (!IsFormat2005()) {
        keys.push_back(OwnerKey(0, table.GetId()));
    }
    return keys;
}

int64_t CDeletedRowScanner::CountExact(const std::vector<uint32_t>& pages, const STLayout& layout) {
    std::vector<uint8_t> page(page::kPageSize);
    int64_t count = 0;
    for (uint32_t pageNo : pages) {
        if (IsStopRequested() || !m_file.ReadPage(pageNo, page.data())) return -1;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i) {
            const uint16_t offset = LoadU16(page.data() + page::SlotEntryPos(i));
            if (!page::IsValidRecordOffset(offset)) continue;
            const uint8_t type = record::RecordType(page[offset]);
            if (type != record::kPrimaryRecord && type != record::kGhostDataRecord) continue;
            if (ExactLength(page.data(), offset, page::kPageSize - 2 * slots, layout) == 0) return -1;
            ++count;
        }
    }
    return count;
}

uint32_t CDeletedRowScanner::FindDroppedTables(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList || (!m_bPrepared && !Prepare())) return 0;
    const bool is2005 = IsFormat2005();
    std::set<uint64_t> claimed;
    std::vector<CSqlTable*> templates;
    int32_t number = 0;
    for (const CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(const_cast<CSqlObject*>(o));
        if (!table) continue;
        for (uint64_t key : OwnerKeys(*table)) claimed.insert(key);
        if (table->GetName().rfind(u"RecTab##", 0) == 0) ++number;
        if (table->GetObjType() == u"U " && !table->IsCompressed() && !table->GetDeletedRows().bDropped &&
            table->m_pColumnList && table->m_pColumnList->m_pHead)
            templates.push_back(table);
    }
    // Owners in key order, so the tables are numbered alike on every run.
    std::set<uint64_t> owners;
    for (const auto& [key, pages] : m_freedPages) {
        if (!pages.empty() && !IsServerOwned(key, is2005) && !claimed.count(key)) owners.insert(key);
    }
    uint32_t added = 0;
    for (uint64_t key : owners) {
        if (IsStopRequested()) break;
        const std::vector<uint32_t>& pages = m_freedPages[key];
        CSqlTable* match = nullptr;
        int64_t best = 0;
        for (CSqlTable* candidate : templates) {
            STLayout layout;
            LearnLayout(*candidate, &layout);
            // Its long values are on text pages of the dropped owner, not of the template.
            layout.nTableId = uint32_t(key);
            const int64_t count = CountExact(pages, layout);
            if (count > best) {
                best = count;
                match = candidate;
            }
        }
        if (!match) continue;
        auto dropped = std::make_unique<CSqlTable>();
        dropped->SetName(u"RecTab##" + Utf8ToUtf16(std::to_string(++number)));
        dropped->SetObjType(u"U ");
        dropped->SetId(is2005 ? 0 : uint32_t(key));
        if (is2005) dropped->SetAllocUnitId(page::AllocUnitIdOfHeader(uint16_t(key >> 32), uint32_t(key)));
        CopyColumns(*match, dropped.get());
        dropped->GetDeletedRows().bDropped = true;
        dropped->GetDeletedRows().strLayoutOf = match->GetName();
        claimed.insert(key);
        // Its rows: every record of its pages, read as a table's freed pages are.
        STLayout layout;
        LearnLayout(*match, &layout);
        layout.nTableId = uint32_t(key);
        std::vector<STCandidate> found;
        std::vector<uint8_t> page(page::kPageSize);
        m_liveHashes.clear();
        STStore store;
        for (uint32_t pageNo : pages) {
            if (m_file.ReadPage(pageNo, page.data())) ScanFreedPage(page.data(), pageNo, layout, found);
            if (found.size() >= kBatch) {
                StoreRows(dropped.get(), found, store);
                found.clear();
            }
        }
        StoreRows(dropped.get(), found, store);
        CloseStore(store);
        // Pages of a unit the table had before a rebuild hold copies of its live rows: no
        // table was dropped, and the copies are the table's.
        DropLiveCopies(dropped.get(), match);
        STDeletedRows& rows = dropped->GetDeletedRows();
        rows.bScanned = true;
        if (rows.GetTotal() == 0) {
            match->GetDeletedRows().nSameAsLive += rows.nSameAsLive;
            continue;
        }
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(dropped.release()));
        ++added;
    }
    return added;
}
