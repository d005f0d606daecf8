// Schema.sql: one CREATE TABLE per exported table.
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/StorageType.h"
#include "export/SavingState.h"
#include "platform/Collations.h"
#include "export/ScriptText.h"
#include "export/SqlScriptManager.h"
#include "export/TableKinds.h"

using namespace tarnwick;
using tarnwick::names::Bracket;
using tarnwick::names::Literal;

namespace {

// The storage the table had: the replay compresses it again, so that it takes the space it took.
std::u16string CompressionClause(const CSqlTable* table) {
    switch (table->GetCompression()) {
    case CSqlTable::kRowCompression: return u" WITH (DATA_COMPRESSION = ROW)";
    case CSqlTable::kPageCompression: return u" WITH (DATA_COMPRESSION = PAGE)";
    default: return {};
    }
}

// Vardecimal storage is a table option set after the table is made.
std::u16string VarDecimalOption(const names::STExportTable& entry) {
    if (entry.pTable->GetCompression() != CSqlTable::kVarDecimal) return {};
    return u"EXEC sp_tableoption N'" + Literal(entry.QualifiedName()) + u"', 'vardecimal storage format', 'on'" +
           std::u16string(script::kGo);
}

// A columnstore's rows lie in column segments, which are not decoded: the table comes back empty.
std::u16string ColumnstoreComment(const CSqlTable* table) {
    if (table->HasRowsInPages()) return {};
    return script::CommentLine(names::Qualified(table, table->GetName()) +
                               u" was stored as a columnstore: its rows were not recovered.");
}

// What a fallback rebuilt or guessed for the table (columns rebuilt or inferred, say), so
// that the script does not pass for the table's own definition.
std::u16string FallbackComment(const CSqlTable* table) {
    std::u16string text;
    for (const std::string& fallback : table->GetFallbacks())
        text += script::CommentLine(names::Qualified(table, table->GetName()) + u": " + ferrox::Utf8ToUtf16(fallback));
    return text;
}

// The name the catalog gives a data space, or its id when the name is lost.
std::u16string DataSpaceName(const CSqlDataContainer* container, int32_t id) {
    const auto found = container->m_dataSpaces.find(id);
    if (found != container->m_dataSpaces.end() && !found->second.strName.empty()) return found->second.strName;
    return u"data space " + ferrox::Utf8ToUtf16(std::to_string(id));
}

// Where the table lived beyond the PRIMARY filegroup (another filegroup, a partition scheme, its
// long values elsewhere): said in a comment, the table itself made ON [PRIMARY], so the script
// replays into a database that has only PRIMARY. Empty when it lived on PRIMARY alone.
std::u16string StorageComment(const CSqlDataContainer* container, const CSqlTable* table) {
    constexpr int32_t kPrimary = 1;
    // 2005 and later name the data space (filegroup or partition scheme); 2000 the filegroup.
    const int32_t rows = table->GetDataSpaceId() != 0 ? table->GetDataSpaceId() : table->GetFileGroupId();
    const int32_t lob = table->GetLobDataSpaceId() != 0 ? table->GetLobDataSpaceId() : table->GetTextFileGroupId();
    const std::u16string name = names::Qualified(table, table->GetName());
    std::u16string text;
    const auto space = container->m_dataSpaces.find(rows);
    if (space != container->m_dataSpaces.end() && space->second.bPartitionScheme) {
        const auto function = container->m_partitionFunctions.find(space->second.nFunctionId);
        const std::u16string functionName = function != container->m_partitionFunctions.end()
                                                ? function->second
                                                : u"id " + ferrox::Utf8ToUtf16(std::to_string(space->second.nFunctionId));
        text += script::CommentLine(name + u" was partitioned by partition scheme [" + Bracket(space->second.strName) +
                                    u"] on partition function [" + Bracket(functionName) + u"] (" +
                                    ferrox::Utf8ToUtf16(std::to_string(table->GetLaterPartitions().size() + 1)) +
                                    u" partitions); it is made here as one table ON [PRIMARY].");
    } else if (rows > kPrimary) {
        text += script::CommentLine(name + u" was on filegroup [" + Bracket(DataSpaceName(container, rows)) +
                                    u"]; it is made here ON [PRIMARY].");
    }
    if (lob > kPrimary && lob != rows)
        text += script::CommentLine(name + u" kept its long values (text, ntext, image, (max) types) on filegroup [" +
                                    Bracket(DataSpaceName(container, lob)) + u"] (TEXTIMAGE_ON); here they go with its rows.");
    return text;
}

bool IsCharacterType(uint8_t type) {
    switch (type) {
    case 35: case 99: case 167: case 175: case 231: case 239: return true;
    default: return false;
    }
}

// A character column whose collation is not the database's keeps it on replay, and with it
// the code page its 8-bit text is stored in. An id the collation table does not name is left
// out rather than guessed; so is every clause when the boot page did not give the default,
// since then no column can be told apart from it.
std::u16string CollateClause(const CSqlDataContainer& container, const CSqlColumn& column) {
    const int32_t id = column.GetCollationId();
    if (!IsCharacterType(column.GetDataType()) || id == 0 || container.m_nDefaultCollationId == 0 ||
        id == container.m_nDefaultCollationId)
        return {};
    const auto collation = ferrox::DescribeCollation(id);
    if (!collation) return {};
    return u"COLLATE " + ferrox::Utf8ToUtf16(collation->strName) + u" ";
}

// vector(n) of 4-byte singles, or vector(n, float16) of halves: the element count is the stored
// length less the 8-byte header.
std::u16string VectorTypeText(const CSqlColumn& column) {
    constexpr int16_t kHeader = 8;
    const bool half = column.GetTraits().nVectorBaseType == ferrox::kVectorFloat16;
    const int elements = column.GetLength() > kHeader ? (column.GetLength() - kHeader) / (half ? 2 : 4) : 0;
    return u"[vector](" + script::Number(elements) + (half ? u", float16) " : u") ");
}

}  // namespace

