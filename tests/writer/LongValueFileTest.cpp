// The table's long-value file as the decoder writes it and every reader reads it: values back
// to back in row order, one file per table that has long values, gone with the table, and a
// file cut short read as far as it goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "TestRecovery.h"
#include "catalog2000/CatalogField.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

using namespace testdb;
namespace fs = std::filesystem;
namespace store = ferrox::store;

namespace {

struct STLongEntry {
    size_t nRow;
    size_t nColumn;
    store::STLocation at;
};

// The long-value entries of a table's record store, in file order.
std::vector<STLongEntry> LongEntries(const CSqlTable& t) {
    std::vector<STLongEntry> entries;
    CRecordStoreReader reader;
    if (!reader.Open(t.m_strRecordStorePath)) return entries;
    std::vector<STStoreEntry> row;
    for (size_t r = 0; reader.ReadRow(t.m_pColumnList->GetItemCount(), row); ++r)
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c].IsLongValue()) entries.push_back({r, c, row[c].Location()});
    return entries;
}

std::string LongValuePath(const CSqlTable& t) { return ferrox::Utf16ToUtf8(store::LongValuePath(t.m_strRecordStorePath)); }

}  // namespace

TEST(LongValueFile, ValuesLieBackToBackInRowOrderOneFilePerTable) {
    const std::string big = Letters(30000, 'a');  // fragments under a large root
    const std::string deepText = Letters(70000, 'A');  // internal nodes too
    const Bytes deep(deepText.begin(), deepText.end());
    const struct {
        EVersion version;
        const char* name;
    } cases[] = {{k2000, "2000"}, {k2005, "2005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDatabase db(c.version);
        CTestTable& docs = db.AddTable("Docs");
        docs.Column("ID", kInt).Column("Note", kText).Column("Wide", kNText).Column("Pic", kImage);
        docs.Rows({{1, big, "w", CTestValue::Raw({1, 2})}, {2, nullptr, deepText, CTestValue::Raw(deep)}, {3, "", big, CTestValue::Raw({9})}});
        CTestTable& plain = db.AddTable("Plain");
        plain.Column("ID", kInt).Column("Name", VarChar(10));
        plain.Rows({{1, "x"}});
        CWrittenFile file(db);
        STRecovery r = Recover(file, c.version);
        ASSERT_TRUE(r.bParsed);
        const CSqlTable* t = r.Table("Docs");
        ASSERT_NE(t, nullptr);

        // Offsets follow each other without a gap, in the order of the entries, to the file's end.
        const std::vector<STLongEntry> entries = LongEntries(*t);
        ASSERT_FALSE(entries.empty());
        uint64_t next = 0;
        for (const STLongEntry& e : entries) {
            EXPECT_EQ(e.at.nOffset, next) << "row " << e.nRow << " column " << e.nColumn;
            next = e.at.nOffset + e.at.nLength;
        }
        std::error_code ec;
        EXPECT_EQ(fs::file_size(LongValuePath(*t), ec), next);
        // The deep value is read back whole through the catalog builders' reader.
        CRecordStoreReader reader;
        ASSERT_TRUE(reader.Open(t->m_strRecordStorePath));
        std::vector<STStoreEntry> row;
        ASSERT_TRUE(reader.ReadRow(4, row));
        ASSERT_TRUE(reader.ReadRow(4, row));
        EXPECT_TRUE(ferrox::FieldBytes(row[3]) == deep);
        // A table without long values has no long-value file.
        EXPECT_FALSE(fs::exists(LongValuePath(*r.Table("Plain"))));

        const std::string path = LongValuePath(*t);
        r.container.reset();
        EXPECT_FALSE(fs::exists(path)) << "removed with its table";
    }
}

TEST(LongValueFile, AFileCutShortGivesWhatItStillHolds) {
    CTestDatabase db(k2000);
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).Column("Note", kText);
    const std::string first = Letters(20000, 'a'), second = Letters(20000, 'A');
    docs.Rows({{1, first}, {2, second}, {3, ""}});
    CWrittenFile file(db);
    STRecovery r = Recover(file, k2000);
    ASSERT_TRUE(r.bParsed);
    const CSqlTable* t = r.Table("Docs");
    ASSERT_NE(t, nullptr);
    // Cut inside the second value.
    ASSERT_EQ(::truncate(LongValuePath(*t).c_str(), 25000), 0);
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(t->m_strRecordStorePath));
    std::vector<STStoreEntry> row;
    const struct {
        const char* name;
        bool readable;
        std::string bytes;
    } rows[] = {{"whole", true, first}, {"cut", true, second.substr(0, 5000)}};
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(reader.ReadRow(2, row));
        ASSERT_TRUE(row[1].IsLongValue());
        std::vector<uint8_t> bytes;
        EXPECT_EQ(row[1].ReadLongValue(bytes), c.readable);
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == c.bytes) << bytes.size() << " bytes";
    }
    // A location past the end reads as nothing at all, as a lost file did.
    ASSERT_TRUE(reader.ReadRow(2, row));
    const CLongValueFile& longValues = reader.LongValues();
    EXPECT_FALSE(longValues.IsReadable({30000, 10}));
    EXPECT_FALSE(longValues.IsReadable({25000, 10}));
    EXPECT_TRUE(longValues.IsReadable({25000, 0}));
    EXPECT_TRUE(ferrox::FieldBytes(STStoreEntry{}).empty());
}
