#pragma once
// Runs the engine on a worker thread while the calling thread polls: it draws the progress
// line and passes a user's stop request on to the engine.
#include <cstdint>
#include <ostream>
#include <string>

class CSqlDataContainer;

namespace tarnwick {

class CRecoveryProgress;

struct STRunResult {
    bool bParsed = false;     // ParseFile returned true
    bool bStopped = false;    // a stop was requested while it ran
    bool bDataPhase = false;  // the catalog phase succeeded
    // A work file could not be created or written: the run failed, whatever it got to.
    std::string strWorkFolderError;
};

// progressLine: where the one-line display goes (null: none); width: its maximum length.
STRunResult RunRecovery(CSqlDataContainer* container, CRecoveryProgress* progress, std::ostream* progressLine,
                        int width);

std::string FormatProgressLine(const CRecoveryProgress& progress, size_t width);

}  // namespace tarnwick
