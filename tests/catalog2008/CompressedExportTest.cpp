// A compressed table in the output folder: Schema.sql creates it with its compression (the
// replay takes the space the table took), a vardecimal table gets its table option, and a
// columnstore, whose rows are not decoded, a comment line that says so and an empty data file.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace {

CSqlTable* AddTable(CSqlDataContainer* container, const std::u16string& name, uint32_t id,
                    CSqlTable::ECompression compression) {
    auto* table = new CSqlTable;
    table->SetName(name);
    table->SetId(id);
    table->SetObjType(u"U ");
    table->SetCompression(compression);
    auto* column = new CSqlColumn;
    column->SetColName(u"When");
    column->SetColId(1);
    column->SetDataType(40);
    column->SetUserDataType(40);
    column->SetLength(3);
    AddTail(table->m_pColumnList, column);
    AddTail(container->m_pObjectList, static_cast<CSqlObject*>(table));
    return table;
}

// Each compressed table's line stands right before its own CREATE TABLE and names the table
// with its schema, as the data file's name does.
TEST(CompressedExport, SchemaKeepsTheStorage) {
    CTempFolder folder;
    CSqlDataContainer container;
    AddTable(&container, u"Plain", 10, CSqlTable::kNone);
    AddTable(&container, u"Packed", 11, CSqlTable::kPageCompression);
    AddTable(&container, u"Rowwise", 12, CSqlTable::kRowCompression)->SetOwnerName(u"Hist");
    AddTable(&container, u"Numbers", 13, CSqlTable::kVarDecimal);
    AddTable(&container, u"Segments", 14, CSqlTable::kColumnstore);
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(&container, folder.Path16(), &output, &error)) << error;
    const std::string out = ferrox::Utf16ToUtf8(output) + "/";
    EXPECT_EQ(ferrox::Utf16ToUtf8(ReadUtf16File(out + "Schema.sql")),
              "IF SCHEMA_ID(N'Hist') IS NULL EXEC(N'CREATE SCHEMA [Hist]')\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Plain]( [When] [date] NULL  )\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Packed]( [When] [date] NULL  ) WITH (DATA_COMPRESSION = PAGE)\r\nGO\r\n\r\n"
              "CREATE TABLE [Hist].[Rowwise]( [When] [date] NULL  ) WITH (DATA_COMPRESSION = ROW)\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Numbers]( [When] [date] NULL  )\r\nGO\r\n\r\n"
              "EXEC sp_tableoption N'[dbo].[Numbers]', 'vardecimal storage format', 'on'\r\nGO\r\n\r\n"
              "-- [dbo].[Segments] was stored as a columnstore: its rows were not recovered.\r\n"
              "CREATE TABLE [dbo].[Segments]( [When] [date] NULL  )\r\nGO\r\n\r\n");
    for (const char* file : {"Packed.bcp", "Hist.Rowwise.bcp", "Numbers.bcp", "Segments.bcp"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(out + file));
        EXPECT_TRUE(ReadUtf16File(out + file).empty());
    }
}

}  // namespace
