// Decoding speed of page- and row-compressed tables beside the same rows uncompressed, each a
// writer-made 2016 file of one table. The measure is the rows' bytes decoded per second: the
// record store the decoder writes holds the same bytes for all three, so "MB of rows" is its
// size, and a compressed table that decodes at half the plain one's rate shows half its MB/s.
// Prints figures; passes or fails nothing.
//   compressed_bench [PAGE_MB]     (the page-compressed file's size; default 1024)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "TestEngineBridge.h"
#include "api/Interface2K.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/SqlIAMPageParser.h"
#include "workarea/FileManager.h"

using namespace testdb;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Order lines as a sales table holds them: keys that rise, customers and products that repeat,
// codes that share their prefixes, amounts, dates, a status of a few values, national text.
CTestRow MakeRow(uint64_t i) {
    static const char* const kStatus[] = {"shipped", "open", "returned", "billed"};
    static const char* const kCity[] = {"Lyon", "\xc5\x81\xc3\xb3\x64\xc5\xba", "Z\xc3\xbcrich", "Porto",
                                        "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "Bergen"};
    const uint64_t customer = i * 7919 % 20011;
    return {CTestValue(static_cast<long long>(i)),
            CTestValue(static_cast<long long>(customer)),
            "ORD-2017-" + std::to_string(100000 + i),
            std::to_string(i % 50000) + "." + std::to_string(10 + i % 90),
            "2017-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " 1" + std::to_string(i % 10) +
                ":30:00.000",
            CTestValue(kCity[customer % 6]),
            CTestValue(kStatus[i % 4]),
            CTestValue(std::to_string(i % 977) + ".125"),
            static_cast<int>(i % 3 == 0),
            i % 5 ? CTestValue("note for customer " + std::to_string(customer)) : CTestValue()};
}

void AddColumns(CTestTable& t) {
    t.Column("ID", kBigInt).Column("Customer", kInt).Column("Code", VarChar(24)).Column("Amount", kMoney);
    t.Column("At", kDateTime).Column("City", NVarChar(30)).Column("Status", Char(10)).Column("Price", Decimal(10, 3));
    t.Column("Flag", kBit).Column("Note", VarChar(60));
}

struct STFigures {
    uint64_t nRows = 0;
    double fFileMb = 0;
    double fStoreMb = 0;  // the rows' bytes as decoded
    double fSeconds = 0;
};

// Writes the rows as a one-table file of the level, decodes it, removes it.
STFigures Measure(const std::filesystem::path& dir, uint8_t level, uint64_t rows) {
    STFigures f;
    f.nRows = rows;
    const std::string path = (dir / ("level" + std::to_string(level) + ".mdf")).string();
    std::unique_ptr<CSqlTable> table;
    {
        CTestDatabase db(k2005, u"bench");
        UseCatalog2008(db, 852);
        CTestTable& t = db.AddTable("Orders");
        AddColumns(t);
        t.Compression(level).Generate(rows, MakeRow);
        if (!db.Write(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        table = MakeEngineTable(t);
    }
    std::error_code ec;
    f.fFileMb = double(std::filesystem::file_size(path, ec)) / (1024.0 * 1024.0);
    const std::u16string widePath = ferrox::Utf8ToUtf16(path);
    CSqlIAMPageParser().ReadIAMPages(table.get(), widePath);
    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    const auto start = Clock::now();
    CDataPageParser().ParseDataPages(table.get(), widePath);
    f.fSeconds = Seconds(start);
    f.fStoreMb = double(std::filesystem::file_size(ferrox::Utf16ToUtf8(table->m_strRecordStorePath), ec)) /
                 (1024.0 * 1024.0);
    if (table->GetRecords() != rows)
        std::fprintf(stderr, "level %d: %llu of %llu rows decoded\n", level,
                     static_cast<unsigned long long>(table->GetRecords()), static_cast<unsigned long long>(rows));
    table.reset();
    std::filesystem::remove(path);
    return f;
}

void Print(const char* name, const STFigures& f, double plainStoreMb) {
    std::printf("%-6s %9.1f MB file, %10llu rows, decode %7.2f s = %9.0f rows/s, %7.1f MB of rows/s\n", name,
                f.fFileMb, static_cast<unsigned long long>(f.nRows), f.fSeconds, double(f.nRows) / f.fSeconds,
                plainStoreMb / f.fSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const double pageMb = argc > 1 ? std::strtod(argv[1], nullptr) : 1024.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnwick_compressed_bench";
    std::filesystem::create_directories(dir);
    CInterface2K::SetFileVersion2008();
    // How many rows make the page-compressed file that big: the file grows by whole pages
    // beside a fixed catalog, so two small files tell the size of a row.
    const uint64_t few = 50000, more = 250000;
    const double fewMb = Measure(dir, kPageLevel, few).fFileMb;
    const double perRow = (Measure(dir, kPageLevel, more).fFileMb - fewMb) / double(more - few);
    const uint64_t rows = uint64_t(double(few) + (pageMb - fewMb) / perRow);
    std::printf("%llu rows make a page-compressed file of about %.0f MB\n", static_cast<unsigned long long>(rows), pageMb);

    const STFigures page = Measure(dir, kPageLevel, rows);
    const STFigures row = Measure(dir, kRowLevel, rows);
    const STFigures plain = Measure(dir, kNoCompressionLevel, rows);
    std::printf("MB of rows: %.1f (the record store the decoder writes, the same for each)\n", plain.fStoreMb);
    Print("none", plain, plain.fStoreMb);
    Print("row", row, plain.fStoreMb);
    Print("page", page, plain.fStoreMb);
    std::printf("page-compressed decodes at %.2f of the uncompressed rate, row-compressed at %.2f\n",
                plain.fSeconds / page.fSeconds, plain.fSeconds / row.fSeconds);
    CInterface2K::SetFileVersion(false);
    std::filesystem::remove_all(dir);
    return 0;
}
