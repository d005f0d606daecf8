#pragma once
// The three kinds of worker: the repair thread, the save thread and the record-load threads.
// Each reports back only through the process-wide flags, the status strings and the
// progress windows; the views poll the flags.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class CSqlDataContainer;
class CSqlTable;

namespace tarnwick {
namespace preview {
class CRecordListModel;
}

// A started worker. The object stays valid until the worker has ended and is joined only
// then, so the GUI never blocks on it.
class CWorkerThread {
public:
    explicit CWorkerThread(std::function<int()> body);
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    bool IsDone() const { return m_bDone.load(); }
    int GetExitCode() const { return m_nExitCode.load(); }

private:
    std::atomic<bool> m_bDone{false};
    std::atomic<int> m_nExitCode{-1};
    std::thread m_thread;
};

// Keeps every worker object until it has ended; the views hold plain pointers to the last
// one they started.
class CWorkerRegistry {
public:
    CWorkerThread* Start(std::function<int()> body);
    // Frees the objects of workers that have ended.
    void Reap();
    bool AllDone() const;
    static CWorkerRegistry& Get();

private:
    std::list<std::unique_ptr<CWorkerThread>> m_threads;
};

struct RecordLoadRequest {
    CSqlTable* pTable = nullptr;
    // The recovery the table belongs to: its collations give the 8-bit columns' code pages.
    const CSqlDataContainer* pContainer = nullptr;
    preview::CRecordListModel* pList = nullptr;
    int nRequest = 0;
};

class CRecoveryLosses;
struct STBackupRequest;
// Recovers the container's file, or the set of the backup when one is given (its pages are
// placed first); *losses then holds what the recovery lost or guessed.
int RepairThreadProc(CSqlDataContainer* container, CRecoveryLosses* losses, const STBackupRequest& backup);
// Tests replace the engine's ParseFile with one of their own; an empty function restores it.
void SetRecoveryForTesting(std::function<bool(CSqlDataContainer*)> parseFn);
int SaveThreadProc(CSqlDataContainer* container);
int RecordLoadThreadProc(std::unique_ptr<RecordLoadRequest> request);

}  // namespace tarnwick
