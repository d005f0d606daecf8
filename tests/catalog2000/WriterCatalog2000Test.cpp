// SQL Server 2000 databases made by the test writer come back as described: every table with
// its columns, identity, pages, indexes and keys, every module text, the counters and the
// rows byte for byte; with sysobjects lost, a broken or looping system chain, or a stop at any
// catalog step.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <filesystem>
#include <set>

#include "PageIds.h"
#include "TestCatalog2000.h"
#include "TestDatabase.h"
#include "TestRecord.h"
#include "TestRecovery.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2000/SqlTableParser.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

STRecovery Recover(const CWrittenFile& file) { return testdb::Recover(file, k2000); }

// A database with a little of everything a 2000 catalog holds.
void Describe(CTestDatabase& db) {
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).Identity(100, 5).Column("Name", VarChar(40)).NotNull();
    orders.Column("Price", kMoney).Default("DF_Orders_Price", "(0)").Column("Paid", kBit);
    orders.Column("Note", kText).Column("Wide", NVarChar(20)).Column("Amount", Decimal(10, 2));
    orders.Column("Stamp", kDateTime).Column("Code", Char(3)).Check("CK_Orders_Name", "([Name] <> '')");
    orders.PrimaryKey("PK_Orders", {"ID"}).Index("ix_Name", {"Name", "Code"}).Statistics("_WA_Sys_Price_01", "Price");
    orders.ForeignKey("FK_Orders_Jobs");
    orders.Rows({{100, "first", "12.5000", 1, "a note", "wide", "12.34", "2001-02-03 04:05:06.000", "abc"},
                 {105, "second", nullptr, 0, std::string(3000, 'n'), "", "-1.00", nullptr, "xyz"},
                 {110, "", "0.0000", nullptr, nullptr, nullptr, nullptr, "1999-12-31 23:59:59.997", nullptr}});

    CTestTable& jobs = db.AddTable("jobs");
    jobs.Column("job_id", kSmallInt).Identity(1, 1).Column("job_desc", VarChar(50)).NotNull();
    jobs.PrimaryKey("PK_jobs", {"job_id"});
    for (int i = 1; i <= 14; ++i) jobs.Row({i, "job " + std::to_string(i)});

    CTestTable& big = db.AddTable("Events");
    big.Column("ID", kBigInt).Identity(-7, 3).Column("Kind", kTinyInt).Column("Payload", kImage);
    big.PrimaryKey("PK_Events", {"ID"}, /*clustered*/ false);
    big.Generate(500, [](uint64_t i) {
        return CTestRow{CTestValue(static_cast<long long>(-7 + 3 * int64_t(i))), static_cast<int>(i % 200),
                        i % 7 == 0 ? CTestValue::Raw(Bytes(i % 500, uint8_t(i))) : CTestValue()};
    });

    db.AddTable("dtproperties").Column("id", kInt).Row({1});

    CTestObject& rule = db.AddRule("R_Positive", "@v > 0");
    orders.BindRule(rule);
    db.AddDefault("D_Zero", "0");
    db.AddView("V_Orders", "create view V_Orders as select ID, Name from Orders").ChunkChars(7);
    db.AddProcedure("P_Group", "create procedure P_Group as select 1").Text("create procedure P_Group;2 as select 2", 2);
    db.AddProcedure("P_Eight", "create procedure P_Eight as select 'caf\xc3\xa9'").EightBit();
    db.AddProcedure("P_OffRow", "create procedure P_OffRow as select N'\xd0\x96'").OffRowText();
    db.AddTrigger("TR_Orders", orders, "create trigger TR_Orders on Orders for insert as return");
    db.AddFunction("FN_One", "create function FN_One() returns int as begin return 1 end");
    db.AddFunction("IF_All", "create function IF_All() returns table as return select 1 as x", "IF");
}


// The record store file holds exactly as many rows as were written.
void ExpectStoredRowCount(CTestTable& t, const CSqlTable& recovered) {
    const auto& columns = t.GetColumns();
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(recovered.m_strRecordStorePath) || t.GetRowCount() == 0);
    std::vector<STStoreEntry> row;
    for (uint64_t i = 0; i < t.GetRowCount(); ++i) {
        ASSERT_TRUE(reader.ReadRow(columns.size(), row)) << t.GetName() << " row " << i;
    }
    EXPECT_FALSE(reader.ReadRow(columns.size(), row)) << t.GetName() << ": more rows than written";
}

