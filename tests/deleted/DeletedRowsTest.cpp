// Deleted rows: writer-made databases of each version with rows deleted in every way the
// server leaves them, and the real files' ghost records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "PageIds.h"
#include "TestCatalog2008.h"
#include "TestRecord.h"
#include "TestRecovery.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "export/ExportRecovery.h"
#include "records/RecordStore.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

constexpr uint16_t kDbi2000 = 539;
constexpr uint16_t kDbi2005 = 611;
constexpr uint16_t kDbi2008 = 655;

// One row of a table's store of deleted rows, as the test reads it back.
struct STDeletedRow {
    int32_t nId = 0;
    std::string strName;
    std::string strNote;  // the long value, when the table has one
    std::string strSource;
    bool operator<(const STDeletedRow& o) const { return std::tie(nId, strSource) < std::tie(o.nId, o.strSource); }
};

std::string Text(const STStoreEntry& e) {
    std::vector<uint8_t> bytes = e.payload;
    if (e.IsLongValue()) e.ReadLongValue(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Reads the table's deleted rows: the id is its first column, the name the column named so.
std::vector<STDeletedRow> ReadDeletedRows(const CSqlTable& table) {
    std::vector<STDeletedRow> rows;
    const STDeletedRows& d = table.GetDeletedRows();
    if (d.strStorePath.empty()) return rows;
    std::vector<std::u16string> names;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) names.push_back(c->GetColName());
    CRecordStoreReader reader;
    EXPECT_TRUE(reader.Open(d.strStorePath));
    std::vector<STStoreEntry> row;
    while (reader.ReadRow(names.size() + 1, row)) {
        STDeletedRow r;
        if (row[0].payload.size() == 4) r.nId = LoadI32(row[0].payload.data());
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == u"Name") r.strName = Text(row[i]);
            if (names[i] == u"Note") r.strNote = Text(row[i]);
        }
        r.strSource = Text(row.back());
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string LongNote(int id) { return std::string(9000, char('a' + id % 26)); }

class CDeletedRows : public ::testing::TestWithParam<uint16_t> {
protected:
    void TearDown() override {
        CInterface2K::SetRecoverDeletedRows(false);
        CInterface2K::SetFileVersion(false);
    }
    std::unique_ptr<CTestDatabase> NewDatabase() const {
        auto db = std::make_unique<CTestDatabase>(GetParam() == kDbi2000 ? k2000 : k2005);
        if (GetParam() >= kDbi2008) {
            db->SetDbiVersion(GetParam());
            db->SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
        }
        return db;
    }
    STRecovery RecoverFile(const CWrittenFile& file, bool deleted) const {
        CInterface2K::SetRecoverDeletedRows(deleted);
        STRecovery r = GetParam() >= kDbi2008 ? Recover2008(file) : Recover(file, GetParam() == kDbi2005 ? k2005 : k2000);
        CInterface2K::SetRecoverDeletedRows(false);
        return r;
    }
};

void Describe(CTestDatabase& db) {
    CTestTable& heap = db.AddTable("Heap");
    heap.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).Column("Note", kText);
    heap.Rows({{1, "live one", "n1"}, {2, "live two", nullptr}, {3, "live three", "n3"}});
    heap.GhostRows({{11, "ghost eleven", "a deleted note"}});
    heap.FreedSlotRows({{12, "slot twelve", LongNote(12)}, {15, nullptr, nullptr}});
    heap.FreedPageRows({{13, "page thirteen", "n13"}, {14, "page fourteen", LongNote(14)}});

    CTestTable& keyed = db.AddTable("Keyed");
    keyed.Column("ID", kInt).NotNull().Column("Amount", kMoney).Column("Name", VarChar(30));
    keyed.PrimaryKey("PK_Keyed", {"ID"});
    keyed.Rows({{1, 100, "k1"}, {2, 200, "k2"}, {3, 300, "k3"}});
    keyed.GhostRows({{21, 2100, "ghost 21"}});
    keyed.FreedSlotRows({{22, 2200, "slot 22"}, {23, 2300, ""}});
    keyed.FreedPageRows({{24, 2400, "ghost on a freed page"}}, true);

    CTestTable& truncated = db.AddTable("Truncated");
    truncated.Column("ID", kInt).NotNull().Column("Name", Char(20));
    std::vector<CTestRow> gone;
    for (int i = 0; i < 30; ++i) gone.push_back({100 + i, "t" + std::to_string(i)});
    truncated.FreedPageRows(gone);

    CTestTable& junk = db.AddTable("Junk");
    junk.Column("ID", kInt).NotNull().Column("Name", VarChar(40));
    for (int i = 0; i < 40; ++i) junk.Row({i, "junk row " + std::to_string(i)});
    junk.JunkInFreeSpace(7);
    // Bytes of the table's shape whose NOT NULL column is NULL are no row of it.
    junk.FreedSlotRows({{nullptr, "no row: its ID is NULL"}});

    // What a rebuild leaves: freed pages holding copies of the live rows.
    CTestTable& copies = db.AddTable("Copies");
    copies.Column("ID", kInt).NotNull().Column("Name", VarChar(20));
    copies.Rows({{1, "c1"}, {2, "c2"}, {3, "c3"}});
    copies.FreedPageRows({{1, "c1"}, {2, "c2"}, {3, "c3"}});
}

