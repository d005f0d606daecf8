// The catalog builders of the 2005 reader: each turns the record store rows of one system
// base table into catalog objects or into fields of the objects made before it.
#include <memory>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog2005/IdentityValue.h"
#include "catalog2005/SqlTableParser2005.h"
#include "catalog2005/StoreFields.h"
#include "catalog2005/SystemLayouts2005.h"
#include "records/RecordStore.h"

using namespace ferrox;
using namespace ferrox::sys2005;

namespace {

// syscolpars.status: bit 0 nullable, bit 2 identity.
constexpr int32_t kColParsIdentity = 0x4;
// sysiscols.status: bit 2 marks a descending key column.
constexpr int32_t kIsColsDescending = 0x4;
constexpr int16_t kClusteredIndexId = 1;

// Walks a system table's record store file row by row, testing the stop flag before each.
class CRowReader {
public:
    CRowReader(CSqlTable* table, size_t columns) : m_nColumns(columns) {
        m_bOpen = table && m_reader.Open(table->m_strRecordStorePath);
    }
    bool IsOpen() const { return m_bOpen; }
    // False at the end of the file (a row cut short included) or when stopped.
    bool Next() {
        if (IsStopRequested()) {
            m_bStopped = true;
            return false;
        }
        return m_reader.ReadRow(m_nColumns, m_row);
    }
    bool Finished() const { return !m_bStopped; }
    const STStoreEntry& operator[](size_t i) const { return m_row[i]; }

private:
    CRecordStoreReader m_reader;
    std::vector<STStoreEntry> m_row;
    size_t m_nColumns;
    bool m_bOpen = false;
    bool m_bStopped = false;
};

CSqlObject* Head(CSqlDataContainer* container) {
    return container && container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
}

CSqlTable* FindTable(CSqlDataContainer* container, uint32_t id) {
    CSqlObject* head = Head(container);
    return dynamic_cast<CSqlTable*>(head ? head->Search(id) : nullptr);
}

// A rowset id of 0 is what every object without a rowset carries, so it names no table.
CSqlTable* FindTableByRowset(CSqlDataContainer* container, uint64_t rowsetId) {
    if (rowsetId == 0) return nullptr;
    return dynamic_cast<CSqlTable*>(SearchRowset(Head(container), rowsetId));
}

CSqlColumn* FindColumn(CSqlTable* table, uint32_t colId) {
    CSqlColumn* head = table->m_pColumnList ? table->m_pColumnList->m_pHead : nullptr;
    return head ? head->Search(colId) : nullptr;
}

CSqlObject* MakeObject(const std::u16string& type) {
    if (type == u"U " || type == u"S ") return new CSqlTable;
    if (type == u"F " || type == u"PK") return new CSqlObjectKeys;
    return new CSqlObjectProps;
}

void AddToCounter(int32_t (*get)(), void (*set)(int32_t)) { set(get() + 1); }

// Raises the counter of a module type once its text is known.
void CountModule(const CSqlObject& object) {
    const std::u16string type = object.GetObjType();
    if (type == u"V ") AddToCounter(CPregressStatus::GetViewsCount, CPregressStatus::SetViewsCount);
    else if (type == u"P ") AddToCounter(CPregressStatus::GetSPCount, CPregressStatus::SetSPCount);
    else if (type == u"R ") AddToCounter(CPregressStatus::GetRulesCount, CPregressStatus::SetRulesCount);
    else if (type == u"TR") AddToCounter(CPregressStatus::GetTriggersCount, CPregressStatus::SetTriggersCount);
    else if (type == u"D " && object.GetParentObj() == 0)
        AddToCounter(CPregressStatus::GetDefaultsCount, CPregressStatus::SetDefaultsCount);
    else if (type == u"FN")
        AddToCounter(CPregressStatus::GetUserFunctionCount, CPregressStatus::SetUserFunctionCount);
}

// sysidxstats status bits and the index status bits the script writer knows from 2000.
int32_t ConvertIndexStatus(uint32_t status) {
    static constexpr struct { uint32_t nFrom; int32_t nTo; } kBits[] = {
        {0x4, 0x1}, {0x8, 0x2}, {0x10, 0x100}, {0x20, 0x800}, {0x40, 0x1000}, {0x4000, 0x1000000},
    };
    int32_t converted = 0;
    for (const auto& bit : kBits)
        if (status & bit.nFrom) converted |= bit.nTo;
    return converted;
}

}  // namespace

