// Objects.sql (modules), DefRule.sql (stand-alone defaults and rules), FKeys.sql (foreign
// keys) and Types.sql (user-defined types).
#include <algorithm>
#include <optional>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/SavingState.h"
#include "export/ScriptText.h"
#include "export/SqlScriptManager.h"

using namespace tarnwick;
using tarnwick::names::Bracket;
using tarnwick::names::Literal;

namespace {

constexpr uint8_t kTableType = 243;

const names::STExportTable* FindPlanned(const std::vector<names::STExportTable>& plan, const CSqlObject* object) {
    for (const names::STExportTable& entry : plan)
        if (entry.pTable == object) return &entry;
    return nullptr;
}

// "[a],\r\n[b]" for the col ids; false when an id names no column of the table, since a
// statement with a guessed column would bind the key to the wrong data.
bool KeyColumnList(const names::STExportTable& entry, const std::vector<uint32_t>& colIds, std::u16string& list) {
    // Inferred columns have ids of their own; a key's ids would name the wrong bytes.
    if (colIds.empty() || entry.pTable->AreColumnsInferred()) return false;
    const std::vector<std::u16string> columnNames = names::ColumnNames(entry.pTable);
    for (size_t k = 0; k < colIds.size(); ++k) {
        size_t index = 0;
        const CSqlColumn* column = entry.pTable->m_pColumnList->m_pHead;
        while (column && column->GetColId() != colIds[k]) {
            column = column->m_pNext;
            ++index;
        }
        if (!column) return false;
        if (k) list += u",\r\n";
        list += u"[" + Bracket(columnNames[index]) + u"]";
    }
    return true;
}

std::u16string ForeignKeyText(const CSqlObjectKeys* key, CSqlObject* objects,
                              const std::vector<names::STExportTable>& plan) {
    const names::STExportTable* referencing = FindPlanned(plan, objects->Search(key->GetObjIdFKey()));
    const names::STExportTable* referenced = FindPlanned(plan, objects->Search(key->GetObjIdPKey()));
    // Columns pair up by position; unequal lists would bind a column to the wrong partner.
    if (!referencing || !referenced || key->GetFKeyColId().size() != key->GetPKeyColId().size()) return {};
    std::u16string fkColumns;
    std::u16string pkColumns;
    if (!KeyColumnList(*referencing, key->GetFKeyColId(), fkColumns) ||
        !KeyColumnList(*referenced, key->GetPKeyColId(), pkColumns))
        return {};
    return u"ALTER TABLE " + referencing->QualifiedName() + u" WITH NOCHECK\r\nADD CONSTRAINT [" +
           Bracket(key->GetName()) + u"] FOREIGN KEY\r\n(\r\n" + fkColumns + u")\r\nREFERENCES " +
           referenced->QualifiedName() + u"\r\n(\r\n" + pkColumns + u")" + std::u16string(script::kGo);
}

// A module's text is only valid under the settings it was created with: double-quoted names
// need QUOTED_IDENTIFIER ON, and a module keeps the ANSI_NULLS setting of its creation.
std::u16string ModuleOptions(const CSqlObject& module) {
    const std::optional<bool> quoted = module.GetQuotedIdentifier();
    const std::optional<bool> ansiNulls = module.GetAnsiNulls();
    if (!quoted || !ansiNulls) return {};
    return std::u16string(u"SET QUOTED_IDENTIFIER ") + (*quoted ? u"ON" : u"OFF") + u"\r\nGO\r\nSET ANSI_NULLS " +
           (*ansiNulls ? u"ON" : u"OFF") + u"\r\nGO\r\n";
}

}  // namespace

bool CSqlScriptManager::WriteObjectScripts(CSqlDataContainer* container) {
    if (!container) return false;
    const std::u16string objectsPath = OutputPath(container, u"Objects.sql");
    const std::u16string defRulePath = OutputPath(container, u"DefRule.sql");
    const std::u16string keysPath = OutputPath(container, u"FKeys.sql");
    CreateScriptFile(objectsPath);
    CreateScriptFile(defRulePath);
    CreateScriptFile(keysPath);
    // DefRule.sql runs first: its defaults and rules, and every script after it, may name them.
    if (IsSavingStopped()) return false;
    AppendBlock(defRulePath, GetCreateSchemaText(container));
    CSqlObject* objects = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
    const std::vector<names::STExportTable> plan = names::BuildExportPlan(container);

    for (CSqlObject* object = objects; object; object = object->m_pNext) {
        if (IsSavingStopped()) return false;
        if (auto* props = dynamic_cast<CSqlObjectProps*>(object)) {
            const std::u16string type = props->GetObjType();
            if (type == u"UQ" || type == u"C " || (type == u"D " && props->GetParentObj() != 0)) continue;
            // The server and its tools create their own objects; replaying them would fail
            // or clash with the ones the target server already has.
            if (props->IsShipped()) continue;
            std::u16string text = props->GetValue();
            if (text.empty()) continue;
            text = ModuleOptions(*props) + script::ClientSafeBatch(text) + std::u16string(script::kGo);
            AppendBlock(type == u"D " || type == u"R " ? defRulePath : objectsPath, text);
        } else if (auto* key = dynamic_cast<CSqlObjectKeys*>(object)) {
            AppendBlock(keysPath, ForeignKeyText(key, objects, plan));
        }
    }
    return true;
}