std::string FreedPage(const CTestTable& t, size_t i) { return "freed page 1:" + std::to_string(t.GetFreedPages()[i]); }

TEST_P(CDeletedRows, EveryDeletedRowComesBackWithItsSourceAndNoOther) {
    auto db = NewDatabase();
    Describe(*db);
    CWrittenFile file(*db);
    const STRecovery r = RecoverFile(file, true);
    ASSERT_TRUE(r.bParsed);
    const CTestTable& heap = *db->FindTable("Heap");
    const CTestTable& keyed = *db->FindTable("Keyed");
    const CTestTable& truncated = *db->FindTable("Truncated");

    std::map<std::string, std::vector<STDeletedRow>> expected;
    expected["Heap"] = {{11, "ghost eleven", "a deleted note", "ghost record"},
                        {12, "slot twelve", LongNote(12), "freed slot"},
                        {13, "page thirteen", "n13", FreedPage(heap, 0)},
                        {14, "page fourteen", LongNote(14), FreedPage(heap, 0)},
                        {15, "", "", "freed slot"}};
    expected["Keyed"] = {{21, "ghost 21", "", "ghost record"},
                         {22, "slot 22", "", "freed slot"},
                         {23, "", "", "freed slot"},
                         {24, "ghost on a freed page", "", FreedPage(keyed, 0)}};
    for (int i = 0; i < 30; ++i) {
        // 20-byte rows of char(20): every page of the table holds them all.
        std::string name = "t" + std::to_string(i);
        name.resize(20, ' ');
        expected["Truncated"].push_back({100 + i, name, "", FreedPage(truncated, 0)});
    }
    expected["Junk"] = {};
    expected["Copies"] = {};
    for (auto& [name, rows] : expected) {
        SCOPED_TRACE(name);
        std::sort(rows.begin(), rows.end());
        const CSqlTable* table = r.Table(name);
        ASSERT_NE(table, nullptr);
        const std::vector<STDeletedRow> got = ReadDeletedRows(*table);
        ASSERT_EQ(got.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(got[i].nId, rows[i].nId);
            EXPECT_EQ(got[i].strName, rows[i].strName) << rows[i].nId;
            EXPECT_EQ(got[i].strNote, rows[i].strNote) << rows[i].nId;
            EXPECT_EQ(got[i].strSource, rows[i].strSource) << rows[i].nId;
        }
        const STDeletedRows& d = table->GetDeletedRows();
        EXPECT_TRUE(d.bScanned);
        EXPECT_EQ(d.GetTotal(), rows.size());
    }
    EXPECT_EQ(r.Table("Heap")->GetDeletedRows().nGhost, 1u);
    EXPECT_EQ(r.Table("Heap")->GetDeletedRows().nFreedSlot, 2u);
    EXPECT_EQ(r.Table("Heap")->GetDeletedRows().nFreedPage, 2u);
    EXPECT_EQ(r.Table("Copies")->GetDeletedRows().nSameAsLive, 3u);
    // The live rows are what they were.
    EXPECT_EQ(r.Table("Heap")->GetRecords(), 3u);
    EXPECT_EQ(r.Table("Keyed")->GetRecords(), 3u);
    EXPECT_EQ(r.Table("Truncated")->GetRecords(), 0u);
    EXPECT_EQ(r.Table("Junk")->GetRecords(), 40u);
}

