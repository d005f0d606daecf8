// Objects and columns of a SQL Server 2000 catalog, from sysobjects and syscolumns.
#include <memory>
#include <string>

#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog2000/CatalogField.h"
#include "catalog2000/ColumnIdentity2000.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "platform/TextCodec.h"

using namespace ferrox;
using namespace ferrox::sys2000;

namespace {

const std::u16string kUserTable = u"U ";
const std::u16string kSystemTable = u"S ";
const std::u16string kForeignKey = u"F ";
const std::u16string kPrimaryKey = u"PK";
// Holds the diagram designer's properties; a user table to the server but not to the user.
const std::u16string kDiagramPropertiesTable = u"dtproperties";
const std::u16string kPlaceholderPrefix = u"RecTab##";

CSqlObject* NewObjectOfType(const std::u16string& type) {
    if (type == kUserTable || type == kSystemTable) return new CSqlTable;
    if (type == kForeignKey || type == kPrimaryKey) return new CSqlObjectKeys;
    return new CSqlObjectProps;
}

void ApplyObjectStatus(CSqlObject* object, uint32_t status) {
    object->SetObjStatus(status);
    object->SetShipped((status & kObjStatusShipped) != 0);
    object->SetSystemNamed((status & kObjStatusSystemNamed) != 0);
    if (KeepsModuleOptions(object->GetObjType()))
        object->SetModuleOptions((status & kObjStatusQuotedIdentifier) != 0, (status & kObjStatusAnsiNulls) != 0);
    if (auto* key = dynamic_cast<CSqlObjectKeys*>(object); key && object->GetObjType() == kForeignKey) {
        key->SetNotTrusted((status & kObjStatusNotTrusted) != 0);
        key->SetDisabled((status & kObjStatusDisabled) != 0);
    }
}

void IncrementTableCount() { CPregressStatus::SetTableCount(CPregressStatus::GetTableCount() + 1); }

void ResetObjectCounters() {
    CPregressStatus::SetTableCount(0);
    CPregressStatus::SetViewsCount(0);
    CPregressStatus::SetSPCount(0);
    CPregressStatus::SetRulesCount(0);
    CPregressStatus::SetTriggersCount(0);
    CPregressStatus::SetDefaultsCount(0);
    CPregressStatus::SetUserFunctionCount(0);
}

// syscolumns.colstat: the column is computed.
constexpr uint16_t kColStatComputed = 0x4;

CSqlColumn* NewColumn(const CCatalogRows& row) {
    auto* column = new CSqlColumn;
    column->SetColName(FieldWideText(row[kColName]));
    column->SetColObjId(FieldInt<uint32_t>(row[kColId]));
    column->SetDataType(FieldInt<uint8_t>(row[kColXType]));
    column->SetTypeState(FieldInt<uint8_t>(row[kColTypeStat]));
    column->SetUserDataType(FieldInt<int16_t>(row[kColXUserType]));
    column->SetLength(FieldInt<int16_t>(row[kColLength]));
    column->SetPrecision(FieldInt<uint8_t>(row[kColXPrec]));
    column->SetScale(FieldInt<uint8_t>(row[kColXScale]));
    column->SetColId(FieldInt<uint16_t>(row[kColColId]));
    column->SetXOffset(FieldInt<int16_t>(row[kColXOffset]));
    column->SetBitPos(FieldInt<uint8_t>(row[kColBitPos]));
    column->SetColDefId(FieldInt<uint32_t>(row[kColCDefault]));
    column->SetColRuleId(FieldInt<uint32_t>(row[kColDomain]));
    column->SetColOrder(FieldInt<int16_t>(row[kColColOrder]));
    // Without it every column's text was widened with the database's code page.
    column->SetCollationId(FieldInt<int32_t>(row[kColCollationId]));
    const std::vector<uint8_t> autoval = FieldBytes(row[kColAutoVal]);
    column->SetColumnIdentity(DecodeIdentity2000(
        autoval.data(), autoval.size(), {column->GetDataType(), column->GetPrecision(), column->GetScale()}));
    column->SetComputed((FieldInt<uint16_t>(row[kColColStat]) & kColStatComputed) != 0);
    return column;
}

}  // namespace

bool CSqlTableParser::BuildObjects(CSqlDataContainer* container, CSqlTable* sysObjects) {
    if (IsStopRequested()) return false;
    ResetObjectCounters();
    if (!container || !sysObjects) return false;
    CCatalogRows row(kSysObjectsFieldCount);
    if (!row.Open(sysObjects->m_strRecordStorePath)) return false;

    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;

        const std::u16string type = FieldAnsiText(row[kObjXType]);
        CSqlObject* object = NewObjectOfType(type);
        object->SetName(FieldWideText(row[kObjName]));
        object->SetId(FieldInt<uint32_t>(row[kObjId]));
        object->SetObjType(type);
        object->SetOwnerId(FieldInt<int16_t>(row[kObjUid]));
        object->SetParentObj(FieldInt<uint32_t>(row[kObjParentObj]));
        // info of a default or check constraint is the column it belongs to (0: the table's).
        if (type == u"D " || type == u"C ") object->SetParentColumn(FieldInt<int16_t>(row[kObjInfo]));
        ApplyObjectStatus(object, FieldInt<uint32_t>(row[kObjStatus]));
        AddTail(container->m_pObjectList, object);
        if (type == kUserTable && object->GetName() != kDiagramPropertiesTable) IncrementTableCount();
    }
}

bool CSqlTableParser::BuildColumns(CSqlDataContainer* container, CSqlTable* sysColumns) {
    if (IsStopRequested() || !container || !sysColumns) return false;
    CCatalogRows row(kSysColumnsFieldCount);
    if (!row.Open(sysColumns->m_strRecordStorePath)) return false;
    int placeholders = 0;
    CSqlList<CSqlObject>* objects = container->m_pObjectList;

    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;

        std::unique_ptr<CSqlColumn> column(NewColumn(row));
        const uint32_t ownerId = column->GetColObjId();
        CSqlObject* owner = objects->m_pHead ? objects->m_pHead->Search(ownerId) : nullptr;
        // Columns of a table whose sysobjects row is lost still carry their data: a
        // placeholder table keeps them decodable. Procedure parameters (number != 0) and
        // rows without a storage position are not table columns.
        if (!owner && FieldInt<int16_t>(row[kColNumber]) == 0 && column->GetXOffset() != 0 &&
            !IsSystemObjectId(ownerId)) {
            auto* placeholder = new CSqlTable;
            placeholder->SetName(kPlaceholderPrefix + ferrox::Utf8ToUtf16(std::to_string(placeholders)));
            placeholder->SetId(ownerId);
            placeholder->SetObjType(kUserTable);
            placeholder->AddFallback("its sysobjects row is lost: object " + std::to_string(ownerId) +
                                     " was found by its columns' rows");
            AddTail(objects, placeholder);
            ++placeholders;
            IncrementTableCount();
            owner = placeholder;
        }
        if (auto* table = dynamic_cast<CSqlTable*>(owner)) {
            NoteLostIdentity(*table, *column);
            AddTail(table->m_pColumnList, column.release());
        }
    }
}
