#pragma once
// The backups real servers wrote, kept in the folder the test target names as
// TARNWICK_REALBAK_DIR, with expected/NAME.json and NAME.rows.json.gz for those whose contents
// are known (the database a restore of the backup gives).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace realbak {

inline std::filesystem::path Dir() { return TARNWICK_REALBAK_DIR; }

inline std::filesystem::path ExpectedPath(const std::filesystem::path& bak) {
    return bak.parent_path() / "expected" / (bak.filename().string() + ".json");
}

// The .bak files with an expectation, in name order; none when the folder is absent.
inline std::vector<std::filesystem::path> FilesWithExpectation() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Dir(), ec))
        if (entry.path().extension() == ".bak" && std::filesystem::exists(ExpectedPath(entry.path())))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The backup's default set opened as a page source; nullptr (with a test failure) when it
// cannot be.
inline std::shared_ptr<ferrox::backup::CBackupPageSource> OpenSource(const std::vector<std::string>& baks) {
    auto reader = std::make_shared<ferrox::backup::CBackupReader>();
    std::string why;
    EXPECT_TRUE(reader->OpenPaths(baks, &why)) << why;
    const int set = reader->GetDefaultSet();
    EXPECT_GE(set, 0);
    if (set < 0 || !reader->Select(static_cast<size_t>(set), 4, &why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    return std::make_shared<ferrox::backup::CBackupPageSource>(reader, ferrox::Utf8ToUtf16(baks.front()));
}

// Writes the primary file a restore of the source gives (pages it lacks as zeros) to path.
inline void WriteRestoredPrimary(const ferrox::CPageSource& source, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> page(ferrox::page::kPageSize);
    const uint64_t size = source.GetSize(1);
    for (uint64_t off = 0; off < size; off += page.size()) {
        std::fill(page.begin(), page.end(), 0);
        const size_t got = source.ReadAt(1, off, page.data(), page.size());
        if (got != page.size()) std::fill(page.begin(), page.end(), 0);
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
}

}  // namespace realbak