std::vector<uint8_t> FileBytes(const std::u16string& path) {
    std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_P(CDeletedRows, NotAskedForTheyAreNotLookedForAndTheLiveRowsAreTheSameEitherWay) {
    auto db = NewDatabase();
    Describe(*db);
    CWrittenFile file(*db);
    const STRecovery plain = RecoverFile(file, false);
    const STRecovery asked = RecoverFile(file, true);
    ASSERT_TRUE(plain.bParsed && asked.bParsed);
    for (const char* name : {"Heap", "Keyed", "Truncated", "Junk", "Copies"}) {
        SCOPED_TRACE(name);
        const CSqlTable* a = plain.Table(name);
        const CSqlTable* b = asked.Table(name);
        ASSERT_TRUE(a && b);
        EXPECT_FALSE(a->GetDeletedRows().bScanned);
        EXPECT_TRUE(a->GetDeletedRows().strStorePath.empty());
        EXPECT_EQ(a->GetRecords(), b->GetRecords());
        EXPECT_EQ(FileBytes(a->m_strRecordStorePath), FileBytes(b->m_strRecordStorePath));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CDeletedRows, ::testing::Values(kDbi2000, kDbi2005, kDbi2008),
                         [](const auto& info) { return "Dbi" + std::to_string(info.param); });

// A truncated table whose uniform extents only the GAM page gives back.
TEST(DeletedRowsGam, PagesOfExtentsTheGamFreedAreFound) {
    CTestDatabase db(k2005);
    db.FreedInGamOnly();
    CTestTable& wide = db.AddTable("Wide");
    wide.Column("ID", kInt).NotNull().Column("Name", Char(2000));
    std::vector<CTestRow> gone;
    for (int i = 0; i < 80; ++i) gone.push_back({i, "w"});
    wide.FreedPageRows(gone);
    CWrittenFile file(db);
    CInterface2K::SetRecoverDeletedRows(true);
    const STRecovery r = Recover(file, k2005);
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(r.bParsed);
    // Four rows a page: eight pages on shared extents (free in the PFS page), the rest on
    // extents of their own that the PFS page still marks allocated.
    ASSERT_GE(wide.GetFreedPages().size(), 16u);
    EXPECT_EQ(r.Table("Wide")->GetDeletedRows().nFreedPage, 80u);
}

// ---- Real files -------------------------------------------------------------------------

std::string RealDataDir() { return TARNWICK_REALDATA_DIR; }

uint16_t DbiVersion(const std::string& path) {
    ferrox::CPageReader file;
    if (!file.Open(Utf8ToUtf16(path))) return 0;
    std::vector<uint8_t> boot(page::kPageSize);
    if (!file.ReadPage(P(page::kBootPageNumber), boot.data())) return 0;
    return LoadU16(boot.data() + LoadU16(boot.data() + page::SlotEntryPos(0)) + page::kBootDbiVersion);
}

bool IsTablePage(const uint8_t* page, const CSqlTable& table, bool is2005) {
    if (LoadU16(page + page::kHeaderWord) != page::kDataPage) return false;
    const uint32_t id = LoadU32(page + page::kObjectId);
    if (!is2005) return id == table.GetId();
    return page::IsPageOfAllocUnit(LoadU16(page + page::kIndexId2005Hi), id, table.GetAllocUnitId(), table.GetId());
}

// Every entry of every row of a record store, the long values read.
std::multiset<std::vector<std::string>> StoreRows(const std::u16string& path, size_t entries, size_t compared) {
    std::multiset<std::vector<std::string>> rows;
    if (path.empty()) return rows;
    CRecordStoreReader reader;
    if (!reader.Open(path)) return rows;
    std::vector<STStoreEntry> row;
    while (reader.ReadRow(entries, row)) {
        std::vector<std::string> values;
        for (size_t i = 0; i < compared; ++i) values.push_back(std::to_string(row[i].nWord) + ":" + Text(row[i]));
        rows.insert(values);
    }
    return rows;
}

TEST(DeletedRowsRealData, EveryGhostRecordOfAUserTableComesBackAndNoLiveRow) {
    if (!std::filesystem::is_directory(RealDataDir())) GTEST_SKIP() << "no real-data folder at " << RealDataDir();
    uint64_t ghostsSeen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RealDataDir())) {
        if (entry.path().extension() != ".mdf") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(entry.path().filename().string());
        const uint16_t dbi = DbiVersion(path);
        const bool is2005 = dbi >= kDbi2005;
        STRecovery r;
        r.container->m_strFilePath = Utf8ToUtf16(path);
        if (dbi >= kDbi2008)
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(is2005);
        CInterface2K::SetRecoverDeletedRows(true);
        r.bParsed = CInterface2K().ParseFile(r.container.get());
        CInterface2K::SetRecoverDeletedRows(false);
        ASSERT_TRUE(r.bParsed);

        ferrox::CPageReader file;
        ASSERT_TRUE(file.Open(Utf8ToUtf16(path)));
        std::vector<uint8_t> page(page::kPageSize);
        for (CSqlObject* o = r.container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* table = dynamic_cast<CSqlTable*>(o);
            if (!table || table->GetObjType() != u"U " || table->IsCompressed()) continue;
            SCOPED_TRACE(Utf16ToUtf8(table->GetName()));
            // The ghost records, read from the slots of the table's own pages.
            uint64_t ghosts = 0;
            for (const STPageId p : table->GetPageList().GetPages()) {
                if (!file.PageInside(p) || !file.ReadPage(p, page.data()) || !IsTablePage(page.data(), *table, is2005))
                    continue;
                const uint16_t slots = LoadU16(page.data() + page::kSlotCount);
                for (uint16_t s = 0; s < slots; ++s) {
                    const uint16_t offset = LoadU16(page.data() + page::SlotEntryPos(s));
                    if (page::IsValidRecordOffset(offset) &&
                        record::RecordType(page.data()[offset]) == record::kGhostDataRecord)
                        ++ghosts;
                }
            }
            ghostsSeen += ghosts;
            const STDeletedRows& d = table->GetDeletedRows();
            EXPECT_TRUE(d.bScanned);
            // A ghost equal to a live row is a row that was never lost: counted, not stored.
            EXPECT_LE(ghosts, d.nGhost + d.nSameAsLive);
            EXPECT_GE(d.nGhost, ghosts > d.nSameAsLive ? ghosts - d.nSameAsLive : 0);
            // No deleted row holds the values of a live row.
            const size_t columns = static_cast<size_t>(table->m_pColumnList->GetItemCount());
            const auto live = StoreRows(table->m_strRecordStorePath, columns, columns);
            for (const auto& row : StoreRows(d.strStorePath, columns + 1, columns)) EXPECT_EQ(live.count(row), 0u);
        }
    }
    CInterface2K::SetFileVersion(false);
    std::printf("ghost records on user tables' pages: %llu\n", static_cast<unsigned long long>(ghostsSeen));
    EXPECT_GT(ghostsSeen, 0u);
}

