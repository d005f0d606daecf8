// SQL Server 2005 databases made by the test writer come back as described: objects, columns
// with their physical layout after a dropped column, identity, pages, indexes, module texts,
// counters and the rows byte for byte, (max) and off-row values included; with sysschobjs
// lost, a sysobjvalues catalog page that is no system data page, or a stop at any step.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "PageIds.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "TestRecord.h"
#include "TestRecovery.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2005/SqlTableParser2005.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

STRecovery Recover(const CWrittenFile& file) { return testdb::Recover(file, k2005); }

const std::string kLongBody(12000, 'b');      // a (max) value over two fragments
const std::string kOverflow(2500, 'o');       // a row-overflow value of a varchar(3000)
const std::string kLongProcedure = "create procedure P_Long as select '" + std::string(5000, 'L') + "'";

std::vector<CTestRow> DocsRows() {
    return {
        {100, "first", 11, "short max", "wide", 1, 0, CTestValue::Raw({56, 1, 7, 0, 0, 0}), "<a>1</a>", "a note",
         "inline", 41},
        {105, "second", 12, CTestValue(kLongBody).OffRow(), nullptr, 0, 1, nullptr, CTestValue("<b/>").OffRow(),
         std::string(3000, 't'), CTestValue(kOverflow).OffRow(), 42},
        {110, "", nullptr, nullptr, "", nullptr, 1, CTestValue::Raw({167, 1, 0x24, 0xD0, 0, 0, 0, 2, 0, 'h', 'i'}),
         nullptr, nullptr, nullptr, nullptr},
    };
}

// A database with a little of everything a 2005 catalog holds.
void Describe(CTestDatabase& db) {
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).Identity(100, 5).Column("Title", VarChar(40)).NotNull();
    docs.Column("Gone", kInt).Dropped();
    docs.Column("Body", VarChar(-1)).Column("Wide", NVarChar(20)).Altered(9).Column("Flag", kBit).Column("Flag2", kBit);
    docs.Column("Variant", kSqlVariant).Column("Doc", kXml).Column("Note", kText).Column("Over", VarChar(3000));
    docs.Column("Late", kInt).ColumnIds(20, 30).Default("DF_Docs_Late", "((0))");
    docs.Check("CK_Docs_Title", "([Title] <> 'x')");
    docs.PrimaryKey("PK_Docs", {"ID"}).Index("IX_Docs_Title", {"Title", "Wide"}).FillFactor(80);
    docs.Statistics("_WA_Sys_Late", "Late");
    docs.Rows(DocsRows());

    CTestTable& events = db.AddTable("Events");
    events.Column("ID", kBigInt).Identity(-7, 3).Column("Kind", kTinyInt).Column("Payload", kImage);
    events.PrimaryKey("PK_Events", {"ID"}, /*clustered*/ false);
    events.Generate(500, [](uint64_t i) {
        return CTestRow{CTestValue(static_cast<long long>(-7 + 3 * int64_t(i))), static_cast<int>(i % 200),
                        i % 7 == 0 ? CTestValue::Raw(Bytes(i % 500, uint8_t(i))) : CTestValue()};
    });

    db.AddTable("Heap").Column("X", kTinyInt).Column("Y", NChar(3)).Rows({{5, "abc"}, {6, nullptr}});
    db.AddTable("sysdiagrams").Column("diagram_id", kInt).Identity(1, 1).Row({1});

    CTestObject& rule = db.AddRule("R_Positive", "@v > 0");
    docs.BindRule(rule);
    db.AddDefault("D_Zero", "0");
    db.AddView("V_Docs", "create view V_Docs as select ID, Title from Docs");
    db.AddProcedure("P_Group", "create procedure P_Group as select 1")
        .Text("create procedure P_Group;2 as select 2", 2);
    db.AddProcedure("P_OffRow", "create procedure P_OffRow as select 'caf\xc3\xa9'").OffRowText();
    db.AddProcedure("P_Long", kLongProcedure);
    db.AddTrigger("TR_Docs", docs, "create trigger TR_Docs on Docs for insert as return");
    db.AddFunction("FN_One", "create function FN_One() returns int as begin return 1 end");
    db.AddFunction("IF_All", "create function IF_All() returns table as return select 1 as x", "IF");
}


std::vector<const STTestColumn*> CatalogColumns(const CTestTable& t) {
    std::vector<const STTestColumn*> out;
    for (const STTestColumn& c : t.GetColumns())
        if (!c.bDropped) out.push_back(&c);
    return out;
}

const CSqlColumn* ColumnNamed(const CSqlTable& table, const std::string& name) {
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (c->GetColName() == Utf8ToUtf16(name)) return c;
    return nullptr;
}

