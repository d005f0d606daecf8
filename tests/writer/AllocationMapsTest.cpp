// The writer's allocation maps: their pages in the shape real servers give them, and their bits
// read back from the written file saying what the layout put on every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;
using namespace ferrox;

namespace {

const uint8_t* PageOf(const std::vector<uint8_t>& image, uint32_t p) {
    return image.data() + size_t(p) * page::kPageSize;
}

// What a map page's header and records look like, without the bits.
struct STMapShape {
    uint16_t nHeaderWord, nMinLength, nSlots, nFreeCount, nFreeData;
    uint32_t nObjectId;
    std::vector<std::pair<uint16_t, uint16_t>> records;  // offset, length field at +2

    bool operator==(const STMapShape&) const = default;
};

STMapShape ShapeOf(const uint8_t* p) {
    STMapShape s{LoadU16(p + page::kHeaderWord), LoadU16(p + page::kMinRecordLength), LoadU16(p + page::kSlotCount),
                 LoadU16(p + page::kFreeCount),  LoadU16(p + page::kFreeData),        LoadU32(p + page::kObjectId),
                 {}};
    for (uint16_t i = 0; i < s.nSlots && i < 4; ++i) {
        const uint16_t offset = LoadU16(p + page::SlotEntryPos(i));
        s.records.emplace_back(offset, page::IsValidRecordOffset(offset) ? LoadU16(p + offset + 2) : 0);
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const STMapShape& s) {
    os << std::hex << "word " << s.nHeaderWord << std::dec << " minlen " << s.nMinLength << " slots " << s.nSlots
       << " free " << s.nFreeCount << "/" << s.nFreeData << " object " << s.nObjectId << " records";
    for (const auto& [offset, length] : s.records) os << " " << offset << ":" << length;
    return os;
}

// The maps as a reader finds them in the file: one PFS byte per page, and per extent its bit in
// each of the four extent maps.
struct STMaps {
    std::vector<uint8_t> pfs;
    std::map<uint16_t, std::vector<bool>> extentBits;  // by header word
};

STMaps ReadMaps(const std::vector<uint8_t>& image) {
    const uint32_t pages = uint32_t(image.size() / page::kPageSize);
    STMaps maps;
    maps.pfs.assign(pages, 0xFF);
    for (uint32_t p = 0; p < pages; ++p) {
        const uint16_t kind = page::FixedPageKind(p);
        const uint8_t* bytes = PageOf(image, p);
        if (kind != 0) EXPECT_EQ(LoadU16(bytes + page::kHeaderWord), kind) << "page " << p;
        if (kind == page::kPfsPage) {
            const uint32_t first = p == pfs::kFirstPage ? 0 : p;
            const uint8_t* record = bytes + LoadU16(bytes + page::SlotEntryPos(0)) + pfs::kRecordHeader;
            for (uint32_t i = 0; i < pfs::kInterval; ++i) {
                if (first + i < pages) maps.pfs[first + i] = record[i];
                else EXPECT_EQ(record[i], 0) << "past the end, page " << first + i;
            }
        } else if (kind == page::kGamPage || kind == page::kSgamPage || kind == page::kDiffMapPage ||
                   kind == page::kBulkMapPage) {
            const uint32_t first = p / gam::kInterval * gam::kInterval;
            const uint8_t* bitmap = bytes + LoadU16(bytes + page::SlotEntryPos(gam::kBitmapSlot)) + iam::kBitmapData;
            std::vector<bool>& bits = maps.extentBits[kind];
            bits.resize(first / gam::kPagesPerExtent + gam::kExtentsPerInterval);
            for (uint32_t e = 0; e < gam::kExtentsPerInterval; ++e)
                bits[first / gam::kPagesPerExtent + e] = bitmap[e / 8] >> (e % 8) & 1;
        }
    }
    return maps;
}

CTestRow NoteRow(uint64_t i) {
    return {static_cast<long long>(i), "note " + std::to_string(i), CTestValue(std::string(40 + i % 300, 'n'))};
}

// A clustered table, a heap with long values and ghost rows, and a table that gave pages back.
std::unique_ptr<CTestDatabase> Described(EVersion version) {
    auto db = std::make_unique<CTestDatabase>(version, u"maps");
    if (version == k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    CTestTable& orders = db->AddTable("Orders");
    orders.Column("ID", kInt).NotNull().Column("Who", Char(200));
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Generate(1200, [](uint64_t i) -> CTestRow { return {static_cast<long long>(i), "who"}; });
    CTestTable& notes = db->AddTable("Notes");
    notes.Column("ID", kInt).NotNull().Column("Title", VarChar(40)).Column("Body", kText);
    notes.Generate(300, NoteRow);
    notes.GhostRows({NoteRow(9000)});
    CTestTable& gone = db->AddTable("Gone");
    gone.Column("ID", kInt).NotNull().Column("Pad", Char(400));
    std::vector<CTestRow> freed;
    for (int i = 0; i < 300; ++i) freed.push_back({i, "pad"});
    gone.FreedPageRows(std::move(freed));
    db->Build();
    return db;
}

}  // namespace

// Pages 1, 2, 3, 6 and 7 of the writer's files against those of every real file written with
// page checksums (torn-page bits move the slot array's last bytes).
TEST(WriterAllocationMaps, MapPagesHaveTheShapeOfRealOnes) {
    const std::filesystem::path folder(TARNWICK_REALDATA_DIR);
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " absent (real data set absent)";
    auto db = Described(k2005);
    const std::vector<uint8_t> made = db->Image();
    size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> real(std::istreambuf_iterator<char>(in), {});
        for (uint32_t p : {1u, 2u, 3u, 6u, 7u}) {
            const uint8_t* page = PageOf(real, p);
            if (page[page::kFlagBitsHigh] & page::kTornBitsFlag) continue;
            EXPECT_EQ(ShapeOf(PageOf(made, p)), ShapeOf(page)) << entry.path().filename() << " page " << p;
            ++compared;
        }
    }
    EXPECT_GE(compared, 40u);
}

// Every page's PFS byte and every extent's map bits, read back from the file, against the pages
// the layout wrote: in use or given back, shared (mixed) extent or an object's own, IAM page,
// ghost records, fullness kept for heap and long-value pages only.
TEST(WriterAllocationMaps, MapsSayWhatTheLayoutHolds) {
    for (EVersion version : {k2000, k2005}) {
        SCOPED_TRACE(version == k2000 ? "2000" : "2005");
        auto db = Described(version);
        const std::vector<uint8_t> image = db->Image();
        const uint32_t pages = db->GetPageCount();
        const STMaps maps = ReadMaps(image);
        const CTestTable& orders = *db->FindTable("Orders");
        const CTestTable& notes = *db->FindTable("Notes");
        const std::set<uint32_t> freed(db->FindTable("Gone")->GetFreedPages().begin(),
                                       db->FindTable("Gone")->GetFreedPages().end());
        for (uint32_t p = 0; p < pages; ++p) {
            const bool written = LoadU16(PageOf(image, p)) != 0;
            EXPECT_EQ((maps.pfs[p] & pfs::kAllocated) != 0, written && !freed.count(p)) << "page " << p;
            if (LoadU16(PageOf(image, p)) == page::kIamPage)
                EXPECT_EQ(maps.pfs[p] & (pfs::kIamPage | pfs::kMixedExtent), pfs::kIamPage | pfs::kMixedExtent);
        }
        for (const CTestTable* t : {&orders, &notes})
            for (size_t i = 0; i < t->GetDataPages().size(); ++i) {
                const uint8_t state = maps.pfs[t->GetDataPages()[i]];
                EXPECT_EQ((state & pfs::kMixedExtent) != 0, i < iam::kSinglePageCount) << t->GetName() << " " << i;
                // A B-tree's pages keep no fullness; a heap's do.
                EXPECT_EQ((state & pfs::kFullnessMask) != 0, t == &notes) << t->GetName() << " " << i;
            }
        for (uint32_t p : notes.GetTextPages()) EXPECT_NE(maps.pfs[p] & pfs::kFullnessMask, 0) << "text page " << p;
        EXPECT_NE(maps.pfs[notes.GetDataPages().back()] & pfs::kHasGhosts, 0);
        EXPECT_EQ(maps.pfs[notes.GetDataPages().front()] & pfs::kHasGhosts, 0);

        const std::vector<bool>& gamFree = maps.extentBits.at(page::kGamPage);
        for (uint32_t e = 0; e < gamFree.size(); ++e) {
            bool used = false, unused = false;
            for (uint32_t p = e * 8; p < e * 8 + 8 && p < pages; ++p)
                ((maps.pfs[p] & pfs::kAllocated) ? used : unused) = true;
            const bool inside = e * 8 < pages;
            EXPECT_EQ(gamFree[e], !used) << "extent " << e;
            bool mixed = false;
            for (uint32_t p = e * 8; p < e * 8 + 8 && p < pages; ++p)
                mixed = mixed || (maps.pfs[p] & pfs::kMixedExtent);
            EXPECT_EQ(maps.extentBits.at(page::kSgamPage)[e], used && unused && mixed) << "extent " << e;
            if (inside) EXPECT_EQ(maps.extentBits.at(page::kDiffMapPage)[e], used) << "extent " << e;
            EXPECT_FALSE(maps.extentBits.at(page::kBulkMapPage)[e]) << "extent " << e;
        }
    }
}