// Freed pages of owners no catalog has come back as tables only where they hold whole rows of
// one shape: in the real files, two tables of lileds (product rows in nchar columns of other
// widths than any live table's), and nothing in any other file.
TEST(DeletedRowsRealData, DroppedTablesAreFoundOnlyWhereTheFreedPagesHoldRowsOfOneShape) {
    if (!std::filesystem::is_directory(RealDataDir())) GTEST_SKIP() << "no real-data folder at " << RealDataDir();
    const std::map<std::string, std::multiset<std::string>> expected = {
        {"611__projectMJF__OwnerMJF__lileds.mdf",
         {"InferredFixed binary(292): 32 rows", "InferredFixed binary(132): 32 rows"}}};
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RealDataDir())) {
        if (entry.path().extension() != ".mdf") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const uint16_t dbi = DbiVersion(entry.path().string());
        STRecovery r;
        r.container->m_strFilePath = Utf8ToUtf16(entry.path().string());
        if (dbi >= kDbi2008)
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(dbi >= kDbi2005);
        CInterface2K::SetRecoverDeletedRows(true);
        r.bParsed = CInterface2K().ParseFile(r.container.get());
        CInterface2K::SetRecoverDeletedRows(false);
        ASSERT_TRUE(r.bParsed);
        ++files;
        std::multiset<std::string> dropped;
        for (CSqlObject* o = r.container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* table = dynamic_cast<CSqlTable*>(o);
            if (!table || !table->GetDeletedRows().bDropped) continue;
            const STDeletedRows& d = table->GetDeletedRows();
            EXPECT_EQ(d.nGhost + d.nFreedSlot, 0u);
            dropped.insert((d.strLayoutOf.empty() ? d.strInferredColumns : Utf16ToUtf8(d.strLayoutOf)) + ": " +
                           std::to_string(d.GetTotal()) + " rows");
        }
        const auto it = expected.find(name);
        EXPECT_EQ(dropped, it == expected.end() ? std::multiset<std::string>{} : it->second);
    }
    CInterface2K::SetFileVersion(false);
    EXPECT_GT(files, 0u);
}

}  // namespace

