// Foreign keys (sysreferences) and user-defined types (systypes) of a SQL Server 2000 catalog.
#include <vector>

#include "api/EngineFlags.h"
#include "catalog2000/CatalogField.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "pages/ByteOrder.h"

using namespace ferrox;
using namespace ferrox::sys2000;

namespace {

// The first keyCount column ids of a forkeys / refkeys value; fewer when the value is short,
// so a damaged count never reads past it.
std::vector<uint32_t> ReferenceColumns(const std::vector<uint8_t>& keys, uint16_t keyCount) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < keyCount && (i + 1) * kReferenceKeySize <= keys.size(); ++i)
        ids.push_back(LoadU16(keys.data() + i * kReferenceKeySize));
    return ids;
}

}  // namespace

bool CSqlTableParser::BuildForeignKeys(CSqlDataContainer* container, CSqlTable* sysReferences) {
    if (IsStopRequested() || !container || !sysReferences) return false;
    CCatalogRows row(kSysReferencesFieldCount);
    if (!row.Open(sysReferences->m_strRecordStorePath)) return false;

    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;

        auto* key = dynamic_cast<CSqlObjectKeys*>(container->FindObject(FieldInt<uint32_t>(row[kRefConstId])));
        // The sysobjects row names the constraint; a reference row without one has no name
        // to script it under.
        if (!key || key->GetObjType() != u"F ") continue;
        const uint16_t keyCount = FieldInt<uint16_t>(row[kRefKeyCnt]);
        key->SetObjIdFKey(FieldInt<uint32_t>(row[kRefFKeyId]));
        key->SetObjIdPKey(FieldInt<uint32_t>(row[kRefRKeyId]));
        key->SetKeyIndexId(FieldInt<int16_t>(row[kRefRKeyIndId]));
        std::vector<uint32_t> foreign = ReferenceColumns(FieldBytes(row[kRefForKeys]), keyCount);
        std::vector<uint32_t> referenced = ReferenceColumns(FieldBytes(row[kRefRefKeys]), keyCount);
        // Columns pair up by position: lists of different lengths (a damaged count or value)
        // no longer say which column refers to which, so the key keeps no columns at all.
        if (foreign.size() != referenced.size()) {
            foreign.clear();
            referenced.clear();
        }
        key->GetFKeyColId() = std::move(foreign);
        key->GetPKeyColId() = std::move(referenced);
    }
}

bool CSqlTableParser::BuildUserTypes(CSqlDataContainer* container, CSqlTable* sysTypes) {
    if (IsStopRequested() || !container || !sysTypes || !container->m_pUserTypeList) return false;
    CCatalogRows row(kSysTypesFieldCount);
    if (!row.Open(sysTypes->m_strRecordStorePath)) return false;

    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;

        const int16_t userType = FieldInt<int16_t>(row[kTypXUserType]);
        if (userType <= kLastSystemUserType) continue;
        auto* type = new CSqlUserType;
        type->SetTypeName(FieldWideText(row[kTypName]));
        type->SetDataType(FieldInt<uint8_t>(row[kTypXType]));
        type->SetStatus(FieldInt<uint8_t>(row[kTypStatus]));
        type->SetUserDataType(userType);
        type->SetLength(FieldInt<int16_t>(row[kTypLength]));
        type->SetPrecision(FieldInt<uint8_t>(row[kTypXPrec]));
        type->SetScale(FieldInt<uint8_t>(row[kTypXScale]));
        type->SetTypeDefId(FieldInt<int32_t>(row[kTypTDefault]));
        type->SetTypeRuleId(FieldInt<int32_t>(row[kTypDomain]));
        type->SetOwnerId(FieldInt<int16_t>(row[kTypUid]));
        type->SetCollationId(FieldInt<int32_t>(row[kTypCollationId]));
        AddTail(container->m_pUserTypeList, type);
    }
}

bool CSqlTableParser::BuildUsers(CSqlDataContainer* container, CSqlTable* sysUsers) {
    if (IsStopRequested() || !container || !sysUsers) return false;
    CCatalogRows row(kSysUsersFieldCount);
    if (!row.Open(sysUsers->m_strRecordStorePath)) return false;
    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;
        const std::u16string name = FieldWideText(row[kUsrName]);
        if (!name.empty()) container->m_schemaNames[FieldInt<int16_t>(row[kUsrUid])] = name;
    }
}

bool CSqlTableParser::BuildFileGroups(CSqlDataContainer* container, CSqlTable* sysFileGroups) {
    if (IsStopRequested() || !container || !sysFileGroups) return false;
    CCatalogRows row(kSysFileGroupsFieldCount);
    if (!row.Open(sysFileGroups->m_strRecordStorePath)) return false;
    for (;;) {
        const CCatalogRows::ERead read = row.Next();
        if (read == CCatalogRows::ERead::kStopped) return false;
        if (read == CCatalogRows::ERead::kEnd) return true;
        const std::u16string name = FieldWideText(row[kFgGroupName]);
        if (!name.empty()) container->m_dataSpaces[FieldInt<int16_t>(row[kFgGroupId])].strName = name;
    }
}
