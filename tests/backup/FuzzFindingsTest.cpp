// Every input the backup fuzz target found a fault with, read again as the target reads it
// (under the sanitizers of a fuzz or sanitizer build the fault would show again); and the cases
// behind them made by the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BackupInputWalk.h"
#include "TestBackup.h"
#include "TestDatabase.h"
#include "backup/BackupReader.h"

namespace {

TEST(BackupFuzzFindings, EveryFoundInputIsReadWithoutAFault) {
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_FUZZ_FINDINGS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes = testbackup::ReadFileBytes(entry.path().string());
        fuzzbackup::WalkBackupInput(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

// A data stream cut inside its first page holds no whole page: nothing is placed, and the set
// is refused as holding no page (the placement once walked off the front of its empty list).
TEST(BackupFuzzFindings, ADataStreamCutInsideItsFirstPageIsRefused) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tarnwick-cut-" + std::to_string(::getpid()) + ".bak")).string();
    testdb::CTestDatabase db(testdb::k2000);
    db.AddTable("T").Column("X", testdb::kInt).Row({1});
    testbackup::STSet set;
    set.files = {{1, db.Image()}};
    testbackup::Write(path, {set});
    const std::vector<uint8_t> bytes = testbackup::ReadFileBytes(path);
    const auto first = std::search(bytes.begin(), bytes.end(), set.files[0].image.begin(),
                                   set.files[0].image.begin() + 8192);
    ASSERT_NE(first, bytes.end());
    std::filesystem::resize_file(path, static_cast<uintmax_t>(first - bytes.begin()) + 4096);
    ferrox::backup::CBackupReader reader;
    std::string why;
    ASSERT_TRUE(reader.OpenPaths({path}, &why)) << why;
    ASSERT_EQ(reader.GetSets().size(), 1u);
    EXPECT_FALSE(reader.Select(0, 2, &why));
    EXPECT_EQ(reader.GetRefusal(), ferrox::backup::EBackupRefusal::NoPages) << why;
    std::filesystem::remove(path);
}

}  // namespace
