// The 2000 catalog builders on system table rows written by hand: which objects they make,
// where columns go when their table is lost, what indexes and keys they take, how module
// texts are put together, and what the counters show.
#include <gtest/gtest.h>

#include <fstream>

#include "CatalogFixtures2000.h"
#include "PageIds.h"
#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "records/SqlIAMPageParser.h"

using namespace fixture2000;
using namespace pageids;

namespace {

class CatalogBuilders2000 : public ::testing::Test {
protected:
    void SetUp() override { g_bStopParsing = false; }
    void TearDown() override { g_bStopParsing = false; }

    void BuildObjects(std::initializer_list<Row> rows) {
        CSystemTable sys(u"sysobjects", kSysObjectsId);
        for (const Row& r : rows) sys.Add(r);
        ASSERT_TRUE(m_parser.BuildObjects(&m_container, sys.Get()));
    }
    void BuildColumns(std::initializer_list<STColumnRow> rows) {
        CSystemTable sys(u"syscolumns", kSysColumnsId);
        for (const STColumnRow& r : rows) sys.Add(ColumnRow(r));
        ASSERT_TRUE(m_parser.BuildColumns(&m_container, sys.Get()));
    }
    void BuildIndexes(std::initializer_list<STIndexRow> rows) {
        CSystemTable sys(u"sysindexes", kSysIndexesId);
        for (const STIndexRow& r : rows) sys.Add(IndexRow(r));
        ASSERT_TRUE(m_parser.BuildIndexes(&m_container, sys.Get()));
    }
    void BuildTexts(std::initializer_list<Row> rows) {
        CSystemTable sys(u"syscomments", kSysCommentsId);
        for (const Row& r : rows) sys.Add(r);
        ASSERT_TRUE(m_parser.BuildModuleTexts(&m_container, sys.Get()));
    }
    CSqlObject* Object(const std::u16string& name) { return m_container.m_pObjectList->SearchNode(name); }
    CSqlTable* Table(const std::u16string& name) { return dynamic_cast<CSqlTable*>(Object(name)); }
    CSqlColumn* Column(const std::u16string& table, uint32_t colId) {
        return Table(table)->m_pColumnList->m_pHead->Search(colId);
    }
    std::u16string Text(const std::u16string& name) { return dynamic_cast<CSqlObjectProps*>(Object(name))->GetValue(); }

