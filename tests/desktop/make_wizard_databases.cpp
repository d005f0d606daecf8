// Writes the databases the desktop flow tests recover through the real engine: the sample
// database of the writer as a SQL Server 2000 file and as a SQL Server 2005 file, the 2000 file
// again with a data page of Customers and one of Orders zeroed, whose losses the program shows,
// and a 2005 database of three files (wizardfiles.mdf with wizardfiles_archive.ndf and
// wizardfiles_blobs.ndf).
//   desktop_make_databases OUTPUT_DIR
#include <cstdio>
#include <string>

#include "SampleDatabase.h"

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
    if (db.Write(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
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
    const bool okFiles = WriteThreeFiles(dir + "/wizardfiles.mdf");
    return ok2000 && ok2005 && damaged && okFiles ? 0 : 1;
}
