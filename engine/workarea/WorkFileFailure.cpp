#include "workarea/WorkFileFailure.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/TextCodec.h"

namespace ferrox {

std::atomic<bool> g_bWorkFileFailed{false};

namespace {

// The remedy is the user's: the temporary directory is theirs to choose.
constexpr const char* kRemedy = " (every recovered row passes through the work folder: set TMPDIR to a writable folder with room)";

struct STFailure {
    std::mutex mutex;
    std::string strMessage;
};

STFailure& Failure() {
    static STFailure failure;
    return failure;
}

void Keep(std::string message) {
    STFailure& failure = Failure();
    std::lock_guard<std::mutex> lock(failure.mutex);
    if (!failure.strMessage.empty()) return;
    failure.strMessage = std::move(message);
    g_bWorkFileFailed.store(true, std::memory_order_relaxed);
}

}  // namespace

void CWorkFileFailure::Note(const std::u16string& path, const char* what, int errorNumber) {
    // A write that stores nothing without an errno is a full device.
    const char* reason = std::strerror(errorNumber != 0 ? errorNumber : ENOSPC);
    const std::string file = Utf16ToUtf8(path);
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    Keep("the work folder " + folder + " cannot take the recovered rows: " + what + " its file " + name +
         " failed: " + reason + kRemedy);
}

void CWorkFileFailure::NoteFolder(const std::string& why) { Keep("the work folder cannot be used: " + why + kRemedy); }

std::string CWorkFileFailure::GetMessage() {
    STFailure& failure = Failure();
    std::lock_guard<std::mutex> lock(failure.mutex);
    return failure.strMessage;
}

void CWorkFileFailure::Clear() {
    STFailure& failure = Failure();
    std::lock_guard<std::mutex> lock(failure.mutex);
    failure.strMessage.clear();
    g_bWorkFileFailed.store(false, std::memory_order_relaxed);
}

}  // namespace ferrox
