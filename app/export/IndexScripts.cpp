// Indexes.sql (keys and indexes) and Constraints.sql (CHECK constraints and the bindings of
// rules and stand-alone defaults).
#include <algorithm>
#include <set>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/SavingState.h"
#include "export/ScriptText.h"
#include "export/SqlScriptManager.h"

using namespace tarnwick;
using tarnwick::names::Bracket;
using tarnwick::names::Literal;

namespace {

// The index status bits, the same for the index list and the columns' index fields.
constexpr int32_t kIgnoreDupKey = STSqlIndex::kIgnoreDupKey;
constexpr int32_t kUniqueIndex = STSqlIndex::kUnique;
constexpr int32_t kPadIndex = STSqlIndex::kPadIndex;
constexpr int32_t kPrimaryKey = STSqlIndex::kPrimaryKey;
constexpr int32_t kUniqueKey = STSqlIndex::kUniqueConstraint;
constexpr int32_t kNoRecompute = STSqlIndex::kNoRecompute;

struct STIndexShape {
    std::u16string strName;
    int32_t nStatus = 0;
    uint8_t nFillFactor = 0;
    bool bClustered = false;
    uint8_t nCompression = 0;  // CSqlTable::kRowCompression or kPageCompression
};

// An index takes no compression of its table's: each keeps the one it had, or the replay
// would take more space (a clustered one rebuilds the table itself).
std::u16string CompressionOption(uint8_t compression) {
    switch (compression) {
    case CSqlTable::kRowCompression: return u"DATA_COMPRESSION = ROW";
    case CSqlTable::kPageCompression: return u"DATA_COMPRESSION = PAGE";
    default: return {};
    }
}

// One index statement: ALTER TABLE ... ADD CONSTRAINT for primary keys and unique
// constraints, CREATE ... INDEX otherwise. Included columns exist only from SQL Server 2005
// on, whose option list is the parenthesised one; the older form stays for every other index.
std::u16string IndexText(const std::u16string& prefix, const std::u16string& tableName, const STIndexShape& shape,
                         const std::u16string& keys, const std::u16string& included) {
    const int32_t st = shape.nStatus;
    const bool constraint = (st & (kPrimaryKey | kUniqueKey)) != 0;
    std::u16string text = constraint ? prefix + u"WITH NOCHECK\r\nADD CONSTRAINT [" + Bracket(shape.strName) + u"] "
                                     : std::u16string(u"CREATE ");
    if (st & kPrimaryKey)
        text += u"PRIMARY KEY ";
    else if (st & kUniqueIndex)
        text += u"UNIQUE ";
    text += shape.bClustered ? u"CLUSTERED " : u"NONCLUSTERED ";
    if (!constraint) text += u"INDEX [" + Bracket(shape.strName) + u"]\r\nON " + tableName + u" ";
    text += u"\r\n( " + keys + u" ) \r\n";
    if (!included.empty()) text += u"INCLUDE ( " + included + u" ) \r\n";
    const std::u16string compression = CompressionOption(shape.nCompression);
    if (constraint && !compression.empty()) text += u"WITH (" + compression + u")";
    if (!constraint) {
        // Data compression exists only in the parenthesised form (2008 and later).
        const bool newForm = !included.empty() || !compression.empty();
        std::vector<std::u16string> options;
        if (st & kPadIndex) options.push_back(newForm ? u"PAD_INDEX = ON" : u"PAD_INDEX");
        if (shape.nFillFactor >= 1 && shape.nFillFactor <= 100)
            options.push_back(u"FILLFACTOR = " + script::Number(shape.nFillFactor));
        if (st & kIgnoreDupKey) options.push_back(newForm ? u"IGNORE_DUP_KEY = ON" : u"IGNORE_DUP_KEY");
        if (st & kNoRecompute) options.push_back(newForm ? u"STATISTICS_NORECOMPUTE = ON" : u"STATISTICS_NORECOMPUTE");
        if (!compression.empty()) options.push_back(compression);
        if (!options.empty()) {
            text += newForm ? u"WITH (" : u"WITH\r\n";
            for (size_t i = 0; i < options.size(); ++i) text += (i ? (newForm ? u", " : u",\r\n") : u"") + options[i];
            if (newForm) text += u")";
        }
    }
    return text + u"\r\nON [PRIMARY]" + std::u16string(script::kGo);
}

// The script name of the table's column with the id; false when no column has it, since an
// index over a guessed column would be a different index.
bool ScriptColumnName(const CSqlTable* table, const std::vector<std::u16string>& columnNames, uint32_t colId,
                      std::u16string& name) {
    size_t index = 0;
    for (const CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext, ++index) {
        if (column->GetColId() != colId) continue;
        name = u"[" + Bracket(index < columnNames.size() ? columnNames[index] : column->GetColName()) + u"]";
        return true;
    }
    return false;
}

// An XML index is made over the table's xml column: the first of the table's XML indexes is
// the primary one, the server's precondition for every other. Secondary XML indexes and the
// other kinds (spatial and later) are named in a comment: their catalog rows do not say enough
// to make them again.
std::u16string OtherIndexStatement(const std::u16string& tableName, const STSqlIndex& index,
                                   const std::vector<std::u16string>& columnNames, const CSqlTable* table,
                                   bool firstXmlIndex) {
    std::u16string column;
    if (index.nType != STSqlIndex::kXml || !firstXmlIndex || index.columns.size() != 1 ||
        !ScriptColumnName(table, columnNames, index.columns.front(), column))
        return u"-- index [" + Bracket(index.strName) + u"] of " + tableName + u" (kind " +
               script::Number(index.nType) + u") is not made again\r\n\r\n";
    return u"CREATE PRIMARY XML INDEX [" + Bracket(index.strName) + u"]\r\nON " + tableName + u" \r\n( " + column +
           u" )" + std::u16string(script::kGo);
}

std::u16string IndexStatement(const std::u16string& prefix, const std::u16string& tableName, const STSqlIndex& index,
                              const std::vector<std::u16string>& columnNames, const CSqlTable* table) {
    std::u16string keys, included, name;
    for (const STSqlIndexKey& key : index.keys) {
        if (!ScriptColumnName(table, columnNames, key.nColId, name)) return {};
        keys += (keys.empty() ? u"" : u",\r\n") + name + (key.bDescending ? u" DESC" : u" ASC");
    }
    for (uint32_t colId : index.included) {
        if (!ScriptColumnName(table, columnNames, colId, name)) return {};
        included += (included.empty() ? u"" : u", ") + name;
    }
    if (keys.empty()) return {};
    return IndexText(prefix, tableName,
                     {index.strName, index.nStatus, index.nFillFactor, index.bClustered, index.nCompression}, keys,
                     included);
}

std::u16string CheckStatement(const std::u16string& prefix, const CSqlObjectProps* check) {
    return script::ClientSafeBatch(prefix + u"WITH NOCHECK\r\nADD CONSTRAINT [" + Bracket(check->GetName()) +
                                   u"] CHECK " + check->GetValue()) +
           std::u16string(script::kGo);
}

// 'schema.table.column' for sp_bindrule / sp_bindefault, each part bracketed so that a dot or
// a blank in a name cannot move the binding to another object.
std::u16string BindTarget(const names::STExportTable& entry, const std::u16string& column) {
    return Literal(entry.QualifiedName() + u".[" + Bracket(column) + u"]");
}

// The rule or default to bind, by its schema-qualified name.
std::u16string BoundObject(const CSqlObject* object) { return Literal(names::Qualified(object, object->GetName())); }

}  // namespace

