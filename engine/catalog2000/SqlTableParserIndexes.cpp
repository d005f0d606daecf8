// Where each table's rows lie, which index each column belongs to, and the key columns of
// primary keys, from sysindexes of a SQL Server 2000 catalog.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog2000/CatalogField.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "records/SqlIAMPageParser.h"

using namespace ferrox;
using namespace ferrox::sys2000;

namespace {

struct STIndexRow {
    uint32_t nId = 0;
    uint32_t nStatus = 0;
    STPageId firstPage;
    int16_t nIndId = 0;
    int16_t nGroupId = 0;
    uint16_t nKeyCount = 0;
    int32_t nDataPages = 0;
    uint64_t nRowCount = 0;
    uint8_t nFillFactor = 0;
    STPageId firstIAMPage;
    std::vector<uint8_t> keys;
    std::u16string strName;
};

STIndexRow ReadIndexRow(const CCatalogRows& row) {
    STIndexRow index;
    index.nId = FieldInt<uint32_t>(row[kIdxId]);
    index.nStatus = FieldInt<uint32_t>(row[kIdxStatus]);
    index.firstPage = FieldPageId(row[kIdxFirst]);
    index.nIndId = FieldInt<int16_t>(row[kIdxIndId]);
    index.nGroupId = FieldInt<int16_t>(row[kIdxGroupId]);
    index.nKeyCount = FieldInt<uint16_t>(row[kIdxKeyCnt]);
    index.nDataPages = FieldInt<int32_t>(row[kIdxDPages]);
    index.nRowCount = FieldInt<uint64_t>(row[kIdxRowCnt]);
    index.nFillFactor = FieldInt<uint8_t>(row[kIdxOrigFillFactor]);
    index.firstIAMPage = FieldPageId(row[kIdxFirstIAM]);
    index.keys = FieldBytes(row[kIdxKeys]);
    index.strName = FieldWideText(row[kIdxName]);
    return index;
}

CSqlTable* FindTable(CSqlDataContainer* container, uint32_t id) {
    return dynamic_cast<CSqlTable*>(container->FindObject(id));
}

// The type and stored length the server copied into key entry i (one KeyEntry has read).
uint8_t KeyEntryType(const std::vector<uint8_t>& keys, uint32_t i) {
    return keys[static_cast<size_t>(i) * sysindexes2000::kKeyEntrySize + sysindexes2000::kKeyEntryXType];
}

int16_t KeyEntryLength(const std::vector<uint8_t>& keys, uint32_t i) {
    return LoadI16(keys.data() + static_cast<size_t>(i) * sysindexes2000::kKeyEntrySize +
                   sysindexes2000::kKeyEntryLength);
}

// Key entry i when it lies wholly inside the keys value: its column id and key order.
bool KeyEntry(const std::vector<uint8_t>& keys, uint32_t i, uint16_t& colId, int16_t& order) {
    const size_t start = static_cast<size_t>(i) * sysindexes2000::kKeyEntrySize;
    if (start + sysindexes2000::kKeyEntrySize > keys.size()) return false;
    colId = LoadU16(keys.data() + start + sysindexes2000::kKeyEntryColId);
    order = LoadI16(keys.data() + start + sysindexes2000::kKeyEntryOrder);
    return true;
}

void SetDataLocation(CSqlTable* table, const STIndexRow& index) {
    CPageList& pages = table->GetPageList();
    pages.RemoveAll();
    pages.Add(index.firstPage);
    table->SetDataIndexId(index.nIndId);
    table->SetDataPages(index.nDataPages);
    table->SetRecords(index.nRowCount);
    table->SetCatalogRecords(index.nRowCount);
    table->SetFirstIAMPage(index.firstIAMPage);
}

// The index's own key columns: the leading entries, up to keycnt, that lie wholly inside the
// keys value and were not appended by the server. A nonclustered index also lists the
// clustering keys (or the row locator) after its own; taking those would widen a primary key.
uint32_t OwnKeyCount(const STIndexRow& index) {
    uint32_t n = 0;
    uint16_t colId = 0;
    int16_t order = 0;
    while (n < index.nKeyCount && KeyEntry(index.keys, n, colId, order) &&
           (static_cast<uint16_t>(order) & sysindexes2000::kKeyEntryAppended) == 0)
        ++n;
    return n;
}

// The index as its row describes it: the declared keys are the entries that name a column
// and were not appended by the server, in entry order, which is key order.
void AddToIndexList(CSqlTable* table, const STIndexRow& index) {
    STSqlIndex entry;
    entry.strName = index.strName;
    entry.nIndexId = index.nIndId;
    entry.nStatus = static_cast<int32_t>(index.nStatus);
    entry.nFillFactor = index.nFillFactor;
    entry.bClustered = index.nIndId == kClusteredIndexId;
    entry.nType = entry.bClustered ? STSqlIndex::kClustered : STSqlIndex::kNonclustered;
    uint16_t colId = 0;
    int16_t order = 0;
    for (uint32_t i = 0; i < index.nKeyCount && KeyEntry(index.keys, i, colId, order); ++i) {
        if (colId == 0 || (static_cast<uint16_t>(order) & sysindexes2000::kKeyEntryAppended) != 0) continue;
        entry.keys.push_back({colId, order != 0, KeyEntryType(index.keys, i), KeyEntryLength(index.keys, i)});
    }
    table->AddIndex(std::move(entry));
}

void ApplyIndexKeys(CSqlDataContainer* container, CSqlTable* table, const STIndexRow& index) {
    const uint32_t keyCount = OwnKeyCount(index);
    CSqlObjectKeys* primaryKey = nullptr;
    if (!index.strName.empty())
        primaryKey = dynamic_cast<CSqlObjectKeys*>(container->m_pObjectList->SearchNode(index.strName));
    if (primaryKey) {
        primaryKey->SetObjIdPKey(index.nId);
        primaryKey->GetPKeyColId().assign(keyCount, 0);
    }
    for (uint32_t i = 0; i < keyCount; ++i) {
        uint16_t colId = 0;
        int16_t order = 0;
        if (!KeyEntry(index.keys, i, colId, order) || colId == 0) continue;
        if (primaryKey) primaryKey->GetPKeyColId()[i] = colId;
        CSqlColumn* column = table->FindColumn(colId);
        // A column has room for one index: the clustered one is kept when it has it.
        if (!column || column->GetIndexId() == kClusteredIndexId) continue;
        column->SetIndexId(index.nIndId);
        column->SetIndexName(index.strName);
        column->SetIndexFillFactor(index.nFillFactor);
        column->SetIndexStatus(static_cast<int32_t>(index.nStatus));
        column->SetIndexOrder(order);
    }
}

}  // namespace

