// Writes the SQL Server 2000 sample database (SampleDatabase.h) to the path given.
//   tarnwick_make_sample OUTPUT.mdf
#include <cstdio>

#include "SampleDatabase.h"

using namespace testdb;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mdf\n", argv[0]);
        return 2;
    }
    CTestDatabase db(k2000, u"sample2000");
    db.TornPages(true);
    DescribeSampleDatabase(db);
    if (!db.Write(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
