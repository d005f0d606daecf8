// Each damage the writer offers changes the file exactly as it says, and the engine's page
// reader sees the damage (nothing is quietly repaired or left out).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "PageIds.h"
#include "TestCatalog2000.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/TornBits.h"
#include "platform/TextCodec.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

CTestDatabase& SmallDatabase(CTestDatabase& db) {
    CTestTable& t = db.AddTable("T");
    t.Column("N", kInt).Column("S", VarChar(30));
    for (int i = 0; i < 600; ++i) t.Row({i, "value " + std::to_string(i)});
    t.PrimaryKey("PK_T", {"N"});
    db.Build();
    return db;
}

const uint8_t* PageOf(const std::vector<uint8_t>& image, uint32_t page) {
    return image.data() + size_t(page) * page::kPageSize;
}

}  // namespace

TEST(WriterDamage, EachDamageChangesWhatItNames) {
    CTestDatabase clean(k2000), db(k2000);
    SmallDatabase(clean);
    SmallDatabase(db);
    const std::vector<uint32_t> pages = db.FindTable("T")->GetDataPages();
    ASSERT_GE(pages.size(), 2u);
    const uint32_t sysobjects = db.GetSystemPages(kSysObjectsId).front();
    db.Damage().ZeroPage(pages[0]).SetNext(pages[1], pages[0]).GarbageSlots(sysobjects, 7).TornWithoutRepair(pages[1]);
    const std::vector<uint8_t> before = clean.Image(), after = db.Image();
    ASSERT_EQ(before.size(), after.size());

    const uint8_t* zero = PageOf(after, pages[0]);
    EXPECT_TRUE(std::all_of(zero, zero + page::kPageSize, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(LoadU32(PageOf(after, pages[1]) + page::kNextPage), pages[0]);
    EXPECT_NE(LoadU16(PageOf(after, sysobjects) + page::SlotEntryPos(0)),
              LoadU16(PageOf(before, sysobjects) + page::SlotEntryPos(0)));
    // Torn without repair information: flag clear, so a reader takes the pattern bits as data.
    const uint8_t* torn = PageOf(after, pages[1]);
    EXPECT_FALSE(HasTornBits(torn));
    for (uint32_t k = 1; k < page::kSectorCount; ++k) EXPECT_EQ(torn[page::kSectorSize * (k + 1) - 1] & 3, 1);
    // Everything outside the damaged pages is untouched.
    for (uint32_t p = 0; p < db.GetPageCount(); ++p) {
        if (p == pages[0] || p == pages[1] || p == sysobjects) continue;
        ASSERT_TRUE(std::equal(PageOf(before, p), PageOf(before, p) + page::kPageSize, PageOf(after, p))) << "page " << p;
    }
}

TEST(WriterDamage, TruncationAndWreckedSystemTable) {
    CTestDatabase db(k2000);
    SmallDatabase(db);
    const uint32_t last = db.GetPageCount() - 1;
    db.Damage().TruncateInPage(last, 100);
    db.WreckSystemTable(kSysColumnsId);
    const std::string path = (std::filesystem::temp_directory_path() / ("tarnwick_writer_" + std::to_string(::getpid()) + "_trunc.mdf")).string();
    ASSERT_TRUE(db.Write(path));
    ferrox::CPageReader file;
    ASSERT_TRUE(file.Open(Utf8ToUtf16(path)));
    EXPECT_EQ(file.GetSize(), uint64_t(last) * page::kPageSize + 100);
    EXPECT_FALSE(file.PageInside(P(last)));
    uint8_t buffer[page::kPageSize];
    for (uint32_t p : db.GetSystemPages(kSysColumnsId)) {
        ASSERT_TRUE(file.ReadPage(P(p), buffer) || !file.PageInside(P(p)));
        EXPECT_NE(LoadU16(buffer + page::kHeaderWord), page::kDataPage) << "page " << p;
    }
    std::filesystem::remove(path);
}

// A 2005 database without a catalog writer: boot page 611, type-5 large roots, user pages only.
TEST(WriterVersion, Database2005WithoutCatalog) {
    CTestDatabase db(k2005);
    CTestTable& t = db.AddTable("T");
    t.Column("N", kInt).Column("Body", kNText).Row({1, std::string(5000, 'z')});
    const std::vector<uint8_t> image = db.Image();
    const uint8_t* boot = PageOf(image, page::kBootPageNumber);
    EXPECT_EQ(LoadU16(boot + LoadU16(boot + page::SlotEntryPos(0)) + page::kBootDbiVersion), 611);
    EXPECT_TRUE(db.GetSystemPages(kSysObjectsId).empty());
    bool largeRoot5 = false;
    for (uint32_t p : t.GetTextPages()) {
        const uint8_t* pg = PageOf(image, p);
        for (uint16_t s = 0; s < LoadU16(pg + page::kSlotCount); ++s)
            largeRoot5 |= LoadU16(pg + LoadU16(pg + page::SlotEntryPos(s)) + lob::kFragmentType) == lob::kLargeRoot2005;
    }
    EXPECT_TRUE(largeRoot5);
}
