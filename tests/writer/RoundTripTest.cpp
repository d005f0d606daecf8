// Databases made by the writer, read back by the engine: the catalog it writes must rebuild
// the tables, columns, keys and module texts it describes, and every row must decode to the
// bytes it encoded. A fault on either side shows up as a mismatch here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "PageIds.h"
#include "TestCatalog2000.h"
#include "SampleDatabase.h"
#include "TestDatabase.h"
#include "TestRecord.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/TornBits.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tarnwick_writer_" + std::to_string(::getpid()) + "_" + name)).string();
}

// The engine's view of one recovered file.
struct STRecovered {
    std::unique_ptr<CSqlDataContainer> container = std::make_unique<CSqlDataContainer>();
    bool bParsed = false;
    std::shared_ptr<const std::string> pFile;  // the written database, removed with the last copy

    CSqlObject* Find(const std::u16string& name) const {
        for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (o->GetName() == name) return o;
        return nullptr;
    }
    CSqlTable* Table(const std::u16string& name) const { return dynamic_cast<CSqlTable*>(Find(name)); }
};

STRecovered Recover(CTestDatabase& db, const std::string& name) {
    const std::string path = TempPath(name);
    EXPECT_TRUE(db.Write(path));
    CInterface2K::SetFileVersion(false);
    STRecovered r;
    r.pFile = std::shared_ptr<const std::string>(new std::string(path), [](const std::string* p) {
        std::remove(p->c_str());
        delete p;
    });
    r.container->m_strFilePath = Utf8ToUtf16(path);
    r.bParsed = CInterface2K().ParseFile(r.container.get());
    return r;
}

