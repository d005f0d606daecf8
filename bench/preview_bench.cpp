// The record preview over a table of many rows: the list model the desktop program shows is
// loaded with a record store of N rows (20 million unless given) as the load thread feeds it,
// then scrolled: a screen of rows read at places spread over the whole table, and a stretch
// read screen after screen. Prints the times and the peak resident memory; passes or fails
// nothing.
//   preview_bench [ROWS]
// The record store goes into TMPDIR (or /tmp) and is removed at the end.
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "RecordListModel.h"
#include "records/RecordStore.h"
#include "records/RecordStoreFormat.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double StatusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000;
    QCoreApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string store = std::string(tmp && *tmp ? tmp : "/tmp") + "/preview_bench." + std::to_string(::getpid());
    const std::u16string store16(store.begin(), store.end());

    // Rows of an orders table: an id, a datetime, a text of varying length and an amount.
    auto start = Clock::now();
    {
        CRecordStoreWriter writer;
        if (!writer.Open(store16)) {
            std::fprintf(stderr, "cannot write %s\n", store.c_str());
            return 1;
        }
        for (uint64_t r = 0; r < rows; ++r) {
            const uint32_t id = static_cast<uint32_t>(r + 1);
            const uint32_t when[2] = {static_cast<uint32_t>(r % 25920000), static_cast<uint32_t>(36000 + r % 9000)};
            const std::string note = "shipped via route " + std::to_string(r % 977);
            const uint64_t amount = r * 37;
            writer.AppendValue(reinterpret_cast<const uint8_t*>(&id), 4);
            writer.AppendValue(reinterpret_cast<const uint8_t*>(when), 8);
            writer.AppendValue(reinterpret_cast<const uint8_t*>(note.data()), note.size());
            writer.AppendValue(reinterpret_cast<const uint8_t*>(&amount), 8);
        }
        if (!writer.Close()) {
            std::fprintf(stderr, "cannot write %s\n", store.c_str());
            return 1;
        }
    }
    std::printf("store      %9.2f s  %llu rows, %.1f MB\n", Seconds(start), static_cast<unsigned long long>(rows),
                double(std::filesystem::file_size(store)) / (1024.0 * 1024.0));
    const double before = StatusMb("VmRSS:");

    // The load thread's part: every row's offset, as the record store is read.
    start = Clock::now();
    tarnwick::preview::CRecordListModel model;
    model.BeginLoad(store16, {{"OrderID", 56}, {"Ordered", 61}, {"Shipping", 167}, {"Amount", 60}});
    uint64_t at = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        model.AddRow(at);
        const std::string note = "shipped via route " + std::to_string(r % 977);
        at += 4 * ferrox::store::kLengthWordSize + 4 + 8 + note.size() + 8;
        if (r % 1000000 == 0) QCoreApplication::processEvents();
    }
    model.EndLoad();
    while (static_cast<uint64_t>(model.rowCount()) < rows) QCoreApplication::processEvents();
    std::printf("load       %9.2f s  %d rows shown\n", Seconds(start), model.rowCount());

    // A screen is 40 rows of every column.
    constexpr int kScreen = 40;
    auto readScreen = [&](int first) {
        size_t chars = 0;
        for (int r = first; r < first + kScreen && r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c) chars += static_cast<size_t>(model.GetCellText(r, c).size());
        return chars;
    };
    start = Clock::now();
    size_t chars = 0;
    constexpr int kJumps = 2000;
    for (int j = 0; j < kJumps; ++j) chars += readScreen(static_cast<int>((uint64_t(j) * 7919 % kJumps) * (rows / kJumps)));
    const double jumps = Seconds(start);
    start = Clock::now();
    constexpr int kScrolled = 5000;
    for (int s = 0; s < kScrolled; ++s) chars += readScreen(static_cast<int>(rows / 3) + s * kScreen);
    const double scrolled = Seconds(start);
    std::printf("jump       %9.3f ms per screen (%d screens over the table)\n", 1000 * jumps / kJumps, kJumps);
    std::printf("scroll     %9.3f ms per screen (%d screens in a row)  %zu characters read\n",
                1000 * scrolled / kScrolled, kScrolled, chars);
    std::filesystem::remove(store);
    std::printf("preview_rows=%llu peak_mb=%.0f rss_mb_before_load=%.0f\n", static_cast<unsigned long long>(rows),
                StatusMb("VmHWM:"), before);
    return 0;
}
