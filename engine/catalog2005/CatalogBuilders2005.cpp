// The catalog builders of the 2005 reader: each turns the record store rows of one system
// base table into catalog objects or into fields of the objects made before it.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog/StorageTypes.h"
#include "catalog2000/CatalogField.h"
#include "catalog2000/ColumnIdentity2000.h"
#include "catalog2005/BuilderSupport.h"
#include "salvage/RebuiltColumns2008.h"
#include "catalog2005/SqlTableParser2005.h"
#include "catalog2005/SystemLayouts2005.h"
#include "catalog2008/SystemLayouts2008.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

using namespace ferrox;
using namespace ferrox::sys2005;
using namespace ferrox::builders;

namespace {

// syscolpars.status: bit 0 NOT NULL (kept as the type state), bit 2 identity.
constexpr int32_t kColParsIdentity = 0x4;
constexpr int32_t kColParsComputed = 0x10;
constexpr int32_t kColParsSparse = 0x1000000;
constexpr int32_t kColParsColumnSet = 0x2000000;
// 2016 and later (the server's sys.columns reads them so): HIDDEN, and a temporal table's
// GENERATED ALWAYS AS ROW START and ROW END columns.
constexpr int32_t kColParsHidden = 0x2000;
constexpr uint32_t kColParsRowStart = 0x10000000;
constexpr uint32_t kColParsRowEnd = 0x20000000;
constexpr int16_t kClusteredIndexId = 1;

// A 2005 or later server leaves the flag byte of idtval 0 or 1 and marks identity columns in
// their status; the values themselves are laid out as in 2000.
STColumnIdentity DecodeIdentity2005(std::vector<uint8_t> idtval, bool isIdentity, const STIdentityType& type) {
    if (!isIdentity) return {};
    if (idtval.empty()) idtval.push_back(0);  // no values: seed and increment are lost
    idtval.back() = 1;
    return DecodeIdentity2000(idtval.data(), idtval.size(), type);
}

STColumnTraits TraitsOfStatus(uint32_t status) {
    STColumnTraits traits;
    traits.bHidden = (status & kColParsHidden) != 0;
    if ((status & kColParsRowStart) != 0)
        traits.eGeneratedAlways = EGeneratedAlways::kRowStart;
    else if ((status & kColParsRowEnd) != 0)
        traits.eGeneratedAlways = EGeneratedAlways::kRowEnd;
    return traits;
}

// The column property a sysobjvalues row of class 119, 128, 162 or 183 gives.
void ApplyColumnProperty(CSqlDataContainer& container, uint8_t valueClass, const STStoreEntry& objectId,
                         const STStoreEntry& columnId, int32_t valueNumber, int64_t value) {
    auto* table = dynamic_cast<CSqlTable*>(container.FindObject(FieldInt<uint32_t>(objectId)));
    CSqlColumn* column = table ? table->FindColumn(FieldInt<uint32_t>(columnId)) : nullptr;
    if (!column) return;
    STColumnTraits traits = column->GetTraits();
    switch (valueClass) {
    case kObjValueGeneratedAlways:
        if (value >= uint8_t(EGeneratedAlways::kUserIdStart) && value <= uint8_t(EGeneratedAlways::kSequenceNumberEnd))
            traits.eGeneratedAlways = static_cast<EGeneratedAlways>(value);
        break;
    case kObjValueGraphColumn:
        if (valueNumber == 0 && value >= uint8_t(EGraphColumn::kGraphId) && value <= uint8_t(EGraphColumn::kToIdComputed))
            traits.eGraph = static_cast<EGraphColumn>(value);
        break;
    case kObjValueColumnStatus:
        if (valueNumber == 0) traits.bDroppedLedgerColumn = (value & kColumnStatusDroppedLedger) != 0;
        break;
    case kObjValueVector:
        if (valueNumber == kVectorBaseTypeValue) traits.nVectorBaseType = static_cast<uint8_t>(value);
        break;
    default: return;
    }
    column->SetTraits(traits);
}

CSqlObject* MakeObject(const std::u16string& type) {
    // A table type's object holds columns and keys like a table, though it has no rows.
    if (type == u"U " || type == u"S " || type == u"TT") return new CSqlTable;
    if (type == u"F " || type == u"PK") return new CSqlObjectKeys;
    return new CSqlObjectProps;
}

void AddToCounter(int32_t (*get)(), void (*set)(int32_t)) { set(get() + 1); }

CSqlObjectKeys::EAction KeyAction(uint32_t status, uint32_t shift) {
    return static_cast<CSqlObjectKeys::EAction>((status >> shift) & kSchStatusActionMask);
}

void ApplyObjectStatus(CSqlObject* object, uint32_t status) {
    object->SetObjStatus(status);
    object->SetShipped((status & kSchStatusShipped) != 0);
    object->SetSystemNamed((status & kSchStatusSystemNamed) != 0);
    if (KeepsModuleOptions(object->GetObjType()))
        object->SetModuleOptions((status & kSchStatusQuotedIdentifier) != 0, (status & kSchStatusAnsiNulls) != 0);
    if (auto* key = dynamic_cast<CSqlObjectKeys*>(object); key && object->GetObjType() == u"F ") {
        key->SetNotTrusted((status & kSchStatusNotTrusted) != 0);
        key->SetDisabled((status & kSchStatusDisabled) != 0);
        key->SetNotForReplication((status & kSchStatusNotForReplication) != 0);
        key->SetActions(KeyAction(status, kSchStatusDeleteActionShift), KeyAction(status, kSchStatusUpdateActionShift));
    }
}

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

// sysobjvalues.value says how imageval holds the text: 0 UTF-16LE, 2 8-bit characters. A value
// that is missing or unreadable leaves it to the bytes (guessed set): UTF-16 text of the
// characters a module is written in has a zero in most odd bytes.
bool IsWideModuleText(const std::vector<uint8_t>& text, const std::vector<uint8_t>& variant, bool* guessed) {
    const auto form = VariantInteger(variant);
    *guessed = !form || (*form != kModuleTextUtf16 && *form != kModuleText8Bit);
    if (!*guessed) return *form == kModuleTextUtf16;
    size_t zeros = 0;
    for (size_t i = 1; i < text.size(); i += 2) zeros += text[i] == 0;
    return text.size() >= 2 && zeros * 2 > text.size() / 2;
}

// 8-bit module text is kept in the code page of the database's default collation.
std::u16string ModuleText(const CSqlDataContainer& container, const std::vector<uint8_t>& text,
                          const std::vector<uint8_t>& variant, bool* guessed) {
    if (IsWideModuleText(text, variant, guessed)) return Utf16FromBytes(text.data(), text.size());
    return container.WidenDefaultText(text.data(), text.size());
}

void SetComputedText(CSqlDataContainer& container, const STStoreEntry& objectId, const STStoreEntry& columnId,
                     const std::u16string& text) {
    CSqlTable* table = FindTable(&container, FieldInt<uint32_t>(objectId));
    CSqlColumn* column = table ? table->FindColumn(FieldInt<uint32_t>(columnId)) : nullptr;
    if (column && column->IsComputed()) column->SetComputedText(text);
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
        // Negative ids are the server's own system views and procedures: listed here, their
        // text lives elsewhere, and none of them is a user object.
        if (FieldInt<int32_t>(rows[kSchId]) < 0) continue;
        const std::u16string type = FieldAnsiText(rows[kSchType]);
        const std::u16string name = FieldWideText(rows[kSchName]);
        CSqlObject* object = MakeObject(type);
        object->SetName(name);
        object->SetId(FieldInt<uint32_t>(rows[kSchId]));
        object->SetObjType(type);
        object->SetOwnerId(FieldInt<int32_t>(rows[kSchNsId]));
        // A datetime's ticks are its low half and its days the high one: read whole, it grows with time.
        object->SetCreated(FieldInt<int64_t>(rows[kSchCreated]));
        object->SetParentObj(FieldInt<uint32_t>(rows[kSchPid]));
        // intprop of a default or check constraint is the column it belongs to (0: the table's).
        if (type == u"D " || type == u"C ") object->SetParentColumn(FieldInt<int32_t>(rows[kSchIntProp]));
        ApplyObjectStatus(object, FieldInt<uint32_t>(rows[kSchStatus]));
        AddTail(container->m_pObjectList, object);
        if (type == u"U " && name != u"dtproperties" && name != u"sysdiagrams")
            AddToCounter(CPregressStatus::GetTableCount, CPregressStatus::SetTableCount);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildRowsets(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    // A 2008 layout adds the compression level after the 2005 fields.
    const size_t width = RowWidth(table, kRsColumns);
    CRowReader rows(table, width);
    if (!rows.IsOpen()) return false;
    // Partitions after the first, by table and partition number: placed once every row is read,
    // as the rows come in no particular order.
    std::map<CSqlTable*, std::map<int32_t, STTablePartition>> later;
    while (rows.Next()) {
        const uint32_t objectId = FieldInt<uint32_t>(rows[kRsIdMajor]);
        m_listedRowsets.insert(FieldInt<uint64_t>(rows[kRsRowsetId]));
        const int32_t partition = FieldInt<int32_t>(rows[kRsNumPart]);
        const CSqlTable::ECompression compression =
            width > sys2008::kRsCmprLevel ? CompressionOfLevel(FieldInt<uint8_t>(rows[sys2008::kRsCmprLevel]))
                                          : CSqlTable::kNone;
        const int32_t indexId = FieldInt<int32_t>(rows[kRsIdMinor]);
        if (indexId >= 2) {
            // A nonclustered index keeps its own; scripted with it, so the replay keeps the space.
            if (compression == CSqlTable::kRowCompression || compression == CSqlTable::kPageCompression)
                m_indexCompression[{objectId, indexId}] = uint8_t(compression);
            continue;
        }
        CSqlObject* found = container->FindObject(objectId);
        if (found) m_knownRowsets.insert(FieldInt<uint64_t>(rows[kRsRowsetId]));
        if (!found) {
            m_orphanRowsets[objectId] = {FieldInt<uint64_t>(rows[kRsRowsetId]), FieldInt<uint64_t>(rows[kRsRcRows]),
                                         compression};
            continue;
        }
        auto* owner = dynamic_cast<CSqlTable*>(found);
        if (!owner) continue;
        if (compression != CSqlTable::kNone) owner->SetCompression(compression);
        if (partition > 1) {
            STTablePartition& p = later[owner][partition];
            p.nNumber = partition;
            p.nRowsetId = FieldInt<uint64_t>(rows[kRsRowsetId]);
            p.nCatalogRecords = FieldInt<uint64_t>(rows[kRsRcRows]);
            continue;
        }
        owner->SetRowsetId(FieldInt<uint64_t>(rows[kRsRowsetId]));
        owner->SetRecords(FieldInt<uint64_t>(rows[kRsRcRows]));
        owner->SetCatalogRecords(FieldInt<uint64_t>(rows[kRsRcRows]));
    }
    // A partitioned table's rows are those of all its partitions.
    for (auto& [owner, partitions] : later) {
        for (auto& [number, p] : partitions) {
            m_partitionRowsets[p.nRowsetId] = {owner, owner->GetLaterPartitions().size()};
            owner->SetCatalogRecords(owner->GetCatalogRecords() + p.nCatalogRecords);
            owner->GetLaterPartitions().push_back(p);
        }
        owner->SetRecords(owner->GetCatalogRecords());
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildColPars(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kCpColumns);
    if (!rows.IsOpen() || !container) return false;
    int32_t placeholders = 0;
    std::set<uint32_t> madeHere;  // placeholder tables of objects sysschobjs did not describe
    while (rows.Next()) {
        const uint32_t ownerId = FieldInt<uint32_t>(rows[kCpId]);
        // Columns of the server's own objects (negative ids) would make placeholder tables.
        if (static_cast<int32_t>(ownerId) < 0) continue;
        const int32_t status = FieldInt<int32_t>(rows[kCpStatus]);
        auto column = std::make_unique<CSqlColumn>();
        column->SetColName(FieldWideText(rows[kCpName]));
        column->SetColObjId(ownerId);
        column->SetDataType(FieldInt<uint8_t>(rows[kCpXType]));
        column->SetTypeState(static_cast<uint8_t>(static_cast<int8_t>(status % 2)));
        column->SetUserDataType(static_cast<int16_t>(FieldInt<int32_t>(rows[kCpUType])));
        column->SetLength(FieldInt<int16_t>(rows[kCpLength]));
        column->SetPrecision(FieldInt<uint8_t>(rows[kCpPrec]));
        column->SetScale(FieldInt<uint8_t>(rows[kCpScale]));
        column->SetColId(FieldInt<uint32_t>(rows[kCpColId]));
        column->SetColDefId(FieldInt<uint32_t>(rows[kCpDflt]));
        column->SetColRuleId(FieldInt<uint32_t>(rows[kCpChk]));
        // Without it every column's text was widened with the database's code page.
        column->SetCollationId(FieldInt<int32_t>(rows[kCpCollationId]));
        column->SetColumnIdentity(DecodeIdentity2005(FieldBytes(rows[kCpIdtVal]), (status & kColParsIdentity) != 0,
                                                     {column->GetDataType(), column->GetPrecision(), column->GetScale()}));
        column->SetComputed((status & kColParsComputed) != 0);
        column->SetSparse((status & kColParsSparse) != 0);
        column->SetColumnSet((status & kColParsColumnSet) != 0);
        column->SetTraits(TraitsOfStatus(static_cast<uint32_t>(status)));
        // A vector is stored as varbinary; its user type tells it from one.
        if (column->GetDataType() == xtype::kVarBinary && column->GetUserDataType() == xtype::kVectorUserType)
            column->SetDataType(xtype::kVector);

        CSqlObject* found = container->FindObject(ownerId);
        auto* owner = dynamic_cast<CSqlTable*>(found);
        // The system base tables' own columns are listed too: with sysschobjs lost they would
        // otherwise come back as tables of catalog data beside the user's.
        if (!found && FieldInt<int16_t>(rows[kCpNumber]) == 0 && !IsSystemObjectId(ownerId)) {
            owner = new CSqlTable;
            owner->SetName(u"RecTab##" + Utf8ToUtf16(std::to_string(placeholders++)));
            owner->SetId(ownerId);
            owner->SetObjType(u"U ");
            owner->AddFallback("its sysschobjs row is lost: object " + std::to_string(ownerId) +
                               " was found by its columns' rows");
            if (auto orphan = m_orphanRowsets.find(ownerId); orphan != m_orphanRowsets.end()) {
                owner->SetRowsetId(orphan->second.nRowsetId);
                owner->SetRecords(orphan->second.nRows);
                owner->SetCatalogRecords(orphan->second.nRows);
                owner->SetCompression(orphan->second.eCompression);
            }
            AddTail(container->m_pObjectList, static_cast<CSqlObject*>(owner));
            AddToCounter(CPregressStatus::GetTableCount, CPregressStatus::SetTableCount);
            madeHere.insert(ownerId);
        }
        // A view's or a function's column keeps the identity mark of the column it shows, but
        // only a table's identity column has its seed and increment: such a placeholder is no
        // table.
        if (owner && madeHere.count(ownerId) && column->GetColumnIdentity().bValuesLost) m_moduleTables.insert(ownerId);
        if (owner) {
            NoteLostIdentity(*owner, *column);
            AddTail(owner->m_pColumnList, column.release());
        }
    }
    return rows.Finished();
}

void CSqlTableParser2005::AdoptOrphanRowsets(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return;
    for (const auto& [objectId, orphan] : m_orphanRowsets) {
        if (IsStopRequested()) return;
        if (container->FindObject(objectId) || IsSystemObjectId(objectId) || static_cast<int32_t>(objectId) < 0)
            continue;
        std::u16string name;
        for (int32_t n = 0; name.empty() || container->m_pObjectList->SearchNode(name); ++n)
            name = u"RecTab##" + Utf8ToUtf16(std::to_string(n));
        auto* owner = new CSqlTable;
        owner->SetName(name);
        owner->SetId(objectId);
        owner->SetObjType(u"U ");
        owner->SetRowsetId(orphan.nRowsetId);
        owner->SetRecords(orphan.nRows);
        owner->SetCatalogRecords(orphan.nRows);
        owner->SetCompression(orphan.eCompression);
        owner->AddFallback("the catalog rows that name it and define its columns are lost; object " +
                           std::to_string(objectId) + " was found by its rowset " + std::to_string(orphan.nRowsetId));
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(owner));
        AddToCounter(CPregressStatus::GetTableCount, CPregressStatus::SetTableCount);
    }
}

bool CSqlTableParser2005::BuildRowsetColumns(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kRcColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTableByRowset(container, FieldInt<uint64_t>(rows[kRcRowsetId]));
        if (!owner) continue;
        CSqlColumn* column = FindColumn(owner, FieldInt<uint32_t>(rows[kRcRowsetColId]));
        if (!column) {
            // A column syscolpars did not give: it may come back from syshobtcolumns.
            if (owner->GetObjType() == u"U " && FieldInt<uint32_t>(rows[kRcRowsetColId]) <= sys2008::kLastColumnId)
                m_lostColumnIds[owner->GetId()][FieldInt<int32_t>(rows[kRcHobtColId])] =
                    FieldInt<uint32_t>(rows[kRcRowsetColId]);
            continue;
        }
        SetPhysicalColumn(column, FieldInt<int32_t>(rows[kRcHobtColId]));
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildHobtColumns(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kHcColumns);
    if (!rows.IsOpen()) return false;
    std::map<uint32_t, std::vector<sys2008::STRowsetColumn>> lost;  // by table id
    std::map<uint32_t, std::vector<sys2008::STRowsetColumn>> partly;
    while (rows.Next()) {
        CSqlTable* owner = FindTableByRowset(container, FieldInt<uint64_t>(rows[kHcHobtId]));
        if (!owner) continue;
        const int32_t physical = FieldInt<int32_t>(rows[kHcHobtColumnId]);
        const int16_t nullBit = FieldInt<int16_t>(rows[kHcNullBitLeaf]);
        // A table that kept some columns: only a column sysrowsetcolumns names and syscolpars
        // did not give is lost (a dropped column has no sysrowsetcolumns row).
        const auto ids = m_lostColumnIds.find(owner->GetId());
        const bool partlyLost = owner->m_pColumnList->m_pHead && ids != m_lostColumnIds.end() &&
                                ids->second.count(physical) != 0;
        if (owner->GetObjType() == u"U " && (!owner->m_pColumnList->m_pHead || partlyLost)) {
            // Column ids from sysrowsetcolumns where it kept them; a table created in one go
            // numbers them as its physical columns.
            sys2008::STRowsetColumn entry;
            entry.nColId = static_cast<uint32_t>(physical);
            if (ids != m_lostColumnIds.end())
                if (const auto id = ids->second.find(physical); id != ids->second.end()) entry.nColId = id->second;
            // Hobt column 0 is the uniquifier of a clustered index that is not unique: it keeps
            // its variable slot in the records, but it is no column of the table.
            if (entry.nColId > sys2008::kLastColumnId || physical == 0) continue;
            entry.nPhysicalId = physical;
            entry.nOffset = FieldInt<int16_t>(rows[kHcOffsetLeaf]);
            entry.nNullBit = nullBit;
            entry.nBitPos = FieldInt<uint8_t>(rows[kHcBitPosLeaf]);
            entry.bTyped = true;
            entry.type = {FieldInt<uint8_t>(rows[kHcXType]), FieldInt<int16_t>(rows[kHcLength]),
                          FieldInt<uint8_t>(rows[kHcPrec]), FieldInt<uint8_t>(rows[kHcScale]),
                          FieldInt<int32_t>(rows[kHcCollationId])};
            (partlyLost ? partly : lost)[owner->GetId()].push_back(entry);
            continue;
        }
        bool placed = false;
        for (CSqlColumn* column = owner->m_pColumnList->m_pHead; column; column = column->m_pNext) {
            if (column->GetPhysicalColId() == 0 || column->GetPhysicalColId() != physical) continue;
            SetLeafPlacement(column, FieldInt<int16_t>(rows[kHcOffsetLeaf]), FieldInt<uint8_t>(rows[kHcBitPosLeaf]),
                             nullBit);
            NoteVarDecimal(owner, column);
            placed = true;
        }
        if (!placed && owner->GetObjType() == u"U ") {
            const int16_t offset = FieldInt<int16_t>(rows[kHcOffsetLeaf]);
            const int16_t length =
                FieldInt<uint8_t>(rows[kHcXType]) == xtype::kBit ? int16_t(1) : FieldInt<int16_t>(rows[kHcLength]);
            owner->GetVacatedColumns().push_back({nullBit, offset, offset > 0 ? length : int16_t(0)});
        }
    }
    for (auto& [id, columns] : lost)
        if (sys2008::RebuildColumns(FindTable(container, id), std::move(columns))) NoteRebuiltColumns(id);
    for (auto& [id, columns] : partly)
        if (sys2008::AddLostColumns(FindTable(container, id), std::move(columns))) NoteRebuiltColumns(id, true);
    m_lostColumnIds.clear();
    return rows.Finished();
}

bool CSqlTableParser2005::BuildAllocUnits(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kAuColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        // Units of objects the catalog still names (an indexed view's, an internal table's) are
        // theirs, even when no table here takes them.
        if (m_knownRowsets.count(FieldInt<uint64_t>(rows[kAuOwnerId])))
            m_knownUnits.insert(FieldInt<uint64_t>(rows[kAuAuId]));
        const uint64_t rowset = FieldInt<uint64_t>(rows[kAuOwnerId]);
        const uint16_t group = FieldInt<uint16_t>(rows[kAuFgId]);
        if (FieldInt<uint8_t>(rows[kAuType]) != kInRowDataUnit) {
            // The table's long values (and row-overflow values) may live on a filegroup of their
            // own; their pages carry the unit's id, a later partition's too.
            CSqlTable* owner = FindTableByRowset(container, rowset);
            if (owner && group != 0) owner->SetTextFileGroupId(group);
            if (const auto later = m_partitionRowsets.find(rowset); !owner && later != m_partitionRowsets.end())
                owner = later->second.first;
            if (owner) owner->AddLongValueUnit(FieldInt<uint64_t>(rows[kAuAuId]));
            continue;
        }
        const int32_t dataPages = static_cast<int32_t>(FieldInt<uint64_t>(rows[kAuPcData]) & 0xFFFFFFFFu);
        if (const auto later = m_partitionRowsets.find(rowset); later != m_partitionRowsets.end()) {
            STTablePartition& p = later->second.first->GetLaterPartitions()[later->second.second];
            p.nAllocUnitId = FieldInt<uint64_t>(rows[kAuAuId]);
            p.firstIAMPage = FieldPageId(rows[kAuPgFirstIam]);
            p.firstPage = FieldPageId(rows[kAuPgFirst]);
            p.nDataPages = dataPages;
            p.nFileGroupId = group;
            continue;
        }
        CSqlTable* owner = FindTableByRowset(container, rowset);
        if (!owner) continue;
        owner->GetPageList().RemoveAll();
        owner->GetPageList().Add(FieldPageId(rows[kAuPgFirst]));
        owner->SetDataPages(dataPages);
        owner->SetFirstIAMPage(FieldPageId(rows[kAuPgFirstIam]));
        owner->SetAllocUnitId(FieldInt<uint64_t>(rows[kAuAuId]));
        owner->SetFileGroupId(group);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildIsCols(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kIcColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTable(container, FieldInt<uint32_t>(rows[kIcIdMajor]));
        if (owner) {
            STIndexColumn entry;
            entry.nSubId = FieldInt<int32_t>(rows[kIcSubId]);
            entry.nColId = FieldInt<uint16_t>(rows[kIcIntProp]);
            entry.nStatus = FieldInt<uint32_t>(rows[kIcStatus]);
            entry.nKeyOrdinal = FieldInt<uint8_t>(rows[kIcTinyProp1]);
            m_indexColumns[{owner->GetId(), FieldInt<int32_t>(rows[kIcIdMinor])}].push_back(entry);
        }
        if (!owner || FieldInt<uint8_t>(rows[kIcTinyProp1]) == 0) continue;
        CSqlColumn* column = FindColumn(owner, FieldInt<uint16_t>(rows[kIcIntProp]));
        if (!column) continue;
        const int16_t indexId = static_cast<int16_t>(FieldInt<int32_t>(rows[kIcIdMinor]));
        // The clustered index keeps its columns: a later index over the same column must not
        // take the primary key's place.
        if (column->GetIndexId() == kClusteredIndexId && indexId != kClusteredIndexId) continue;
        column->SetIndexId(indexId);
        column->SetIndexOrder(static_cast<int16_t>(FieldInt<uint32_t>(rows[kIcStatus]) & kIsColsDescending));
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildIdxStats(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kIsColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        CSqlTable* owner = FindTable(container, FieldInt<uint32_t>(rows[kIsId]));
        if (!owner) continue;
        const int32_t indexId = FieldInt<int32_t>(rows[kIsIndId]);
        if (indexId < 2) {
            owner->SetDataIndexId(indexId);
            // The heap or the clustered index holds the rows: where they were created.
            owner->SetDataSpaceIds(FieldInt<int32_t>(rows[kIsDataSpace]), FieldInt<int32_t>(rows[kIsLobDs]));
        }
        if (indexId <= 0) continue;
        const std::u16string name = FieldWideText(rows[kIsName]);
        const uint32_t rawStatus = FieldInt<uint32_t>(rows[kIsStatus]);
        const int32_t status = ConvertIndexStatus(rawStatus);
        const uint8_t fill = FieldInt<uint8_t>(rows[kIsFillFact]);
        const uint8_t type = FieldInt<uint8_t>(rows[kIsType]);
        // Heaps (type 0) are no index; every other kind is listed, so none is lost in silence.
        if ((rawStatus & kIdxStatsIsIndex) != 0 && type != 0) AddToIndexList(owner, indexId, name, status, fill, type);
        for (CSqlColumn* column = owner->m_pColumnList->m_pHead; column; column = column->m_pNext) {
            if (column->GetIndexId() != indexId) continue;
            column->SetIndexName(name);
            column->SetIndexFillFactor(fill);
            column->SetIndexStatus(status);
        }
    }
    return rows.Finished();
}

void CSqlTableParser2005::AddToIndexList(CSqlTable* owner, int32_t indexId, const std::u16string& name,
                                         int32_t status, uint8_t fillFactor, uint8_t type) {
    if (owner->FindIndex(indexId)) return;
    STSqlIndex index;
    index.strName = name;
    index.nIndexId = indexId;
    index.nStatus = status;
    index.nFillFactor = fillFactor;
    index.bClustered = type == kIdxTypeClustered;
    index.nType = type;
    if (index.bClustered && (owner->GetCompression() == CSqlTable::kRowCompression ||
                             owner->GetCompression() == CSqlTable::kPageCompression))
        index.nCompression = uint8_t(owner->GetCompression());
    if (const auto level = m_indexCompression.find({owner->GetId(), indexId}); level != m_indexCompression.end())
        index.nCompression = level->second;
    auto found = m_indexColumns.find({owner->GetId(), indexId});
    if (found != m_indexColumns.end()) {
        // Rows come in column id order; the key order is the ordinal, included columns keep
        // the order of their rows.
        std::vector<STIndexColumn> columns = found->second;
        std::stable_sort(columns.begin(), columns.end(),
                         [](const STIndexColumn& a, const STIndexColumn& b) { return a.nKeyOrdinal < b.nKeyOrdinal; });
        for (const STIndexColumn& column : columns) {
            if (column.nColId == 0) continue;
            index.columns.push_back(column.nColId);
            if ((column.nStatus & kIsColsIncluded) != 0)
                index.included.push_back(column.nColId);
            else if (column.nKeyOrdinal != 0)
                index.keys.push_back({column.nColId, (column.nStatus & kIsColsDescending) != 0});
        }
    }
    owner->AddIndex(std::move(index));
}

bool CSqlTableParser2005::BuildObjValues(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kOvColumns);
    if (!rows.IsOpen()) return false;
    while (rows.Next()) {
        const uint8_t valueClass = FieldInt<uint8_t>(rows[kOvValClass]);
        bool guessed = false;
        if (valueClass == kObjValueComputedColumn) {
            container->m_computedColumnIds[FieldInt<uint32_t>(rows[kOvObjId])].push_back(
                FieldInt<uint32_t>(rows[kOvSubObjId]));
            SetComputedText(*container, rows[kOvObjId], rows[kOvSubObjId],
                            ModuleText(*container, FieldBytes(rows[kOvImageVal]), FieldBytes(rows[kOvValue]), &guessed));
            continue;
        }
        if (IsColumnPropertyClass(valueClass)) {
            if (const std::optional<int64_t> value = VariantInteger(FieldBytes(rows[kOvValue])))
                ApplyColumnProperty(*container, valueClass, rows[kOvObjId], rows[kOvSubObjId],
                                    FieldInt<int32_t>(rows[kOvValNum]), *value);
            continue;
        }
        // Other value classes hold facts of internal tables and the like, not module text.
        if (valueClass != kObjValueModuleText) continue;
        CSqlObject* found = container->FindObject(FieldInt<uint32_t>(rows[kOvObjId]));
        if (found && dynamic_cast<CSqlTable*>(found) && found->GetObjType() == u"U ") {
            m_moduleTables.insert(found->GetId());
            continue;
        }
        auto* owner = dynamic_cast<CSqlObjectProps*>(found);
        if (!owner || !owner->GetValue().empty()) continue;
        const std::u16string text =
            ModuleText(*container, FieldBytes(rows[kOvImageVal]), FieldBytes(rows[kOvValue]), &guessed);
        if (text.empty()) continue;
        if (guessed) container->m_guessedTextModules.push_back(owner->GetId());
        owner->SetValue(text);
        CountModule(*owner);
    }
    return rows.Finished();
}