    CSqlTableParser m_parser;
    CSqlDataContainer m_container;
};

TEST_F(CatalogBuilders2000, ObjectClassFollowsTypeAndDiagramTableIsNotCounted) {
    CPregressStatus::SetTableCount(99);
    CPregressStatus::SetViewsCount(99);
    BuildObjects({ObjectRow(u"dtproperties", 5, "U "), ObjectRow(u"Orders", 117, "U "),
                  ObjectRow(u"sysobjects", 1, "S "), ObjectRow(u"PK_Orders", 118, "PK", 117),
                  ObjectRow(u"FK_Orders", 119, "F ", 117), ObjectRow(u"vOrders", 120, "V "),
                  ObjectRow(u"odd", 121, "ZZ", 0, -3)});
    EXPECT_EQ(CPregressStatus::GetTableCount(), 1);
    EXPECT_EQ(CPregressStatus::GetViewsCount(), 0);
    EXPECT_NE(Table(u"dtproperties"), nullptr);
    EXPECT_NE(Table(u"sysobjects"), nullptr);
    EXPECT_NE(dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders")), nullptr);
    EXPECT_NE(dynamic_cast<CSqlObjectKeys*>(Object(u"FK_Orders")), nullptr);
    EXPECT_NE(dynamic_cast<CSqlObjectProps*>(Object(u"vOrders")), nullptr);
    CSqlObject* odd = Object(u"odd");
    ASSERT_NE(dynamic_cast<CSqlObjectProps*>(odd), nullptr);
    EXPECT_EQ(odd->GetObjType(), u"ZZ");
    EXPECT_EQ(odd->GetId(), 121u);
    EXPECT_EQ(odd->GetOwnerId(), -3);  // uid is a signed 16-bit value
    EXPECT_EQ(Object(u"PK_Orders")->GetParentObj(), 117u);
    EXPECT_EQ(m_container.m_pObjectList->m_pHead->GetName(), u"dtproperties");  // row order kept
}

TEST_F(CatalogBuilders2000, ColumnsOfALostTableLandInPlaceholders) {
    BuildObjects({ObjectRow(u"Orders", 117, "U "), ObjectRow(u"vOrders", 120, "V ")});
    const int tablesBefore = CPregressStatus::GetTableCount();
    BuildColumns({{u"a", 1977, 56, 4, 1, 4},
                  {u"b", 1977, 167, 10, 2, -1},
                  {u"p", 555, 56, 4, 1, 4, /*number*/ 1},  // a procedure parameter
                  {u"z", 556, 56, 4, 1, /*xoffset*/ 0},      // no storage position
                  {u"v", 120, 56, 4, 1, 4},                  // a view's column
                  {u"x", 2001, 56, 4, 1, 4},
                  {u"id", 117, 56, 4, 1, 4}});
    CSqlTable* first = Table(u"RecTab##0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1977u);
    EXPECT_EQ(first->GetObjType(), u"U ");
    EXPECT_EQ(first->m_pColumnList->GetItemCount(), 2);
    ASSERT_NE(Table(u"RecTab##1"), nullptr);
    EXPECT_EQ(Table(u"RecTab##1")->GetId(), 2001u);
    EXPECT_EQ(Table(u"RecTab##2"), nullptr);
    EXPECT_EQ(CPregressStatus::GetTableCount(), tablesBefore + 2);
    EXPECT_EQ(Table(u"Orders")->m_pColumnList->GetItemCount(), 1);
    EXPECT_EQ(m_container.m_pObjectList->GetItemCount(), 4);
}

TEST_F(CatalogBuilders2000, ColumnFieldsAndRowOrderAreKept) {
    BuildObjects({ObjectRow(u"T", 117, "U ")});
    STColumnRow second{u"second", 117, 167, 40, 2, -1};
    second.nTypeStat = 3;
    STColumnRow identity{u"id", 117, 52, 2, 1, 4};
    identity.autoval = {0x0e, 0x00, 0x01, 0x00, 0x01, 0x00, 0x82};
    BuildColumns({second, identity});
    CSqlColumn* head = Table(u"T")->m_pColumnList->m_pHead;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetColName(), u"second");  // no sorting by colid
    EXPECT_EQ(head->GetDataType(), 167);
    EXPECT_EQ(head->GetUserDataType(), 167);
    EXPECT_EQ(head->GetLength(), 40);
    EXPECT_EQ(head->GetXOffset(), -1);
    EXPECT_EQ(head->GetTypeState(), 3);
    EXPECT_EQ(head->GetColOrder(), 2);
    EXPECT_EQ(head->GetPrecision(), 10);
    EXPECT_EQ(head->GetColObjId(), 117u);
    const STColumnIdentity id = head->m_pNext->GetColumnIdentity();
    EXPECT_TRUE(id.bIsIdentity);
    EXPECT_EQ(id.strSeed, u"1");
    EXPECT_EQ(id.strIncrement, u"1");
}

TEST_F(CatalogBuilders2000, RowCutShortAtTheEndIsDropped) {
    BuildObjects({ObjectRow(u"T", 117, "U ")});
    CSystemTable sys(u"syscolumns", kSysColumnsId);
    sys.Add(ColumnRow({u"a", 117, 56, 4, 1, 4}));
    Row partial = ColumnRow({u"b", 117, 56, 4, 2, 8});
    partial.resize(5);
    sys.Add(partial);
    ASSERT_TRUE(m_parser.BuildColumns(&m_container, sys.Get()));
    EXPECT_EQ(Table(u"T")->m_pColumnList->GetItemCount(), 1);
}

TEST_F(CatalogBuilders2000, OverlongFieldsAreSkippedNotRead) {
    CSystemTable sys(u"sysobjects", kSysObjectsId);
    Row r = ObjectRow(u"T", 117, "U ");
    r[kObjId] = Bytes(std::vector<uint8_t>(300, 0xAB));  // far wider than the 32-bit id
    r[kObjParentObj] = Bytes(std::vector<uint8_t>(5, 0x11));
    sys.Add(r);
    ASSERT_TRUE(m_parser.BuildObjects(&m_container, sys.Get()));
    ASSERT_NE(Object(u"T"), nullptr);
    EXPECT_EQ(Object(u"T")->GetId(), 0u);
    EXPECT_EQ(Object(u"T")->GetParentObj(), 0u);
}

TEST_F(CatalogBuilders2000, MissingRecordStoreFileFails) {
    CSqlTable none;
    none.m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    EXPECT_FALSE(m_parser.BuildObjects(&m_container, &none));
    EXPECT_FALSE(m_parser.BuildColumns(&m_container, &none));
    EXPECT_FALSE(m_parser.BuildIndexes(&m_container, &none));
    EXPECT_FALSE(m_parser.BuildModuleTexts(&m_container, &none));
}

// ----- indexes and keys -----

class IndexBuilder2000 : public CatalogBuilders2000 {
protected:
    void SetUp() override {
        CatalogBuilders2000::SetUp();
        BuildObjects({ObjectRow(u"Orders", 117, "U "), ObjectRow(u"PK_Orders", 118, "PK", 117),
                      ObjectRow(u"vOrders", 120, "V ")});
        BuildColumns({{u"c1", 117, 56, 4, 1, 4},
                      {u"c2", 117, 56, 4, 2, 8},
                      {u"c3", 117, 56, 4, 3, 12},
                      {u"c4", 117, 56, 4, 4, 16}});
    }
};

TEST_F(IndexBuilder2000, HeapRowSetsWhereTheRowsLie) {
    BuildIndexes({{.nId = 117, .nIndId = 0, .strName = u"Orders", .nFirst = 80, .nFirstIAM = 81,
                   .nDataPages = 3, .nRows = 250}});
    CSqlTable* t = Table(u"Orders");
    ASSERT_EQ(t->GetPageList().GetSize(), 1u);
    EXPECT_EQ(t->GetPageList().GetAt(0), P(80));
    EXPECT_EQ(t->GetDataIndexId(), 0);
    EXPECT_EQ(t->GetDataPages(), 3);
    EXPECT_EQ(t->GetRecords(), 250u);
    EXPECT_EQ(t->GetCatalogRecords(), 250u);
    EXPECT_EQ(t->GetFirstIAMPage(), P(81));
}

TEST_F(IndexBuilder2000, ClusteredPrimaryKeyWinsOverLaterIndexes) {
    BuildIndexes({{.nId = 117, .nIndId = 1, .nStatus = 0x4812, .strName = u"PK_Orders",
                   .keys = {{1}, {2}}, .nFirst = 80, .nFillFactor = 90},
                  {.nId = 117, .nIndId = 2, .strName = u"ix_c1", .keys = {{1}, {1, 1}}},
                  {.nId = 117, .nIndId = 2, .strName = u"ix_c3a", .keys = {{3}, {1, 1}}},
                  {.nId = 117, .nIndId = 3, .strName = u"ix_c3b", .keys = {{3}, {1, 1}}}});
    auto* pk = dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders"));
    EXPECT_EQ(pk->GetObjIdPKey(), 117u);
    EXPECT_EQ(pk->GetPKeyColId(), (std::vector<uint32_t>{1, 2}));
    for (uint32_t c : {1u, 2u}) {
        EXPECT_EQ(Column(u"Orders", c)->GetIndexId(), 1);
        EXPECT_EQ(Column(u"Orders", c)->GetIndexName(), u"PK_Orders");
        EXPECT_EQ(Column(u"Orders", c)->GetIndexStatus(), 0x4812);
        EXPECT_EQ(Column(u"Orders", c)->GetIndexFillFactor(), 90);
    }
    EXPECT_EQ(Column(u"Orders", 3)->GetIndexId(), 3);
    EXPECT_EQ(Column(u"Orders", 3)->GetIndexName(), u"ix_c3b");
    EXPECT_EQ(Column(u"Orders", 4)->GetIndexId(), 0);
    EXPECT_EQ(Table(u"Orders")->GetDataIndexId(), 1);
}

TEST_F(IndexBuilder2000, NonclusteredKeyTakesOnlyItsOwnColumns) {
    // The server appends the clustering keys and the uniquifier (column 0) to a nonclustered
    // index, marked in the key order word.
    BuildIndexes({{.nId = 117, .nIndId = 1, .strName = u"cl", .keys = {{3}, {4}}},
                  {.nId = 117, .nIndId = 2, .strName = u"PK_Orders", .keys = {{1}, {3, 1}, {4, 1}, {0, 1}}}});
    EXPECT_EQ(dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders"))->GetPKeyColId(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Column(u"Orders", 1)->GetIndexName(), u"PK_Orders");
    EXPECT_EQ(Column(u"Orders", 3)->GetIndexName(), u"cl");
}

TEST_F(IndexBuilder2000, StatisticsAndHypotheticalRowsDescribeNoIndex) {
    BuildIndexes({{.nId = 117, .nIndId = 2, .strName = u"ix_c1", .keys = {{1}}},
                  {.nId = 117, .nIndId = 3, .nStatus = 0x800060, .strName = u"_WA_Sys_c1_01", .keys = {{1}}},
                  {.nId = 117, .nIndId = 4, .nStatus = 0x20, .strName = u"hyp", .keys = {{2}}},
                  {.nId = 117, .nIndId = 5, .nStatus = 0x40, .strName = u"PK_Orders", .keys = {{4}}}});
    EXPECT_EQ(Column(u"Orders", 1)->GetIndexName(), u"ix_c1");
    EXPECT_EQ(Column(u"Orders", 2)->GetIndexId(), 0);
    EXPECT_EQ(Column(u"Orders", 4)->GetIndexId(), 0);
    EXPECT_EQ(dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders"))->GetObjIdPKey(), 0u);
}

TEST_F(IndexBuilder2000, KeyEntriesWithoutColumnsAndForeignRows) {
    BuildIndexes({{.nId = 117, .nIndId = 1, .strName = u"PK_Orders", .keys = {{0}, {9}, {2}}},
                  {.nId = 117, .nIndId = 2, .strName = u"nomatch", .keys = {{4, 0x0200}}},
                  {.nId = 120, .nIndId = 1, .strName = u"on_a_view", .keys = {{1}}},
                  {.nId = 999, .nIndId = 0, .nFirst = 5}});
    EXPECT_EQ(dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders"))->GetPKeyColId(), (std::vector<uint32_t>{0, 9, 2}));
    EXPECT_EQ(Column(u"Orders", 2)->GetIndexId(), 1);
    EXPECT_EQ(Column(u"Orders", 4)->GetIndexName(), u"nomatch");
    EXPECT_EQ(Column(u"Orders", 4)->GetIndexOrder(), 0x0200);
}

TEST_F(IndexBuilder2000, KeyCountBeyondTheKeysValueStopsAtItsEnd) {
    BuildIndexes({{.nId = 117, .nIndId = 1, .strName = u"PK_Orders", .keys = {{1}, {2}}, .nKeyCount = 30000}});
    EXPECT_EQ(dynamic_cast<CSqlObjectKeys*>(Object(u"PK_Orders"))->GetPKeyColId(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(IndexBuilder2000, TablesWithoutAnIamPageGetTheHeadOfTheirFirstChain) {
    BuildObjects({ObjectRow(u"Customers", 300, "U "), ObjectRow(u"vCust", 301, "V ")});
    CPageFile file(260);
    file.Iam(95, 117, 0, 240, {}).Iam(240, 117, 95, 0, {100});
    file.Header(100, page::kDataPage, 117, 0, 0);
    file.Iam(30, 300, 7, 0, {70});  // not the head of a chain
    file.Iam(50, 300, 0, 0, {70});
    file.Iam(60, 301, 0, 0, {});    // a view owns no IAM chain
    file.Header(70, page::kDataPage, 300, 0, 0);
    m_container.m_strFilePath = file.Write();
    BuildIndexes({{.nId = 300, .nIndId = 0, .nFirstIAM = 0}});
    EXPECT_EQ(Table(u"Orders")->GetFirstIAMPage(), P(95));
    EXPECT_EQ(Table(u"Customers")->GetFirstIAMPage(), P(50));

    // A first IAM page the catalog gave is kept.
    Table(u"Orders")->SetFirstIAMPage(P(7));
    EXPECT_TRUE(m_parser.AssignFirstIAMPages(&m_container));
    EXPECT_EQ(Table(u"Orders")->GetFirstIAMPage(), P(7));
}

// A table whose sysindexes row is lost, with its own IAM page lost too: the chain of one of its
// indexes maps index pages only and is not taken; its data pages are found by their headers,
// and the table says how. One whose pages no header names says that its rows are lost.
TEST_F(IndexBuilder2000, ALostRowTakesNoIndexChainAndFindsItsDataPagesByHeader) {
    BuildObjects({ObjectRow(u"Items", 400, "U "), ObjectRow(u"Gone", 401, "U ")});
    CPageFile file(200);
    file.Iam(110, 400, 0, 0, {111});
    StoreU16(file.Page(110) + page::kIndexId2000, 2);  // the chain of nonclustered index 2
    file.Header(111, page::kIndexPage, 400, 0, 0);
    // Two data pages of rows of their own (the file has no PFS page: they are judged by themselves).
    for (uint32_t n : {120u, 121u}) {
        file.Header(n, page::kDataPage, 400, 0, 0);
        uint8_t* p = file.Page(n);
        const uint8_t row[] = {0x10, 0, 8, 0, uint8_t(n), 0, 0, 0, 1, 0, 0};  // one int column
        std::copy(std::begin(row), std::end(row), p + page::kHeaderSize);
        StoreU16(p + page::SlotEntryPos(0), page::kHeaderSize);
        StoreU16(p + page::kFreeData, page::kHeaderSize + sizeof row);
    }
    m_container.m_strFilePath = file.Write();
    BuildIndexes({{.nId = 117, .nIndId = 0, .nFirst = 80, .nFirstIAM = 81, .nRows = 1}});
    CSqlTable* items = Table(u"Items");
    EXPECT_TRUE(items->IsStorageLost());
    EXPECT_TRUE(items->GetFirstIAMPage().IsNull());
    ASSERT_EQ(items->GetFallbacks().size(), 1u);
    EXPECT_NE(items->GetFallbacks()[0].find("no allocation chain of it maps its rows"), std::string::npos);
    CSqlIAMPageParser().ReadIAMPages(items, m_container.m_strFilePath);
    EXPECT_EQ(items->GetPagesFoundByHeader(), 2u);
    EXPECT_TRUE(items->GetPageList().Contains(P(120)) && items->GetPageList().Contains(P(121)));
    EXPECT_FALSE(items->GetPageList().Contains(P(111)));

    ASSERT_EQ(Table(u"Gone")->GetFallbacks().size(), 1u);
    EXPECT_NE(Table(u"Gone")->GetFallbacks()[0].find("no data page of the file names it"), std::string::npos);
    EXPECT_FALSE(Table(u"Orders")->IsStorageLost());
}

// ----- module texts -----

class ModuleText2000 : public CatalogBuilders2000 {
protected:
    void SetUp() override {
        CatalogBuilders2000::SetUp();
        BuildObjects({ObjectRow(u"T", 117, "U "), ObjectRow(u"v", 200, "V "), ObjectRow(u"grp", 201, "P "),
                      ObjectRow(u"DF_T", 202, "D ", 117), ObjectRow(u"dflt", 203, "D "),
                      ObjectRow(u"fn", 204, "FN"), ObjectRow(u"tvf", 205, "IF"), ObjectRow(u"r", 206, "R "),
                      ObjectRow(u"tr", 207, "TR", 117), ObjectRow(u"side", 208, "P "),
                      ObjectRow(u"lost", 209, "P ")});
    }
};

TEST_F(ModuleText2000, ChunksJoinInRowOrderAndGroupsKeepTheirLastNumber) {
    BuildTexts({CommentRow(200, 0, 1, 0, Wide(u"create view v as ")), CommentRow(200, 0, 2, 0, Wide(u"select 1 ")),
                CommentRow(200, 0, 3, 0, Wide(u"x")), CommentRow(201, 1, 1, 2, Ansi("proc;1")),
                CommentRow(201, 2, 1, 2, Ansi("proc;2 ")), CommentRow(201, 2, 2, 2, Ansi("\xe9t\xe9")),
                CommentRow(117, 0, 1, 0, Wide(u"a table has no text"))});
    EXPECT_EQ(Text(u"v"), u"create view v as select 1 x");
    EXPECT_EQ(dynamic_cast<CSqlObjectProps*>(Object(u"grp"))->GetPropsStatus(), 2);
    EXPECT_EQ(Text(u"grp"), u"proc;2 \u00e9t\u00e9");  // 8-bit chunks widened with the code page
    EXPECT_EQ(CPregressStatus::GetViewsCount(), 1);
    EXPECT_EQ(CPregressStatus::GetSPCount(), 2);
}

TEST_F(ModuleText2000, CountersFollowTheOwnerType) {
    BuildTexts({CommentRow(202, 0, 1, 0, Wide(u"(0)")), CommentRow(203, 0, 1, 0, Wide(u"create default")),
                CommentRow(204, 0, 1, 0, Wide(u"f")), CommentRow(205, 0, 1, 0, Wide(u"i")),
                CommentRow(206, 0, 1, 0, Wide(u"r")), CommentRow(207, 0, 1, 0, Wide(u"t")),
                CommentRow(207, 0, 2, 0, Wide(u"2"))});
    EXPECT_EQ(Text(u"DF_T"), u"(0)");
    EXPECT_EQ(Text(u"tvf"), u"i");
    EXPECT_EQ(CPregressStatus::GetDefaultsCount(), 1);
    EXPECT_EQ(CPregressStatus::GetUserFunctionCount(), 1);
    EXPECT_EQ(CPregressStatus::GetRulesCount(), 1);
    EXPECT_EQ(CPregressStatus::GetTriggersCount(), 1);
}

TEST_F(ModuleText2000, LongValueChunksAndLostFirstChunks) {
    BuildTexts({CommentRow(208, 0, 1, 0, LongValue(Utf16ToBytes(u"\u0416 long"))),
                CommentRow(208, 0, 2, 2, LongValue("8-bit")), CommentRow(208, 0, 3, 0, LostLongValue()),
                CommentRow(209, 0, 2, 0, Wide(u"second"))});
    EXPECT_EQ(Text(u"side"), u"\u0416 long8-bit");
    EXPECT_EQ(Text(u"lost"), u"second");
    EXPECT_EQ(dynamic_cast<CSqlObjectProps*>(Object(u"lost"))->GetPropsStatus(), 0);
    EXPECT_EQ(CPregressStatus::GetSPCount(), 1);
}

TEST_F(ModuleText2000, EmptyValueChunkIsPresentAndEmpty) {
    BuildTexts({CommentRow(200, 0, 1, 0, Wide(u"a")), CommentRow(200, 0, 2, 0, Bytes({})),
                CommentRow(200, 0, 3, 0, Wide(u"b"))});
    EXPECT_EQ(Text(u"v"), u"ab");
}

TEST_F(ModuleText2000, StopRaisedReturnsFalseAndKeepsWhatWasBuilt) {
    CSystemTable sys(u"syscomments", kSysCommentsId);
    sys.Add(CommentRow(200, 0, 1, 0, Wide(u"a")));
    g_bStopParsing = true;
    EXPECT_FALSE(m_parser.BuildModuleTexts(&m_container, sys.Get()));
    EXPECT_FALSE(m_parser.BuildObjects(&m_container, sys.Get()));
    EXPECT_FALSE(m_parser.AssignFirstIAMPages(&m_container));
    EXPECT_NE(Object(u"v"), nullptr);
}

}  // namespace
