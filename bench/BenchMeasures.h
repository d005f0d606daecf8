#pragma once
// What the benches measure a phase by: its time, the process's peak and resident memory, the
// bytes it read and wrote, and the work folder; and a file's pages dropped from the page cache,
// so that a timed read comes from the disk as a first recovery's would.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "workarea/FileManager.h"

namespace benchmeasures {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Drops the file's pages from the page cache (they are clean: the file was written and
// synced earlier), so the next read comes from the disk.
inline void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

inline double ReadSequentially(const std::string& path, uint64_t& bytes) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bytes = 0;
    if (fd < 0) return 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(bytes));
        if (n <= 0) break;
        bytes += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return Seconds(start);
}

// Peak resident memory since the last reset, in MB (VmHWM; the whole-run peak from
// getrusage where /proc cannot be read).
inline double PeakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, in MB (VmRSS): what a phase's peak is measured from.
inline double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Bytes this process has read through read and pread so far (rchar).
inline uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Bytes this process has handed to write calls so far (wchar): a data file written twice counts
// twice.
inline uint64_t BytesWrittenByCalls() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("wchar:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

inline void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Record store files and long-value files: one each per table (one per long value before).
inline uint64_t WorkFileCount() {
    std::string folder;
    if (!CFileManager::PrepareWorkFolder(&folder, nullptr)) return 0;
    uint64_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

inline uint64_t FolderBytes(const fs::path& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file(ec)) total += entry.file_size(ec);
    return total;
}

}  // namespace benchmeasures
