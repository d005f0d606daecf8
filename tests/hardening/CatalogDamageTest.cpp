// Rows on intact pages come back when the catalog page that maps them is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "HardeningSupport.h"
#include "TestCatalog2000.h"
#include "TestDatabase.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {

constexpr int kRows = 900;

void Describe(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Letters");
    t.Column("ID", kInt).NotNull().Column("Body", kText).Column("Who", VarChar(20));
    t.Generate(kRows, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), "letter " + std::to_string(i), "w" + std::to_string(i % 7)};
    });
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

uint64_t RecoverRows(const std::string& path, bool* parsed) {
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    CInterface2K::SetFileVersion(false);
    *parsed = CInterface2K().ParseFile(&container);
    CSqlTable* table = FindUserTable(container, u"Letters");
    return table ? table->GetRecords() : 0;
}

}  // namespace

// With every sysindexes page wrecked, each table still finds its rows through its IAM chain.
TEST(CatalogDamage2000, WreckedSysIndexesStillRecoversEveryRow) {
    CScratchFile file("no_sysindexes.mdf");
    CTestDatabase db(k2000);
    Describe(db);
    db.WreckSystemTable(kSysIndexesId);
    ASSERT_TRUE(db.Write(file.Path()));
    bool parsed = false;
    EXPECT_EQ(RecoverRows(file.Path(), &parsed), static_cast<uint64_t>(kRows));
    EXPECT_TRUE(parsed);
}

// Without sysindexes the rows' IAM chain is chosen over a text chain that comes first in the
// file: the text chain's pages hold no rows.
TEST(CatalogDamage2000, RowChainPreferredOverAnEarlierTextChain) {
    CScratchFile file("text_chain_first.mdf");
    CTestDatabase db(k2000);
    Describe(db);
    db.Build();
    CTestTable& table = *db.FindTable("Letters");
    const uint32_t dataIam = table.GetFirstIAMPage();
    const uint32_t textIam = table.GetTextIAMPage();
    ASSERT_NE(dataIam, 0u);
    ASSERT_NE(textIam, 0u);
    db.WreckSystemTable(kSysIndexesId);
    std::vector<uint8_t> image = db.Image();
    // Put the text chain's head first in file order (both are single-page chains).
    const uint32_t first = std::min(dataIam, textIam), second = std::max(dataIam, textIam);
    if (first == dataIam)
        std::swap_ranges(image.begin() + long(first) * ferrox::page::kPageSize,
                         image.begin() + long(first + 1) * ferrox::page::kPageSize,
                         image.begin() + long(second) * ferrox::page::kPageSize);
    ASSERT_TRUE(WriteImage(file.Path(), image));
    bool parsed = false;
    EXPECT_EQ(RecoverRows(file.Path(), &parsed), static_cast<uint64_t>(kRows));
}

// A 2000 file whose catalog is lost: its first pages (where the model database has them)
// zeroed and the file cut after the rows, before the rest of it. No table is described, and
// every row on the pages left still comes back, in placeholders under columns inferred from
// the records.
TEST(CatalogDamage2000, ACatalogCutOffLeavesEveryRowInPlaceholderTables) {
    CScratchFile file("cut_catalog2000.mdf");
    CTestDatabase db(k2000);
    Describe(db);
    db.Build();
    const CTestTable& letters = *db.FindTable("Letters");
    uint32_t lastRowPage = 0;
    for (const auto* pages : {&letters.GetDataPages(), &letters.GetTextPages()})
        for (uint32_t p : *pages) lastRowPage = std::max(lastRowPage, p);
    for (uint32_t id : {kSysObjectsId, kSysIndexesId, kSysColumnsId})
        for (uint32_t p : db.GetSystemPages(id)) {
            ASSERT_LT(p, lastRowPage) << "the catalog fits the model database's pages";
            db.Damage().ZeroPage(p);
        }
    db.Damage().TruncateFile(uint64_t(lastRowPage + 1) * ferrox::page::kPageSize);
    ASSERT_TRUE(db.Write(file.Path()));
    CSqlDataContainer container;
    container.m_strFilePath = file.Path16();
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    uint64_t rows = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") {
            rows += t->GetRecords();
            std::string fallbacks;
            for (const std::string& f : t->GetFallbacks()) fallbacks += f + "\n";
            EXPECT_NE(fallbacks.find("columns inferred from its records"), std::string::npos) << fallbacks;
        }
    EXPECT_EQ(rows, static_cast<uint64_t>(kRows));
}