namespace {

// Slot arrays that point anywhere on the table's own pages, a freed page of pseudo-random bytes:
// the search ends, and the rows it keeps are whole rows of the table.
TEST(DeletedRowsDamage, GarbagePagesGiveNoCrashAndNoMadeUpRow) {
    for (EVersion version : {k2000, k2005}) {
        SCOPED_TRACE(version == k2000 ? "2000" : "2005");
        CTestDatabase db(version);
        CTestTable& t = db.AddTable("Shaken");
        t.Column("ID", kInt).NotNull().Column("Name", VarChar(50)).Column("Note", kText);
        for (int i = 0; i < 200; ++i) t.Row({i, "row " + std::to_string(i), "note"});
        std::vector<CTestRow> gone;
        for (int i = 0; i < 200; ++i) gone.push_back({1000 + i, "gone " + std::to_string(i), "old note"});
        t.FreedPageRows(gone);
        db.Build();
        uint32_t seed = 1;
        for (size_t i = 0; i < t.GetDataPages().size(); i += 2) db.Damage().GarbageSlots(t.GetDataPages()[i], seed++);
        for (size_t i = 1; i < t.GetFreedPages().size(); i += 2) db.Damage().GarbagePage(t.GetFreedPages()[i], seed++);
        CWrittenFile file(db);
        CInterface2K::SetRecoverDeletedRows(true);
        const STRecovery r = Recover(file, version);
        CInterface2K::SetRecoverDeletedRows(false);
        CInterface2K::SetFileVersion(false);
        ASSERT_TRUE(r.bParsed);
        const std::vector<STDeletedRow> rows = ReadDeletedRows(*r.Table("Shaken"));
        // The first freed page, left whole, gives its 190 rows.
        EXPECT_GE(rows.size(), 190u);
        for (const STDeletedRow& row : rows) {
            EXPECT_TRUE(row.nId >= 1000 && row.nId < 1200) << row.nId;
            EXPECT_EQ(row.strName, "gone " + std::to_string(row.nId - 1000));
        }
    }
}

}  // namespace

namespace {

// A table dropped with its catalog rows: its freed pages name an owner no table has. They come
// back as RecTab##1 with the columns of the table whose layout every record parses under; the
// freed pages of a unit a live table had before a rebuild hold its rows and make no table.
TEST(DeletedRowsDropped, FreedPagesOfAnOwnerTheCatalogLacksBecomeARecTab) {
    for (EVersion version : {k2000, k2005}) {
        SCOPED_TRACE(version == k2000 ? "2000" : "2005");
        CTestDatabase db(version);
        CTestTable& kept = db.AddTable("Kept");
        kept.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).Column("Note", kText);
        kept.Rows({{1, "kept one", "k"}, {2, "kept two", nullptr}});
        CTestTable& gone = db.AddTable("Gone");
        gone.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).Column("Note", kText);
        gone.FreedPageRows({{7, "gone seven", "a long gone note"}, {8, "gone eight", nullptr}});
        // What a rebuild of Kept left behind: its rows on pages of an old unit (2005 and later; a
        // 2000 table keeps its object id, and the pages stay its own).
        CTestTable& old = db.AddTable("OldUnit");
        old.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).Column("Note", kText);
        old.FreedPageRows({{1, "kept one", "k"}, {2, "kept two", nullptr}});
        db.Build();
        const auto relabel = [&](const CTestTable& t, uint16_t hi, uint32_t id) {
            for (uint32_t p : t.GetFreedPages()) {
                if (version == k2005) db.Damage().SetU16(p, page::kIndexId2005Hi, hi);
                db.Damage().SetU32(p, page::kObjectId, id);
            }
        };
        relabel(gone, 0x0301, 0x00777777);
        // A 2000 text page names its object too; the dropped table's went with it.
        if (version == k2000)
            for (uint32_t p : gone.GetTextPages()) db.Damage().SetU32(p, page::kObjectId, 0x00777777);
        if (version == k2005) relabel(old, 0x0302, 0x00888888);
        CWrittenFile file(db);
        CInterface2K::SetRecoverDeletedRows(true);
        const STRecovery r = Recover(file, version);
        CInterface2K::SetRecoverDeletedRows(false);
        CInterface2K::SetFileVersion(false);
        ASSERT_TRUE(r.bParsed);
        const CSqlTable* rec = r.Table("RecTab##1");
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(r.Table("RecTab##2"), nullptr);
        const STDeletedRows& d = rec->GetDeletedRows();
        EXPECT_TRUE(d.bDropped);
        EXPECT_EQ(d.strLayoutOf, u"Kept");
        EXPECT_EQ(rec->m_pColumnList->GetItemCount(), 3);
        const std::vector<STDeletedRow> rows = ReadDeletedRows(*rec);
        ASSERT_EQ(rows.size(), 2u);
        const std::string source = "freed page 1:" + std::to_string(gone.GetFreedPages()[0]);
        EXPECT_EQ(rows[0].nId, 7);
        EXPECT_EQ(rows[0].strName, "gone seven");
        EXPECT_EQ(rows[0].strNote, "a long gone note");
        EXPECT_EQ(rows[0].strSource, source);
        EXPECT_EQ(rows[1].nId, 8);
        EXPECT_EQ(rows[1].strSource, source);
        EXPECT_EQ(r.Table("Kept")->GetDeletedRows().nSameAsLive, version == k2005 ? 2u : 0u);

        // The main folder has no such table; the folder of deleted rows has it.
        const std::filesystem::path destination = std::filesystem::temp_directory_path() / ("tarnwick_dropped_" + std::to_string(::getpid()) + "_" + std::to_string(version));
        std::filesystem::create_directories(destination);
        std::u16string output;
        std::string error;
        ASSERT_TRUE(ExportRecovery(r.container.get(), Utf8ToUtf16(destination.string()), &output, &error)) << error;
        const std::filesystem::path folder = Utf16ToUtf8(output);
        EXPECT_FALSE(std::filesystem::exists(folder / "RecTab##1.bcp"));
        EXPECT_TRUE(std::filesystem::exists(folder / "Deleted rows" / "RecTab##1.bcp"));
        std::ifstream report(folder / "Deleted rows" / "Report.txt");
        const std::string text((std::istreambuf_iterator<char>(report)), {});
        EXPECT_NE(text.find("[dbo].[RecTab##1]: 2 deleted rows (0 ghost records, 0 freed slots, 2 from freed pages); a "
                            "dropped table: its freed pages hold rows of the layout of Kept"),
                  std::string::npos)
            << text;
        std::filesystem::remove_all(destination);
    }
}

}  // namespace

