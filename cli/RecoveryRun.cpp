#include "RecoveryRun.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "Interrupt.h"
#include "RecoveryProgress.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"

namespace tarnwick {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);

void DrawLine(std::ostream& out, const std::string& line, size_t* lastLength) {
    std::string padded = line;
    if (padded.size() < *lastLength) padded.append(*lastLength - padded.size(), ' ');
    out << '\r' << padded << std::flush;
    *lastLength = line.size();
}

}  // namespace

std::string FormatProgressLine(const CRecoveryProgress& progress, size_t width) {
    std::ostringstream line;
    if (progress.IsDataPhase())
        line << "data: objects " << progress.GetPos() << " of " << progress.GetUpper();
    else
        line << "catalog: step " << progress.GetPos() << " of " << progress.GetUpper();
    line << " | tables " << CPregressStatus::GetTableCount() << ", records " << CPregressStatus::GetRecordsCount()
         << ", views " << CPregressStatus::GetViewsCount() << ", procedures " << CPregressStatus::GetSPCount()
         << ", rules " << CPregressStatus::GetRulesCount() << ", triggers " << CPregressStatus::GetTriggersCount()
         << ", defaults " << CPregressStatus::GetDefaultsCount() << ", functions "
         << CPregressStatus::GetUserFunctionCount();
    if (IsInterruptRequested()) line << " | stopping";
    std::string text = line.str();
    // A line longer than the terminal wraps, and \r then no longer returns to its start.
    if (width > 1 && text.size() > width - 1) text.resize(width - 1);
    return text;
}

STRunResult RunRecovery(CSqlDataContainer* container, CRecoveryProgress* progress, std::ostream* progressLine,
                        int width) {
    STRunResult result;
    std::mutex mutex;
    std::condition_variable finished;
    bool bDone = false;
    bool bParsed = false;

    // Before the thread starts: a Ctrl+C that comes before the engine is entered still stops it.
    CInterface2K::PrepareRun();
    std::thread worker([&] {
        bool ok = false;
        try {
            ok = CInterface2K().ParseFile(container);
        } catch (...) {
            ok = false;  // an engine failure is a failed run, never a crash of the front end
        }
        std::lock_guard<std::mutex> lock(mutex);
        bParsed = ok;
        bDone = true;
        finished.notify_one();
    });

    size_t lastLength = 0;
    const size_t lineWidth = width > 0 ? static_cast<size_t>(width) : 80;
    std::unique_lock<std::mutex> lock(mutex);
    while (!bDone) {
        finished.wait_for(lock, kPollInterval, [&] { return bDone; });
        if (IsInterruptRequested() && !result.bStopped && !bDone) {
            result.bStopped = true;
            CInterface2K().SetStopParsing();
        }
        if (progressLine && !bDone) DrawLine(*progressLine, FormatProgressLine(*progress, lineWidth), &lastLength);
    }
    lock.unlock();
    worker.join();

    if (IsInterruptRequested()) result.bStopped = true;
    if (progressLine && lastLength) *progressLine << '\r' << std::string(lastLength, ' ') << '\r' << std::flush;
    result.bParsed = bParsed;
    result.bDataPhase = progress->IsDataPhase();
    if (container) result.strWorkFolderError = container->m_strWorkFolderError;
    return result;
}

}  // namespace tarnwick