bool CSqlTableParser::BuildIndexes(CSqlDataContainer* container, CSqlTable* sysIndexes) {
    if (IsStopRequested() || !container || !sysIndexes) return false;
    CCatalogRows row(kSysIndexesFieldCount);
    if (!row.Open(sysIndexes->m_strRecordStorePath)) return false;

    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) break;

        const STIndexRow index = ReadIndexRow(row);
        CSqlTable* table = FindTable(container, index.nId);
        if (!table) continue;
        if (index.nIndId < kFirstDataIndexIdAbove) {
            SetDataLocation(table, index);
            m_locatedTables.insert(table->GetId());
        }
        // The filegroups of the rows and of the text, ntext and image values.
        if (index.nIndId < kFirstDataIndexIdAbove && index.nGroupId > 0) table->SetFileGroupId(uint16_t(index.nGroupId));
        if (index.nIndId == kLastIndexId + 1 && index.nGroupId > 0) table->SetTextFileGroupId(uint16_t(index.nGroupId));
        // Statistics and hypothetical indexes share the indid range of real indexes but
        // describe no index: giving their columns an index would script one that never
        // existed in place of the column's real one.
        const bool describesNoIndex = (index.nStatus & (kIndexStatusStatistics | kIndexStatusHypothetical)) != 0;
        if (index.nIndId >= kClusteredIndexId && index.nIndId <= kLastIndexId && !describesNoIndex) {
            ApplyIndexKeys(container, table, index);
            AddToIndexList(table, index);
        }
    }
    AssignFirstIAMPages(container);
    return true;
}

namespace {

// The allocated data pages of the file whose header names the object: in a 2000 file only a
// table's rows lie on data pages, so the object id alone names their owner.
std::vector<STPageId> OwnedDataPages(const CPageReader& reader, const std::u16string& filePath, uint32_t objectId) {
    CPfsMap allocation(reader);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    std::vector<STPageId> owned;
    ForEachPage(reader, [&](STPageId id) {
        if (IsStopRequested()) return false;
        const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), reader, id);
        if (f.nHeaderWord == page::kDataPage && f.nObjectId == objectId && allocation.IsAllocated(id)) owned.push_back(id);
        return true;
    });
    return owned;
}

