#include "export/SaveProgress.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "platform/TextCodec.h"
#include "records/RecordStoreFormat.h"

namespace {
std::atomic<uint64_t> g_nToWrite{0};
std::atomic<uint64_t> g_nWritten{0};
std::mutex g_observerMutex;
std::function<void(uint64_t, uint64_t)> g_observer;
}  // namespace

void CSaveProgress::Begin(uint64_t total) {
    g_nWritten = 0;
    g_nToWrite = total;
}

uint64_t CSaveProgress::BytesOf(const std::u16string& recordStorePath) {
    uint64_t total = 0;
    for (const std::u16string& path : {recordStorePath, ferrox::store::LongValuePath(recordStorePath)}) {
        struct stat st {};
        if (!path.empty() && ::stat(ferrox::Utf16ToUtf8(path).c_str(), &st) == 0) total += uint64_t(st.st_size);
    }
    return total;
}

void CSaveProgress::AddToWrite(uint64_t bytes) { g_nToWrite += bytes; }

void CSaveProgress::AddWritten(uint64_t bytes) {
    const uint64_t written = g_nWritten += bytes;
    std::function<void(uint64_t, uint64_t)> observer;
    {
        std::lock_guard<std::mutex> lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer) observer(written, g_nToWrite.load());
}

uint64_t CSaveProgress::GetToWrite() { return g_nToWrite.load(); }
uint64_t CSaveProgress::GetWritten() { return g_nWritten.load(); }

void CSaveProgress::SetObserver(std::function<void(uint64_t, uint64_t)> observer) {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = std::move(observer);
}
