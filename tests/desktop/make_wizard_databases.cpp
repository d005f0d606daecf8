// Writes the databases the desktop tests recover through the real engine: the sample database
// of the writer as a SQL Server 2000 file and as a SQL Server 2005 file, the 2000 file again
// with a data page of Customers and one of Orders zeroed, whose losses the program shows, a
// 2016 file of the same rows stored plain, row- and page-compressed, in sparse columns and with
// vardecimal storage, and a 2005 database of three files (wizardfiles.mdf with
// wizardfiles_archive.ndf and
// wizardfiles_blobs.ndf, and a backup of them, wizardfiles.bak), and backups of a 2016 database: a compressed one of two full sets
// (wizardsets.bak), a differential taken after them (wizardsets-diff.bak), one striped over two
// files (wizardstriped.bak.1 and .2), and three the recovery refuses (a log backup, an encrypted
// backup, a database under transparent data encryption).
//   desktop_make_databases OUTPUT_DIR
#include <cstdio>
#include <string>

#include "SampleDatabase.h"
#include "TestBackup.h"
#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {
bool WriteSample(const std::string& path, EVersion version, bool damaged = false) {
    CTestDatabase db(version, version == k2000 ? u"wizard2000" : u"wizard2005");
    db.TornPages(version == k2000);
    DescribeSampleDatabase(db);
    if (damaged) db.Build();  // page numbers known from here
    if (damaged)
        for (const char* table : {"Customers", "Orders"}) db.Damage().ZeroPage(db.FindTable(table)->GetDataPages().at(1));
    if (db.Write(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// Orders: text that shares prefixes and repeats, numbers, dates, national text, NULLs.
CTestRow Order(uint64_t i) {
    return {static_cast<int>(i), "customer-" + std::to_string(1000 + i % 37), std::to_string(i * 3) + ".25",
            i % 4 ? CTestValue("2017-03-0" + std::to_string(1 + i % 9) + " 08:15:00.000") : CTestValue(),
            i % 3 ? CTestValue("\xc5\x81\xc3\xb3\x64\xc5\xba " + std::to_string(i % 5)) : CTestValue(""),
            static_cast<int>(i % 2), i % 5 ? CTestValue(std::to_string(i % 11) + ".125") : CTestValue()};
}

void OrderColumns(CTestTable& t, bool sparse) {
    t.Column("ID", kInt).NotNull().Column("Customer", VarChar(30)).Column("Amount", kMoney).Column("At", kDateTime);
    if (sparse) t.Sparse();
    t.Column("City", NVarChar(20)).Column("Paid", kBit).Column("Rate", Decimal(9, 3));
    if (sparse) t.Sparse();
}

bool WriteCompressed(const std::string& path) {
    CTestDatabase db(k2005, u"wizard2016");
    UseCatalog2008(db, 852);
    const struct {
        const char* name;
        uint8_t level;
        bool sparse;
        bool varDecimal;
    } tables[] = {{"Plain", kNoCompressionLevel, false, false},   {"RowPacked", kRowLevel, false, false},
                  {"PagePacked", kPageLevel, false, false},       {"Sparse", kNoCompressionLevel, true, false},
                  {"VarDecimal", kNoCompressionLevel, false, true}};
    for (const auto& t : tables) {
        CTestTable& table = db.AddTable(t.name);
        OrderColumns(table, t.sparse);
        table.Compression(t.level).VarDecimal(t.varDecimal).Generate(600, Order);
    }
    if (db.Write(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// A table on PRIMARY, one on filegroup Archive (file 3), one whose long values lie on
// filegroup Blobs (file 4).
bool WriteThreeFiles(const std::string& path) {
    CTestDatabase db(k2005, u"wizardfiles");
    db.AddFile("Archive", "wizardfiles_archive.ndf");
    db.AddFile("Blobs", "wizardfiles_blobs.ndf");
    db.AddTable("Current").Column("Id", kInt).Column("Who", VarChar(10)).Row({1, "ann"}).Row({2, "bob"});
    CTestTable& old = db.AddTable("OldOrders").OnFileGroup("Archive");
    old.Column("Id", kInt).Column("Note", VarChar(30));
    for (int i = 0; i < 250; ++i) old.Row({i, "old order " + std::to_string(i)});
    db.AddTable("Docs").TextOnFileGroup("Blobs").Column("Id", kInt).Column("Body", kText).Row({1, std::string(9000, 'd')});
    // And a backup of all three files.
    if (db.Write(path) && testbackup::Write(path.substr(0, path.size() - 4) + ".bak", {testbackup::FullBackupOf(db)}).size() == 1)
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}
// The backed-up database: Customers, and Orders of `orders` rows whose row 7 says `note` (five
// letters, so a changed note changes one page and nothing else).
std::vector<uint8_t> BackedUpImage(const std::string& dir, int orders, const std::string& note) {
    CTestDatabase db(k2005, u"wizardsets");
    UseCatalog2008(db, 852);
    db.AddTable("Customers").Column("Id", kInt).Column("Name", VarChar(20)).Row({1, "Ann"}).Row({2, "Bob"});
    db.AddTable("Orders").Column("Id", kInt).Column("Note", VarChar(20)).Generate(orders, [&note](uint64_t i) {
        return CTestRow{static_cast<int>(i), i == 7 ? note : "order " + std::to_string(i)};
    });
    const std::string path = dir + "/backed-up.mdf";
    std::vector<uint8_t> image;
    if (db.Write(path)) image = testbackup::ReadFileBytes(path);
    std::remove(path.c_str());
    return image;
}

testbackup::STSet FullSet(std::vector<uint8_t> image, uint32_t minute) {
    testbackup::STSet set;
    set.strDatabase = u"wizardsets";
    set.nMinute = minute;
    set.files = {{1, std::move(image)}};
    return set;
}

bool WriteBackups(const std::string& dir) {
    const auto older = BackedUpImage(dir, 100, "first");
    const auto newer = BackedUpImage(dir, 300, "first");
    const auto changed = BackedUpImage(dir, 300, "fixed");
    if (older.empty() || newer.empty() || changed.size() != newer.size()) return false;
    testbackup::STSet diff = FullSet(changed, 30);
    diff.kind = testbackup::kDifferential;
    for (uint32_t p = 0; p < newer.size() / ferrox::page::kPageSize; ++p)
        if (!std::equal(newer.begin() + p * ferrox::page::kPageSize, newer.begin() + (p + 1) * ferrox::page::kPageSize,
                        changed.begin() + p * ferrox::page::kPageSize))
            diff.pages[1].insert(p);
    testbackup::STSet log = FullSet(newer, 40);
    log.kind = testbackup::kLog;
    testbackup::STSet encrypted = FullSet(newer, 0);
    encrypted.bEncryptedStream = true;
    // Under transparent data encryption page headers stay in the clear and bodies do not.
    auto scrambled = newer;
    for (size_t p = 0; p < scrambled.size() / ferrox::page::kPageSize; ++p) {
        uint8_t* page = scrambled.data() + p * ferrox::page::kPageSize;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage) continue;
        for (uint32_t i = ferrox::page::kHeaderSize; i < ferrox::page::kPageSize; ++i) page[i] = uint8_t(i * 131 + p * 7 + 0x9d);
    }
    return testbackup::Write(dir + "/wizardsets.bak", {FullSet(older, 0), FullSet(newer, 20)}, {.bCompressed = true}).size() == 1 &&
           testbackup::Write(dir + "/wizardsets-diff.bak", {diff}).size() == 1 &&
           testbackup::Write(dir + "/wizardstriped.bak", {FullSet(newer, 20)}, {.nStripes = 2}).size() == 2 &&
           testbackup::Write(dir + "/wizardlog.bak", {log}).size() == 1 &&
           testbackup::Write(dir + "/wizardencrypted.bak", {encrypted}).size() == 1 &&
           testbackup::Write(dir + "/wizardtde.bak", {FullSet(scrambled, 0)}).size() == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok2000 = WriteSample(dir + "/wizard2000.mdf", k2000);
    const bool ok2005 = WriteSample(dir + "/wizard2005.mdf", k2005);
    const bool damaged = WriteSample(dir + "/wizard2000-damaged.mdf", k2000, true);
    const bool ok2016 = WriteCompressed(dir + "/wizard2016.mdf");
    const bool okFiles = WriteThreeFiles(dir + "/wizardfiles.mdf");
    const bool okBackups = WriteBackups(dir);
    if (!okBackups) std::fprintf(stderr, "cannot write the backups into %s\n", dir.c_str());
    return ok2000 && ok2005 && damaged && ok2016 && okFiles && okBackups ? 0 : 1;
}
