#include "WorkCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <fstream>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

namespace tarnwick {

namespace {

constexpr const char* kListPrefix = "removal-";
constexpr const char* kListSuffix = ".list";

bool IsListName(const std::string& name) {
    const std::string suffix = kListSuffix;
    return name.rfind(kListPrefix, 0) == 0 && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A list only ever names files of the work folder: a list that has been tampered with can
// make the step remove nothing else.
bool LiesDirectlyIn(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path.find('/', folder.size()) == std::string::npos && path.substr(folder.size()) != "..";
}

std::vector<std::string> ReadList(const std::string& listPath, const std::string& folder) {
    std::vector<std::string> files;
    std::ifstream in(listPath);
    std::string line;
    while (std::getline(in, line))
        if (LiesDirectlyIn(line, folder)) files.push_back(line);
    return files;
}

}  // namespace

CWorkCleanup::~CWorkCleanup() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

CWorkCleanup& CWorkCleanup::Get() {
    static CWorkCleanup cleanup;
    return cleanup;
}

void CWorkCleanup::EnsureThread() {
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

void CWorkCleanup::Discard(std::unique_ptr<CSqlDataContainer> container) {
    if (!container) return;
    STJob job;
    for (CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(o))
            for (const std::u16string& f : table->TakeWorkFiles()) job.files.push_back(ferrox::Utf16ToUtf8(f));
    job.pContainer = std::move(container);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPending += job.files.size();
        ++m_nContainers;
        m_jobs.push_back(std::move(job));
        EnsureThread();
    }
    m_cv.notify_all();
}

void CWorkCleanup::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_bStop || (!m_bHeld && !m_jobs.empty()); });
        if (m_bStop) return;
        STJob& job = m_jobs.front();
        if (job.pContainer) {
            // The catalog's memory goes first; its tables name no files any more.
            std::unique_ptr<CSqlDataContainer> container = std::move(job.pContainer);
            lock.unlock();
            container.reset();
            --m_nContainers;
            lock.lock();
            continue;
        }
        if (job.files.empty()) {
            m_jobs.pop_front();
            continue;
        }
        const std::string file = std::move(job.files.back());
        job.files.pop_back();
        lock.unlock();
        ::unlink(file.c_str());  // a file already gone is as good as removed
        --m_nPending;
        lock.lock();
    }
}

void CWorkCleanup::HoldForTesting(bool hold) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHeld = hold;
    }
    m_cv.notify_all();
}

std::string CWorkCleanup::WriteList(const std::vector<std::string>& files) const {
    std::string folder;
    if (!CFileManager::PrepareWorkFolder(&folder, nullptr)) return std::string();
    static std::atomic<int> s_nList{0};
    const std::string path =
        folder + kListPrefix + std::to_string(::getpid()) + "-" + std::to_string(++s_nList) + kListSuffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::string();
    std::string text;
    for (const std::string& f : files)
        if (f.find('\n') == std::string::npos) text += f + '\n';
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return std::string();
    }
    return path;
}

void CWorkCleanup::Shutdown(const std::string& program) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::vector<std::string> files;
    std::vector<std::unique_ptr<CSqlDataContainer>> containers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (STJob& job : m_jobs) {
            if (job.pContainer) containers.push_back(std::move(job.pContainer));
            files.insert(files.end(), job.files.begin(), job.files.end());
        }
        m_jobs.clear();
        m_nPending = 0;
        m_bStop = false;
    }
    if (!files.empty()) {
        const std::string list = WriteList(files);
        // Without a list (the work folder unusable) the files stay where they are, as a crash
        // would leave them; a list the step cannot take up is found at the next start.
        if (!list.empty() && !program.empty())
            QProcess::startDetached(QString::fromStdString(program),
                                    {QStringLiteral("--remove-work-files"), QString::fromStdString(list)});
    }
    // The catalogs not yet freed go last, memory only: the files are already in other hands.
    containers.clear();
    m_nContainers = 0;
}

void CWorkCleanup::ResumeLeftLists() {
    std::string folder;
    if (!CFileManager::PrepareWorkFolder(&folder, nullptr)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> lists;
    while (dirent* e = ::readdir(dir))
        if (IsListName(e->d_name)) lists.push_back(folder + e->d_name);
    ::closedir(dir);
    for (const std::string& list : lists) {
        STJob job;
        job.files.push_back(list);  // removed last: the thread takes files from the back
        for (std::string& f : ReadList(list, folder))
            if (f != list) job.files.push_back(std::move(f));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPending += job.files.size();
        m_jobs.push_back(std::move(job));
        EnsureThread();
    }
    m_cv.notify_all();
}

int CWorkCleanup::RemoveListedFiles(const std::string& listPath) {
    std::string folder;
    if (!CFileManager::PrepareWorkFolder(&folder, nullptr)) return 1;
    const size_t slash = listPath.rfind('/');
    if (slash == std::string::npos || listPath.substr(0, slash + 1) != folder || !IsListName(listPath.substr(slash + 1)))
        return 1;
    if (::access(listPath.c_str(), R_OK) != 0) return 1;
    for (const std::string& f : ReadList(listPath, folder))
        if (f != listPath) ::unlink(f.c_str());
    ::unlink(listPath.c_str());
    return 0;
}

}  // namespace tarnwick