TEST(WriterCatalog2000, EverythingComesBackAsDescribed) {
    CTestDatabase db(k2000);
    Describe(db);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);

    int userTables = 0;
    for (const auto& object : db.GetObjects()) {
        if (!IsUserTable(*object)) continue;
        auto& t = static_cast<CTestTable&>(*object);
        SCOPED_TRACE(t.GetName());
        if (t.GetName() != "dtproperties") ++userTables;
        CSqlTable* table = r.TableById(t.GetId());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Utf16ToUtf8(table->GetName()), t.GetName());
        EXPECT_EQ(table->GetObjType(), u"U ");

        const auto& columns = t.GetColumns();
        ASSERT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(columns.size()));
        const CSqlColumn* c = table->m_pColumnList->m_pHead;
        for (const STTestColumn& wc : columns) {
            SCOPED_TRACE(wc.strName);
            ExpectColumnAsWritten(*c, wc);
            EXPECT_EQ(c->GetColObjId(), t.GetId());
            EXPECT_EQ(c->GetColOrder(), wc.nColId);
            c = c->m_pNext;
        }

        // Every data page the writer allocated is listed, and rows decode one for one.
        const std::vector<uint32_t> listed = PageNumbers(table->GetPageList().GetPages());
        const std::set<uint32_t> listedSet(listed.begin(), listed.end());
        for (uint32_t p : t.GetDataPages()) EXPECT_TRUE(listedSet.count(p)) << "page " << p;
        EXPECT_EQ(table->GetCatalogRecords(), t.GetRowCount());
        EXPECT_EQ(table->GetRecords(), t.GetRowCount());
        EXPECT_EQ(table->GetFirstIAMPage().nPage, t.GetFirstIAMPage());
        EXPECT_EQ(table->GetDataIndexId(), t.HasClusteredIndex() ? 1 : 0);
        ExpectStoredRowCount(t, *table);
    }
    EXPECT_EQ(CPregressStatus::GetTableCount(), userTables);

    // Indexes and keys.
    const CSqlTable* orders = r.TableById(db.FindTable("Orders")->GetId());
    const CSqlColumn* id = orders->m_pColumnList->m_pHead->Search(1);
    EXPECT_EQ(id->GetIndexId(), 1);
    EXPECT_EQ(id->GetIndexName(), u"PK_Orders");
    EXPECT_EQ(id->GetIndexStatus(), 0x10 | 0x2 | 0x800 | 0x4000);
    const CSqlColumn* name = orders->m_pColumnList->m_pHead->Search(2);
    EXPECT_EQ(name->GetIndexId(), 2);
    EXPECT_EQ(name->GetIndexName(), u"ix_Name");
    EXPECT_EQ(orders->m_pColumnList->m_pHead->Search(3)->GetIndexId(), 0);  // statistics only
    for (const auto& [key, table] : {std::pair{"PK_Orders", "Orders"}, {"PK_jobs", "jobs"}, {"PK_Events", "Events"}}) {
        auto* pk = dynamic_cast<CSqlObjectKeys*>(r.Find(key));
        ASSERT_NE(pk, nullptr) << key;
        EXPECT_EQ(pk->GetObjIdPKey(), db.FindTable(table)->GetId()) << key;
        EXPECT_EQ(pk->GetPKeyColId(), (std::vector<uint32_t>{1})) << key;
    }
    EXPECT_NE(dynamic_cast<CSqlObjectKeys*>(r.Find("FK_Orders_Jobs")), nullptr);

    // Module texts: a procedure group keeps the text of its last number.
    for (const auto& object : db.GetObjects()) {
        if (object->GetTexts().empty()) continue;
        SCOPED_TRACE(object->GetName());
        auto* module = dynamic_cast<CSqlObjectProps*>(r.Find(object->GetName()));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(Utf16ToUtf8(module->GetValue()), object->GetTexts().back().strText);
        EXPECT_EQ(module->GetPropsStatus(), object->GetTexts().back().b8Bit ? 2 : 0);
        EXPECT_EQ(module->GetParentObj(), object->GetParentId());
    }
    EXPECT_EQ(CPregressStatus::GetViewsCount(), 1);
    EXPECT_EQ(CPregressStatus::GetSPCount(), 4);  // P_Group counts once per number
    EXPECT_EQ(CPregressStatus::GetTriggersCount(), 1);
    EXPECT_EQ(CPregressStatus::GetRulesCount(), 1);
    EXPECT_EQ(CPregressStatus::GetDefaultsCount(), 1);  // DF_Orders_Price belongs to its table
    EXPECT_EQ(CPregressStatus::GetUserFunctionCount(), 1);
}

