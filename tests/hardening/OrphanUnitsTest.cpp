// A 2005 file whose sysallocunits or sysrowsets rows are lost: the tables' data pages are found
// by their headers and each unit goes to the one table whose column layout its records fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "HardeningSupport.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {

void Describe(CTestDatabase& db, bool twins) {
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).NotNull().Column("Amount", kMoney).Column("Note", VarChar(40));
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Generate(2000, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), std::to_string(i) + ".50", "order " + std::to_string(i)};
    });
    CTestTable& people = db.AddTable("People");
    people.Column("ID", kInt).NotNull().Column("Name", NVarChar(30)).Column("Age", kTinyInt);
    people.Generate(700, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), "person " + std::to_string(i), static_cast<int>(i % 90)};
    });
    // A second table of the same layout as People: no record tells the two apart.
    if (twins) {
        CTestTable& staff = db.AddTable("Staff");
        staff.Column("ID", kInt).NotNull().Column("Name", NVarChar(30)).Column("Age", kTinyInt);
        staff.Generate(300, [](uint64_t i) -> CTestRow {
            return {static_cast<long long>(i), "staff " + std::to_string(i), static_cast<int>(i % 60)};
        });
    }
}

struct STOutcome {
    uint64_t nRows = 0;
    std::string strFallbacks;
};

STOutcome RecoverTable(const std::string& path, const std::u16string& name) {
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    CInterface2K::SetFileVersion(true);
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    STOutcome outcome;
    if (CSqlTable* table = FindUserTable(container, name)) {
        outcome.nRows = table->GetRecords();
        for (const std::string& f : table->GetFallbacks()) outcome.strFallbacks += f + "\n";
    }
    return outcome;
}

}  // namespace

TEST(OrphanUnits2005, LostStorageRowsAreMatchedToTheirTablesByLayout) {
    for (uint32_t wrecked : {testdb::kSysAllocUnitsId, testdb::kSysRowsetsId}) {
        SCOPED_TRACE(wrecked);
        CScratchFile file("orphan_units.mdf");
        CTestDatabase db(k2005);
        Describe(db, false);
        db.WreckSystemTable(wrecked);
        ASSERT_TRUE(db.Write(file.Path()));
        for (const auto& [name, rows] : {std::pair{u"Orders", 2000u}, std::pair{u"People", 700u}}) {
            const STOutcome outcome = RecoverTable(file.Path(), name);
            EXPECT_EQ(outcome.nRows, rows);
            EXPECT_NE(outcome.strFallbacks.find("matched to it by their record layout"), std::string::npos)
                << outcome.strFallbacks;
        }
    }
}

// Two tables whose records look alike: the row counts sysrowsets keeps tell their units apart;
// without them neither gets a unit, since rows are never decoded under a table they may not
// belong to, and the report says why.
TEST(OrphanUnits2005, UnitsThatFitSeveralTablesAreNotGuessed) {
    for (bool rowsetsLost : {false, true}) {
        SCOPED_TRACE(rowsetsLost ? "sysrowsets lost too" : "sysallocunits lost");
        CScratchFile file("orphan_twins.mdf");
        CTestDatabase db(k2005);
        Describe(db, true);
        db.WreckSystemTable(testdb::kSysAllocUnitsId);
        if (rowsetsLost) db.WreckSystemTable(testdb::kSysRowsetsId, 2);
        ASSERT_TRUE(db.Write(file.Path()));
        EXPECT_EQ(RecoverTable(file.Path(), u"Orders").nRows, 2000u);
        for (const auto& [name, rows] : {std::pair{u"People", 700u}, std::pair{u"Staff", 300u}}) {
            const STOutcome outcome = RecoverTable(file.Path(), name);
            EXPECT_EQ(outcome.nRows, rowsetsLost ? 0u : rows);
            EXPECT_NE(outcome.strFallbacks.find(rowsetsLost ? "its rows are not decoded" : "record layout"),
                      std::string::npos)
                << outcome.strFallbacks;
        }
        if (rowsetsLost) {
            // Their rows are not lost: the two units come back as placeholders.
            CSqlDataContainer container;
            container.m_strFilePath = file.Path16();
            CInterface2K::SetFileVersion(true);
            ASSERT_TRUE(CInterface2K().ParseFile(&container));
            uint64_t placeholderRows = 0;
            for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
                if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetName().rfind(u"RecTab##U", 0) == 0)
                    placeholderRows += t->GetRecords();
            EXPECT_EQ(placeholderRows, 1000u);
        }
    }
}

