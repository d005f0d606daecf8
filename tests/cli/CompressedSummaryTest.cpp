// A compressed table in both renderings of the summary: said so, with no decoded rows, and
// plain tables marked as not compressed. The 2008 types are named by their type names.
#include <gtest/gtest.h>

#include "JsonStrict.h"
#include "MiniJson.h"
#include "RecoverySummary.h"
#include "TypeNames.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

using namespace tarnwick;

namespace {

CSqlTable* AddTable(CSqlDataContainer* container, const std::u16string& name, uint32_t id,
                    CSqlTable::ECompression compression) {
    auto* table = new CSqlTable;
    table->SetName(name);
    table->SetId(id);
    table->SetObjType(u"U ");
    table->SetCatalogRecords(40);
    table->SetCompression(compression);
    table->m_strRecordStorePath = u"/nonexistent/store";
    auto* column = new CSqlColumn;
    column->SetColName(u"At");
    column->SetDataType(42);
    column->SetLength(8);
    column->SetScale(7);
    AddTail(table->m_pColumnList, column);
    AddTail(container->m_pObjectList, static_cast<CSqlObject*>(table));
    return table;
}

TEST(CompressedSummary, EveryCompressedTableIsReported) {
    CSqlDataContainer container;
    AddTable(&container, u"Plain", 10, CSqlTable::kNone)->SetRecords(40);
    AddTable(&container, u"Rows", 11, CSqlTable::kRowCompression)->SetRecords(40);
    AddTable(&container, u"Pages", 12, CSqlTable::kPageCompression)->SetRecords(40);
    AddTable(&container, u"Decimals", 13, CSqlTable::kVarDecimal)->SetRecords(40);
    CSqlTable* segments = AddTable(&container, u"Segments", 14, CSqlTable::kColumnstore);
    segments->SetCatalogRecords(7);
    segments->SetRecords(0);
    STRecoverySummary summary;
    summary.strFormat = "2008";
    CollectRecoverySummary(container, true, &summary);

    const testjson::CValue json = testjson::CParser(FormatSummaryJson(summary)).Parse();
    ASSERT_TRUE(clitest::CStrictJson::IsValid(FormatSummaryJson(summary)));
    const struct {
        const char* name;
        bool bCompressed;
        const char* compression;
        double rows;
    } expected[] = {{"Plain", false, "", 40},         {"Rows", true, "row", 40}, {"Pages", true, "page", 40},
                    {"Decimals", true, "vardecimal", 40}, {"Segments", true, "columnstore", 0}};
    const auto& tables = json["tables"].items;
    ASSERT_EQ(tables.size(), std::size(expected));
    for (size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(tables[i]["name"].strValue, expected[i].name);
        EXPECT_EQ(tables[i]["compressed"].bValue, expected[i].bCompressed);
        EXPECT_EQ(tables[i]["compression"].strValue, expected[i].compression);
        EXPECT_EQ(tables[i]["decoded_rows"].dValue, expected[i].rows);
        EXPECT_EQ(tables[i]["columns"].items[0]["type"].strValue, "datetime2");
    }

    const std::string text = FormatSummaryText(summary);
    EXPECT_NE(text.find("Format: SQL Server 2008"), std::string::npos) << text;
    for (const char* line : {"    compressed (row)\n", "    compressed (page)\n", "    compressed (vardecimal)\n",
                             "    compressed (columnstore)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("compressed (", text.find("Plain")), text.find("compressed (row)"));
    // Decoded compressed tables lose nothing; a columnstore's rows are named as lost, and why.
    const std::vector<std::string> losses = GetLossesAndGuesses(summary);
    EXPECT_EQ(losses, (std::vector<std::string>{
                          "Segments: it is stored as a columnstore, whose column segments are not decoded",
                          "Segments: 7 of the 7 rows in the catalog did not come back"}));
    EXPECT_NE(text.find("datetime2(7)"), std::string::npos) << text;
}

TEST(CompressedSummary, TypeNamesOf2008) {
    const struct {
        uint8_t code;
        const char* name;
    } names[] = {{40, "date"}, {41, "time"}, {42, "datetime2"}, {43, "datetimeoffset"}};
    for (const auto& n : names) EXPECT_EQ(GetStorageTypeName(n.code), n.name);
}

}  // namespace
