// Foreign keys (syssingleobjrefs), user-defined types (sysscalartypes) and the marks the
// server's tools put on their own objects (sysxprops) of a SQL Server 2005 catalog.
#include <map>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog2000/CatalogField.h"
#include "catalog2005/BuilderSupport.h"
#include "catalog2005/SqlTableParser2005.h"
#include "catalog2005/SystemLayouts2005.h"

using namespace ferrox;
using namespace ferrox::sys2005;
using namespace ferrox::builders;

namespace {

CSqlObject* FindObject(CSqlDataContainer* container, uint32_t id) {
    return container ? container->FindObject(id) : nullptr;
}

// The column pairs of one foreign key, by ordinal: rows may come in any order, and a missing
// row must not shift the pairs after it onto the wrong partner.
struct STKeyColumns {
    std::map<int32_t, uint32_t> foreign;
    std::map<int32_t, uint32_t> referenced;
    uint32_t nReferencingTable = 0;
};

std::vector<uint32_t> Ordered(const std::map<int32_t, uint32_t>& byOrdinal) {
    std::vector<uint32_t> ids;
    for (const auto& [ordinal, colId] : byOrdinal) ids.push_back(colId);
    return ids;
}

}  // namespace

bool CSqlTableParser2005::BuildSingleObjRefs(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kSrColumns);
    if (!rows.IsOpen() || !container) return false;
    std::map<CSqlObjectKeys*, STKeyColumns> columns;
    while (rows.Next()) {
        const uint8_t refClass = FieldInt<uint8_t>(rows[kSrClass]);
        if (refClass == kRefClassTypeToTable && FieldInt<int32_t>(rows[kSrDepSubId]) == 0) {
            m_tableTypeObjects[FieldInt<uint32_t>(rows[kSrDepId])] = FieldInt<uint32_t>(rows[kSrIndepId]);
            continue;
        }
        if (refClass != kRefClassKeyIndex && refClass != kRefClassForeignColumn &&
            refClass != kRefClassReferencedColumn)
            continue;
        auto* key = dynamic_cast<CSqlObjectKeys*>(FindObject(container, FieldInt<uint32_t>(rows[kSrDepId])));
        if (!key || key->GetObjType() != u"F ") continue;
        const int32_t ordinal = FieldInt<int32_t>(rows[kSrDepSubId]);
        const uint32_t indepId = FieldInt<uint32_t>(rows[kSrIndepId]);
        const uint32_t indepSubId = FieldInt<uint32_t>(rows[kSrIndepSubId]);
        STKeyColumns& pairs = columns[key];
        if (refClass == kRefClassKeyIndex) {
            key->SetObjIdPKey(indepId);
            key->SetKeyIndexId(static_cast<int32_t>(indepSubId));
        } else if (refClass == kRefClassForeignColumn) {
            pairs.nReferencingTable = indepId;
            pairs.foreign[ordinal] = indepSubId;
        } else {
            pairs.referenced[ordinal] = indepSubId;
        }
    }
    for (auto& [key, pairs] : columns) {
        if (IsStopRequested()) return false;
        key->SetObjIdFKey(pairs.nReferencingTable ? pairs.nReferencingTable : key->GetParentObj());
        // Every ordinal needs both of its columns; a key with a lost row keeps no columns
        // rather than pairing the rest wrongly.
        bool paired = pairs.foreign.size() == pairs.referenced.size();
        for (const auto& [ordinal, colId] : pairs.foreign) paired = paired && pairs.referenced.count(ordinal) != 0;
        key->GetFKeyColId() = paired ? Ordered(pairs.foreign) : std::vector<uint32_t>{};
        key->GetPKeyColId() = paired ? Ordered(pairs.referenced) : std::vector<uint32_t>{};
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildScalarTypes(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kStColumns);
    if (!rows.IsOpen() || !container || !container->m_pUserTypeList) return false;
    while (rows.Next()) {
        const uint32_t id = FieldInt<uint32_t>(rows[kStId]);
        if (id <= kLastSystemScalarType) continue;
        auto* type = new CSqlUserType;
        type->SetTypeName(FieldWideText(rows[kStName]));
        type->SetDataType(FieldInt<uint8_t>(rows[kStXType]));
        type->SetStatus(static_cast<uint8_t>(FieldInt<uint32_t>(rows[kStStatus]) & 0xFF));
        type->SetUserDataType(static_cast<int32_t>(id));
        type->SetLength(FieldInt<int16_t>(rows[kStLength]));
        type->SetPrecision(FieldInt<uint8_t>(rows[kStPrec]));
        type->SetScale(FieldInt<uint8_t>(rows[kStScale]));
        type->SetTypeDefId(FieldInt<int32_t>(rows[kStDflt]));
        type->SetTypeRuleId(FieldInt<int32_t>(rows[kStChk]));
        type->SetOwnerId(FieldInt<int32_t>(rows[kStSchId]));
        type->SetCollationId(FieldInt<int32_t>(rows[kStCollationId]));
        if (const auto table = m_tableTypeObjects.find(id); table != m_tableTypeObjects.end())
            type->SetTableObjectId(table->second);
        AddTail(container->m_pUserTypeList, type);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildXProps(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kXpColumns);
    if (!rows.IsOpen() || !container) return false;
    while (rows.Next()) {
        if (FieldInt<uint8_t>(rows[kXpClass]) != kXPropObjectClass) continue;
        if (FieldWideText(rows[kXpName]) != kToolsSupportProperty) continue;
        if (CSqlObject* object = FindObject(container, FieldInt<uint32_t>(rows[kXpId]))) object->SetShipped(true);
    }
    return rows.Finished();
}

bool CSqlTableParser2005::BuildClsObjs(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, kCoColumns);
    if (!rows.IsOpen() || !container) return false;
    while (rows.Next()) {
        const uint8_t cls = FieldInt<uint8_t>(rows[kCoClass]);
        const int32_t id = FieldInt<int32_t>(rows[kCoId]);
        if (cls == kClsObjDataSpaceClass) {
            CSqlDataContainer::STDataSpace& space = container->m_dataSpaces[id];
            space.strName = FieldWideText(rows[kCoName]);
            space.bPartitionScheme = FieldAnsiText(rows[kCoType]) == u"PS";
            space.nFunctionId = space.bPartitionScheme ? FieldInt<int32_t>(rows[kCoIntProp]) : 0;
            continue;
        }
        if (cls == kClsObjPartitionFunctionClass) {
            container->m_partitionFunctions[id] = FieldWideText(rows[kCoName]);
            continue;
        }
        if (cls != kClsObjSchemaClass) continue;
        const std::u16string name = FieldWideText(rows[kCoName]);
        // An empty name says nothing; the schema then counts as unknown, never as dbo.
        if (!name.empty()) container->m_schemaNames[FieldInt<int32_t>(rows[kCoId])] = name;
    }
    return rows.Finished();
}