// How many of the table's data pages the IAM chain from head maps.
size_t MappedDataPages(const CSqlTable& table, STPageId head, const std::set<uint64_t>& owned,
                       const std::u16string& filePath) {
    CSqlTable probe;
    probe.SetId(table.GetId());
    probe.SetFirstIAMPage(head);
    CSqlIAMPageParser().ReadIAMPages(&probe, filePath);
    size_t pages = 0;
    for (STPageId p : probe.GetPageList().GetPages()) pages += owned.count(p.GetKey());
    return pages;
}

}  // namespace

bool CSqlTableParser::AssignFirstIAMPages(CSqlDataContainer* container) {
    if (IsStopRequested() || !container) return false;
    CPageReader reader;
    if (!reader.Open(container->m_strFilePath)) return false;
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(o);
            table && table->GetObjType() == u"U " && !m_locatedTables.count(table->GetId()))
            table->SetStorageLost(true);
    // Per table still without one: every chain head that maps the rows themselves (index id 0
    // or 1), and every other head for a table without such one.
    std::unordered_map<CSqlTable*, std::pair<std::vector<STPageId>, std::vector<STPageId>>> heads;
    // The ids whose table has none yet: the recovery's census gives the header fields, and the
    // few IAM pages of those tables are then read on their own.
    std::unordered_set<uint32_t> lacking;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (CSqlTable* table = FindTable(container, o->GetId()); table && table->GetFirstIAMPage().IsNull())
            lacking.insert(table->GetId());
    STHeaderQuestion question;
    question.match = [lacking](const STPageHeaderFields& f) {
        return f.nHeaderWord == page::kIamPage && lacking.count(f.nObjectId) != 0;
    };
    question.bPartialLastPage = true;
    const bool walked = CHeaderCensus::ForEachMatch(
        container->m_strFilePath, reader, question, [&](STPageId id, const STPageHeaderFields& f) {
            // Only the head of a chain qualifies.
            if (!reader.ReadPageId(id, page::kPrevPage).IsNull()) return;
            auto& lists = heads[FindTable(container, f.nObjectId)];
            (reader.ReadU16(id, page::kIndexId2000) <= kClusteredIndexId ? lists.first : lists.second).push_back(id);
        });
    if (!walked) return false;
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U " || !table->GetFirstIAMPage().IsNull()) continue;
        // A row that names no chain (an empty table's, or one damaged in place) is still a row.
        const bool lost = table->IsStorageLost();
        const auto found = heads.find(table);
        // An empty table's row with no chain head naming it has nothing to look for.
        if (!lost && found == heads.end()) continue;
        std::set<uint64_t> owned;
        for (STPageId p : OwnedDataPages(reader, container->m_strFilePath, table->GetId())) owned.insert(p.GetKey());
        // A stale chain left by an index rebuild still names the table, and an index's chain
        // maps none of its rows: the head whose chain maps the most of the table's data pages
        // wins (the first in file order on a tie), and only one that maps some.
        STPageId best;
        size_t bestPages = 0;
        if (found != heads.end())
            for (const std::vector<STPageId>* list : {&found->second.first, &found->second.second})
                for (STPageId head : *list) {
                    const size_t pages = MappedDataPages(*table, head, owned, container->m_strFilePath);
                    if (pages > bestPages) {
                        best = head;
                        bestPages = pages;
                    }
                }
        if (!best.IsNull()) {
            table->SetFirstIAMPage(best);
            table->AddFallback(std::string(lost ? "its sysindexes row is lost" : "its sysindexes row names no allocation "
                                                                               "chain") +
                               "; its allocation chain was found by the object id in its IAM page's header (page " +
                               PageNumberText(best) + ")");
        } else if (!lost) {
            continue;
        } else if (!owned.empty()) {
            table->AddFallback("its sysindexes row is lost and no allocation chain of it maps its rows: they were "
                               "taken from the data pages whose headers name it");
        } else {
            table->AddFallback("its sysindexes row is lost and no data page of the file names it: whatever rows it "
                               "held did not come back");
        }
    }
    return true;
}