namespace {

// Row versioning: every record ends with a 14-byte tag, ghosts and freed records too.
TEST(DeletedRowsVersioned, RecordsWithVersionTagsComeBackAndTheirTagsDoNotMakeThemOtherRows) {
    CTestDatabase db(k2005);
    CTestTable& t = db.AddTable("Versioned");
    t.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).VersionTags();
    t.Rows({{1, "one"}, {2, "two"}});
    t.GhostRows({{3, "three"}});
    t.FreedSlotRows({{4, "four"}});
    t.FreedPageRows({{5, "five"}, {1, "one"}});
    CWrittenFile file(db);
    CInterface2K::SetRecoverDeletedRows(true);
    const STRecovery r = Recover(file, k2005);
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(r.bParsed);
    const CSqlTable* table = r.Table("Versioned");
    EXPECT_EQ(table->GetRecords(), 2u);
    const std::vector<STDeletedRow> rows = ReadDeletedRows(*table);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nId, 3);
    EXPECT_EQ(rows[0].strName, "three");
    EXPECT_EQ(rows[0].strSource, "ghost record");
    EXPECT_EQ(rows[1].nId, 4);
    EXPECT_EQ(rows[1].strName, "four");
    EXPECT_EQ(rows[2].nId, 5);
    EXPECT_EQ(table->GetDeletedRows().nSameAsLive, 1u);
}

}  // namespace

namespace {

// More rows on freed pages than one batch holds, some of them copies of live rows.
TEST(DeletedRowsBatches, ATruncatedTableOfManyRowsComesBackWhole) {
    CTestDatabase db(k2005);
    CTestTable& t = db.AddTable("Big");
    t.Column("ID", kInt).NotNull().Column("Name", VarChar(12));
    std::vector<CTestRow> live;
    std::vector<CTestRow> gone;
    for (int i = 0; i < 100; ++i) live.push_back({i, "n" + std::to_string(i)});
    for (int i = 0; i < 40000; ++i) gone.push_back({i, "n" + std::to_string(i)});
    t.Rows(live);
    t.FreedPageRows(gone);
    CWrittenFile file(db);
    CInterface2K::SetRecoverDeletedRows(true);
    const STRecovery r = Recover(file, k2005);
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(r.bParsed);
    const STDeletedRows& d = r.Table("Big")->GetDeletedRows();
    EXPECT_EQ(d.nFreedPage, 39900u);
    EXPECT_EQ(d.nSameAsLive, 100u);
    const std::vector<STDeletedRow> rows = ReadDeletedRows(*r.Table("Big"));
    ASSERT_EQ(rows.size(), 39900u);
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].nId, int32_t(100 + i));
}

}  // namespace

