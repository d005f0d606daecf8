// The whole pipeline on a large writer-made database: recovery (catalog, page lists, data
// pages, long values), the export of the output folder, and the same recovery written as a
// SQLite database and as CSV files, each beside the time a plain sequential read of the same
// file takes in the same run. Prints figures; passes or fails
// nothing.
//   pipeline_bench make PATH SIZE_MB [plain|dropped|lines]   writes the database (about
//                                              SIZE_MB megabytes); plain: no text, ntext or image
//                                              columns; dropped: a fifth of it the freed pages of
//                                              a dropped table of a layout no other has; lines:
//                                              some orders' notes hold a line break
//   pipeline_bench run PATH OUTDIR        measures; the output folder goes inside OUTDIR
//   pipeline_bench stop PATH OUTDIR       stop latency: stops raised at ten even steps through
//                                         the recovery, then through the export
// The file's pages are dropped from the page cache before each timed read, so every phase
// reads the disk as a first recovery would. The last line reads
// "recover_ratio=R export_ratio=E peak_mb=M cleanup_s=C"; the cleanup is the end of a recovery:
// the tables' work files and the work folder removed.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasures.h"
#include "TestDatabase.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace benchmeasures;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the database

// Bytes of file per row of each table, measured on writer output; they size the tables.
constexpr double kOrderBytes = 105;
constexpr double kCustomerBytes = 260;
constexpr double kDocumentBytes = 9200;

// The lines profile: one shipping note in a thousand runs over two lines, so the orders' data
// file needs other terminators than tab and CR LF.
bool g_bLineBreaks = false;

CTestRow OrderRow(uint64_t i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "20%02u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(i % 30), unsigned(1 + i % 12),
                  unsigned(1 + i % 28), unsigned(i % 24), unsigned(i % 60), unsigned(i * 7 % 60),
                  unsigned(i * 10 % 1000));
    return {static_cast<long long>(i + 1), static_cast<long long>(i % 200000 + 1), stamp,
            std::to_string(i * 37 % 1000000) + "." + std::to_string(i % 10000), static_cast<int>(i % 250),
            i % 5 ? CTestValue("shipped via route " + std::to_string(i % 977) +
                               (g_bLineBreaks && i % 1000 == 1 ? "\r\nby sea" : ""))
                  : CTestValue(),
            static_cast<int>(i & 1)};
}

CTestRow CustomerRow(uint64_t i) {
    CTestValue note;
    if (i % 3 == 0) note = CTestValue("customer note " + std::to_string(i) + std::string(40 + i % 120, 'n'));
    return {static_cast<long long>(i + 1), "Customer " + std::to_string(i * 7919 % 10000019),
            "Straße " + std::to_string(i % 5000) + ", Zürich", std::to_string(i % 100000) + ".50",
            "2001-02-03 04:05:06.007", note};
}

// Long values of every size: small roots, single fragments, trees; one in a thousand near a
// megabyte, so no value size is assumed small.
CTestRow DocumentRow(uint64_t i) {
    size_t textLength = 200 + i % 3000;
    if (i % 10 == 0) textLength = 9000 + i % 30000;
    if (i % 1000 == 7) textLength = 900000 + i % 100000;
    std::string text(textLength, char('a' + i % 26));
    for (size_t k = 0; k < text.size(); k += 97) text[k] = ' ';
    Bytes picture(i % 4 ? 1000 + i % 6000 : 12000 + i % 20000);
    for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<uint8_t>(k * 31 + i);
    return {static_cast<long long>(i + 1), "document " + std::to_string(i), CTestValue(std::move(text)),
            CTestValue::Raw(std::move(picture)), i % 7 ? CTestValue("memo " + std::to_string(i)) : CTestValue()};
}

// The dropped table's rows: a fixed part of 160 bytes and one short variable column.
constexpr double kArchiveBytes = 190;

CTestRow ArchiveRow(uint64_t i) {
    return {static_cast<long long>(i + 1), static_cast<long long>(i * 2654435761u), "archive " + std::to_string(i),
            i % 4 ? CTestValue("kept for " + std::to_string(i % 97) + " days") : CTestValue()};
}