TEST(WriterCatalog2000, ValuesComeBackByteForByte) {
    CTestDatabase db(k2000);
    Describe(db);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);
    CTestTable& t = *db.FindTable("Orders");
    const std::vector<CTestRow> written = {
        {100, "first", "12.5000", 1, "a note", "wide", "12.34", "2001-02-03 04:05:06.000", "abc"},
        {105, "second", nullptr, 0, std::string(3000, 'n'), "", "-1.00", nullptr, "xyz"},
        {110, "", "0.0000", nullptr, nullptr, nullptr, nullptr, "1999-12-31 23:59:59.997", nullptr}};
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(r.TableById(t.GetId())->m_strRecordStorePath));
    std::vector<STStoreEntry> row;
    for (const CTestRow& w : written) {
        ASSERT_TRUE(reader.ReadRow(t.GetColumns().size(), row));
        for (size_t i = 0; i < w.size(); ++i) {
            const STTestColumn& c = t.GetColumns()[i];
            SCOPED_TRACE(c.strName);
            if (w[i].IsNull()) {
                EXPECT_TRUE(row[i].IsNull());
                continue;
            }
            Bytes value = row[i].payload;
            if (row[i].IsLongValue()) row[i].ReadLongValue(value);
            if (c.type.nXType == 104) {  // the byte holds every bit column: take this one's bit
                ASSERT_EQ(value.size(), 1u);
                EXPECT_EQ((value[0] >> c.nBitPos) & 1, w[i].GetInt());
            } else {
                EXPECT_EQ(value, EncodeValue(c.type, w[i]));
            }
        }
    }
}

TEST(WriterCatalog2000, LostSysObjectsLeavesRowsUnderPlaceholders) {
    CTestDatabase db(k2000);
    DescribeWideTables(db);
    db.Build();
    for (uint32_t p : db.GetSystemPages(kSysObjectsId)) db.Damage().ZeroPage(p);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);
    ExpectEveryWideTableWithItsRow(db, r, true);
    EXPECT_NE(r.Find("RecTab##0"), nullptr);
}

TEST(WriterCatalog2000, BrokenAndLoopingColumnChainsAreMendedFromTheIamChain) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "broken");
        CTestDatabase db(k2000);
        DescribeWideTables(db);
        db.Build();
        const std::vector<uint32_t> pages = db.GetSystemPages(kSysColumnsId);
        ASSERT_GE(pages.size(), 3u);
        if (loop) db.Damage().SetNext(pages[2], pages[0]).SetPrev(pages[0], pages[2]);
        else db.Damage().SetNext(pages[1], 0x00FFFFFF);
        CWrittenFile file(db);
        const STRecovery r = Recover(file);
        ASSERT_TRUE(r.bParsed);
        ExpectEveryWideTableWithItsRow(db, r, false);
    }
}

TEST(WriterCatalog2000, StopAtAnyStepEndsThereAndKeepsWhatWasBuilt) {
    CTestDatabase db(k2000);
    Describe(db);
    CWrittenFile file(db);
    for (int32_t stopAt = 0; stopAt <= 8; ++stopAt) {
        SCOPED_TRACE(stopAt);
        g_bStopParsing = false;
        CSqlDataContainer container;
        container.m_strFilePath = file.GetPath();
        CStopAt progress(stopAt);
        container.m_pProgressWnd = &progress;
        // After position 8 there is nothing left to stop.
        EXPECT_EQ(CSqlTableParser().ParseCatalog(&container), stopAt == 8);
        ASSERT_FALSE(progress.m_positions.empty());
        EXPECT_EQ(progress.m_positions.back(), stopAt);
        EXPECT_EQ(container.m_pObjectList->SearchNode(u"Orders") != nullptr, stopAt >= 1);
        auto* view = dynamic_cast<CSqlObjectProps*>(container.m_pObjectList->SearchNode(u"V_Orders"));
        EXPECT_EQ(view && !view->GetValue().empty(), stopAt >= 7);
    }
    g_bStopParsing = false;
}

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
