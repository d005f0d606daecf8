// The data page decoder and the IAM reader on small hand-built files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>

#include "PageIds.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "records/SqlIAMPageParser.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;
using namespace pageids;
using Bytes = std::vector<uint8_t>;

namespace {

// A file of whole pages, each built field by field.
class CPageFile {
public:
    explicit CPageFile(uint32_t pages) : m_bytes(size_t(pages) * page::kPageSize, 0) {}
    uint8_t* Page(uint32_t p) { return m_bytes.data() + size_t(p) * page::kPageSize; }
    void Header(uint32_t p, uint16_t word, uint32_t objectId) {
        StoreU16(Page(p) + page::kHeaderWord, word);
        StoreU32(Page(p) + page::kObjectId, objectId);
        StoreU32(Page(p) + page::kThisPage, p);
        StoreU16(Page(p) + page::kThisFile, 1);
        m_free[p] = page::kHeaderSize;
    }
    // Appends a record and its slot; returns the slot number.
    uint16_t AddRecord(uint32_t p, const Bytes& record) {
        const uint16_t slot = LoadU16(Page(p) + page::kSlotCount);
        const uint32_t at = m_free[p];
        std::copy(record.begin(), record.end(), Page(p) + at);
        StoreU16(Page(p) + page::SlotEntryPos(slot), static_cast<uint16_t>(at));
        StoreU16(Page(p) + page::kSlotCount, slot + 1);
        m_free[p] = at + static_cast<uint32_t>(record.size());
        return slot;
    }
    std::u16string Write(const std::string& name) {
        const fs::path path = fs::temp_directory_path() / ("tarnwick-dec-" + std::to_string(::getpid()) + name);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
        m_paths.push_back(path);
        return Utf8ToUtf16(path.string());
    }
    ~CPageFile() {
        for (const auto& p : m_paths) fs::remove(p);
    }

private:
    Bytes m_bytes;
    std::map<uint32_t, uint32_t> m_free;
    std::vector<fs::path> m_paths;
};

// A data record: status byte A, fixed part, column count, null bitmap, variable columns.
Bytes MakeRecord(uint8_t statusA, const Bytes& fixed, uint16_t columns, uint32_t nullBits,
                 const std::vector<Bytes>& variable, uint16_t offRowMask = 0) {
    // Status byte A, a zero second byte, and two bytes reserved for the offset where the fixed
    // part ends, which is known once that part is in place.
    Bytes r = {statusA, 0, 0, 0};
    r.insert(r.end(), fixed.begin(), fixed.end());
    StoreU16(r.data() + 2, static_cast<uint16_t>(r.size()));
    r.push_back(uint8_t(columns));
    r.push_back(uint8_t(columns >> 8));
    // The bitmap takes one byte per eight columns, rounded up: 4 columns give 1 byte, 9 give 2.
    // Bit 0 belongs to column order 1, and a set bit means null.
    for (uint16_t b = 0; b < (columns + 7) / 8; ++b) r.push_back(uint8_t(nullBits >> (8 * b)));
    if (statusA & record::kHasVariableColumns) {
        r.push_back(uint8_t(variable.size()));
        r.push_back(uint8_t(variable.size() >> 8));
        // The array holds end offsets counted from the record start, so the first value begins
        // right after the array. With 6 fixed bytes, 4 columns and the values "xy" and empty, the
        // array sits at 15 and the values start at 19; both stored ends are 21, and the equal ends
        // make the second value empty.
        size_t end = r.size() + 2 * variable.size();
        const size_t array = r.size();
        r.resize(r.size() + 2 * variable.size());
        for (size_t k = 0; k < variable.size(); ++k) {
            end += variable[k].size();
            // Bit k of offRowMask flags variable value k as a link to data held elsewhere. The
            // flag shares the 16-bit word with the end offset, so a reader has to strip it before
            // using the offset.
            const uint16_t mark = (offRowMask >> k) & 1 ? record::kComplexColumn : 0;
            StoreU16(r.data() + array + 2 * k, static_cast<uint16_t>(end | mark));
        }
        for (const auto& v : variable) r.insert(r.end(), v.begin(), v.end());
    }
    return r;
}

constexpr uint8_t kStatus = record::kHasNullBitmap | record::kHasVariableColumns;

// A positive xoffset is the byte position in the fixed part, counted from the record start; a
// negative one picks a variable column, -1 being the first. The order also decides which null bit
// applies.
CSqlColumn* AddColumn(CSqlTable& table, uint8_t type, int16_t length, int16_t xoffset, int16_t order) {
    auto* c = new CSqlColumn;
    c->SetDataType(type);
    c->SetLength(length);
    c->SetXOffset(xoffset);
    c->SetColOrder(order);
    c->SetColId(static_cast<uint32_t>(order));
    AddTail(table.m_pColumnList, c);
    return c;
}

// Runs the whole path: the parser writes the table's rows to a fresh record store file, and the
// reader then takes them back one entry per column. A store that cannot be opened gives no rows,
// which is also the outcome when the parser had nothing to write.
std::vector<std::vector<STStoreEntry>> Decode(CSqlTable& table, const std::u16string& file) {
    table.m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CDataPageParser().ParseDataPages(&table, file);
    std::vector<std::vector<STStoreEntry>> rows;
    CRecordStoreReader reader;
    if (!reader.Open(table.m_strRecordStorePath)) return rows;
    // The entries outlive the reader: their long values are read through a file of the test's
    // own, kept for the rest of the run.
    static std::list<CLongValueFile> longValueFiles;
    // A std::list never moves its elements, so the pointers kept in rows from earlier calls stay
    // valid as more files are added.
    CLongValueFile& longValues = longValueFiles.emplace_back();
    longValues.SetRecordStore(table.m_strRecordStorePath);
    std::vector<STStoreEntry> row;
    // The store is read in groups of the table's column count, so the columns must be the same
    // ones the parser worked from, or values would shift between rows.
    while (reader.ReadRow(table.m_pColumnList->GetItemCount(), row)) {
        for (STStoreEntry& e : row) e.pLongValues = &longValues;
        rows.push_back(row);
    }
    return rows;
}

Bytes TextPointer(uint32_t page, uint16_t slot) {
    Bytes p(16, 0);
    StoreU32(p.data() + record::kTextPointerPage, page);
    StoreU16(p.data() + record::kTextPointerFile, 1);
    StoreU16(p.data() + record::kTextPointerSlot, slot);
    return p;
}

// Fragment records carry the blob fragment status and blob id 0, as the text pointers name them.
constexpr uint8_t kFragmentStatus = record::kBlobFragment << 1;

Bytes DataFragment(const std::string& data) {
    Bytes r(lob::kDataFragmentData, 0);
    r[lob::kStatus] = kFragmentStatus;
    StoreU16(r.data() + lob::kLength, static_cast<uint16_t>(lob::kDataFragmentData + data.size()));
    StoreU16(r.data() + lob::kFragmentType, lob::kDataFragment);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes SmallRoot(const std::string& data) {
    Bytes r(lob::kSmallRootData, 0);
    r[lob::kStatus] = kFragmentStatus;
    StoreU16(r.data() + lob::kLength, static_cast<uint16_t>(lob::kSmallRootData + data.size()));
    StoreU16(r.data() + lob::kFragmentType, lob::kSmallRoot);
    StoreU16(r.data() + lob::kSmallRootLength, static_cast<uint16_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// A large root (12-byte links) or internal node (16-byte text-pointer links); each link
// carries the running end offset of the bytes under it (sizes: the bytes under each link).
struct STLink {
    uint32_t nPage = 0;
    uint16_t nSlot = 0;
    uint32_t nSize = 0;
};
Bytes LinkNode(uint16_t type, const std::vector<STLink>& links) {
    const bool internal = type == lob::kInternalNode;
    Bytes r(internal ? lob::kInternalLinks : lob::kLargeRootLinks, 0);
    r[lob::kStatus] = kFragmentStatus;
    StoreU16(r.data() + lob::kFragmentType, type);
    StoreU16(r.data() + lob::kLinkCount, static_cast<uint16_t>(links.size()));
    uint32_t end = 0;
    for (const auto& [page, slot, size] : links) {
        end += size;
        Bytes link(internal ? 16 : 12, 0);
        if (internal) {
            link = TextPointer(page, slot);
            StoreU32(link.data(), end);
        } else {
            StoreU32(link.data() + record::kOffRowLinkSizeField, end);
            StoreU32(link.data() + record::kOffRowLinkPage, page);
            StoreU16(link.data() + record::kOffRowLinkFile, 1);
            StoreU16(link.data() + record::kOffRowLinkSlot, slot);
        }
        r.insert(r.end(), link.begin(), link.end());
    }
    StoreU16(r.data() + lob::kLength, static_cast<uint16_t>(r.size()));
    return r;
}

// The "file:" prefix lets a test check where a value was kept as well as its bytes: an inline
// value comes back bare, one from the long value file comes back prefixed.
std::string Text(const STStoreEntry& e) {
    if (e.IsLongValue()) {
        Bytes b;
        if (!e.ReadLongValue(b)) return "unreadable";
        return "file:" + std::string(b.begin(), b.end());
    }
    return std::string(e.payload.begin(), e.payload.end());
}

class DecoderTest : public ::testing::Test {
protected:
    // The setting is static and shared by the whole process, so it is put back before each test
    // rather than inherited from an earlier one.
    void SetUp() override { CInterface2K::SetFileVersion(false); }
};

}  // namespace

TEST_F(DecoderTest, RecordShapesNullsAndOffsets) {
    CPageFile file(4);
    file.Header(2, page::kDataPage, 117);
    // Columns: int at 4, char(2) at 8, varchar k=1, varchar k=2, column order 5 beyond N.
    const Bytes fixed = {1, 0, 0, 0, 'a', 'b'};
    file.AddRecord(2, MakeRecord(kStatus, fixed, 4, 0, {{'x', 'y'}, {}}));          // empty 2nd varchar
    file.AddRecord(2, MakeRecord(kStatus, fixed, 4, 0b0100, {{'x'}}));               // k=2 beyond V
    file.AddRecord(2, MakeRecord(record::kHasNullBitmap, fixed, 4, 0, {}));          // no variable part
    file.AddRecord(2, MakeRecord(kStatus, fixed, 4, 0b1000, {{'x'}}));               // k=2 beyond V, null bit set
    file.AddRecord(2, MakeRecord(0x1C, fixed, 4, 0, {}));                            // ghost
    file.AddRecord(2, MakeRecord(0x5C, fixed, 4, 0, {}));                            // versioned ghost
    file.AddRecord(2, Bytes{0x04, 3, 0, 0, 0, 1, 0, 0, 0});                          // forwarding stub
    CSqlTable table;
    table.SetId(117);
    table.SetObjType(u"U ");
    AddColumn(table, 56, 4, 4, 1);
    AddColumn(table, 175, 2, 8, 2);
    AddColumn(table, 167, 10, -1, 3);
    AddColumn(table, 167, 10, -2, 4);
    AddColumn(table, 56, 4, 4, 5);
    table.GetPageList().Add(P(2));
    const auto rows = Decode(table, file.Write("shapes"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(table.GetRecords(), 4u);
    EXPECT_EQ(Text(rows[0][1]), "ab");
    EXPECT_EQ(Text(rows[0][2]), "xy");
    EXPECT_TRUE(rows[0][3].IsEmptyValue());
    EXPECT_TRUE(rows[0][4].IsNull());   // column order 5 with N = 4
    EXPECT_TRUE(rows[1][2].IsNull());   // null bit of column order 3
    // Trailing empty values are left out of the offset array; their null bits are clear.
    EXPECT_TRUE(rows[1][3].IsEmptyValue());  // k = 2 with V = 1
    EXPECT_EQ(rows[2][0].payload, (Bytes{1, 0, 0, 0}));
    EXPECT_TRUE(rows[2][2].IsEmptyValue());  // no variable-column count: V is 0
    EXPECT_TRUE(rows[2][3].IsEmptyValue());
    EXPECT_TRUE(rows[3][3].IsNull());        // k = 2 with V = 1 and its null bit set
}

TEST_F(DecoderTest, MasksOffsetsAndSkipsBadSlots) {
    CPageFile file(3);
    file.Header(1, page::kDataPage, 9);
    const Bytes fixed(16, 0);
    file.AddRecord(1, MakeRecord(kStatus, fixed, 2, 0, {Bytes(12, 'v')}));
    file.Page(1)[page::kHeaderSize + 44] = 0x5E;  // past the record: the byte at 300 & 0xFF
    StoreU16(file.Page(1) + page::SlotEntryPos(1), 95);
    StoreU16(file.Page(1) + page::SlotEntryPos(2), 8192);
    StoreU16(file.Page(1) + page::kSlotCount, 3);
    CSqlTable table;
    table.SetId(9);
    AddColumn(table, 48, 1, 300, 1);  // xoffset 300 > F = 20: read at 300 & 0xFF = 44
    AddColumn(table, 167, 20, -1, 2);
    table.GetPageList().Add(P(1));
    const auto rows = Decode(table, file.Write("mask"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].payload, Bytes{0x5E});
    EXPECT_EQ(Text(rows[0][1]), std::string(12, 'v'));
}

TEST_F(DecoderTest, PagesOfOtherOwnersAreSkippedIndividually) {
    CPageFile file(5);
    file.Header(1, page::kDataPage, 555);  // a foreign page listed first
    file.Header(2, page::kDataPage, 117);
    file.Header(3, page::kTextMixPage, 117);
    for (uint32_t p : {1u, 2u}) file.AddRecord(p, MakeRecord(kStatus, {7, 0, 0, 0}, 1, 0, {}));
    CSqlTable table;
    table.SetId(117);
    AddColumn(table, 56, 4, 4, 1);
    for (uint32_t p : {1u, 2u, 3u, 4u, 99u}) table.GetPageList().Add(P(p));
    EXPECT_EQ(Decode(table, file.Write("owner")).size(), 1u);

    CSqlTable empty;  // an empty page list: no rows and no record store file
    empty.SetId(117);
    AddColumn(empty, 56, 4, 4, 1);
    EXPECT_TRUE(Decode(empty, file.Write("owner2")).empty());
    EXPECT_FALSE(fs::exists(Utf16ToUtf8(empty.m_strRecordStorePath)));
    EXPECT_EQ(empty.GetRecords(), 0u);
}

TEST_F(DecoderTest, LongValuesSmallRootsTreesAndCycles) {
    CPageFile file(8);
    file.Header(2, page::kDataPage, 50);
    file.Header(3, page::kTextMixPage, 50);
    file.Header(4, page::kTextTreePage, 50);
    const uint16_t small = file.AddRecord(3, SmallRoot("twenty bytes of text"));
    const uint16_t d1 = file.AddRecord(3, DataFragment("one,"));
    const uint16_t d2 = file.AddRecord(3, DataFragment("two,"));
    const uint16_t d3 = file.AddRecord(3, DataFragment("three"));
    const uint16_t inner = file.AddRecord(4, LinkNode(lob::kInternalNode, {{3, d2, 4}, {3, d2, 4}}));
    const uint16_t root = file.AddRecord(4, LinkNode(lob::kLargeRoot2000, {{3, d1, 4}, {4, inner, 8}, {3, d3, 5}}));
    // A node that links to itself: a damaged tree must end.
    const uint16_t loop = file.AddRecord(4, LinkNode(lob::kInternalNode, {{4, 2, 9}, {3, d1, 4}}));
    ASSERT_EQ(loop, 2);
    const std::vector<Bytes> pointers = {TextPointer(3, small), TextPointer(4, root), TextPointer(2, 0),
                                         TextPointer(4, loop)};
    for (const Bytes& ptr : pointers) {
        Bytes fixed = ptr;
        file.AddRecord(2, MakeRecord(kStatus, {}, 1, 0, {fixed}));
    }
    CSqlTable table;
    table.SetId(50);
    AddColumn(table, 35, 16, -1, 1);
    table.GetPageList().Add(P(2));
    const auto rows = Decode(table, file.Write("lob"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0].nWord, 20);
    EXPECT_EQ(Text(rows[0][0]), "twenty bytes of text");
    EXPECT_EQ(Text(rows[1][0]), "file:one,two,two,three");
    EXPECT_TRUE(rows[2][0].IsNull());  // the pointer names a data page
    // A tree that leads back into itself lost its shape: the value is not whole.
    EXPECT_TRUE(rows[3][0].IsNull());
    EXPECT_EQ(table.GetDamagedValues().GetValueCount(), 2u);
}

TEST_F(DecoderTest, OffRowValuesAlwaysGoToTheLongValueFile) {
    CPageFile file(4);
    file.Header(1, page::kDataPage, 60);
    file.Header(2, page::kTextMixPage, 60);
    const uint16_t frag = file.AddRecord(2, DataFragment("short"));
    Bytes offRow(24, 0);
    StoreU32(offRow.data() + 12 + record::kOffRowLinkSizeField, 5);
    StoreU32(offRow.data() + 12 + record::kOffRowLinkPage, 2);
    StoreU16(offRow.data() + 12 + record::kOffRowLinkFile, 1);
    StoreU16(offRow.data() + 12 + record::kOffRowLinkSlot, frag);
    file.AddRecord(1, MakeRecord(kStatus, {}, 1, 0, {offRow}, 0b1));
    CSqlTable table;
    table.SetId(60);
    AddColumn(table, 167, 8000, -1, 1);
    table.GetPageList().Add(P(1));
    const auto rows = Decode(table, file.Write("offrow"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][0].IsLongValue());
    EXPECT_EQ(Text(rows[0][0]), "file:short");
}

namespace {

// An IAM page: header record in slot 0 (start page and single pages), bitmap in slot 1.
void MakeIam(CPageFile& file, uint32_t p, uint32_t next, uint32_t start, const std::vector<uint32_t>& singles,
             const Bytes& bitmap) {
    file.Header(p, page::kIamPage, 117);
    // Every pointer names file 1, as in the pages of a lone data file.
    StorePageId(file.Page(p) + page::kNextPage, STPageId::Primary(next));
    Bytes header(iam::kSinglePages + page::kPagePointerSize * iam::kSinglePageCount, 0);
    StorePageId(header.data() + iam::kStartPage, STPageId::Primary(start));
    for (size_t j = 0; j < singles.size(); ++j)
        StorePageId(header.data() + iam::kSinglePages + page::kPagePointerSize * j, STPageId::Primary(singles[j]));
    file.AddRecord(p, header);
    Bytes bits(iam::kBitmapData, 0);
    bits.insert(bits.end(), bitmap.begin(), bitmap.end());
    StoreU16(bits.data() + iam::kBitmapBound, static_cast<uint16_t>(bits.size()));
    file.AddRecord(p, bits);
}

}  // namespace

TEST_F(DecoderTest, IamChainsSinglePagesExtentsAndLoops) {
    CPageFile file(200);
    MakeIam(file, 10, 11, 0, {80, 81}, {0, 0, 0x08, 0, 0});  // bit 3 of byte 2: pages 152..159
    MakeIam(file, 11, 10, 0, {81, 90}, {0x01});               // loops back to page 10
    CSqlTable table;
    table.GetPageList().Add(P(80));  // from the catalog: not listed twice
    table.SetFirstIAMPage(P(10));
    EXPECT_TRUE(CSqlIAMPageParser().ReadIAMPages(&table, file.Write("iam")));
    std::vector<uint32_t> expected = {80, 81};
    for (uint32_t p = 152; p < 160; ++p) expected.push_back(p);
    expected.push_back(90);
    for (uint32_t p = 0; p < 8; ++p) expected.push_back(p);
    EXPECT_EQ(PageNumbers(table.GetPageList().GetPages()), expected);
}

TEST_F(DecoderTest, IamExtentsCountFromTheIntervalStart) {
    // An IAM page of the second interval maps extent 0 to its start page, not to page 0.
    CPageFile file(4);
    MakeIam(file, 1, 0, 511232, {}, {0x01});
    CSqlTable table;
    table.SetFirstIAMPage(P(1));
    // The file is small: a bitmap beyond its pages maps nothing.
    EXPECT_TRUE(CSqlIAMPageParser().ReadIAMPages(&table, file.Write("iam2")));
    EXPECT_TRUE(table.GetPageList().IsEmpty());

    CSqlTable direct;
    const Bytes page(8192, 0);
    Bytes bitmapPage = page;
    bitmapPage[200 + iam::kBitmapData] = 0x02;
    ASSERT_TRUE(CSqlIAMPageParser().AddExtentPages(&direct, bitmapPage.data(), 200, 1, P(511232)));
    EXPECT_EQ(direct.GetPageList().GetAt(0), P(511232u + 8u));
    EXPECT_EQ(direct.GetPageList().GetSize(), 8u);
}
