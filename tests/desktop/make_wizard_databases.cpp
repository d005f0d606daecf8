// Writes the databases the desktop flow tests recover through the real engine: the sample
// database of the writer as a SQL Server 2000 file and as a SQL Server 2005 file, and the 2000
// file again with a data page of Customers and one of Orders zeroed, whose losses the program shows.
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
    return ok2000 && ok2005 && damaged ? 0 : 1;
}
