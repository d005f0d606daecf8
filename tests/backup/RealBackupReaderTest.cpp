// The backups real servers wrote: their sets and the pages each places.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/BackupReader.h"
#include "platform/TextCodec.h"

using namespace ferrox::backup;

namespace {

std::filesystem::path RealBak(const std::string& name) { return std::filesystem::path(TARNWICK_REALBAK_DIR) / name; }

#define SKIP_WITHOUT_REALBAK()                                                                    \
    if (!std::filesystem::exists(TARNWICK_REALBAK_DIR)) GTEST_SKIP() << "no " TARNWICK_REALBAK_DIR

struct STRealBackup {
    const char* szFile;
    EMediumKind kind;
    const char* szDatabase;
    size_t nLacks;
};

const STRealBackup kReal[] = {
    {"655__mikhailtarrasov__SalesReport__Northwind.bak", EMediumKind::Tape, "Northwind", 0},
    {"706__UGR95__Base-de-datos__pubs.bak", EMediumKind::Tape, "pubs", 0},
    {"852__JoeyCheung__Databases__TSQLV4.bak", EMediumKind::Compressed, "TSQLV4", 0},
    {"904__rrieshavv__CoreWebAPI.Jwt.Banking__Database.bak", EMediumKind::Tape, "NewT", 0},
    {"957__Tungdever__QuanLyBanHang__QLBH.bak", EMediumKind::Tape, "QuanLyBanHang", 0},
    {"957__HuyCoder25092003__QuanLyMyPham__Database.bak", EMediumKind::Tape, "QuanLyMyPham", 1},
};

TEST(RealBackupReader, SetsAndPages) {
    SKIP_WITHOUT_REALBAK();
    for (const STRealBackup& c : kReal) {
        SCOPED_TRACE(c.szFile);
        CBackupReader reader;
        std::string why;
        ASSERT_TRUE(reader.OpenPaths({RealBak(c.szFile).string()}, &why)) << why;
        EXPECT_EQ(reader.GetMediumKind(), c.kind);
        ASSERT_EQ(reader.GetSets().size(), 1u);
        const STBackupSet& s = reader.GetSets()[0];
        EXPECT_EQ(s.kind, EBackupKind::Full);
        EXPECT_EQ(ferrox::Utf16ToUtf8(s.strDatabase), c.szDatabase);
        EXPECT_FALSE(s.strServer.empty());
        EXPECT_EQ(s.strStart.size(), 19u);
        EXPECT_EQ(s.strFinish.size(), 19u);
        EXPECT_GE(s.strFinish, s.strStart);
        ASSERT_GE(s.files.size(), 2u);
        EXPECT_EQ(s.files[0].nFileId, 1u);
        EXPECT_FALSE(s.files[0].bLog);
        EXPECT_TRUE(s.files[1].bLog);
        ASSERT_EQ(reader.GetDefaultSet(), 0);
        ASSERT_TRUE(reader.Select(0, 4, &why)) << why;
        EXPECT_EQ(reader.GetLacks().size(), c.nLacks);
        // 904 and later write the first extents a second time at the end.
        EXPECT_EQ(reader.GetRepeatedPages() > 0, std::atoi(c.szFile) >= 904);
        std::vector<uint8_t> page(8192);
        // Even the backup that lacks its first extent holds the boot page.
        ASSERT_TRUE(reader.ReadPage(1, 9, page.data()));
        EXPECT_EQ(page[1], 13);
        EXPECT_EQ(reader.HasPage(1, 0), c.nLacks == 0);
    }
}

}  // namespace
