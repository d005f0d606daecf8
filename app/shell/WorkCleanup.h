#pragma once
// Removes the work files of recoveries the program has let go of, on a thread of its own, so
// that throwing a large recovery away (hundreds of thousands of files) never holds the window.
// At exit what is left is written to a list in the work folder and handed to a detached
// step of the program (`--remove-work-files LIST`) that needs no lock and no window; a list
// such a step did not finish is taken up again at the next start.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSqlDataContainer;

namespace tarnwick {

class CWorkCleanup {
public:
    CWorkCleanup() = default;
    ~CWorkCleanup();
    CWorkCleanup(const CWorkCleanup&) = delete;
    CWorkCleanup& operator=(const CWorkCleanup&) = delete;

    // Takes the container: its tables' files are removed and the container freed off the
    // calling thread.
    void Discard(std::unique_ptr<CSqlDataContainer> container);
    // Files still to be removed (0 once everything handed over is gone).
    size_t GetPendingFiles() const { return m_nPending.load(); }
    bool IsBusy() const { return m_nPending.load() > 0 || m_nContainers.load() > 0; }

    // Stops the thread after the file it is removing; what remains goes to a list in the work
    // folder and a detached `program --remove-work-files LIST` is started for it. Returns
    // at once after that: the caller's exit does not wait for the files.
    void Shutdown(const std::string& program);
    // Lists left by a detached step that did not finish, taken up on the thread.
    void ResumeLeftLists();

    // The detached step: removes the files a list names, each only when it lies directly in
    // the work folder, then the list. 0 when the list could be read.
    static int RemoveListedFiles(const std::string& listPath);

    // Tests: while held, the thread removes nothing.
    void HoldForTesting(bool hold);

    static CWorkCleanup& Get();

private:
    struct STJob {
        std::unique_ptr<CSqlDataContainer> pContainer;
        std::vector<std::string> files;
    };
    void Run();
    void EnsureThread();
    std::string WriteList(const std::vector<std::string>& files) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<STJob> m_jobs;
    std::atomic<size_t> m_nPending{0};
    std::atomic<int> m_nContainers{0};
    bool m_bStop = false;
    bool m_bHeld = false;
    std::thread m_thread;
};

}  // namespace tarnwick
