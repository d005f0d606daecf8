// Deleted rows of row- and page-compressed tables: ghost CD records, CD records in the space no
// slot covers, and the records of freed pages (against the CI of their page-compressed page)
// come back as the same deleted rows of an uncompressed twin do, value for value and by source.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "records/CompressedFormat.h"
#include "records/RecordStore.h"

using namespace testdb;

namespace {

CTestRow Row(uint64_t i) {
    return {static_cast<int>(i), "customer-" + std::to_string(1000 + i % 70), i % 3 ? CTestValue("open") : CTestValue(),
            CTestValue(std::to_string(i * 7) + ".50"), CTestValue("2011-04-0" + std::to_string(1 + i % 9) + " 10:00:00")};
}

std::vector<CTestRow> Rows(uint64_t from, uint64_t count) {
    std::vector<CTestRow> rows;
    for (uint64_t i = from; i < from + count; ++i) rows.push_back(Row(i));
    return rows;
}

void Describe(CTestDatabase& db, const std::string& name, uint8_t level) {
    CTestTable& t = db.AddTable(name);
    t.Column("ID", kInt).NotNull().Column("Who", VarChar(30)).Column("State", VarChar(10)).Column("Amount", kMoney);
    t.Column("At", kDateTime).Compression(level);
    t.Generate(700, Row).GhostRows(Rows(5000, 6)).FreedSlotRows(Rows(6000, 4)).FreedPageRows(Rows(7000, 300));
}

// Every deleted row of the table: its entries, the source last without a page number.
std::vector<std::vector<std::string>> DeletedRows(const CSqlTable& table) {
    std::vector<std::vector<std::string>> rows;
    const STDeletedRows& d = table.GetDeletedRows();
    if (d.strStorePath.empty()) return rows;
    CRecordStoreReader reader;
    EXPECT_TRUE(reader.Open(d.strStorePath));
    std::vector<STStoreEntry> row;
    const size_t columns = size_t(table.m_pColumnList->GetItemCount()) + 1;
    while (reader.ReadRow(columns, row)) {
        std::vector<std::string> values;
        for (const STStoreEntry& e : row)
            values.push_back(std::to_string(e.nWord) + ":" + std::string(e.payload.begin(), e.payload.end()));
        std::string& source = values.back();
        if (const size_t page = source.find("freed page"); page != std::string::npos) source.resize(page + 10);
        rows.push_back(values);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(CompressedDeletedRows, ComeBackAsTheTwinsDeletedRows) {
    CTempFolder folder;
    CTestDatabase db(k2005, u"deleted");
    UseCatalog2008(db, 852);
    Describe(db, "Plain", kNoCompressionLevel);
    Describe(db, "Rows", kRowLevel);
    Describe(db, "Pages", kPageLevel);
    const std::string mdf = folder.File("deleted.mdf");
    ASSERT_TRUE(db.Write(mdf));
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(mdf);
    CInterface2K::SetFileVersion2008();
    CInterface2K::SetRecoverDeletedRows(true);
    const bool parsed = CInterface2K().ParseFile(&container);
    CInterface2K::SetRecoverDeletedRows(false);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(parsed);
    // The freed pages of the page-compressed table kept their CI records.
    int freedWithCi = 0;
    for (uint32_t p : db.FindTable("Pages")->GetFreedPages())
        freedWithCi += (db.GetPage(p)->GetData()[ferrox::ci::kPageTypeFlags] & ferrox::ci::kPageHasCi) != 0;
    EXPECT_GT(freedWithCi, 0);
    auto table = [&](const char* name) {
        return dynamic_cast<CSqlTable*>(container.m_pObjectList->SearchNode(ferrox::Utf8ToUtf16(name)));
    };
    const STDeletedRows& plain = table("Plain")->GetDeletedRows();
    ASSERT_EQ(plain.nGhost, 6u);
    ASSERT_EQ(plain.nFreedSlot, 4u);
    ASSERT_EQ(plain.nFreedPage, 300u);
    const auto expected = DeletedRows(*table("Plain"));
    for (const char* name : {"Rows", "Pages"}) {
        SCOPED_TRACE(name);
        const STDeletedRows& d = table(name)->GetDeletedRows();
        EXPECT_EQ(d.nGhost, plain.nGhost);
        EXPECT_EQ(d.nFreedSlot, plain.nFreedSlot);
        EXPECT_EQ(d.nFreedPage, plain.nFreedPage);
        EXPECT_EQ(d.nSameAsLive, 0u);
        EXPECT_TRUE(DeletedRows(*table(name)) == expected);
        EXPECT_EQ(table(name)->GetRecords(), 700u);
    }
}

}  // namespace
