#pragma once
// What the fuzz targets share: a private scratch folder per process (the engine's work folder
// lives under it too, so nothing the targets write escapes it), and whole-buffer writes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// The folder of the current run, set as TMPDIR so the engine's work folder lies inside it.
// Every kRunsPerFolder runs it is replaced by a fresh one and removed: removing a folder
// also drops the kernel's memory of the names once created in it, which millions of runs
// would otherwise leave behind and slow every later file lookup on the machine with.
constexpr unsigned kRunsPerFolder = 2000;

inline void RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

struct STScratch {
    std::string strRoot;
    std::string strCurrent;
    unsigned nRuns = 0;
    unsigned nFolder = 0;
    ~STScratch() {
        if (!strRoot.empty() && strRoot != "/tmp") RemoveTree(strRoot);
    }
};

inline STScratch& Scratch() {
    static STScratch scratch = [] {
        STScratch s;
        std::string pattern = std::filesystem::temp_directory_path().string() + "/tarnwick_fuzz_XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        s.strRoot = made ? made : "/tmp";
        return s;
    }();
    return scratch;
}

inline const std::string& ScratchFolder() {
    STScratch& s = Scratch();
    if (s.strCurrent.empty() || s.nRuns >= kRunsPerFolder) {
        if (!s.strCurrent.empty()) RemoveTree(s.strCurrent);
        s.strCurrent = s.strRoot + "/run" + std::to_string(++s.nFolder);
        std::filesystem::create_directories(s.strCurrent);
        ::setenv("TMPDIR", s.strCurrent.c_str(), 1);
        s.nRuns = 0;
    }
    return s.strCurrent;
}

// Called once per input, after the engine is done with the folder.
inline void EndRun() { ++Scratch().nRuns; }

inline bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == size;
}

}  // namespace fuzzsupport