// The bytes a record store entry stands for; long values read in.
Bytes EntryBytes(const STStoreEntry& e) {
    Bytes bytes = e.payload;
    if (e.IsLongValue()) e.ReadLongValue(bytes);
    return bytes;
}

TEST(WriterCatalog2005, EverythingComesBackAsDescribed) {
    CTestDatabase db(k2005);
    Describe(db);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);

    int userTables = 0;
    for (const auto& object : db.GetObjects()) {
        if (!IsUserTable(*object)) continue;
        auto& t = static_cast<CTestTable&>(*object);
        SCOPED_TRACE(t.GetName());
        if (t.GetName() != "sysdiagrams") ++userTables;
        CSqlTable* table = r.TableById(t.GetId());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Utf16ToUtf8(table->GetName()), t.GetName());
        EXPECT_EQ(table->GetObjType(), u"U ");

        const auto columns = CatalogColumns(t);
        ASSERT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(columns.size()));
        const CSqlColumn* c = table->m_pColumnList->m_pHead;
        for (const STTestColumn* wc : columns) {
            SCOPED_TRACE(wc->strName);
            ExpectColumnAsWritten(*c, *wc);
            EXPECT_EQ(c->GetPhysicalColId(), wc->nPhysicalId);
            EXPECT_EQ(c->GetColOrder(), wc->nNullBit);
            c = c->m_pNext;
        }

        const std::vector<uint32_t> listed = PageNumbers(table->GetPageList().GetPages());
        const std::set<uint32_t> listedSet(listed.begin(), listed.end());
        for (uint32_t p : t.GetDataPages()) EXPECT_TRUE(listedSet.count(p)) << "page " << p;
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.front(), t.GetDataPages().front());
        EXPECT_EQ(table->GetDataPages(), static_cast<int32_t>(t.GetDataPages().size()));
        EXPECT_EQ(table->GetFirstIAMPage().nPage, t.GetFirstIAMPage());
        EXPECT_EQ(table->GetCatalogRecords(), t.GetRowCount());
        EXPECT_EQ(table->GetRecords(), t.GetRowCount());
        EXPECT_EQ(table->GetDataIndexId(), t.HasClusteredIndex() ? 1 : 0);
    }
    EXPECT_EQ(CPregressStatus::GetTableCount(), userTables);
    EXPECT_EQ(CPregressStatus::GetRecordsCount(), 3 + 500 + 2 + 1);

    // The checks above only prove the three numberings apart when they are.
    std::vector<std::tuple<int16_t, int32_t, int16_t>> docsIds;
    for (const STTestColumn* c : CatalogColumns(*db.FindTable("Docs")))
        docsIds.push_back({c->nColId, c->nPhysicalId, c->nNullBit});
    EXPECT_EQ(docsIds, (std::vector<std::tuple<int16_t, int32_t, int16_t>>{
                           {1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {5, 9, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8},
                           {9, 10, 9}, {10, 11, 10}, {11, 12, 11}, {20, 30, 12}}));

    // Index fields: which index a column belongs to (the primary key keeps its column), and
    // that index's name, fill factor and status in the 2000 bits.
    const CTestTable& docs = *db.FindTable("Docs");
    CSqlTable* recoveredDocs = r.TableById(docs.GetId());
    const struct {
        const char* pszColumn;
        int16_t nIndexId;
        const char16_t* pszIndex;
        int32_t nStatus;
        uint8_t nFill;
    } indexCases[] = {
        {"ID", 1, u"PK_Docs", 0x2 | 0x800, 0},
        {"Title", 2, u"IX_Docs_Title", 0, 80},
        {"Wide", 2, u"IX_Docs_Title", 0, 80},
        {"Late", 0, u"", 0, 0},  // statistics only
    };
    for (const auto& ic : indexCases) {
        SCOPED_TRACE(ic.pszColumn);
        const CSqlColumn* column = ColumnNamed(*recoveredDocs, ic.pszColumn);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetIndexId(), ic.nIndexId);
        EXPECT_EQ(column->GetIndexName(), ic.pszIndex);
        EXPECT_EQ(column->GetIndexStatus(), ic.nStatus);
        EXPECT_EQ(column->GetIndexFillFactor(), ic.nFill);
    }
    for (const char* key : {"PK_Docs", "PK_Events"})
        EXPECT_NE(dynamic_cast<CSqlObjectKeys*>(r.Find(key)), nullptr) << key;

    // Module texts: one row gives the whole text; a procedure group keeps its first number's.
    for (const auto& object : db.GetObjects()) {
        if (object->GetTexts().empty()) continue;
        SCOPED_TRACE(object->GetName());
        auto* module = dynamic_cast<CSqlObjectProps*>(r.Find(object->GetName()));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(Utf16ToUtf8(module->GetValue()), object->GetTexts().front().strText);
        EXPECT_EQ(module->GetParentObj(), object->GetParentId());
    }
    EXPECT_EQ(CPregressStatus::GetViewsCount(), 1);
    EXPECT_EQ(CPregressStatus::GetSPCount(), 3);
    EXPECT_EQ(CPregressStatus::GetTriggersCount(), 1);
    EXPECT_EQ(CPregressStatus::GetRulesCount(), 1);
    EXPECT_EQ(CPregressStatus::GetDefaultsCount(), 1);  // DF_Docs_Late belongs to its table
    EXPECT_EQ(CPregressStatus::GetUserFunctionCount(), 1);
}

