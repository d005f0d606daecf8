// How long the engine and the export take to return once a stop is raised, on a writer-made
// database of some size: a catalog phase, a table of many rows and a table of long values of
// every size. The figures are printed; the bound asserted only catches a stop that is not
// heard at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <thread>

#include "HardeningSupport.h"
#include "TestDatabase.h"
#include "api/PregressStatus.h"
#include "api/ProgressWindow.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"

using namespace testdb;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kOrders = 300000;
constexpr uint64_t kDocuments = 4000;
constexpr double kHangBoundMs = 2000;

CTestRow OrderRow(uint64_t i) {
    return {static_cast<long long>(i + 1), "2004-05-06 07:08:09.010", std::to_string(i % 9999) + ".25",
            "order " + std::to_string(i), static_cast<int>(i & 1)};
}

CTestRow DocumentRow(uint64_t i) {
    size_t length = 100 + i % 4000;
    if (i % 500 == 3) length = 2000000;  // a value of megabytes now and then
    return {static_cast<long long>(i + 1), CTestValue(std::string(length, char('a' + i % 26))),
            CTestValue::Raw(Bytes(500 + i % 9000, uint8_t(i)))};
}

// Calls back at every progress position the engine or the export sends.
class CProgressHook : public CProgressWindow {
public:
    std::function<void(int32_t)> m_onPos;
    void SetRange(int32_t, int32_t) override {}
    void SetPos(int32_t pos) override {
        if (m_onPos) m_onPos(pos);
    }
};

class StopLatency : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pFile = std::make_unique<CScratchFile>("stop_latency.mdf");
        CTestDatabase db(k2000, u"stoplatency");
        CTestTable& orders = db.AddTable("Orders");
        orders.Column("ID", kInt).NotNull().Column("Stamp", kDateTime).Column("Amount", kMoney);
        orders.Column("Note", VarChar(40)).Column("Flag", kBit);
        orders.PrimaryKey("PK_Orders", {"ID"});
        orders.Generate(kOrders, OrderRow);
        CTestTable& docs = db.AddTable("Documents");
        docs.Column("ID", kInt).NotNull().Column("Body", kText).Column("Scan", kImage);
        docs.Generate(kDocuments, DocumentRow);
        ASSERT_TRUE(db.Write(s_pFile->Path()));
    }
    static void TearDownTestSuite() { s_pFile.reset(); }

    // Runs work on a thread, calls stop from the thread that sees trigger() turn true (polled
    // every millisecond), and gives the time from the stop to the return of work, or -1 when
    // work ended before the trigger.
    static double StopAfter(const std::function<bool()>& work, const std::function<bool()>& trigger,
                            const std::function<void()>& stop, bool* workResult) {
        std::atomic<bool> done{false};
        Clock::time_point returned;
        std::thread worker([&] {
            *workResult = work();
            returned = Clock::now();
            done = true;
        });
        while (!done && !trigger()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done) {
            worker.join();
            return -1;
        }
        const Clock::time_point stopped = Clock::now();
        stop();
        worker.join();
        return std::chrono::duration<double, std::milli>(returned - stopped).count();
    }

    static std::unique_ptr<CScratchFile> s_pFile;
};

std::unique_ptr<CScratchFile> StopLatency::s_pFile;

}  // namespace

// The stop is raised at several points of a recovery: during the catalog, early and late in
// the table of many rows, and inside the table of long values.
TEST_F(StopLatency, EngineReturnsSoonAfterTheStop) {
    struct STPoint {
        const char* pszWhere;
        int32_t nCatalogPos;  // >= 0: stop when the catalog sends this position
        uint64_t nRecords;    // otherwise: stop once this many records are decoded
    };
    const STPoint points[] = {{"catalog step 2", 2, 0},
                              {"orders, early", -1, kOrders / 10},
                              {"orders, late", -1, kOrders * 9 / 10},
                              {"documents", -1, kOrders + kDocuments / 2}};
    for (const STPoint& point : points) {
        SCOPED_TRACE(point.pszWhere);
        CSqlDataContainer container;
        container.m_strFilePath = s_pFile->Path16();
        CInterface2K::SetFileVersion(false);
        std::atomic<bool> reached{false};
        CProgressHook progress;
        progress.m_onPos = [&](int32_t pos) {
            if (point.nCatalogPos >= 0 && CPregressStatus::GetState() == 0 && pos == point.nCatalogPos) reached = true;
        };
        container.m_pProgressWnd = &progress;
        bool parsed = true;
        // As a front end starts a run: the last run's counters are gone before the trigger looks
        // at them, and a stop raised before the thread enters the engine still stops it.
        CInterface2K::PrepareRun();
        const double ms = StopAfter(
            [&] { return CInterface2K().ParseFile(&container); },
            [&] {
                return point.nCatalogPos >= 0
                           ? reached.load()
                           : CPregressStatus::GetState() == 1 &&
                                 static_cast<uint64_t>(CPregressStatus::GetRecordsCount()) >= point.nRecords;
            },
            [] { CInterface2K().SetStopParsing(); }, &parsed);
        ASSERT_GE(ms, 0) << "the recovery ended before the stop point";
        std::printf("[ stop ] engine, %-16s %8.2f ms\n", point.pszWhere, ms);
        RecordProperty(point.pszWhere, std::to_string(ms));
        EXPECT_FALSE(parsed);
        EXPECT_LT(ms, kHangBoundMs);
    }
}