std::u16string CSqlScriptManager::GetIndexColumnList(CSqlColumn* firstColumn, int16_t indexId, CSqlColumn** first,
                                                     const std::vector<std::u16string>* columnNames) {
    std::u16string list;
    if (first) *first = nullptr;
    size_t index = 0;
    for (CSqlColumn* column = firstColumn; column; column = column->m_pNext, ++index) {
        if (column->GetIndexId() != indexId) continue;
        if (!list.empty()) list += u",\r\n";
        const std::u16string name =
            columnNames && index < columnNames->size() ? (*columnNames)[index] : column->GetColName();
        list += u"[" + Bracket(name) + u"] " + (column->GetIndexOrder() != 0 ? u"DESC" : u"ASC");
        if (first && !*first) *first = column;
    }
    return list;
}

bool CSqlScriptManager::WriteIndexScripts(CSqlDataContainer* container) {
    if (!container) return false;
    const std::u16string constraintsPath = OutputPath(container, u"Constraints.sql");
    const std::u16string indexesPath = OutputPath(container, u"Indexes.sql");
    CreateScriptFile(constraintsPath);
    CreateScriptFile(indexesPath);
    CSqlObject* objects = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;

    for (const names::STExportTable& entry : names::BuildExportPlan(container)) {
        if (IsSavingStopped()) return false;
        CSqlTable* table = entry.pTable;
        const std::u16string prefix = u"ALTER TABLE " + entry.QualifiedName() + u" ";
        const std::vector<std::u16string> columnNames = names::ColumnNames(table);
        std::u16string constraintText;
        std::u16string indexText;
        std::vector<int16_t> indexIds;
        std::set<uint32_t> checksWritten;

        size_t index = 0;
        for (CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext, ++index) {
            if (IsSavingStopped()) return false;
            if (column->GetColRuleId() != 0 && objects) {
                auto* rule = dynamic_cast<CSqlObjectProps*>(objects->Search(column->GetColRuleId()));
                if (rule && rule->GetObjType() == u"R ") {
                    // A rule is bound, not turned into a CHECK: "CHECK CREATE RULE ..." never runs.
                    constraintText += u"EXEC sp_bindrule '" + BoundObject(rule) + u"', '" +
                                      BindTarget(entry, columnNames[index]) + u"'" +
                                      std::u16string(script::kGo);
                } else if (rule && checksWritten.insert(rule->GetId()).second) {
                    constraintText += CheckStatement(prefix, rule);
                }
            }
            if (column->GetColDefId() != 0 && objects) {
                auto* def = dynamic_cast<CSqlObjectProps*>(objects->Search(column->GetColDefId()));
                if (def && def->GetObjType() == u"D " && def->GetParentObj() == 0)
                    constraintText += u"EXEC sp_bindefault '" + BoundObject(def) + u"', '" +
                                      BindTarget(entry, columnNames[index]) + u"'" +
                                      std::u16string(script::kGo);
            }
            if (column->GetIndexId() != 0 &&
                std::find(indexIds.begin(), indexIds.end(), column->GetIndexId()) == indexIds.end())
                indexIds.push_back(column->GetIndexId());
        }
        // CHECK constraints whose columns the catalog does not name: their parent is the table.
        // Their text names the table's columns, which inferred columns are not: left out.
        for (CSqlObject* object = table->AreColumnsInferred() ? nullptr : objects; object; object = object->m_pNext) {
            if (object->GetObjType() != u"C " || object->GetParentObj() != table->GetId()) continue;
            auto* check = dynamic_cast<CSqlObjectProps*>(object);
            if (check && checksWritten.insert(check->GetId()).second) constraintText += CheckStatement(prefix, check);
        }

        if (!table->GetIndexList().empty()) {
            // The table's own index list keeps every index with its keys in key order; the
            // columns' index fields are the fallback for catalogs that only fill those.
            bool xmlIndexSeen = false;
            for (const STSqlIndex& index : table->GetIndexList()) {
                if (IsSavingStopped()) return false;
                if (index.nType > STSqlIndex::kNonclustered) {
                    indexText += OtherIndexStatement(entry.QualifiedName(), index, columnNames, table, !xmlIndexSeen);
                    xmlIndexSeen = xmlIndexSeen || index.nType == STSqlIndex::kXml;
                    continue;
                }
                indexText += IndexStatement(prefix, entry.QualifiedName(), index, columnNames, table);
            }
        } else {
            for (int16_t indexId : indexIds) {
                CSqlColumn* first = nullptr;
                const std::u16string keys =
                    GetIndexColumnList(table->m_pColumnList->m_pHead, indexId, &first, &columnNames);
                if (!first) continue;
                STIndexShape shape{first->GetIndexName(), first->GetIndexStatus(), first->GetIndexFillFactor(),
                                   indexId == 1,
                                   uint8_t(indexId == 1 && table->IsCompressed() && table->HasRowsInPages() &&
                                                   table->GetCompression() != CSqlTable::kVarDecimal
                                               ? table->GetCompression()
                                               : 0)};
                indexText += IndexText(prefix, entry.QualifiedName(), shape, keys, {});
            }
        }
        AppendBlock(constraintsPath, constraintText);
        AppendBlock(indexesPath, indexText);
    }
    return true;
}