// Every row of a recovered table as byte strings; long values are read in, NULL is "<null>".
std::vector<std::vector<Bytes>> ReadRows(CSqlTable* t) {
    std::vector<std::vector<Bytes>> rows;
    if (!t) return rows;
    CRecordStoreReader reader;
    if (!reader.Open(t->m_strRecordStorePath)) return rows;
    std::vector<STStoreEntry> row;
    while (reader.ReadRow(t->m_pColumnList->GetItemCount(), row)) {
        std::vector<Bytes> values;
        for (const STStoreEntry& e : row) {
            if (e.IsNull()) values.push_back(Bytes{'<', 'n', 'u', 'l', 'l', '>'});
            else if (e.IsLongValue()) {
                Bytes bytes;
                e.ReadLongValue(bytes);
                values.push_back(std::move(bytes));
            } else {
                values.push_back(e.payload);
            }
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

}  // namespace

// Long values in every shape the writer makes, beside ordinary columns.
TEST(WriterRoundTrip, RowsAndLongValuesComeBack) {
    CTestDatabase db(k2000);
    const std::string big(20000, 'x');       // large root over internal nodes at a small fragment size
    const std::string medium(9000, 'm');     // large root over two fragments
    CTestTable& t = db.AddTable("Docs");
    t.Column("ID", kInt).Identity(10, 5).Column("Title", VarChar(50)).Column("Body", kText).Column("Wide", NVarChar(20));
    t.Column("Blob", kImage).Column("Over", VarChar(-1)).Column("Flag", kBit).Column("Flag2", kBit);
    t.PrimaryKey("PK_Docs", {"ID"});
    t.Rows({
        {10, "small", "tiny text", "wide", CTestValue::Raw({1, 2, 3}), "inline", 1, 0},
        {15, "medium", medium, nullptr, CTestValue::Raw(Bytes(300, 7)).Shape(ELobShape::kInternalNode), nullptr, 0, 1},
        {20, "big", big, "", CTestValue::Raw(Bytes(50, 9)).Shape(ELobShape::kDataFragment), CTestValue("off the row").OffRow(), 1, 1},
        {25, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    });
    db.FragmentSize(4000);
    const STRecovered r = Recover(db, "roundtrip.mdf");
    ASSERT_TRUE(r.bParsed);
    CSqlTable* docs = r.Table(u"Docs");
    ASSERT_NE(docs, nullptr);
    const auto rows = ReadRows(docs);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], Le32(10));
    EXPECT_EQ(rows[0][1], B("small"));
    EXPECT_EQ(rows[0][2], B("tiny text"));
    EXPECT_EQ(rows[0][3], Utf16BytesFromUtf8("wide"));
    EXPECT_EQ(rows[0][4], (Bytes{1, 2, 3}));
    EXPECT_EQ(rows[0][5], B("inline"));
    EXPECT_EQ(rows[1][2], B(medium));
    EXPECT_EQ(rows[1][4], Bytes(300, 7));
    EXPECT_EQ(rows[2][2], B(big));
    EXPECT_EQ(rows[2][4], Bytes(50, 9));
    EXPECT_EQ(rows[2][5], B("off the row"));
    EXPECT_EQ(rows[3][1], B("<null>"));
    // Bit columns share one byte: Flag is bit 0, Flag2 bit 1.
    EXPECT_EQ(rows[0][6], Bytes{0x01});
    EXPECT_EQ(rows[1][7], Bytes{0x02});
    EXPECT_EQ(rows[2][6], Bytes{0x03});

    // Catalog: column layout, identity and primary key as described.
    std::vector<int16_t> xoffsets;
    for (CSqlColumn* c = docs->m_pColumnList->m_pHead; c; c = c->m_pNext) xoffsets.push_back(c->GetXOffset());
    EXPECT_EQ(xoffsets, (std::vector<int16_t>{4, -1, -2, -3, -4, -5, 8, 8}));
    const STColumnIdentity id = docs->m_pColumnList->m_pHead->GetColumnIdentity();
    EXPECT_TRUE(id.bIsIdentity);
    EXPECT_EQ(id.strSeed, u"10");
    EXPECT_EQ(id.strIncrement, u"5");
    auto* pk = dynamic_cast<CSqlObjectKeys*>(r.Find(u"PK_Docs"));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->GetObjIdPKey(), t.GetId());
    EXPECT_EQ(pk->GetPKeyColId(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(docs->m_pColumnList->m_pHead->GetIndexId(), 1);
}

TEST(WriterRoundTrip, ModuleTextsAndObjects) {
    CTestDatabase db(k2000);
    CTestTable& t = db.AddTable("T");
    t.Column("A", kInt).Default("DF_T_A", "(7)").Check("CK_T_A", "([A] > 0)");
    db.AddView("V1", "create view V1 as select A from T").ChunkChars(10);  // 4 syscomments rows
    db.AddProcedure("P1", "create procedure P1 as select 1").Text("create procedure P1;2 as select 2", 2);
    db.AddTrigger("TR1", t, "create trigger TR1 on T for insert as return").EightBit();
    db.AddFunction("F1", "create function F1() returns int as begin return 1 end").OffRowText();
    CTestObject& rule = db.AddRule("R1", "@v > 0");
    t.BindRule(rule);
    const STRecovered r = Recover(db, "modules.mdf");
    ASSERT_TRUE(r.bParsed);

    const std::map<std::u16string, std::u16string> expected = {
        {u"V1", u"create view V1 as select A from T"},
        {u"P1", u"create procedure P1;2 as select 2"},  // a group keeps its last number's text
        {u"TR1", u"create trigger TR1 on T for insert as return"},
        {u"F1", u"create function F1() returns int as begin return 1 end"},
        {u"DF_T_A", u"(7)"},
        {u"CK_T_A", u"([A] > 0)"},
        {u"R1", u"@v > 0"},
    };
    for (const auto& [name, text] : expected) {
        auto* o = dynamic_cast<CSqlObjectProps*>(r.Find(name));
        ASSERT_NE(o, nullptr) << Utf16ToUtf8(name);
        EXPECT_EQ(o->GetValue(), text) << Utf16ToUtf8(name);
    }
    auto* df = r.Find(u"DF_T_A");
    EXPECT_EQ(df->GetObjType(), u"D ");
    EXPECT_EQ(df->GetParentObj(), t.GetId());
    CSqlTable* table = r.Table(u"T");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_pColumnList->m_pHead->GetColDefId(), db.FindObject("DF_T_A")->GetId());
    EXPECT_EQ(table->m_pColumnList->m_pHead->GetColRuleId(), rule.GetId());
}

// Torn pages everywhere, a heap of several extents and a generated row source: the engine
// must see the same rows as in an untorn copy.
TEST(WriterRoundTrip, TornPagesAndManyPagesReadBack) {
    auto build = [](CTestDatabase& db) {
        CTestTable& t = db.AddTable("Big");
        t.Column("N", kInt).Column("S", VarChar(200)).Column("Note", kNText);
        t.Generate(6000, [](uint64_t i) {
            return CTestRow{CTestValue(static_cast<long long>(i)), std::string(50 + i % 100, char('a' + i % 26)),
                            i % 50 == 0 ? CTestValue(std::string(i % 3000, 'n')) : CTestValue()};
        });
    };
    CTestDatabase plain(k2000), torn(k2000);
    build(plain);
    build(torn);
    torn.TornPages(true);
    const STRecovered a = Recover(plain, "plain.mdf");
    const STRecovered b = Recover(torn, "torn.mdf");
    ASSERT_TRUE(a.bParsed);
    ASSERT_TRUE(b.bParsed);
    const auto rowsA = ReadRows(a.Table(u"Big"));
    const auto rowsB = ReadRows(b.Table(u"Big"));
    EXPECT_EQ(rowsA.size(), 6000u);
    EXPECT_EQ(rowsA, rowsB);
    EXPECT_GT(plain.FindTable("Big")->GetDataPages().size(), 8u);  // single pages and extents
}

TEST(WriterRoundTrip, DamagedPagesAreSkipped) {
    CTestDatabase db(k2000);
    CTestTable& t = db.AddTable("D");
    t.Column("N", kInt).Column("S", Char(100));
    for (int i = 0; i < 400; ++i) t.Row({i, "row"});
    t.PrimaryKey("PK_D", {"N"});
    db.Build();
    const auto pages = t.GetDataPages();
    ASSERT_GE(pages.size(), 3u);
    const size_t perPage = db.GetPage(pages[1])->GetSlotCount();
    db.Damage().ZeroPage(pages[1]).SetNext(db.GetSystemPages(kSysObjectsId).back(), db.GetSystemPages(kSysObjectsId).front());
    const STRecovered r = Recover(db, "damaged.mdf");
    ASSERT_TRUE(r.bParsed);
    EXPECT_EQ(ReadRows(r.Table(u"D")).size(), 400u - perPage);
}

// The sample database the build writes: every table, row and module comes back.
TEST(WriterRoundTrip, SampleDatabaseRecovers) {
    CTestDatabase db(k2000, u"sample2000");
    db.TornPages(true);
    DescribeSampleDatabase(db);
    const STRecovered r = Recover(db, "sample.mdf");
    ASSERT_TRUE(r.bParsed);
    const std::pair<std::u16string, size_t> tables[] = {
        {u"Customers", kSampleCustomers}, {u"Orders", kSampleOrders}, {u"Products", kSampleProducts}};
    for (const auto& [name, count] : tables) {
        CSqlTable* t = r.Table(name);
        ASSERT_NE(t, nullptr) << Utf16ToUtf8(name);
        EXPECT_EQ(ReadRows(t).size(), count) << Utf16ToUtf8(name);
    }
    const auto customers = ReadRows(r.Table(u"Customers"));
    EXPECT_EQ(customers[9][6], B(std::string(3010, 'k')));  // a text of several fragments
    EXPECT_EQ(customers[1][2], Utf16BytesFromUtf8("Oslo"));
    EXPECT_NE(dynamic_cast<CSqlObjectProps*>(r.Find(u"CustomerOrders")), nullptr);
    EXPECT_NE(dynamic_cast<CSqlObjectProps*>(r.Find(u"OrdersOfCustomer")), nullptr);
    EXPECT_NE(dynamic_cast<CSqlObjectKeys*>(r.Find(u"PK_Orders")), nullptr);
}

TEST(WriterRoundTrip, IndexesStatisticsAndHeaps) {
    CTestDatabase db(k2000);
    CTestTable& t = db.AddTable("Keyed");
    t.Column("A", kInt).Column("B", VarChar(10)).Column("C", kDateTime);
    t.Index("IX_B", {"B"}).PrimaryKey("PK_Keyed", {"A"}).FillFactor(80).Statistics("_WA_Sys_C_1234", "C");
    t.Row({1, "b", "2001-02-03 04:05:06.007"});
    CTestTable& heap = db.AddTable("Heap");
    heap.Column("X", kTinyInt).Row({5});
    const STRecovered r = Recover(db, "indexes.mdf");
    ASSERT_TRUE(r.bParsed);
    CSqlTable* keyed = r.Table(u"Keyed");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetDataIndexId(), 1);
    const CSqlColumn* a = keyed->m_pColumnList->m_pHead;
    const CSqlColumn* b = a->m_pNext;
    EXPECT_EQ(a->GetIndexId(), 1);
    EXPECT_EQ(a->GetIndexName(), u"PK_Keyed");
    EXPECT_EQ(a->GetIndexFillFactor(), 80);
    EXPECT_EQ(b->GetIndexId(), 2);
    EXPECT_EQ(b->GetIndexName(), u"IX_B");
    CSqlTable* h = r.Table(u"Heap");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetDataIndexId(), 0);
    EXPECT_EQ(h->GetFirstIAMPage().nPage, heap.GetFirstIAMPage());
    EXPECT_EQ(ReadRows(h), (std::vector<std::vector<Bytes>>{{Bytes{5}}}));
}