TEST(WriterCatalog2005, RowsComeBackByteForByte) {
    CTestDatabase db(k2005);
    Describe(db);
    db.FragmentSize(5000);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);
    const CTestTable& t = *db.FindTable("Docs");
    ASSERT_FALSE(t.GetOverflowPages().empty());
    ASSERT_FALSE(t.GetTextPages().empty());
    const auto columns = CatalogColumns(t);
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(r.TableById(t.GetId())->m_strRecordStorePath));
    std::vector<STStoreEntry> row;
    for (const CTestRow& written : DocsRows()) {
        ASSERT_TRUE(reader.ReadRow(columns.size(), row));
        size_t k = 0;
        for (size_t i = 0; i < t.GetColumns().size(); ++i) {
            const STTestColumn& c = t.GetColumns()[i];
            if (c.bDropped) continue;
            SCOPED_TRACE(c.strName);
            const STStoreEntry& e = row[k++];
            const CTestValue none;
            const CTestValue& w = i < written.size() ? written[i] : none;
            if (w.IsNull()) {
                EXPECT_TRUE(e.IsNull());
                continue;
            }
            const Bytes value = EntryBytes(e);
            if (c.type.IsBit()) {  // the byte holds every bit column: take this one's bit
                ASSERT_EQ(value.size(), 1u);
                EXPECT_EQ((value[0] >> c.nBitPos) & 1, w.GetInt());
            } else if (EncodeValue(c.type, w).empty()) {
                EXPECT_TRUE(value.empty());  // an empty string stays present
            } else {
                EXPECT_EQ(value, EncodeValue(c.type, w));
            }
        }
    }
    EXPECT_FALSE(reader.ReadRow(columns.size(), row)) << "more rows than written";

    // The generated table spans single pages and extents; every row with its image value.
    const CTestTable& events = *db.FindTable("Events");
    CRecordStoreReader eventRows;
    ASSERT_TRUE(eventRows.Open(r.TableById(events.GetId())->m_strRecordStorePath));
    std::multiset<int64_t> ids;
    while (eventRows.ReadRow(3, row)) {
        const Bytes id = EntryBytes(row[0]);
        ASSERT_EQ(id.size(), 8u);
        const int64_t v = static_cast<int64_t>(LoadU64(id.data()));
        ids.insert(v);
        const uint64_t i = static_cast<uint64_t>((v + 7) / 3);
        if (i % 7 != 0) {
            EXPECT_TRUE(row[2].IsNull()) << i;
        } else if (i % 500 != 0) {
            EXPECT_EQ(EntryBytes(row[2]), Bytes(i % 500, uint8_t(i))) << i;
        }
    }
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_EQ(*ids.begin(), -7);
    EXPECT_EQ(*ids.rbegin(), -7 + 3 * 499);
}