// "PRIMARY KEY CLUSTERED ( [a] ASC )" for each key of a table type's object; a table type's
// constraints carry no names of their own.
std::u16string TableTypeKeys(const CSqlTable& definition) {
    const std::vector<std::u16string> names = names::ColumnNames(&definition);
    std::u16string text;
    for (const STSqlIndex& index : definition.GetIndexList()) {
        if (!index.IsConstraint()) continue;
        std::u16string keys;
        for (const STSqlIndexKey& key : index.keys) {
            size_t at = 0;
            const CSqlColumn* column = definition.m_pColumnList->m_pHead;
            for (; column && column->GetColId() != key.nColId; column = column->m_pNext) ++at;
            if (!column) return {};
            keys += (keys.empty() ? u"" : u", ") + (u"[" + Bracket(names[at]) + u"]") + (key.bDescending ? u" DESC" : u" ASC");
        }
        if (keys.empty()) continue;
        text += std::u16string(u",\r\n ") + (index.IsPrimaryKey() ? u"PRIMARY KEY " : u"UNIQUE ") +
                (index.bClustered ? u"CLUSTERED" : u"NONCLUSTERED") + u" ( " + keys + u" )";
    }
    return text;
}

std::u16string CSqlScriptManager::TableTypeText(CSqlDataContainer* container, const CSqlUserType& type) {
    auto* definition = dynamic_cast<CSqlTable*>(container->FindObject(type.GetTableObjectId()));
    // Without its table-type object the type's columns are unknown; a guessed definition
    // would make a different type.
    if (type.GetTableObjectId() == 0 || !definition || !definition->m_pColumnList || !definition->m_pColumnList->m_pHead)
        return u"-- table type " + UserTypeName(container, type) + u": its columns are lost, so it is not created\r\n\r\n";
    std::u16string properties;
    return u"CREATE TYPE " + UserTypeName(container, type) + u" AS TABLE(" +
           GetColumnDefinitions(container, definition, properties) + TableTypeKeys(*definition) + u" )" +
           std::u16string(script::kGo);
}

bool CSqlScriptManager::WriteTypeScript(CSqlDataContainer* container) {
    if (!container) return false;
    const std::u16string path = OutputPath(container, u"Types.sql");
    CreateScriptFile(path);
    CSqlObject* objects = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
    if (!container->m_pUserTypeList) return true;
    for (CSqlUserType* type = container->m_pUserTypeList->m_pHead; type; type = type->m_pNext) {
        if (IsSavingStopped()) return false;
        std::u16string base = GetTypeText(type->GetDataType(), type->GetLength(), type->GetPrecision(), type->GetScale());
        base.erase(std::remove_if(base.begin(), base.end(), [](char16_t c) { return c == u'[' || c == u']'; }),
                   base.end());
        while (!base.empty() && base.back() == u' ') base.pop_back();
        const std::u16string nullability = (type->GetStatus() & 1) ? u"NOT NULL" : u"NULL";
        std::u16string block;
        if (type->GetDataType() == kTableType) {
            AppendBlock(path, TableTypeText(container, *type));
            continue;
        }
        if (IsAddedType(container, *type))
            block = u"sp_addtype [" + Bracket(type->GetTypeName()) + u"],\r\n'" + base + u"',\r\n'" + nullability +
                    u"',\r\n'dbo'" + std::u16string(script::kGo);
        else
            block = u"CREATE TYPE " + UserTypeName(container, *type) + u" FROM " + base + u" " + nullability +
                    std::u16string(script::kGo);
        const std::u16string typeName = Literal(UserTypeName(container, *type));
        if (type->GetTypeDefId() != 0 && objects) {
            if (auto* def = dynamic_cast<CSqlObjectProps*>(objects->Search(static_cast<uint32_t>(type->GetTypeDefId()))))
                block += u"EXEC sp_bindefault'" + Literal(names::Qualified(def, def->GetName())) + u"', '" + typeName + u"'" +
                         std::u16string(script::kGo);
        }
        if (type->GetTypeRuleId() != 0 && objects) {
            if (auto* rule = dynamic_cast<CSqlObjectProps*>(objects->Search(static_cast<uint32_t>(type->GetTypeRuleId()))))
                block += u"EXEC sp_bindrule'" + Literal(names::Qualified(rule, rule->GetName())) + u"', '" + typeName + u"'" +
                         std::u16string(script::kGo);
        }
        AppendBlock(path, block);
    }
    return true;
}
