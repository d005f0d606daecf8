#include "ExportBridge.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Interrupt.h"
#include "api/ProgressWindow.h"
#include "catalog/SqlDataContainer.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);

// The export reports its four steps like the engine reports its phases.
class CExportProgress : public CProgressWindow {
public:
    void SetRange(int32_t, int32_t upper) override { m_nUpper.store(upper, std::memory_order_relaxed); }
    void SetPos(int32_t pos) override { m_nPos.store(pos, std::memory_order_relaxed); }
    std::string GetLine(size_t width) const {
        std::string line = "saving: step " + std::to_string(m_nPos.load(std::memory_order_relaxed)) + " of " +
                           std::to_string(m_nUpper.load(std::memory_order_relaxed)) + " |" +
                           ferrox::Utf16ToUtf8(g_strSavingStatus.Get());
        if (IsInterruptRequested()) line += " | stopping";
        if (width > 1 && line.size() > width - 1) line.resize(width - 1);
        return line;
    }

private:
    std::atomic<int32_t> m_nUpper{0};
    std::atomic<int32_t> m_nPos{0};
};

// Runs a save job on a worker thread while this thread draws the progress line and turns a
// Ctrl+C into the saving's stop flag.
bool RunSaveJob(CSqlDataContainer* container, const std::u16string& status, const std::function<bool(std::string*)>& job,
                std::string* error, std::ostream* progressLine, int width) {
    CExportProgress progress;
    container->m_pSaveProgressWnd = &progress;
    g_bSavingStopped.store(false, std::memory_order_relaxed);
    if (!status.empty()) g_strSavingStatus.Set(status);

    std::mutex mutex;
    std::condition_variable finished;
    bool bDone = false;
    bool bSaved = false;
    std::string why;
    std::thread worker([&] {
        bool ok = false;
        try {
            ok = job(&why);
        } catch (...) {
            why = "the export failed unexpectedly";
        }
        std::lock_guard<std::mutex> lock(mutex);
        bSaved = ok;
        bDone = true;
        finished.notify_one();
    });

    size_t lastLength = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!bDone) {
            finished.wait_for(lock, kPollInterval, [&] { return bDone; });
            if (IsInterruptRequested()) g_bSavingStopped.store(true, std::memory_order_relaxed);
            if (progressLine && !bDone) {
                std::string line = progress.GetLine(width > 0 ? static_cast<size_t>(width) : 80);
                const size_t length = line.size();
                if (length < lastLength) line.append(lastLength - length, ' ');
                *progressLine << '\r' << line << std::flush;
                lastLength = length;
            }
        }
    }
    worker.join();
    if (progressLine && lastLength) *progressLine << '\r' << std::string(lastLength, ' ') << '\r' << std::flush;
    container->m_pSaveProgressWnd = nullptr;
    if (error) *error = why;
    return bSaved;
}

}  // namespace

bool RunExport(CSqlDataContainer* container, const std::string& destination, std::string* outputFolder,
               std::string* error, std::ostream* progressLine, int width) {
    std::u16string folder;
    const bool saved = RunSaveJob(
        container, {},
        [&](std::string* why) { return ExportRecovery(container, ferrox::Utf8ToUtf16(destination), &folder, why); },
        error, progressLine, width);
    if (outputFolder) *outputFolder = ferrox::Utf16ToUtf8(folder);
    return saved;
}

bool RunSqliteExport(CSqlDataContainer* container, const std::string& path,
                     const std::function<std::string()>& report, std::vector<std::string>* notes, std::string* error,
                     std::ostream* progressLine, int width) {
    CSqliteOutput output(container);
    output.SetReport(report);
    const bool saved = RunSaveJob(
        container, u" Writing the SQLite database ...",
        [&](std::string* why) { return output.Write(ferrox::Utf8ToUtf16(path), why); }, error, progressLine, width);
    if (notes) *notes = output.GetNotes();
    return saved;
}

bool RunCsvExport(CSqlDataContainer* container, const std::string& destination, std::string* csvFolder,
                  std::vector<std::string>* notes, std::string* error, std::ostream* progressLine, int width) {
    CCsvOutput output(container);
    std::u16string folder;
    const bool saved = RunSaveJob(
        container, u" Writing the CSV files ...",
        [&](std::string* why) { return output.Write(ferrox::Utf8ToUtf16(destination), &folder, why); }, error,
        progressLine, width);
    if (csvFolder) *csvFolder = ferrox::Utf16ToUtf8(folder);
    if (notes) *notes = output.GetNotes();
    return saved;
}

}  // namespace tarnwick