int Make(const std::string& path, double sizeMb, bool plain, bool dropped) {
    const double bytes = sizeMb * 1024 * 1024 * (dropped ? 0.8 : 1.0);
    // Without long values the rows take less room than the sizes above assume.
    const auto orders = static_cast<uint64_t>(bytes * (plain ? 1.05 : 0.40) / kOrderBytes);
    const auto customers = static_cast<uint64_t>(bytes * (plain ? 0.85 : 0.25) / kCustomerBytes);
    const auto documents = plain ? 0 : static_cast<uint64_t>(bytes * 0.35 / kDocumentBytes);
    const auto start = Clock::now();
    {
        CTestDatabase db(k2000, u"pipeline");
        db.TornPages(true);
        CTestTable& o = db.AddTable("Orders");
        o.Column("OrderID", kInt).NotNull().Column("CustomerID", kInt).Column("Ordered", kDateTime);
        o.Column("Amount", Decimal(12, 4)).Column("Quantity", kTinyInt).Column("Shipping", VarChar(60));
        o.Column("Paid", kBit);
        o.PrimaryKey("PK_Orders", {"OrderID"});
        o.Generate(orders, OrderRow);

        CTestTable& c = db.AddTable("Customers");
        c.Column("CustomerID", kInt).NotNull().Column("Name", VarChar(50)).Column("Address", NVarChar(80));
        c.Column("Credit", kMoney).Column("Joined", kDateTime).Column("Notes", plain ? VarChar(200) : kText);
        c.PrimaryKey("PK_Customers", {"CustomerID"});
        c.Generate(customers, CustomerRow);

        if (!plain) {
            CTestTable& d = db.AddTable("Documents");  // a heap
            d.Column("DocID", kInt).NotNull().Column("Title", VarChar(80)).Column("Body", kText);
            d.Column("Scan", kImage).Column("Memo", kNText);
            d.Generate(documents, DocumentRow);
        }
        if (dropped) {
            CTestTable& a = db.AddTable("Archive");
            a.Column("ArchiveID", kBigInt).NotNull().Column("Hash", kBigInt).Column("Label", Char(144));
            a.Column("Reason", VarChar(40)).NotInCatalog();
            std::vector<CTestRow> rows;
            const auto count = static_cast<uint64_t>(sizeMb * 1024 * 1024 * 0.2 / kArchiveBytes);
            rows.reserve(count);
            for (uint64_t i = 0; i < count; ++i) rows.push_back(ArchiveRow(i));
            a.FreedPageRows(std::move(rows));
        }
        for (int i = 0; i < 20; ++i) {
            std::string name = "V";
            name += std::to_string(i);
            db.AddView(name, "CREATE VIEW " + name + " AS SELECT 1 AS A");
        }
        if (!db.Write(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("wrote %s: %llu orders, %llu customers, %llu documents, %.1f MB in %.1f s\n", path.c_str(),
                static_cast<unsigned long long>(orders), static_cast<unsigned long long>(customers),
                static_cast<unsigned long long>(documents), double(fs::file_size(path)) / (1024.0 * 1024.0),
                Seconds(start));
    return 0;
}

// ---------------------------------------------------------------- measuring

int Run(const std::string& path, const std::string& outDir) {
    const double mb = double(fs::file_size(path)) / (1024.0 * 1024.0);
    uint64_t bytes = 0;
    DropFromCache(path);
    const double readSeconds = ReadSequentially(path, bytes);
    std::printf("%-10s %9.2f s %9.1f MB/s\n", "read", readSeconds, mb / readSeconds);

    // Held by pointer so its destruction, which deletes the work files, is timed as the cleanup.
    auto owned = std::make_unique<CSqlDataContainer>();
    CSqlDataContainer& container = *owned;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    CInterface2K::SetFileVersion(false);
    DropFromCache(path);
    ResetPeak();
    const uint64_t readBefore = BytesRead();
    auto start = Clock::now();
    const bool parsed = CInterface2K().ParseFile(&container);
    const double recoverSeconds = Seconds(start);
    const double recoverReadMb = double(BytesRead() - readBefore) / (1024.0 * 1024.0);
    const double recoverPeak = PeakMb();
    uint64_t rows = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") rows += t->GetRecords();
    std::printf("%-10s %9.2f s %9.1f MB/s  peak %6.1f MB  %llu rows, %llu work files, %.0f MB read (%.2f x the file)%s\n",
                "recover", recoverSeconds, mb / recoverSeconds, recoverPeak, static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(WorkFileCount()), recoverReadMb, recoverReadMb / mb,
                parsed ? "" : " (failed)");

    fs::create_directories(outDir);
    // The record store and long-value files the export reads were just written: from the cache or
    // not is the kernel's choice, as in a real run.
    ResetPeak();
    const uint64_t writtenBefore = BytesWrittenByCalls();
    start = Clock::now();
    g_bSavingStopped = false;
    std::u16string folder;
    std::string error;
    const bool saved = ExportRecovery(&container, ferrox::Utf8ToUtf16(outDir), &folder, &error);
    const double exportSeconds = Seconds(start);
    const double exportPeak = PeakMb();
    const double writeCallsMb = double(BytesWrittenByCalls() - writtenBefore) / (1024.0 * 1024.0);
    const uint64_t written = FolderBytes(ferrox::Utf16ToUtf8(folder));
    std::printf("%-10s %9.2f s %9.1f MB/s  peak %6.1f MB  %.1f MB written (%.1f MB in write calls)%s\n", "export",
                exportSeconds, mb / exportSeconds, exportPeak, double(written) / (1024.0 * 1024.0), writeCallsMb,
                saved ? "" : (" (failed: " + error + ")").c_str());
    std::error_code ec;
    fs::remove_all(ferrox::Utf16ToUtf8(folder), ec);

    // The same recovery written as one SQLite database and as CSV files, beside the export.
    ResetPeak();
    double before = ResidentMb();
    start = Clock::now();
    const std::string db = (fs::path(outDir) / "pipeline.db").string();
    fs::remove(db, ec);
    std::string sqliteError;
    const bool sqliteSaved = CSqliteOutput(&container).Write(ferrox::Utf8ToUtf16(db), &sqliteError);
    const double sqliteSeconds = Seconds(start);
    const double sqlitePeak = PeakMb();
    std::printf("%-10s %9.2f s %9.1f MB/s  peak %6.1f MB (%.1f MB before)  %.1f MB written%s\n", "sqlite",
                sqliteSeconds, mb / sqliteSeconds, sqlitePeak, before, double(fs::file_size(db, ec)) / (1024.0 * 1024.0),
                sqliteSaved ? "" : (" (failed: " + sqliteError + ")").c_str());
    fs::remove(db, ec);

    ResetPeak();
    before = ResidentMb();
    start = Clock::now();
    std::u16string csvFolder;
    std::string csvError;
    const bool csvSaved = CCsvOutput(&container).Write(ferrox::Utf8ToUtf16(outDir), &csvFolder, &csvError);
    const double csvSeconds = Seconds(start);
    const double csvPeak = PeakMb();
    std::printf("%-10s %9.2f s %9.1f MB/s  peak %6.1f MB (%.1f MB before)  %.1f MB written%s\n", "csv", csvSeconds,
                mb / csvSeconds, csvPeak, before, double(FolderBytes(ferrox::Utf16ToUtf8(csvFolder))) / (1024.0 * 1024.0),
                csvSaved ? "" : (" (failed: " + csvError + ")").c_str());
    fs::remove_all(ferrox::Utf16ToUtf8(csvFolder), ec);

    // The end of a recovery: the tables go with their work files, then the work folder.
    const uint64_t workFiles = WorkFileCount();
    start = Clock::now();
    owned.reset();
    std::string workFolder;
    if (CFileManager::PrepareWorkFolder(&workFolder, nullptr)) fs::remove_all(workFolder, ec);
    const double cleanupSeconds = Seconds(start);
    std::printf("%-10s %9.2f s  %llu work files\n", "cleanup", cleanupSeconds,
                static_cast<unsigned long long>(workFiles));

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peak = std::max({recoverPeak, exportPeak, sqlitePeak, csvPeak, double(usage.ru_maxrss) / 1024.0});
    std::printf("recover_ratio=%.2f export_ratio=%.2f peak_mb=%.0f cleanup_s=%.2f\n", recoverSeconds / readSeconds,
                exportSeconds / readSeconds, peak, cleanupSeconds);
    return parsed && saved && sqliteSaved && csvSaved ? 0 : 1;
}

// Runs work on a thread, raises the stop after the delay and gives the milliseconds from the
// stop to work's return (negative when work ended first).
double StopAfter(const std::function<void()>& work, const std::function<void()>& stop, std::chrono::milliseconds delay) {
    std::atomic<bool> done{false};
    Clock::time_point returned;
    std::thread worker([&] {
        work();
        returned = Clock::now();
        done = true;
    });
    const auto until = Clock::now() + delay;
    while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point stopped = Clock::now();
    const bool early = done;
    stop();
    worker.join();
    return early ? -1 : std::chrono::duration<double, std::milli>(returned - stopped).count();
}

// The latencies of stops raised at even steps through a phase, then their least, middle and
// largest.
void PrintStops(const char* phase, double phaseMs, const std::vector<double>& ms) {
    std::vector<double> sorted;
    for (double m : ms)
        if (m >= 0) sorted.push_back(m);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
        std::printf("%s stops: none landed (the %s takes %.0f ms)\n", phase, phase, phaseMs);
        return;
    }
    std::printf("%s stops: %zu landed in %.0f ms, returned in min %.2f median %.2f max %.2f ms\n", phase,
                sorted.size(), phaseMs, sorted.front(), sorted[sorted.size() / 2], sorted.back());
}

int Stop(const std::string& path, const std::string& outDir) {
    CInterface2K::SetFileVersion(false);
    // Each phase is first timed whole; the stops then come at even steps through it, the first
    // ones while the first tables start and the last ones near the end.
    constexpr int kStops = 10;
    auto recovery = [&](CSqlDataContainer& container) {
        container.m_strFilePath = ferrox::Utf8ToUtf16(path);
        return CInterface2K().ParseFile(&container);
    };
    auto start = Clock::now();
    {
        CSqlDataContainer whole;
        recovery(whole);
    }
    const double recoveryMs = Seconds(start) * 1000;
    std::vector<double> recoveryStops;
    for (int k = 1; k <= kStops; ++k) {
        const auto delay = std::chrono::milliseconds(static_cast<int>(recoveryMs * k / (kStops + 1)));
        CSqlDataContainer container;
        const double ms = StopAfter([&] { recovery(container); }, [] { CInterface2K().SetStopParsing(); }, delay);
        std::printf("stop after %lld ms of recovery: returned in %.2f ms\n", static_cast<long long>(delay.count()), ms);
        recoveryStops.push_back(ms);
    }
    // Held by pointer so its destruction, which deletes the work files, is timed as the cleanup.
    auto owned = std::make_unique<CSqlDataContainer>();
    CSqlDataContainer& container = *owned;
    recovery(container);
    fs::create_directories(outDir);
    std::u16string folder;
    auto save = [&] {
        std::string error;
        ExportRecovery(&container, ferrox::Utf8ToUtf16(outDir), &folder, &error);
    };
    // Each output folder goes after the export returned: its removal is no part of the stop.
    auto removeFolder = [&] {
        std::error_code ec;
        fs::remove_all(ferrox::Utf16ToUtf8(folder), ec);
    };
    start = Clock::now();
    save();
    const double exportMs = Seconds(start) * 1000;
    removeFolder();
    std::vector<double> exportStops;
    for (int k = 1; k <= kStops; ++k) {
        const auto delay = std::chrono::milliseconds(static_cast<int>(exportMs * k / (kStops + 1)));
        const double ms = StopAfter(save, [] { g_bSavingStopped = true; }, delay);
        removeFolder();
        std::printf("stop after %lld ms of export: returned in %.2f ms\n", static_cast<long long>(delay.count()), ms);
        exportStops.push_back(ms);
    }
    PrintStops("recovery", recoveryMs, recoveryStops);
    PrintStops("export", exportMs, exportStops);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "make") == 0) {
        g_bLineBreaks = argc == 5 && std::strcmp(argv[4], "lines") == 0;
        return Make(argv[2], std::strtod(argv[3], nullptr), argc == 5 && std::strcmp(argv[4], "plain") == 0,
                    argc == 5 && std::strcmp(argv[4], "dropped") == 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "stop") == 0) return Stop(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s make PATH SIZE_MB [plain|dropped|lines] | run PATH OUTDIR | stop PATH OUTDIR\n",
                 argv[0]);
    return 2;
}