// The written pages name their allocation units the 2005 way, and user units' small numbers
// collide with system object ids in the header, as in real files: the tests above only mean
// something when they do.
TEST(WriterCatalog2005, PageHeadersSplitTheAllocationUnitId) {
    CTestDatabase db(k2005);
    Describe(db);
    db.Build();
    auto expectUnit = [&](const STAllocUnit& unit, uint16_t hi) {
        for (const auto* list : {&unit.pages, &unit.iamPages})
            for (uint32_t p : *list) {
                const CTestPage* page = db.GetPage(p);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(LoadU16(page->GetData() + page::kIndexId2005Hi), hi) << "page " << p;
                EXPECT_EQ(page->GetObjectId(), unit.nPageObjectId) << "page " << p;
            }
    };
    // System base table → the top bits its pages carry.
    const std::map<uint32_t, uint16_t> systemTables = {
        {kSysRowsetColumnsId, 0}, {kSysRowsetsId, 0}, {kSysAllocUnitsId, 0}, {kSysHobtColumnsId, 0},
        {kSysSchObjsId, 1},       {kSysColParsId, 1}, {kSysIdxStatsId, 1},   {kSysIsColsId, 1},
        {kSysObjValuesId, 1}};
    bool collides = false;
    for (const auto& object : db.GetObjects()) {
        const auto* t = dynamic_cast<const CTestTable*>(object.get());
        if (!t) continue;
        SCOPED_TRACE(t->GetName());
        for (const STAllocUnit* unit : {&t->GetDataUnit(), &t->GetTextUnit(), &t->GetOverflowUnit()}) {
            expectUnit(*unit, kUserAllocUnitHi);
            collides |= !unit->pages.empty() && systemTables.count(unit->nPageObjectId) > 0;
        }
    }
    EXPECT_TRUE(collides);
    for (const auto& [id, hi] : systemTables) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(db.GetSystemPages(id).empty());
        expectUnit(db.SystemUnit(id), hi);
    }
    ASSERT_FALSE(db.SystemUnit(kSysObjValuesId, kSystemLobAllocUnitHi).pages.empty());
    expectUnit(db.SystemUnit(kSysObjValuesId, kSystemLobAllocUnitHi), kSystemLobAllocUnitHi);
}

// A catalog big enough that syscolpars spans several pages.
void DescribeWide(CTestDatabase& db) {
    DescribeWideTables(db);
    db.AddView("V_Wide", "create view V_Wide as select 1 as one");
}

TEST(WriterCatalog2005, LostSysSchObjsLeavesRowsUnderPlaceholders) {
    CTestDatabase db(k2005);
    DescribeWide(db);
    db.Build();
    ASSERT_GE(db.GetSystemPages(kSysColParsId).size(), 2u);
    for (uint32_t p : db.GetSystemPages(kSysSchObjsId)) db.Damage().ZeroPage(p);
    CWrittenFile file(db);
    const STRecovery r = Recover(file);
    ASSERT_TRUE(r.bParsed);
    ExpectEveryWideTableWithItsRow(db, r, true);
}

uint32_t FieldOffset(const std::vector<STSysColumn>& layout, const char* name) {
    for (const STSysColumn& c : layout)
        if (std::string(c.pszName) == name) return static_cast<uint32_t>(c.nXOffset);
    return 0;
}

// The sysallocunits record of sysobjvalues' in-row unit, as (page, offset of pgfirst).
std::pair<uint32_t, uint32_t> ObjValuesFirstPageField(CTestDatabase& db) {
    const uint64_t auid = MakeAllocUnitId(1, kSysObjValuesId);
    const auto& layout = SysAllocUnitsLayout();
    for (uint32_t p : db.GetSystemPages(kSysAllocUnitsId)) {
        CTestPage* page = db.GetPage(p);
        for (uint16_t s = 0; s < page->GetSlotCount(); ++s) {
            const uint8_t* rec = page->GetData() + page->GetSlotOffset(s);
            const bool inRow = rec[FieldOffset(layout, "type")] == kInRowDataUnit;
            if (inRow && LoadU64(rec + FieldOffset(layout, "auid")) == auid)
                return {p, page->GetSlotOffset(s) + FieldOffset(layout, "pgfirst")};
        }
    }
    return {0, 0};
}

TEST(WriterCatalog2005, ObjValuesCatalogPageThatIsNoSystemDataPageFallsBackToTheFullScan) {
    enum class ECandidate { kIamPage, kUserDataPage, kPastTheFile };
    for (const ECandidate candidate : {ECandidate::kIamPage, ECandidate::kUserDataPage, ECandidate::kPastTheFile}) {
        SCOPED_TRACE(static_cast<int>(candidate));
        CTestDatabase db(k2005);
        Describe(db);
        db.Build();
        const auto [page, offset] = ObjValuesFirstPageField(db);
        ASSERT_NE(page, 0u);
        uint32_t target = 0;
        switch (candidate) {
            case ECandidate::kIamPage: target = db.SystemUnit(kSysObjValuesId).iamPages.front(); break;
            case ECandidate::kUserDataPage: target = db.FindTable("Docs")->GetDataPages().front(); break;
            case ECandidate::kPastTheFile: target = db.GetPageCount() + 100; break;
        }
        db.Damage().SetU32(page, offset, target);
        CWrittenFile file(db);
        const STRecovery r = Recover(file);
        ASSERT_TRUE(r.bParsed);
        for (const auto& object : db.GetObjects()) {
            if (object->GetTexts().empty()) continue;
            auto* module = dynamic_cast<CSqlObjectProps*>(r.Find(object->GetName()));
            ASSERT_NE(module, nullptr) << object->GetName();
            EXPECT_EQ(Utf16ToUtf8(module->GetValue()), object->GetTexts().front().strText) << object->GetName();
        }
    }
}