namespace {

// A table with no live row whose only data page holds one ghost: nothing but the catalog tells
// the shape of its record, and the record may be of an older shape than the catalog's columns
// give (a column dropped since, one added since).
enum class EGhostShape { kAsTheCatalog, kColumnDroppedSince, kColumnAddedSince };

struct STLoneGhost {
    EGhostShape eShape;
    bool bVersionTag;
    bool bNullName;   // no variable column stored: the record has no offset array
    uint8_t nStatus;  // what the page holds: ghost type, null bitmap, variable columns, tag
};

constexpr STLoneGhost kLoneGhosts[] = {
    {EGhostShape::kAsTheCatalog, false, false, 0x3c},        {EGhostShape::kAsTheCatalog, true, false, 0x7c},
    {EGhostShape::kAsTheCatalog, true, true, 0x5c},          {EGhostShape::kColumnDroppedSince, false, false, 0x3c},
    {EGhostShape::kColumnDroppedSince, true, false, 0x7c},   {EGhostShape::kColumnDroppedSince, true, true, 0x5c},
    {EGhostShape::kColumnAddedSince, false, false, 0x3c},    {EGhostShape::kColumnAddedSince, true, false, 0x7c},
    {EGhostShape::kColumnAddedSince, true, true, 0x5c},
};

std::string Hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

void CheckLoneGhost(uint16_t dbi, bool clustered, const STLoneGhost& c) {
    SCOPED_TRACE("dbi " + std::to_string(dbi) + (clustered ? " clustered" : " heap") + " shape " +
                 std::to_string(int(c.eShape)) + " status " + Hex(c.nStatus));
    CTestDatabase db(k2005);
    if (dbi >= kDbi2008) {
        db.SetDbiVersion(dbi);
        db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    }
    CTestTable& t = db.AddTable("Lone");
    t.Column("ID", kInt).NotNull();
    CTestRow row = {7};
    if (c.eShape == EGhostShape::kColumnDroppedSince) {
        t.Column("Retired", kDateTime).Dropped();
        row.push_back("2001-02-03 04:05:06");
    }
    t.Column("Name", VarChar(30));
    row.push_back(c.bNullName ? CTestValue() : CTestValue("seven"));
    if (c.eShape == EGhostShape::kColumnAddedSince) {
        t.Column("Since", kDateTime);
        row.push_back(CTestValue::AddedLater());
    }
    if (clustered) t.PrimaryKey("PK_Lone", {"ID"});
    t.VersionTags(c.bVersionTag).GhostRows({row});
    db.Build();
    // The page as a server leaves it: one slot, one ghost counted in the header and in the
    // PFS byte of an allocated page.
    ASSERT_EQ(t.GetDataPages().size(), 1u);
    const std::vector<uint8_t> image = db.Image();
    const uint8_t* page = image.data() + size_t(t.GetDataPages()[0]) * page::kPageSize;
    ASSERT_EQ(LoadU16(page + page::kSlotCount), 1);
    ASSERT_EQ(LoadU16(page + page::kGhostRecordCount), 1);
    ASSERT_EQ(Hex(page[LoadU16(page + page::SlotEntryPos(0))]), Hex(c.nStatus));
    const uint8_t* pfsPage = image.data() + size_t(pfs::kFirstPage) * page::kPageSize;
    const uint8_t pfsByte = pfsPage[LoadU16(pfsPage + page::SlotEntryPos(0)) + pfs::kRecordHeader + t.GetDataPages()[0]];
    ASSERT_EQ(pfsByte & (pfs::kAllocated | pfs::kHasGhosts), pfs::kAllocated | pfs::kHasGhosts);

    CWrittenFile file(db);
    CInterface2K::SetRecoverDeletedRows(true);
    const STRecovery r = dbi >= kDbi2008 ? Recover2008(file) : Recover(file, k2005);
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(r.bParsed);
    const CSqlTable* table = r.Table("Lone");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCatalogRecords(), 0u);
    EXPECT_EQ(table->GetRecords(), 0u);
    EXPECT_EQ(table->GetDeletedRows().nGhost, 1u);
    const std::vector<STDeletedRow> rows = ReadDeletedRows(*table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nId, 7);
    EXPECT_EQ(rows[0].strName, c.bNullName ? "" : "seven");
    EXPECT_EQ(rows[0].strSource, "ghost record");
}

TEST(DeletedRowsGhostOnlyPage, TheLoneGhostOfATableWithNoLiveRowComesBackWhateverItsShape) {
    for (const uint16_t dbi : {kDbi2005, kDbi2008})
        for (const bool clustered : {false, true})
            for (const STLoneGhost& c : kLoneGhosts) CheckLoneGhost(dbi, clustered, c);
}

}  // namespace

