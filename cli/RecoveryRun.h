#pragma once
// Runs the engine on a worker thread while the calling thread polls: it draws the progress
// line and passes a user's stop request on to the engine.
#include <cstdint>
#include <ostream>
#include <string>

#include "ProgressLine.h"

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

// progressLine: where the progress line goes (null: none); width: the terminal's columns.
STRunResult RunRecovery(CSqlDataContainer* container, CRecoveryProgress* progress, std::ostream* progressLine,
                        int width);

// How far the recovery has got: the catalog is its first twentieth, the data pages read of
// those the tables' allocation maps name the rest.
STProgressFigures RecoveryFigures(const CRecoveryProgress& progress);

}  // namespace tarnwick