TEST(WriterCatalog2005, StopAtAnyStepEndsThereAndKeepsWhatWasBuilt) {
    CTestDatabase db(k2005);
    Describe(db);
    CWrittenFile file(db);
    CInterface2K::SetFileVersion(true);
    for (int32_t stopAt = 0; stopAt <= 13; ++stopAt) {
        SCOPED_TRACE(stopAt);
        g_bStopParsing = false;
        CSqlDataContainer container;
        container.m_strFilePath = file.GetPath();
        CStopAt progress(stopAt);
        container.m_pProgressWnd = &progress;
        // After position 13 there is nothing left to stop.
        EXPECT_EQ(CSqlTableParser2005().ParseCatalog(&container), stopAt == 13);
        ASSERT_FALSE(progress.m_positions.empty());
        EXPECT_EQ(progress.m_positions.back(), stopAt);
        EXPECT_EQ(container.m_pObjectList->SearchNode(u"Docs") != nullptr, stopAt >= 1);
        auto* view = dynamic_cast<CSqlObjectProps*>(container.m_pObjectList->SearchNode(u"V_Docs"));
        // Module texts are read with the first steps: they tell views among lost objects.
        EXPECT_EQ(view && !view->GetValue().empty(), stopAt >= 8);
    }
    g_bStopParsing = false;
}

// A 2005 table owns the pages of its in-row allocation unit: a page mapped by its IAM chain
// whose header names another unit with the same small number is not its page, while a page
// still carrying the 2000 header (object id, 0) from before an upgrade is.
TEST(WriterCatalog2005, PagesAreTheTablesByTheirAllocationUnit) {
    const struct {
        const char* pszCase;
        bool bPagesFrom2000;   // the whole table keeps 2000 headers
        int nForeignHi;        // -1: no foreign page
        bool bForeignByObjectId;
        bool bForeignDecoded;
    } cases[] = {
        {"system unit with the table's number", false, 1, false, false},
        {"other user unit with the table's number", false, kUserAllocUnitHi + 1, false, false},
        {"large-value unit of a system table", false, kSystemLobAllocUnitHi, false, false},
        {"page from before the upgrade", false, 0, true, true},
        {"copy of one of its own pages", false, kUserAllocUnitHi, false, true},
        {"table upgraded from 2000", true, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CTestDatabase db(k2005);
        auto writer = std::make_unique<CCatalogWriter2005>();
        CCatalogWriter2005* catalog = writer.get();
        if (c.bPagesFrom2000) writer->PagesFrom2000("Wide");
        db.SetCatalogWriter(std::move(writer));
        CTestTable& t = db.AddTable("Wide");
        t.Column("N", kInt).Column("S", Char(400));
        t.Generate(200, [](uint64_t i) { return CTestRow{static_cast<int>(i), "row"}; });
        db.AddTable("Other").Column("X", kInt).Row({1});
        db.Build();
        const std::vector<uint32_t>& pages = t.GetDataPages();
        ASSERT_GT(pages.size(), 8u);
        const uint32_t foreign = pages.back() + 1;  // unused, inside the table's last extent
        ASSERT_NE(foreign % 8, 0u);
        ASSERT_EQ(db.GetPage(foreign), nullptr);
        const uint16_t perPage = db.GetPage(pages.front())->GetSlotCount();
        if (c.nForeignHi >= 0) {
            const auto image = db.GetPage(pages.front())->Image();
            const uint32_t id = c.bForeignByObjectId ? t.GetId() : t.GetDataUnit().nPageObjectId;
            db.Damage()
                .SetBytes(foreign, 0, Bytes(image.begin(), image.end()))
                .SetU16(foreign, page::kIndexId2005Hi, static_cast<uint16_t>(c.nForeignHi))
                .SetU32(foreign, page::kObjectId, id)
                .SetU32(foreign, page::kThisPage, foreign);
        }
        CWrittenFile file(db);
        const STRecovery r = Recover(file);
        ASSERT_TRUE(r.bParsed);
        CSqlTable* table = r.TableById(t.GetId());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetAllocUnitId(), catalog->GetStorage(t.GetId())->nInRowUnitId);
        EXPECT_EQ(table->GetRecords(), 200u + (c.bForeignDecoded ? perPage : 0u));
        EXPECT_EQ(r.TableById(db.FindTable("Other")->GetId())->GetRecords(), 1u);
    }
}

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