// The same on copies of real files, 2005 and 2008: every page of sysrowsets or of sysallocunits
// zeroed, and every table still has its rows (the allocation unit ids of real files are not
// their rowset ids, so only the layout links them).
TEST(OrphanUnits2005, RealFilesKeepEveryRowWithoutTheirStorageCatalog) {
    const struct {
        const char* file;
        bool b2008;
    } files[] = {{"611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf", false},
                 {"655__itsligo__sampledbs__northwnd.mdf", true}};
    for (const auto& f : files) {
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + f.file;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto recover = [&](const std::string& path) {
            std::map<std::u16string, uint64_t> rows;
            CSqlDataContainer container;
            container.m_strFilePath = ferrox::Utf8ToUtf16(path);
            if (f.b2008)
                CInterface2K::SetFileVersion2008();
            else
                CInterface2K::SetFileVersion(true);
            EXPECT_TRUE(CInterface2K().ParseFile(&container));
            for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
                if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") rows[t->GetName()] = t->GetRecords();
            return rows;
        };
        const auto before = recover(original);
        for (uint32_t wrecked : {testdb::kSysRowsetsId, testdb::kSysAllocUnitsId}) {
            SCOPED_TRACE(std::string(f.file) + " without object " + std::to_string(wrecked));
            std::string copy = bytes;
            size_t zeroed = 0;
            for (size_t p = 0; (p + 1) * 8192 <= copy.size(); ++p) {
                const auto* page = reinterpret_cast<const uint8_t*>(copy.data()) + p * 8192;
                if (ferrox::LoadU16(page) == ferrox::page::kDataPage && ferrox::LoadU16(page + 6) == 0 &&
                    ferrox::LoadU32(page + 24) == wrecked) {
                    std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
                    ++zeroed;
                }
            }
            ASSERT_GT(zeroed, 0u);
            CScratchFile file("orphan_real.mdf");
            std::ofstream(file.Path(), std::ios::binary) << copy;
            // Every table keeps its rows; units no table claims (a table without rows leaves
            // them unexplained) may come back beside them as RecTab##U placeholders.
            auto after = recover(file.Path());
            for (auto it = after.begin(); it != after.end();)
                it = it->first.rfind(u"RecTab##U", 0) == 0 ? after.erase(it) : std::next(it);
            EXPECT_EQ(after, before);
        }
    }
}

// A file cut before its catalog: no table can be named with its columns, and still every row
// on the pages left comes back, in placeholder tables under columns inferred from the records.
TEST(OrphanUnits2005, ACatalogCutOffLeavesEveryRowInPlaceholderTables) {
    CScratchFile file("orphan_cut.mdf");
    CTestDatabase db(k2005);
    Describe(db, false);
    db.Build();
    uint32_t firstCatalogPage = UINT32_MAX, lastDataPage = 0;
    for (uint32_t id : {testdb::kSysColParsId, testdb::kSysSchObjsId, testdb::kSysAllocUnitsId, testdb::kSysRowsetsId})
        for (uint32_t p : db.GetSystemPages(id)) firstCatalogPage = std::min(firstCatalogPage, p);
    for (const char* name : {"Orders", "People"})
        for (uint32_t p : db.FindTable(name)->GetDataPages()) lastDataPage = std::max(lastDataPage, p);
    ASSERT_GT(firstCatalogPage, lastDataPage) << "the writer puts the catalog after the rows";
    db.Damage().TruncateFile(uint64_t(firstCatalogPage) * ferrox::page::kPageSize);
    ASSERT_TRUE(db.Write(file.Path()));

    CSqlDataContainer container;
    container.m_strFilePath = file.Path16();
    CInterface2K::SetFileVersion(true);
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    uint64_t rows = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* t = dynamic_cast<CSqlTable*>(o);
        if (!t || t->GetObjType() != u"U ") continue;
        rows += t->GetRecords();
        std::string fallbacks;
        for (const std::string& f : t->GetFallbacks()) fallbacks += f + "\n";
        EXPECT_NE(fallbacks.find("the catalog rows that name it are lost"), std::string::npos) << fallbacks;
        EXPECT_NE(fallbacks.find("columns inferred from its records"), std::string::npos) << fallbacks;
    }
    EXPECT_EQ(rows, 2700u);
}
