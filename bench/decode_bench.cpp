// Decoding speed of the data page decoder on a large writer-made table, beside the time the
// same file takes merely to be read from start to end, and the speed at which the decoded
// rows are written out as the table's bulk-copy data file. Prints figures; passes or fails
// nothing.
//   decode_bench [ROWS]        (default 1,000,000)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "TestDatabase.h"
#include "TestEngineBridge.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/SqlIAMPageParser.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace benchmeasures;

namespace {

// A row of every common shape: fixed numbers and dates, padded and varying text, national
// text, and a text column held as small roots or single data fragments on text pages.
CTestRow MakeRow(uint64_t i) {
    const std::string name = "customer name " + std::to_string(i * 7919 % 1000003);
    CTestValue note;
    if (i % 4 == 0) note = CTestValue(std::string(20 + i % 40, char('a' + i % 26)));
    else if (i % 16 == 1) note = CTestValue(std::string(300 + i % 700, 'n')).Shape(ELobShape::kDataFragment);
    return {CTestValue(static_cast<long long>(i)),
            "C" + std::to_string(i % 100000),
            name,
            std::to_string(i % 100000) + "." + std::to_string(i % 100),
            "2005-06-15 12:30:45.123",
            i % 3 ? CTestValue("ort " + std::to_string(i % 977)) : CTestValue(),
            std::string(120 + i % 60, 'p'),
            note,
            static_cast<int>(i & 1)};
}


}  // namespace

int main(int argc, char** argv) {
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnwick_decode_bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.mdf").string();

    auto start = Clock::now();
    std::unique_ptr<CSqlTable> table;
    {
        CTestDatabase db(k2000, u"bench");
        db.TornPages(true);
        CTestTable& t = db.AddTable("Bench");
        t.Column("ID", kInt).Column("Code", Char(10)).Column("Name", VarChar(60)).Column("Amount", kMoney);
        t.Column("Stamp", kDateTime).Column("City", NVarChar(40)).Column("Padding", VarChar(200));
        t.Column("Note", kText).Column("Flag", kBit);
        t.Generate(rows, MakeRow);
        if (!db.Write(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        // The table as the catalog hands it over: columns and first IAM page, no pages yet.
        table = MakeEngineTable(t);
    }
    std::printf("wrote %llu rows in %.2f s\n", static_cast<unsigned long long>(rows), Seconds(start));

    const std::u16string widePath = ferrox::Utf8ToUtf16(path);
    start = Clock::now();
    CSqlIAMPageParser().ReadIAMPages(table.get(), widePath);
    const double iamSeconds = Seconds(start);
    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    start = Clock::now();
    CDataPageParser().ParseDataPages(table.get(), widePath);
    const double decodeSeconds = Seconds(start);

    uint64_t bytes = 0;
    const double readSeconds = ReadSequentially(path, bytes);
    const double mb = double(bytes) / (1024.0 * 1024.0);
    std::printf("file: %.1f MB, %u pages listed by the IAM chain (%.3f s)\n", mb,
                static_cast<unsigned>(table->GetPageList().GetSize()), iamSeconds);
    std::printf("decode: %llu records in %.2f s = %.0f rows/s, %.1f MB/s\n",
                static_cast<unsigned long long>(table->GetRecords()), decodeSeconds,
                double(table->GetRecords()) / decodeSeconds, mb / decodeSeconds);
    std::printf("sequential read of the same file: %.2f s = %.1f MB/s (decode takes %.1fx as long)\n", readSeconds,
                mb / readSeconds, decodeSeconds / readSeconds);

    // The export of the same rows: the data file of the output folder, from the record store.
    const std::string bcpPath = (dir / "Bench.bcp").string();
    CSqlScriptManager manager;
    start = Clock::now();
    const bool exported = manager.WriteTableData(table.get(), ferrox::Utf8ToUtf16(bcpPath));
    const double exportSeconds = Seconds(start);
    std::error_code ec;
    const double bcpMb = double(std::filesystem::file_size(bcpPath, ec)) / (1024.0 * 1024.0);
    if (!exported || ec) {
        std::fprintf(stderr, "cannot write %s\n", bcpPath.c_str());
        return 1;
    }
    std::printf("export: %.1f MB of .bcp in %.2f s = %.1f MB/s, %.0f rows/s\n", bcpMb, exportSeconds,
                bcpMb / exportSeconds, double(table->GetRecords()) / exportSeconds);

    table.reset();  // removes the record store file and its long-value file
    std::filesystem::remove_all(dir);
    return 0;
}
