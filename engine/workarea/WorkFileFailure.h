#pragma once
// The first work file of a run that could not be created, written or closed. A record store
// that misses bytes would give every output fewer rows with no report naming the loss, so
// such a failure ends the run (IsStopRequested turns true) and the front ends report it in
// place of what came back.
#include <atomic>
#include <string>

namespace ferrox {

extern std::atomic<bool> g_bWorkFileFailed;

class CWorkFileFailure {
public:
    // Keeps the first failure until Clear: the later ones follow from it. what: "creating",
    // "writing" ...; errorNumber: the errno the system gave (0: a full device).
    static void Note(const std::u16string& path, const char* what, int errorNumber);
    // The work folder itself cannot be used; why is PrepareWorkFolder's reason.
    static void NoteFolder(const std::string& why);
    static bool HasFailed() { return g_bWorkFileFailed.load(std::memory_order_relaxed); }
    // Names the work folder and the system's reason; empty while nothing failed.
    static std::string GetMessage();
    static void Clear();
};

}  // namespace ferrox