namespace {

// Freed copies of a live row whose NULL columns leave room for other bytes: the old version an
// update or an ALTER TABLE that rewrote the row left behind. They are the row's values as every
// output writes them, so they count as copies; rows that differ in any written value come back.
TEST_P(CDeletedRows, AFreedCopyOfALiveRowWithNullsCountsAsACopyAndAnyOtherValueComesBack) {
    auto db = NewDatabase();
    CTestTable& t = db->AddTable("Members");
    t.Column("ID", kInt).NotNull().Column("Active", kBit).NotNull().Column("Locked", kBit).Column("Until", kDateTime);
    t.Column("Name", VarChar(30)).Column("Phone", NVarChar(20)).Column("Since", kInt);
    const CTestRow live = {1, 1, nullptr, nullptr, "Ann", nullptr, nullptr};
    t.Rows({live, {2, 0, 1, "2020-01-02 03:04:05", "Bob", "555", 7}});
    t.LayoutColumns();
    const auto column = [&](const char* name) { return t.GetColumns()[size_t(t.ColumnId(name) - 1)]; };
    const Bytes same = db->EncodeRow(t, live);
    // Under the NULL datetime the bytes of the value it had; beside the set bit the stale bit
    // of the NULL one.
    Bytes staleDate = same;
    for (int i = 0; i < 8; ++i) staleDate[column("Until").nXOffset + i] = uint8_t(0x11 * (i + 1));
    Bytes staleBit = same;
    staleBit[column("Locked").nXOffset] |= uint8_t(1u << column("Locked").nBitPos);
    t.FreedSlotRows({live,
                     // Written before Since was added: a shorter fixed part, one column fewer.
                     {1, 1, nullptr, nullptr, "Ann", nullptr, CTestValue::AddedLater()},
                     // Other rows: a name with more after a zero byte (every output writes it
                     // whole), another bit, a value where the live row has NULL, another name in
                     // a record from before Since.
                     {1, 1, nullptr, nullptr, CTestValue::Raw({'A', 'n', 'n', 0, 'x'}), nullptr, nullptr},
                     {1, 0, nullptr, nullptr, "Ann", nullptr, nullptr},
                     {1, 1, nullptr, nullptr, "Ann", "555", nullptr},
                     {1, 1, nullptr, nullptr, "Anne", nullptr, CTestValue::AddedLater()}});
    t.FreedSlotRecords({staleDate, staleBit});
    CWrittenFile file(*db);
    const STRecovery r = RecoverFile(file, true);
    ASSERT_TRUE(r.bParsed);
    const CSqlTable* table = r.Table("Members");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRecords(), 2u);
    const STDeletedRows& d = table->GetDeletedRows();
    EXPECT_EQ(d.nSameAsLive, 4u);
    EXPECT_EQ(d.nFreedSlot, 4u);
    const std::vector<STDeletedRow> rows = ReadDeletedRows(*table);
    ASSERT_EQ(rows.size(), 4u);
    std::multiset<std::string> names;
    for (const STDeletedRow& row : rows) names.insert(row.strName);
    EXPECT_EQ(names, (std::multiset<std::string>{"Ann", "Ann", std::string("Ann\0x", 5), "Anne"}));
}

// A ghost of a live row that carries a version tag the row has not (row versioning turned on
// since): the same row, counted and never stored.
// Row versioning begins with SQL Server 2005.
class CDeletedRows2005On : public CDeletedRows {};

TEST_P(CDeletedRows2005On, AGhostCopyWithAVersionTagIsCountedAndNotStored) {
    auto db = NewDatabase();
    CTestTable& t = db->AddTable("Tagged");
    t.Column("ID", kInt).NotNull().Column("Name", VarChar(30));
    t.Rows({{1, "one"}, {2, "two"}});
    t.LayoutColumns();
    t.RawRecords({WithVersionTag(db->EncodeRow(t, {2, "two"}, true))});
    CWrittenFile file(*db);
    const STRecovery r = RecoverFile(file, true);
    ASSERT_TRUE(r.bParsed);
    const STDeletedRows& d = r.Table("Tagged")->GetDeletedRows();
    EXPECT_EQ(d.nSameAsLive, 1u);
    EXPECT_EQ(d.GetTotal(), 0u);
    EXPECT_TRUE(d.strStorePath.empty());
}

INSTANTIATE_TEST_SUITE_P(Versions2005On, CDeletedRows2005On, ::testing::Values(kDbi2005, kDbi2008),
                         [](const auto& info) { return "Dbi" + std::to_string(info.param); });

}  // namespace
