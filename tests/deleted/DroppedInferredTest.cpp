// A dropped table whose layout no table of the catalog shares: its freed pages come back under
// columns inferred from their records; freed pages of random bytes, or with records cut short,
// make no table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "TestCatalog2008.h"
#include "TestFiles.h"
#include "TestRecovery.h"
#include "export/ExportRecovery.h"
#include "pages/ByteOrder.h"
#include "records/RecordStore.h"

using namespace testdb;
using namespace ferrox;

namespace {

// Builds databases with freed pages, damages some of them, recovers the written file and checks
// both the recovered table and its export. The expected bytes of a row are worked out again from
// its ID by the same formulas that filled it, so the row loop and the checks must change together.
// Page numbers are asked for only after Build, and the file is written only after the last damage.
// Each pass of the loop repeats all this for another database version.
std::string Text(const STStoreEntry& e) { return std::string(e.payload.begin(), e.payload.end()); }

// The bytes of the fixed part a record of the dropped table carries: ID int, Amount bigint,
// Code char(6).
std::vector<uint8_t> FixedPart(int32_t id, int64_t amount, const std::string& code) {
    // The parts lie without gaps: 4 bytes of ID, 8 of Amount from offset 4, 6 of Code from offset
    // 12, 18 in all.
    std::vector<uint8_t> bytes(18, 0);
    StoreU32(bytes.data(), uint32_t(id));
    // Low half first, then the high half. Going through uint64_t keeps the bits of a negative
    // amount: -7, the amount of row 0, gives 0xFFFFFFF9 and 0xFFFFFFFF.
    StoreU32(bytes.data() + 4, uint32_t(uint64_t(amount)));
    StoreU32(bytes.data() + 8, uint32_t(uint64_t(amount) >> 32));
    // A char(6) value is filled up with spaces: "C7" becomes "C7" and four spaces. A longer code
    // would be cut to six.
    const std::string padded = (code + "      ").substr(0, 6);
    std::copy(padded.begin(), padded.end(), bytes.begin() + 12);
    return bytes;
}

std::string Code(int i) { return "C" + std::to_string(i); }

TEST(DeletedRowsDroppedInferred, AnUnmatchedLayoutComesBackUnderInferredColumnsAndRandomPagesGiveNothing) {
    for (uint16_t dbi : {539, 611, 655}) {
        SCOPED_TRACE(dbi);
        // 611 and 655 both start from k2005; 655 then gets its own version number and catalog
        // writer below.
        const EVersion version = dbi == 539 ? k2000 : k2005;
        CTestDatabase db(version);
        if (dbi >= 655) {
            db.SetDbiVersion(dbi);
            db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
        }
        CTestTable& kept = db.AddTable("Kept");
        kept.Column("ID", kInt).NotNull().Column("Name", VarChar(30));
        kept.Rows({{1, "kept one"}, {2, "kept two"}});
        CTestTable& ledger = db.AddTable("Ledger");
        ledger.Column("ID", kInt).NotNull().Column("Amount", kBigInt).NotNull().Column("Code", Char(6)).NotNull();
        ledger.Column("Name", VarChar(30)).Column("Data", VarBinary(40)).NotInCatalog();
        // Rows whose number divides by 15 lack both variable values. The binary value holds a zero
        // byte in its middle, and its last byte is 1 from row 256 on: row 299 gives 2B 00 FF 01.
        std::vector<CTestRow> gone;
        // Enough rows for two pages; every third without its binary value, every fifth without a name.
        for (int i = 0; i < 300; ++i)
            gone.push_back({i, (long long)(i) * 1000003LL - 7, Code(i),
                            i % 5 == 0 ? CTestValue() : CTestValue("name " + std::to_string(i)),
                            i % 3 == 0 ? CTestValue() : CTestValue::Raw({uint8_t(i), 0x00, 0xFF, uint8_t(i >> 8)})});
        ledger.FreedPageRows(gone);
        // A dropped table's pages whose bodies were overwritten: data page headers over random bytes.
        CTestTable& noise = db.AddTable("Noise");
        // The same columns as Kept, so rows wrongly read from these pages could also turn up as
        // deleted rows of Kept, which is checked below.
        noise.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).NotInCatalog();
        std::vector<CTestRow> junk;
        for (int i = 0; i < 200; ++i) junk.push_back({i, "junk " + std::to_string(i)});
        noise.FreedPageRows(junk);
        // A dropped table of its own layout one of whose pages has slots that point anywhere:
        // records cut short and bytes inside records are no proof of the others' shape.
        CTestTable& shredded = db.AddTable("Shredded");
        shredded.Column("Key", kBigInt).NotNull().Column("Label", Char(30)).NotNull().NotInCatalog();
        std::vector<CTestRow> labels;
        for (int i = 0; i < 400; ++i) labels.push_back({(long long)i, "label " + std::to_string(i)});
        shredded.FreedPageRows(labels);
        db.Build();
        // The second page is the one damaged, so the index below needs at least two.
        ASSERT_GE(shredded.GetFreedPages().size(), 2u);
        db.Damage().GarbageSlots(shredded.GetFreedPages()[1], 77);
        ASSERT_GE(ledger.GetFreedPages().size(), 2u);
        // A fixed start gives the same bytes on every run. The seed runs on from page to page, so
        // the pages are not filled alike.
        uint32_t seed = 12345;
        for (uint32_t p : noise.GetFreedPages()) {
            Bytes body(page::kPageSize - page::kHeaderSize);
            for (uint8_t& b : body) {
                seed = seed * 1103515245u + 12345u;
                b = uint8_t(seed >> 16);
            }
            db.Damage().SetBytes(p, page::kHeaderSize, body);
        }
        CWrittenFile file(db);
        CInterface2K::SetRecoverDeletedRows(true);
        const STRecovery r = dbi >= 655 ? Recover2008(file) : Recover(file, version);
        // The switch outlives this recovery, so it is turned off before any check can end the
        // test.
        CInterface2K::SetRecoverDeletedRows(false);
        CInterface2K::SetFileVersion(false);
        ASSERT_TRUE(r.bParsed);
        EXPECT_EQ(r.Table("Ledger"), nullptr);
        const CSqlTable* rec = r.Table("RecTab##1");
        ASSERT_NE(rec, nullptr);
        // Only Ledger may come back this way; a second table would mean that Noise or Shredded was
        // taken for one.
        EXPECT_EQ(r.Table("RecTab##2"), nullptr);
        EXPECT_EQ(r.Table("Kept")->GetDeletedRows().GetTotal(), 0u);
        const STDeletedRows& d = rec->GetDeletedRows();
        EXPECT_TRUE(d.bDropped);
        EXPECT_TRUE(d.strLayoutOf.empty());
        // The records do not show where ID, Amount and Code meet, so their 4 + 8 + 6 bytes stay
        // one column.
        EXPECT_EQ(d.strInferredColumns, "InferredFixed binary(18), InferredVariable1 to InferredVariable2 varbinary(max)");
        // Counts rows from freed pages, not pages.
        EXPECT_EQ(d.nFreedPage, gone.size());
        ASSERT_EQ(rec->m_pColumnList->GetItemCount(), 3);

        // Every row's bytes as its record holds them, and its page.
        CRecordStoreReader reader;
        ASSERT_TRUE(reader.Open(d.strStorePath));
        std::vector<STStoreEntry> row;
        std::set<int32_t> seen;
        std::set<uint32_t> freed(ledger.GetFreedPages().begin(), ledger.GetFreedPages().end());
        // Three columns and a fourth value, which names the page the row came from.
        while (reader.ReadRow(4, row)) {
            ASSERT_EQ(row[0].payload.size(), 18u);
            const int32_t id = LoadI32(row[0].payload.data());
            ASSERT_TRUE(id >= 0 && id < 300) << id;
            // Rows may come in any order, but none twice; with the count after the loop, this
            // proves that all 300 came back.
            EXPECT_TRUE(seen.insert(id).second) << id;
            EXPECT_EQ(row[0].payload, FixedPart(id, (long long)(id) * 1000003LL - 7, Code(id))) << id;
            // A missing name is compared as empty text, so this does not tell NULL from an empty
            // string.
            EXPECT_EQ(Text(row[1]), id % 5 == 0 ? "" : "name " + std::to_string(id)) << id;
            const std::vector<uint8_t> data =
                id % 3 == 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>{uint8_t(id), 0x00, 0xFF, uint8_t(id >> 8)};
            EXPECT_EQ(row[2].payload, data) << id;
            const std::string source = Text(row[3]);
            ASSERT_EQ(source.rfind("freed page 1:", 0), 0u) << source;
            // The prefix checked above is 13 characters long, so the page number starts at index
            // 13: "freed page 1:120" gives 120.
            EXPECT_TRUE(freed.count(uint32_t(std::stoul(source.substr(13))))) << source;
        }
        EXPECT_EQ(seen.size(), gone.size());

        // In the folder of deleted rows only, under its inferred columns.
        const std::filesystem::path destination =
            std::filesystem::temp_directory_path() /
            ("tarnwick_inferred_" + std::to_string(::getpid()) + "_" + std::to_string(dbi));
        // Process ID and version in the name keep parallel runs and the passes of this loop apart.
        std::filesystem::create_directories(destination);
        std::u16string output;
        std::string error;
        ASSERT_TRUE(ExportRecovery(r.container.get(), Utf8ToUtf16(destination.string()), &output, &error)) << error;
        const std::filesystem::path folder = Utf16ToUtf8(output);
        EXPECT_FALSE(std::filesystem::exists(folder / "RecTab##1.bcp"));
        EXPECT_TRUE(std::filesystem::exists(folder / "Deleted rows" / "RecTab##1.bcp"));
        const std::string schema = Utf16ToUtf8(ReadUtf16File((folder / "Deleted rows" / "Schema.sql").string()));
        EXPECT_NE(schema.find("CREATE TABLE [dbo].[RecTab##1_deleted]( [InferredFixed] [binary](18) NULL"),
                  std::string::npos)
            << schema;
        std::ifstream report(folder / "Deleted rows" / "Report.txt");
        // The empty braces make an end-of-stream iterator, so the whole report is read.
        const std::string text((std::istreambuf_iterator<char>(report)), {});
        EXPECT_NE(text.find("[dbo].[RecTab##1]: 300 deleted rows (0 ghost records, 0 freed slots, 300 from freed "
                            "pages); a dropped table: no table has the layout of its freed pages' rows, read under "
                            "columns inferred from them: InferredFixed binary(18)"),
                  std::string::npos)
            << text;
        std::filesystem::remove_all(destination);
    }
}

}  // namespace
