#include "SchemaText.h"

#include <algorithm>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

namespace schematest {

namespace {

std::string U8(const std::u16string& s) { return ferrox::Utf16ToUtf8(s); }
std::string Flag(bool b) { return b ? "1" : "0"; }

const CSqlTable* Table(const CSqlDataContainer& c, uint32_t id) {
    CSqlObject* head = c.m_pObjectList->m_pHead;
    return dynamic_cast<const CSqlTable*>(head ? head->Search(id) : nullptr);
}

std::string ColumnName(const CSqlTable* table, uint32_t colId) {
    if (!table) return "?";
    for (const CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (c->GetColId() == colId) return U8(c->GetColName());
    return "?" + std::to_string(colId);
}

std::string Columns(const CSqlTable* table, const std::vector<uint32_t>& ids) {
    std::string text;
    for (uint32_t id : ids) text += (text.empty() ? "" : ",") + ColumnName(table, id);
    return text;
}

}  // namespace

STSchemaLines FromCatalog(const CSqlDataContainer& container) {
    STSchemaLines lines;
    for (const CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        if (const auto* key = dynamic_cast<const CSqlObjectKeys*>(o); key && o->GetObjType() == u"F ") {
            const CSqlTable* from = Table(container, key->GetObjIdFKey());
            const CSqlTable* to = Table(container, key->GetObjIdPKey());
            const STSqlIndex* keyIndex = to ? to->FindIndex(key->GetKeyIndexId()) : nullptr;
            lines.foreignKeys.push_back(U8(o->GetName()) + " | " + (from ? U8(from->GetName()) : "?") + " (" +
                                        Columns(from, key->GetFKeyColId()) + ") -> " +
                                        (to ? U8(to->GetName()) : "?") + " (" + Columns(to, key->GetPKeyColId()) +
                                        ") via " + (keyIndex ? U8(keyIndex->strName) : "?") +
                                        " | not trusted " + Flag(key->IsNotTrusted()) + " disabled " +
                                        Flag(key->IsDisabled()) + " system named " + Flag(o->IsSystemNamed()));
        }
        const auto* table = dynamic_cast<const CSqlTable*>(o);
        if (!table || o->GetObjType() != u"U ") continue;
        for (const STSqlIndex& index : table->GetIndexList()) {
            std::string keys;
            for (const STSqlIndexKey& k : index.keys)
                keys += (keys.empty() ? "" : ",") + ColumnName(table, k.nColId) + (k.bDescending ? " DESC" : "");
            lines.indexes.push_back(U8(table->GetName()) + "." + U8(index.strName) + " #" +
                                    std::to_string(index.nIndexId) + (index.bClustered                             ? " CLUSTERED"
                                     : index.nType <= STSqlIndex::kNonclustered ? " NONCLUSTERED"
                                                                                : " type " + std::to_string(index.nType)) +
                                    " unique " + Flag(index.IsUnique()) + " pk " + Flag(index.IsPrimaryKey()) +
                                    " uq " + Flag(index.IsUniqueConstraint()) + " fill " +
                                    std::to_string(index.nFillFactor) + " (" + keys + ") include (" +
                                    Columns(table, index.included) + ")");
        }
    }
    if (container.m_pUserTypeList) {
        for (const CSqlUserType* t = container.m_pUserTypeList->m_pHead; t; t = t->m_pNext)
            lines.userTypes.push_back(U8(t->GetTypeName()) + " #" + std::to_string(t->GetUserDataType()) + " xtype " +
                                      std::to_string(t->GetDataType()) + " length " + std::to_string(t->GetLength()) +
                                      " prec " + std::to_string(t->GetPrecision()) + " scale " +
                                      std::to_string(t->GetScale()) + " nullable " + Flag((t->GetStatus() & 1) == 0) +
                                      " owner " + std::to_string(t->GetOwnerId()) + " default " +
                                      std::to_string(t->GetTypeDefId()) + " rule " + std::to_string(t->GetTypeRuleId()));
    }
    std::sort(lines.foreignKeys.begin(), lines.foreignKeys.end());
    std::sort(lines.indexes.begin(), lines.indexes.end());
    std::sort(lines.userTypes.begin(), lines.userTypes.end());
    return lines;
}

}  // namespace schematest