std::u16string CSqlScriptManager::GetTypeText(uint8_t type, int16_t length, uint8_t precision, uint8_t scale) {
    const std::u16string n = script::Number(length);
    const std::u16string half = script::Number(length / 2);
    const std::u16string precisionScale = u"(" + script::Number(precision) + u", " + script::Number(scale) + u") ";
    switch (type) {
    case 34: return u"[image] ";
    case 35: return u"[text] ";
    case 36: return u"[uniqueidentifier] ";
    case 40: return u"[date] ";
    case 41: return u"[time](" + script::Number(scale) + u") ";
    case 42: return u"[datetime2](" + script::Number(scale) + u") ";
    case 43: return u"[datetimeoffset](" + script::Number(scale) + u") ";
    case 48: return u"[tinyint] ";
    case 52: return u"[smallint] ";
    case 56: return u"[int] ";
    case 58: return u"[smalldatetime] ";
    case 59: return u"[real] ";
    case 60: return u"[money] ";
    case 61: return u"[datetime] ";
    case 62: return u"[float] ";
    case 98: return u"[sql_variant] ";
    case 99: return u"[ntext] ";
    case 104: return u"[bit] ";
    case 106: return u"[decimal]" + precisionScale;
    case 108: return u"[numeric]" + precisionScale;
    case 122: return u"[smallmoney] ";
    case 127: return u"[bigint] ";
    case 165: return length < 0 ? u"[varbinary](max) " : u"[varbinary](" + n + u") ";
    case 167: return length < 0 ? u"[varchar](max) " : u"[varchar](" + n + u") ";
    case 173: return u"[binary](" + n + u") ";
    case 175: return u"[char](" + n + u") ";
    case 189: return u"[timestamp] ";
    case 231: return length < 0 ? u"[nvarchar](max) " : u"[nvarchar](" + half + u") ";
    case 239: return u"[nchar](" + half + u") ";
    // hierarchyid, geometry and geography: the user type names the CLR type; without it the
    // bytes still load into varbinary.
    case 240: return length < 0 ? u"[varbinary](max) " : u"[varbinary](" + n + u") ";
    case 241: return u"[xml] ";
    default: return {};
    }
}

