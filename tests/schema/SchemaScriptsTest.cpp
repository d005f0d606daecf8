// The scripts written from a complete catalog: every index from the table's index list, the
// foreign keys from the keys objects, and each module under its SET options.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"

namespace {

constexpr uint8_t kInt = 56, kVarChar = 167, kXml = 241;

class SchemaScripts : public ::testing::Test {
protected:
    void SetUp() override {
        g_bSavingStopped = false;
        m_container.m_strDestinationFolder = m_folder.Path16();
    }

    CSqlTable* Table(const std::u16string& name, uint32_t id, std::initializer_list<const char16_t*> columns) {
        auto* table = new CSqlTable;
        table->SetName(name);
        table->SetId(id);
        table->SetObjType(u"U ");
        uint32_t colId = 0;
        for (const char16_t* columnName : columns) {
            auto* column = new CSqlColumn;
            column->SetColName(columnName);
            column->SetDataType(kInt);
            column->SetUserDataType(kInt);
            column->SetColId(++colId);
            AddTail(table->m_pColumnList, column);
        }
        AddTail(m_container.m_pObjectList, table);
        return table;
    }
    CSqlObjectProps* Module(const std::u16string& name, uint32_t id, const std::u16string& type,
                            const std::u16string& text) {
        auto* module = new CSqlObjectProps;
        module->SetName(name);
        module->SetId(id);
        module->SetObjType(type);
        module->SetValue(text);
        AddTail(m_container.m_pObjectList, module);
        return module;
    }
    std::string Script(const char* name) { return ferrox::Utf16ToUtf8(ReadUtf16File(m_folder.File(name))); }