// A front end starts the engine's thread and may be asked to stop before that thread has entered
// the engine: the stop belongs to the run prepared, while one left from an earlier run does not.
TEST_F(StopLatency, AStopBeforeTheEngineIsEnteredBelongsToThePreparedRun) {
    CInterface2K::SetFileVersion(false);
    {
        CSqlDataContainer container;
        container.m_strFilePath = s_pFile->Path16();
        CInterface2K().SetStopParsing();  // the last run's, which ended on its own
        CInterface2K::PrepareRun();
        CInterface2K().SetStopParsing();  // pressed before the worker reached the engine
        bool parsed = true;
        std::thread worker([&] { parsed = CInterface2K().ParseFile(&container); });
        worker.join();
        EXPECT_FALSE(parsed);
        EXPECT_EQ(CPregressStatus::GetRecordsCount(), 0);
    }
    CSqlDataContainer container;
    container.m_strFilePath = s_pFile->Path16();
    CInterface2K().SetStopParsing();  // left from a run that is over: a new run without PrepareRun clears it
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    EXPECT_EQ(static_cast<uint64_t>(CPregressStatus::GetRecordsCount()), kOrders + kDocuments);
}

// A stop while the data file of the large table is being written ends that file early; the
// export reports the stop.
TEST_F(StopLatency, ExportReturnsSoonAfterTheStop) {
    CSqlDataContainer container;
    container.m_strFilePath = s_pFile->Path16();
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    CSqlTable* orders = FindUserTable(container, u"Orders");
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(orders->GetRecords(), kOrders);

    CScratchFile out("stop_latency_out");
    std::filesystem::create_directories(out.Path());
    std::atomic<bool> dataStep{false};
    CProgressHook progress;
    progress.m_onPos = [&](int32_t pos) {
        if (pos == 4) dataStep = true;  // the data files come last
    };
    container.m_pSaveProgressWnd = &progress;
    std::u16string folder;
    std::string error;
    bool saved = true;
    // Stop once a data file has grown past a few megabytes.
    auto bigDataFile = [&] {
        if (!dataStep) return false;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out.Path(), ec))
            if (entry.is_regular_file(ec) && entry.file_size(ec) > (4u << 20)) return true;
        return false;
    };
    const double ms = StopAfter([&] { return ExportRecovery(&container, out.Path16(), &folder, &error); },
                                bigDataFile, [] { g_bSavingStopped = true; }, &saved);
    container.m_pSaveProgressWnd = nullptr;
    ASSERT_GE(ms, 0) << "the export ended before the stop point";
    std::printf("[ stop ] export, orders data file %8.2f ms\n", ms);
    RecordProperty("export", std::to_string(ms));
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.rfind("saving was stopped; ", 0), 0u) << error;
    EXPECT_LT(ms, kHangBoundMs);
    g_bSavingStopped = false;

    // The largest data file is the orders' one, and the stop cut it short.
    std::string largest;
    uintmax_t largestSize = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.Path(), ec))
        if (entry.is_regular_file(ec) && entry.file_size(ec) > largestSize) {
            largestSize = entry.file_size(ec);
            largest = entry.path().string();
        }
    std::ifstream in(largest, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rowEnd("\r\0\n\0", 4);
    uint64_t rows = 0;
    for (size_t at = bytes.find(rowEnd); at != std::string::npos; at = bytes.find(rowEnd, at + 4)) ++rows;
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, kOrders);
    // The rows converted before the stop are all there: the file ends after a whole row.
    ASSERT_GE(bytes.size(), rowEnd.size());
    EXPECT_EQ(bytes.substr(bytes.size() - rowEnd.size()), rowEnd) << "the stopped file ends inside a row";
}