std::u16string CSqlScriptManager::GetColumnDefinitions(CSqlDataContainer* container, CSqlTable* table,
                                                       std::u16string& propertyText) {
    if (!container || !table || !table->m_pColumnList || !table->m_pColumnList->m_pHead) return u"TempColumn int NULL";
    const std::vector<std::u16string> names = names::ColumnNames(table);
    CSqlObject* objects = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
    std::u16string text;
    size_t index = 0;
    for (CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext, ++index) {
        if (IsSavingStopped()) return {};
        text += u" [" + Bracket(names[index]) + u"] ";
        // The server computes the column from its definition; without one the column is
        // declared by its type, so its place and name survive.
        if (column->IsComputed() && !column->GetComputedText().empty()) {
            text += u"AS " + column->GetComputedText();
            if (column->m_pNext) text += u",\r\n";
            continue;
        }

        std::u16string type = column->GetDataType() == xtype::kVector
                                  ? VectorTypeText(*column)
                                  : GetTypeText(column->GetDataType(), column->GetLength(), column->GetPrecision(),
                                                column->GetScale());
        if (column->GetUserDataType() != column->GetDataType() && container->m_pUserTypeList &&
            container->m_pUserTypeList->m_pHead) {
            if (CSqlUserType* user = container->m_pUserTypeList->m_pHead->Search(column->GetUserDataType()))
                type = UserTypeName(container, *user) + u" ";
        }
        text += type + CollateClause(*container, *column);

        const STColumnIdentity identity = column->GetColumnIdentity();
        if (identity.bIsIdentity)
            text += u"IDENTITY(" + identity.strSeed + u"," + identity.strIncrement + u") ";

        std::u16string defaultClause;
        if (column->GetColDefId() != 0 && objects) {
            if (auto* props = dynamic_cast<CSqlObjectProps*>(objects->Search(column->GetColDefId()))) {
                if (props->GetValue() == u"(newid())") text += u"ROWGUIDCOL ";
                if (props->GetParentObj() != 0)
                    defaultClause = u"CONSTRAINT [" + Bracket(props->GetName()) + u"] DEFAULT " + props->GetValue();
            }
        }
        if (column->IsColumnSet())
            text += u"COLUMN_SET FOR ALL_SPARSE_COLUMNS ";
        else
            text += std::u16string(column->IsSparse() ? u"SPARSE " : u"") +
                    ((column->GetTypeState() & 1) ? u"NOT NULL " : u"NULL ");
        text += defaultClause;

        if (!column->GetDescriptionName().empty()) {
            propertyText += u"EXEC sys.sp_addextendedproperty @name = N'" + Literal(column->GetDescriptionName()) +
                            u"', @value = N'" + Literal(column->GetDescriptionValue()) +
                            u"', @level0type = N'SCHEMA', @level0name = N'" + Literal(names::SchemaOf(table)) +
                            u"', @level1type = N'Table', @level1name = N'" + Literal(table->GetName()) +
                            u"', @level2type = N'COLUMN', @level2name = N'" + Literal(column->GetColName()) + u"' " +
                            std::u16string(script::kGo);
        }
        // One definition per line: osql refuses lines of more than 1,000 characters.
        if (column->m_pNext) text += u",\r\n";
    }
    return text;
}

std::u16string CSqlScriptManager::TypeSchema(const CSqlUserType& type) {
    const std::u16string schema = type.GetOwnerName();
    return schema.empty() ? std::u16string(u"dbo") : schema;
}

bool CSqlScriptManager::IsAddedType(const CSqlDataContainer* container, const CSqlUserType& type) {
    return container && container->IsCatalog2000() && TypeSchema(type) == u"dbo";
}

std::u16string CSqlScriptManager::UserTypeName(const CSqlDataContainer* container, const CSqlUserType& type) {
    // A dbo type of a 2000 file is made with sp_addtype under its bare name, as before.
    if (IsAddedType(container, type)) return u"[" + Bracket(type.GetTypeName()) + u"]";
    return names::Qualified(TypeSchema(type), type.GetTypeName());
}

std::u16string CSqlScriptManager::GetCreateSchemaText(const CSqlDataContainer* container) {
    std::u16string text;
    // CREATE SCHEMA must be alone in its batch; EXEC lets the guard share it, so a replay into
    // a database that has the schema already goes on.
    for (const std::u16string& schema : names::SchemasToCreate(container))
        text += u"IF SCHEMA_ID(N'" + Literal(schema) + u"') IS NULL EXEC(N'" +
                Literal(u"CREATE SCHEMA [" + Bracket(schema) + u"]") + u"')" + std::u16string(script::kGo);
    return text;
}

bool CSqlScriptManager::WriteSchemaScript(CSqlDataContainer* container) {
    if (!container) return false;
    const std::u16string path = OutputPath(container, u"Schema.sql");
    CreateScriptFile(path);
    if (IsSavingStopped()) return false;
    AppendBlock(path, GetCreateSchemaText(container));
    for (const names::STExportTable& entry : names::BuildExportPlan(container)) {
        if (IsSavingStopped()) return false;
        CSqlTable* table = entry.pTable;
        std::u16string propertyText;
        const std::u16string columns = GetColumnDefinitions(container, table, propertyText);
        if (!table->GetDescriptionName().empty()) {
            propertyText += u"EXEC sp_addextendedproperty @name = N'" + Literal(table->GetDescriptionName()) +
                            u"', @value = N'" + Literal(table->GetDescriptionValue()) +
                            u"', @level0type = N'SCHEMA', @level0name = N'" + Literal(entry.strSchema) + u"', @level1type = N'Table', "
                            u"@level1name = N'" + Literal(table->GetName()) + u"' " + std::u16string(script::kGo);
        }
        // Computed columns and defaults bring their text from the catalog.
        const std::u16string storage = StorageComment(container, table);
        AppendBlock(path, ColumnstoreComment(table) + FallbackComment(table) + kinds::KindComment(*table) + storage +
                              script::ClientSafeBatch(u"CREATE TABLE " + entry.QualifiedName() + u"(" + columns + u" )" +
                                                      (storage.empty() ? u"" : u" ON [PRIMARY]") +
                                                      CompressionClause(table)) +
                              std::u16string(script::kGo) + VarDecimalOption(entry) + propertyText);
    }
    return !IsSavingStopped();
}