bool CSqlTableParser2005::BuildSchObjs(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CPregressStatus::SetTableCount(0);
    CPregressStatus::SetViewsCount(0);
    CPregressStatus::SetSPCount(0);
    CPregressStatus::SetRulesCount(0);
    CPregressStatus::SetTriggersCount(0);
    CPregressStatus::SetDefaultsCount(0);
    CPregressStatus::SetUserFunctionCount(0);
    CRowReader rows(table, kSchColumns);
    if (!rows.IsOpen() || !container) return false;
    while (rows.Next()) {
        const std::u16string type = fields::Ansi(rows[kSchType]);
        const std::u16string name = fields::Wide(rows[kSchName]);
        CSqlObject* object = MakeObject(type);
        object->SetName(name);
        object->SetId(fields::U32(rows[kSchId]));
        object->SetObjType(type);
        object->SetOwnerId(fields::I32(rows[kSchNsId]));
        object->SetParentObj(fields::U32(rows[kSchPid]));
        AddTail(container->m_pObjectList, object);
        if (type == u"U " && name != u"dtproperties" && name != u"sysdiagrams")
            AddToCounter(CPregressStatus::GetTableCount, CPregressStatus::SetTableCount);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildRowsets(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kRsColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        if (fields::I32(rows[kRsIdMinor]) >= 2) continue;
        const uint32_t objectId = fields::U32(rows[kRsIdMajor]);
        CSqlObject* head = Head(container);
        CSqlObject* found = head ? head->Search(objectId) : nullptr;
        if (!found) {
            m_orphanRowsets[objectId] = {fields::U64(rows[kRsRowsetId]), fields::U64(rows[kRsRcRows])};
            continue;
        }
        auto* owner = dynamic_cast<CSqlTable*>(found);
        if (!owner) continue;
        owner->SetRowsetId(fields::U64(rows[kRsRowsetId]));
        owner->SetRecords(fields::U64(rows[kRsRcRows]));
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildColPars(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kCpColumns);
    if (!rows.IsOpen() || !container) return false;
    int32_t placeholders = 0;
    while (rows.Next()) {
        const uint32_t ownerId = fields::U32(rows[kCpId]);
        const int32_t status = fields::I32(rows[kCpStatus]);
        auto column = std::make_unique<CSqlColumn>();
        column->SetColName(fields::Wide(rows[kCpName]));
        column->SetColObjId(ownerId);
        column->SetDataType(fields::U8(rows[kCpXType]));
        column->SetTypeState(static_cast<uint8_t>(static_cast<int8_t>(status % 2)));
        column->SetUserDataType(static_cast<int16_t>(fields::I32(rows[kCpUType])));
        column->SetLength(fields::I16(rows[kCpLength]));
        column->SetPrecision(fields::U8(rows[kCpPrec]));
        column->SetScale(fields::U8(rows[kCpScale]));
        column->SetColId(fields::U32(rows[kCpColId]));
        column->SetColDefId(fields::U32(rows[kCpDflt]));
        column->SetColRuleId(fields::U32(rows[kCpChk]));
        // A 2005 server leaves the flag byte of idtval 0; the column's status says whether
        // it is an identity column.
        const STColumnIdentity identity =
            DecodeIdentityValue(fields::Bytes(rows[kCpIdtVal]), (status & kColParsIdentity) != 0);
        column->SetColumnIdentity(identity.bIsIdentity != 0, identity.nSeed, identity.nIncrement);

        CSqlObject* head = Head(container);
        CSqlObject* found = head ? head->Search(ownerId) : nullptr;
        auto* owner = dynamic_cast<CSqlTable*>(found);
        if (!found && fields::I16(rows[kCpNumber]) == 0) {
            owner = new CSqlTable;
            owner->SetName(u"RecTab##" + Utf8ToUtf16(std::to_string(placeholders++)));
            owner->SetId(ownerId);
            owner->SetObjType(u"U ");
            if (auto orphan = m_orphanRowsets.find(ownerId); orphan != m_orphanRowsets.end()) {
                owner->SetRowsetId(orphan->second.nRowsetId);
                owner->SetRecords(orphan->second.nRows);
            }
            AddTail(container->m_pObjectList, static_cast<CSqlObject*>(owner));
            AddToCounter(CPregressStatus::GetTableCount, CPregressStatus::SetTableCount);
        }
        if (owner) AddTail(owner->m_pColumnList, column.release());
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildRowsetColumns(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kRcColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTableByRowset(container, fields::U64(rows[kRcRowsetId]));
        if (!owner) continue;
        CSqlColumn* column = FindColumn(owner, fields::U32(rows[kRcRowsetColId]));
        if (!column) continue;
        const int32_t physical = fields::I32(rows[kRcHobtColId]);
        column->SetColOrder(static_cast<int16_t>(physical));
        column->SetPhysicalColId(physical);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildHobtColumns(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kHcColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTableByRowset(container, fields::U64(rows[kHcHobtId]));
        if (!owner) continue;
        const int32_t physical = fields::I32(rows[kHcHobtColumnId]);
        const int16_t nullBit = fields::I16(rows[kHcNullBitLeaf]);
        for (CSqlColumn* column = owner->m_pColumnList->m_pHead; column; column = column->m_pNext) {
            if (column->GetPhysicalColId() == 0 || column->GetPhysicalColId() != physical) continue;
            column->SetXOffset(fields::I16(rows[kHcOffsetLeaf]));
            column->SetBitPos(fields::U8(rows[kHcBitPosLeaf]));
            // The null bitmap is indexed by nullbitleaf, which differs from the physical
            // column id once a column has been dropped.
            if (nullBit > 0) column->SetColOrder(nullBit);
        }
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildAllocUnits(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kAuColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        if (fields::U8(rows[kAuType]) != kInRowDataUnit) continue;
        CSqlTable* owner = FindTableByRowset(container, fields::U64(rows[kAuOwnerId]));
        if (!owner) continue;
        owner->GetPageList().RemoveAll();
        owner->GetPageList().Add(fields::PagePointer(rows[kAuPgFirst]));
        owner->SetDataPages(static_cast<int32_t>(fields::U64(rows[kAuPcData]) & 0xFFFFFFFFu));
        owner->SetFirstIAMPage(fields::PagePointer(rows[kAuPgFirstIam]));
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildIsCols(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kIcColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTable(container, fields::U32(rows[kIcIdMajor]));
        if (!owner || fields::U8(rows[kIcTinyProp1]) == 0) continue;
        CSqlColumn* column = FindColumn(owner, static_cast<uint16_t>(fields::UInt(rows[kIcIntProp])));
        if (!column) continue;
        const int16_t indexId = static_cast<int16_t>(fields::I32(rows[kIcIdMinor]));
        // The clustered index keeps its columns: a later index over the same column must not
        // take the primary key's place.
        if (column->GetIndexId() == kClusteredIndexId && indexId != kClusteredIndexId) continue;
        column->SetIndexId(indexId);
        column->SetIndexOrder(static_cast<int16_t>(fields::I32(rows[kIcStatus]) & kIsColsDescending));
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildIdxStats(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kIsColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTable(container, fields::U32(rows[kIsId]));
        if (!owner) continue;
        const int32_t indexId = fields::I32(rows[kIsIndId]);
        if (indexId < 2) owner->SetDataIndexId(indexId);
        if (indexId <= 0) continue;
        const std::u16string name = fields::Wide(rows[kIsName]);
        const int32_t status = ConvertIndexStatus(fields::U32(rows[kIsStatus]));
        const uint8_t fill = fields::U8(rows[kIsFillFact]);
        for (CSqlColumn* column = owner->m_pColumnList->m_pHead; column; column = column->m_pNext) {
            if (column->GetIndexId() != indexId) continue;
            column->SetIndexName(name);
            column->SetIndexFillFactor(fill);
            column->SetIndexStatus(status);
        }
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildObjValues(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kOvColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlObject* head = Head(container);
        auto* owner = dynamic_cast<CSqlObjectProps*>(head ? head->Search(fields::U32(rows[kOvObjId])) : nullptr);
        if (!owner || !owner->GetValue().empty()) continue;
        // Module text is stored as 8-bit characters in imageval, in the row or in a side file.
        const std::u16string text = fields::Ansi(rows[kOvImageVal]);
        if (text.empty()) continue;
        owner->SetValue(text);
        CountModule(*owner);
    }
    return rows.Finished();
}
