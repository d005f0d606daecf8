// Writes the seed inputs of the fuzz targets, all from the synthetic-database writer:
//   fuzz_make_seeds OUTDIR    -> OUTDIR/recovery, OUTDIR/page_decoder, OUTDIR/conversion
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SampleDatabase.h"
#include "TestCatalog2005.h"
#include "TestBackup.h"
#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "pages/PageFormat.h"

using namespace testdb;
namespace fs = std::filesystem;

namespace {

void Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One table of every stored shape: fixed and variable columns, long values of each layout,
// a value held off the row.
void DescribeShapes(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Shapes");
    t.Column("ID", kInt).NotNull().Column("Tiny", kTinyInt).Column("Small", kSmallInt).Column("Big", kBigInt);
    t.Column("Stamp", kDateTime).Column("Short", kSmallDateTime).Column("Cash", kMoney).Column("Price", Decimal(12, 3));
    t.Column("Flag", kBit).Column("Id", kUniqueIdentifier).Column("Code", Char(6)).Column("Name", VarChar(40));
    t.Column("Wide", NVarChar(20)).Column("Raw", VarBinary(30)).Column("Note", kText).Column("Pic", kImage);
    t.Column("Memo", kNText).Column("Ratio", kFloat).Column("Real", kReal);
    t.PrimaryKey("PK_Shapes", {"ID"});
    const ELobShape shapes[] = {ELobShape::kSmallRoot, ELobShape::kDataFragment, ELobShape::kLargeRoot,
                                ELobShape::kInternalNode};
    for (int i = 1; i <= 24; ++i) {
        const ELobShape shape = shapes[i % 4];
        t.Row({i, i % 256, -i * 7, 1LL << (i % 60), "2006-01-0" + std::to_string(1 + i % 9) + " 10:11:12.345",
               "2001-02-03 04:05:00", std::to_string(i) + ".0001", "-" + std::to_string(i) + ".125", i % 2,
               "6F9619FF-8B86-D011-B42D-00C04FC964FF", "c" + std::to_string(i), i % 5 ? CTestValue("name") : CTestValue(""),
               "wide " + std::to_string(i), CTestValue::Raw({1, 2, 3, uint8_t(i)}),
               CTestValue(std::string(i * 40, 't')).Shape(shape), CTestValue(std::string(100 + i, '\x7f')).Shape(shape),
               CTestValue("national " + std::to_string(i)).Shape(shape), 1.0 / i, 0.25 * i});
    }
}

// Rows deleted in every way the search for them reads: ghosts, freed slots, freed pages.
void DescribeDeletedRows(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Gone");
    t.Column("ID", kInt).NotNull().Column("Name", VarChar(30)).Column("Note", kText);
    t.Rows({{1, "live", "n"}, {2, "live too", nullptr}});
    t.GhostRows({{3, "ghost", "g"}});
    t.FreedSlotRows({{4, "slot", std::string(9000, 's')}});
    t.FreedPageRows({{5, "page", "p"}, {6, "page too", nullptr}});
    t.JunkInFreeSpace(3);
}

// The shapes table row- and page-compressed (full pages with a CI record), a table of sparse
// columns and one of vardecimal storage, as a 2016 server writes them.
void DescribeCompressedShapes(CTestDatabase& db) {
    DescribeShapes(db);
    db.FindTable("Shapes")->Compression(kRowLevel);
    CTestTable& page = db.AddTable("Packed");
    page.Column("ID", kInt).Column("Who", VarChar(30)).Column("Wide", NVarChar(20)).Column("Cash", kMoney);
    page.Column("Price", Decimal(12, 3)).Column("Flag", kBit).Column("Code", Char(8)).Compression(kPageLevel);
    page.Generate(400, [](uint64_t i) -> CTestRow {
        return {static_cast<int>(i), "customer-" + std::to_string(1000 + i % 50), "\xd0\x96 " + std::to_string(i % 9),
                std::to_string(i) + ".25", "-" + std::to_string(i % 13) + ".5", static_cast<int>(i % 2), "C" + std::to_string(i % 3)};
    });
    page.GhostRows({{9999, "ghost", "g", "1.0", "2.0", 1, "G"}});
    CTestTable& sparse = db.AddTable("Sparse");
    sparse.Column("ID", kInt).Column("A", kInt).Sparse().Column("B", VarChar(10)).Sparse().ColumnSet("Props");
    sparse.Rows({{1, 5, "b"}, {2, nullptr, "c"}, {3, nullptr, nullptr}});
    CTestTable& numbers = db.AddTable("Numbers");
    numbers.Column("ID", kInt).Column("P", Decimal(18, 4)).VarDecimal().Rows({{1, "12.3"}, {2, "-0.0001"}, {3, "0"}});
}

void WriteRecoverySeeds(const fs::path& dir) {
    fs::create_directories(dir);
    {
        CTestDatabase db(k2000, u"sample2000");
        db.TornPages(true);
        DescribeSampleDatabase(db);
        db.Write((dir / "sample2000.mdf").string());
    }
    {
        CTestDatabase db(k2000, u"shapes2000");
        DescribeShapes(db);
        db.Write((dir / "shapes2000.mdf").string());
    }
    {
        CTestDatabase db(k2005, u"sample2005");
        db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
        db.TornPages(true);
        DescribeSampleDatabase(db);
        db.Write((dir / "sample2005.mdf").string());
    }
    {
        CTestDatabase db(k2005, u"shapes2005");
        db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
        DescribeShapes(db);
        db.Write((dir / "shapes2005.mdf").string());
    }
    {
        CTestDatabase db(k2005, u"packed2016");
        UseCatalog2008(db, 852);
        DescribeCompressedShapes(db);
        db.Write((dir / "packed2016.mdf").string());
    }
    for (EVersion version : {k2000, k2005}) {
        CTestDatabase db(version, u"deleted");
        DescribeDeletedRows(db);
        db.Write((dir / (version == k2000 ? "deleted2000.mdf" : "deleted2005.mdf")).string());
    }
}

// One input per table of the database: its columns, its first data page and text pages.
void WriteTablePageSeeds(CTestDatabase& db, const fs::path& dir, uint8_t flags, const std::string& prefix) {
    db.Build();
    const std::vector<uint8_t> image = db.Image();
    int n = 0;
    for (const auto& object : db.GetObjects()) {
        auto* table = dynamic_cast<CTestTable*>(object.get());
        if (!table || table->GetDataPages().empty()) continue;
        std::vector<uint8_t> input = {flags, static_cast<uint8_t>(table->GetColumns().size() & 0x1F)};
        for (const STTestColumn& c : table->GetColumns()) {
            input.push_back(c.type.nXType);
            input.push_back(uint8_t(c.type.nLength));
            input.push_back(uint8_t(uint16_t(c.type.nLength) >> 8));
            input.push_back(uint8_t(c.nXOffset));
            input.push_back(uint8_t(uint16_t(c.nXOffset) >> 8));
            // The null-bit order the decoder reads CD records by; a sparse column's flagged.
            input.push_back(uint8_t(c.bSparse ? 0x80 | c.nColId : c.nNullBit ? c.nNullBit : c.nColId));
        }
        std::vector<uint32_t> pages = {table->GetDataPages().front()};
        for (size_t i = 0; i < table->GetTextPages().size() && pages.size() < 4; ++i)
            pages.push_back(table->GetTextPages()[i]);
        for (uint32_t p : pages) {
            const size_t from = size_t(p) * ferrox::page::kPageSize;
            if (from + ferrox::page::kPageSize <= image.size())
                input.insert(input.end(), image.begin() + long(from), image.begin() + long(from + ferrox::page::kPageSize));
        }
        Save(dir / (prefix + std::to_string(++n)), input);
    }
}

// A decoder input: flags, column count, six bytes per column, then the pages given.
void WritePageSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    CTestDatabase db(k2000, u"pages");
    DescribeShapes(db);
    DescribeSampleDatabase(db);
    WriteTablePageSeeds(db, dir, 0, "table");
    CTestDatabase packed(k2005, u"packed");
    UseCatalog2008(packed, 852);
    DescribeCompressedShapes(packed);
    WriteTablePageSeeds(packed, dir, 3, "packed");
}

void WriteConversionSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    struct STSeed {
        STTestType type;
        CTestValue value;
    };
    const std::vector<STSeed> seeds = {
        {kInt, -123456},          {kTinyInt, 200},        {kSmallInt, -32000},   {kBigInt, 9000000000LL},
        {kBit, 1},                {kMoney, "-922337203685477.5807"},             {kSmallMoney, "214748.3647"},
        {kDateTime, "9999-12-31 23:59:59.997"},          {kSmallDateTime, "2079-06-06 23:59:00"},
        {kFloat, 1.0e308},        {kReal, 3.5},           {Decimal(18, 4), "-12345678901234.0123"},
        {kUniqueIdentifier, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},                {Char(5), "abc"},
        {VarChar(20), "caf\xc3\xa9"}, {NVarChar(20), "wide"}, {VarBinary(8), CTestValue::Raw({0, 255, 16})},
        {kText, "text value"},    {kNText, "ntext"},      {kTimestamp, CTestValue::Raw({1, 2, 3, 4, 5, 6, 7, 8})},
        {kXml, "<a b=\"1\"/>"},   {kSqlVariant, CTestValue::Raw({56, 1, 42, 0, 0, 0})},
    };
    int n = 0;
    for (const STSeed& seed : seeds) {
        const Bytes bytes = EncodeValue(seed.type, seed.value);
        std::vector<uint8_t> input = {seed.type.nXType, seed.type.nScale, static_cast<uint8_t>(n % 2)};
        input.insert(input.end(), bytes.begin(), bytes.end());
        Save(dir / ("value" + std::to_string(++n)), input);
    }
}

}  // namespace

// Writer-made backups (byte 0 even: read as a backup), tape format and compressed, and one chunk
// of each compressed backup (byte 0 odd: decoded alone).
void WriteBackupSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    CTestDatabase db(k2000);
    db.AddTable("Orders").Column("ID", kInt).Column("Note", VarChar(20)).Row({1, "first"}).Row({2, "second"});
    const fs::path mdf = dir / "seed.mdf";
    db.Write(mdf.string());
    testbackup::STSet set;
    set.files = {{1, testbackup::ReadFileBytes(mdf.string())}};
    fs::remove(mdf);
    for (bool compressed : {false, true}) {
        const fs::path bak = dir / "seed.bak";
        testbackup::Write(bak.string(), {set}, {.bCompressed = compressed});
        std::vector<uint8_t> bytes{0};
        const auto file = testbackup::ReadFileBytes(bak.string());
        bytes.insert(bytes.end(), file.begin(), file.end());
        Save(dir / (compressed ? "compressed.bak" : "tape.bak"), bytes);
        if (compressed && file.size() > 8192 + 28) {
            const size_t length = file[8192 + 2] | (file[8192 + 3] << 8);
            std::vector<uint8_t> chunk{1, file[8192 + 1]};
            chunk.insert(chunk.end(), file.begin() + 8192 + 28, file.begin() + 8192 + 28 + static_cast<long>(length));
            Save(dir / "chunk", chunk);
        }
        fs::remove(bak);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    WriteRecoverySeeds(out / "recovery");
    WritePageSeeds(out / "page_decoder");
    WriteConversionSeeds(out / "conversion");
    WriteBackupSeeds(out / "backup");
    return 0;
}
