#include "RecoveryRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
constexpr double kCatalogShare = 0.05;

}  // namespace

STProgressFigures RecoveryFigures(const CRecoveryProgress& progress) {
    STProgressFigures figures;
    const int32_t upper = progress.GetUpper();
    const double steps = upper > 0 ? std::clamp(double(progress.GetPos()) / upper, 0.0, 1.0) : 0.0;
    std::ostringstream what;
    if (!progress.IsDataPhase()) {
        figures.dShare = kCatalogShare * steps;
        what << "reading the catalog";
    } else {
        const int64_t toRead = CPregressStatus::GetPagesToRead();
        const int64_t read = std::min(CPregressStatus::GetPagesRead(), toRead);
        figures.dShare = kCatalogShare + (1 - kCatalogShare) * (toRead > 0 ? double(read) / double(toRead) : steps);
        figures.nBytes = static_cast<uint64_t>(std::max<int64_t>(read, 0)) * 8192;
        figures.nRows = static_cast<uint64_t>(std::max(CPregressStatus::GetRecordsCount(), 0));
        what << "data pages " << read << " of " << toRead;
    }
    what << " | tables " << CPregressStatus::GetTableCount() << ", records " << CPregressStatus::GetRecordsCount();
    if (IsInterruptRequested()) what << " | stopping";
    figures.strWhat = what.str();
    return figures;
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

    std::optional<CProgressLine> line;
    if (progressLine) line.emplace(*progressLine, "recovery     ", width > 0 ? static_cast<size_t>(width) : 80);
    if (line) line->Draw(RecoveryFigures(*progress));
    std::unique_lock<std::mutex> lock(mutex);
    while (!bDone) {
        finished.wait_for(lock, kPollInterval, [&] { return bDone; });
        if (IsInterruptRequested() && !result.bStopped && !bDone) {
            result.bStopped = true;
            CInterface2K().SetStopParsing();
        }
        if (line && !bDone) line->Draw(RecoveryFigures(*progress));
    }
    lock.unlock();
    worker.join();

    if (IsInterruptRequested()) result.bStopped = true;
    if (line)
        line->Finish(RecoveryFigures(*progress), result.bStopped ? "stopped"
                                                 : !bParsed && !progress->IsDataPhase() ? "no catalog read"
                                                 : !bParsed ? "did not run to its end"
                                                            : "");
    result.bParsed = bParsed;
    result.bDataPhase = progress->IsDataPhase();
    if (container) result.strWorkFolderError = container->m_strWorkFolderError;
    return result;
}

}  // namespace tarnwick
