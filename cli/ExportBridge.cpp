#include "ExportBridge.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "Interrupt.h"
#include "ProgressLine.h"
#include "catalog/SqlDataContainer.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SaveMeter.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);

// How far the save has got: the rows written out, under the table being written, or the step
// of the output folder (its tables are written side by side).
STProgressFigures SaveFigures() {
    const STSaveProgress progress = g_saveMeter.Get();
    STProgressFigures figures;
    figures.dShare = progress.Share();
    figures.nBytes = progress.nBytesWritten;
    figures.nRows = progress.nRowsDone;
    if (!progress.strTable.empty()) {
        figures.strWhat = "table " + ferrox::Utf16ToUtf8(progress.strTable);
    } else {
        std::string status = ferrox::Utf16ToUtf8(g_strSavingStatus.Get());
        const size_t lineStart = status.find_last_of('\n');
        if (lineStart != std::string::npos) status.erase(0, lineStart + 1);
        const size_t first = status.find_first_not_of(' ');
        figures.strWhat = first == std::string::npos ? std::string() : status.substr(first);
    }
    if (IsInterruptRequested()) figures.strWhat += " | stopping";
    return figures;
}

// The last line names what the save wrote rather than its last table.
STProgressFigures LastSaveFigures() {
    STProgressFigures figures = SaveFigures();
    figures.strWhat = std::to_string(figures.nRows) + " rows written";
    return figures;
}

// Runs a save job on a worker thread while this thread draws the progress line and turns a
// Ctrl+C into the saving's stop flag.
bool RunSaveJob(const std::u16string& status, const std::string& label, const std::function<bool(std::string*)>& job,
                std::string* error, std::ostream* progressLine, int width) {
    g_bSavingStopped.store(false, std::memory_order_relaxed);
    // The figures of an earlier save are gone before the first line is drawn.
    g_saveMeter.Begin(0);
    g_strSavingStatus.Set(status);

    std::mutex mutex;
    std::condition_variable finished;
    bool bDone = false;
    bool bSaved = false;
    std::string why;
    std::optional<CProgressLine> line;
    if (progressLine) line.emplace(*progressLine, label, width > 0 ? static_cast<size_t>(width) : 80);
    if (line) line->Draw(SaveFigures());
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

    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!bDone) {
            finished.wait_for(lock, kPollInterval, [&] { return bDone; });
            if (IsInterruptRequested()) g_bSavingStopped.store(true, std::memory_order_relaxed);
            if (line && !bDone) line->Draw(SaveFigures());
        }
    }
    worker.join();
    if (line) line->Finish(LastSaveFigures(), bSaved ? "" : IsInterruptRequested() ? "stopped" : "failed");
    if (error) *error = why;
    return bSaved;
}

}  // namespace

bool RunExport(CSqlDataContainer* container, const std::string& destination, std::string* outputFolder,
               std::string* error, std::ostream* progressLine, int width) {
    std::u16string folder;
    const bool saved = RunSaveJob(
        {}, "output folder",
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
        u" Writing the SQLite database ...", "SQLite       ",
        [&](std::string* why) { return output.Write(ferrox::Utf8ToUtf16(path), why); }, error, progressLine, width);
    if (notes) *notes = output.GetNotes();
    return saved;
}

bool RunCsvExport(CSqlDataContainer* container, const std::string& destination, std::string* csvFolder,
                  std::vector<std::string>* notes, std::string* error, std::ostream* progressLine, int width) {
    CCsvOutput output(container);
    std::u16string folder;
    const bool saved = RunSaveJob(
        u" Writing the CSV files ...", "CSV          ",
        [&](std::string* why) { return output.Write(ferrox::Utf8ToUtf16(destination), &folder, why); }, error,
        progressLine, width);
    if (csvFolder) *csvFolder = ferrox::Utf16ToUtf8(folder);
    if (notes) *notes = output.GetNotes();
    return saved;
}

}  // namespace tarnwick