    CTempFolder m_folder;
    CSqlDataContainer m_container;
    CSqlScriptManager m_manager;
};

TEST_F(SchemaScripts, EveryIndexOnceWithItsKeysInKeyOrder) {
    CSqlTable* t = Table(u"Orders", 100, {u"ID", u"Customer", u"Placed", u"Note"});
    // The columns' own index fields hold one index each; the list is what is scripted.
    t->m_pColumnList->m_pHead->SetIndexId(1);
    t->m_pColumnList->m_pHead->SetIndexName(u"PK_Orders");
    t->m_pColumnList->m_pHead->SetIndexStatus(STSqlIndex::kPrimaryKey | STSqlIndex::kUnique);
    STSqlIndex pk{u"PK_Orders", 1, STSqlIndex::kPrimaryKey | STSqlIndex::kUnique, 90, true, {{1, false}}, {}};
    STSqlIndex byCustomer{u"IX_Customer", 2, STSqlIndex::kUnique, 80, false, {{3, true}, {2, false}}, {4}};
    STSqlIndex byPlaced{u"IX_Placed", 3, STSqlIndex::kPadIndex, 70, false, {{3, false}}, {}};
    t->GetIndexList() = {pk, byCustomer, byPlaced};

    ASSERT_TRUE(m_manager.WriteIndexScripts(&m_container));
    EXPECT_EQ(Script("Indexes.sql"),
              "ALTER TABLE [dbo].[Orders] WITH NOCHECK\r\nADD CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED \r\n"
              "( [ID] ASC ) \r\n\r\nON [PRIMARY]\r\nGO\r\n\r\n"
              "CREATE UNIQUE NONCLUSTERED INDEX [IX_Customer]\r\nON [dbo].[Orders] \r\n"
              "( [Placed] DESC,\r\n[Customer] ASC ) \r\nINCLUDE ( [Note] ) \r\nWITH (FILLFACTOR = 80)\r\n"
              "ON [PRIMARY]\r\nGO\r\n\r\n"
              "CREATE NONCLUSTERED INDEX [IX_Placed]\r\nON [dbo].[Orders] \r\n( [Placed] ASC ) \r\n"
              "WITH\r\nPAD_INDEX,\r\nFILLFACTOR = 70\r\nON [PRIMARY]\r\nGO\r\n\r\n");
}

// The first XML index of a table is its primary one and is made again over its column; a
// secondary XML index, one whose column is lost, and the other kinds (spatial and later) are
// named in a comment: their catalog rows do not say enough to make them.
TEST_F(SchemaScripts, XmlIndexesAndOtherKinds) {
    const struct {
        const char* pszCase;
        std::vector<STSqlIndex> indexes;
        const char* pszScript;
    } kCases[] = {
        {"primary then secondary XML index",
         {STSqlIndex{u"PXML_Doc", 32000, 0, 0, false, {}, {}, STSqlIndex::kXml, {2}},
          STSqlIndex{u"XML_Path", 32001, 0, 0, false, {}, {}, STSqlIndex::kXml, {2}}},
         "CREATE PRIMARY XML INDEX [PXML_Doc]\r\nON [Docs].[Store] \r\n( [Doc] )\r\nGO\r\n\r\n"
         "-- index [XML_Path] of [Docs].[Store] (kind 3) is not made again\r\n\r\n"},
        {"XML index over a lost column",
         {STSqlIndex{u"PXML_Gone", 32000, 0, 0, false, {}, {}, STSqlIndex::kXml, {9}}},
         "-- index [PXML_Gone] of [Docs].[Store] (kind 3) is not made again\r\n\r\n"},
        {"spatial index", {STSqlIndex{u"SP]x", 32002, 0, 0, false, {}, {}, 4, {2}}},
         "-- index [SP]]x] of [Docs].[Store] (kind 4) is not made again\r\n\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszCase);
        CSqlDataContainer container;
        container.m_strDestinationFolder = m_folder.Path16();
        auto* table = new CSqlTable;
        table->SetName(u"Store");
        table->SetId(100);
        table->SetObjType(u"U ");
        table->SetOwnerName(u"Docs");
        uint32_t colId = 0;
        for (const char16_t* name : {u"ID", u"Doc"}) {
            auto* column = new CSqlColumn;
            column->SetColName(name);
            column->SetDataType(colId == 0 ? kInt : kXml);
            column->SetUserDataType(colId == 0 ? kInt : kXml);
            column->SetColId(++colId);
            AddTail(table->m_pColumnList, column);
        }
        table->GetIndexList() = c.indexes;
        AddTail(container.m_pObjectList, static_cast<CSqlObject*>(table));
        ASSERT_TRUE(m_manager.WriteIndexScripts(&container));
        EXPECT_EQ(Script("Indexes.sql"), c.pszScript);
    }
}

TEST_F(SchemaScripts, AnIndexOverAColumnTheTableLacksIsLeftOut) {
    CSqlTable* t = Table(u"T", 100, {u"A"});
    t->GetIndexList() = {STSqlIndex{u"IX_Lost", 2, 0, 0, false, {{1, false}, {7, false}}, {}},
                         STSqlIndex{u"IX_A", 3, 0, 0, false, {{1, false}}, {}}};
    ASSERT_TRUE(m_manager.WriteIndexScripts(&m_container));
    const std::string text = Script("Indexes.sql");
    EXPECT_EQ(text.find("IX_Lost"), std::string::npos);
    EXPECT_NE(text.find("INDEX [IX_A]"), std::string::npos);
}

// The key refers to a table of another schema: each side is named with its own.
TEST_F(SchemaScripts, MultiColumnForeignKeyInKeyOrder) {
    Table(u"Lines", 100, {u"OrderNo", u"Branch", u"Qty"});
    Table(u"Orders", 101, {u"Branch", u"OrderNo"})->SetOwnerName(u"Sales");
    auto* key = new CSqlObjectKeys;
    key->SetName(u"FK_Lines_Orders");
    key->SetId(102);
    key->SetObjType(u"F ");
    key->SetObjIdFKey(100);
    key->GetFKeyColId() = {2, 1};
    key->SetObjIdPKey(101);
    key->GetPKeyColId() = {1, 2};
    AddTail(m_container.m_pObjectList, key);

    ASSERT_TRUE(m_manager.WriteObjectScripts(&m_container));
    EXPECT_EQ(Script("FKeys.sql"),
              "ALTER TABLE [dbo].[Lines] WITH NOCHECK\r\nADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY\r\n(\r\n"
              "[Branch],\r\n[OrderNo])\r\nREFERENCES [Sales].[Orders]\r\n(\r\n[Branch],\r\n[OrderNo])\r\nGO\r\n\r\n");
}

TEST_F(SchemaScripts, ModulesUnderTheirSetOptionsAndNoShippedOnes) {
    Module(u"V1", 10, u"V ", u"CREATE VIEW \"V1\" AS SELECT 1 AS x")->SetModuleOptions(true, true);
    Module(u"P1", 11, u"P ", u"CREATE PROC P1 AS SELECT 1")->SetModuleOptions(false, true);
    CSqlObjectProps* shipped = Module(u"sysconstraints", 12, u"V ", u"CREATE VIEW sysconstraints AS SELECT 2");
    shipped->SetShipped(true);
    shipped->SetModuleOptions(true, true);
    Module(u"R1", 13, u"R ", u"CREATE RULE R1 AS @x > 0");

    ASSERT_TRUE(m_manager.WriteObjectScripts(&m_container));
    EXPECT_EQ(Script("Objects.sql"),
              "SET QUOTED_IDENTIFIER ON\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n"
              "CREATE VIEW \"V1\" AS SELECT 1 AS x\r\nGO\r\n\r\n"
              "SET QUOTED_IDENTIFIER OFF\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n"
              "CREATE PROC P1 AS SELECT 1\r\nGO\r\n\r\n");
    // A rule keeps no SET options of its own.
    EXPECT_EQ(Script("DefRule.sql"), "CREATE RULE R1 AS @x > 0\r\nGO\r\n\r\n");
}

}  // namespace
