// Column definitions lost with a syscolpars page: the rows still come back, under columns
// inferred from the records (named so), never under columns they do not fit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "HardeningSupport.h"
#include "catalog/StorageTypes.h"
#include "records/RecordStore.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {

struct STTableOutcome {
    uint64_t nRows = 0;
    size_t nColumns = 0;
    std::string strFallbacks;
};

std::map<std::u16string, STTableOutcome> RecoverAll(const std::string& path, bool b2008) {
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    if (b2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(true);
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    std::map<std::u16string, STTableOutcome> out;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* t = dynamic_cast<CSqlTable*>(o);
        if (!t || t->GetObjType() != u"U ") continue;
        STTableOutcome& r = out[t->GetName()];
        r.nRows = t->GetRecords();
        r.nColumns = static_cast<size_t>(t->m_pColumnList->GetItemCount());
        for (const std::string& f : t->GetFallbacks()) r.strFallbacks += f + "\n";
    }
    return out;
}

// Each data page of the object zeroed alone in a scratch copy of the file's bytes, handed on as
// the copy's path.
template <typename Fn>
void ForEachPageZeroed(const std::string& bytes, uint32_t objectId, Fn&& recover) {
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU32(page + 24) != objectId) continue;
        SCOPED_TRACE(p);
        std::string copy = bytes;
        std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        CScratchFile file("catalog2000.mdf");
        std::ofstream(file.Path(), std::ios::binary) << copy;
        recover(file.Path());
    }
}

std::unique_ptr<CSqlDataContainer> Recover2000(const std::string& path) {
    auto container = std::make_unique<CSqlDataContainer>();
    container->m_strFilePath = ferrox::Utf8ToUtf16(path);
    CInterface2K::SetFileVersion(false);
    EXPECT_TRUE(CInterface2K().ParseFile(container.get()));
    return container;
}

// Every table keeps its rows; a table with rows none of whose definitions survived is exported
// under inferred columns, or (2008 and later) under columns rebuilt from sysrscols.
void ExpectRowsKept(const std::map<std::u16string, STTableOutcome>& before,
                    const std::map<std::u16string, STTableOutcome>& after, size_t* inferred) {
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, was] : before) {
        SCOPED_TRACE(ferrox::Utf16ToUtf8(name));
        const auto it = after.find(name);
        ASSERT_NE(it, after.end());
        EXPECT_EQ(it->second.nRows, was.nRows);
        if (it->second.strFallbacks.find("columns inferred from its records") != std::string::npos ||
            it->second.strFallbacks.find("columns were rebuilt with their types") != std::string::npos)
            ++*inferred;
        // A table that kept some of its definitions keeps those (the file names the wrecked page);
        // one that kept none, and has rows, is inferred.
        else if (was.nRows > 0)
            EXPECT_GT(it->second.nColumns, 0u);
    }
}

}  // namespace

TEST(InferredColumns, RowsOfTablesWhoseColumnsAreLostComeBackUnderInferredColumns) {
    CScratchFile file("inferred.mdf");
    CTestDatabase db(k2005);
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    // Enough columns that syscolpars spans several pages.
    for (int t = 0; t < 30; ++t) {
        CTestTable& table = db.AddTable("T" + std::to_string(t));
        table.Column("ID", kInt).NotNull().Column("Amount", kMoney).Column("Note", VarChar(40));
        for (int c = 0; c < 12; ++c) table.Column("Extra" + std::to_string(c), NVarChar(20));
        table.Generate(40 + t, [t](uint64_t i) -> CTestRow {
            CTestRow row{static_cast<long long>(i), std::to_string(i) + ".25", "t" + std::to_string(t)};
            for (int c = 0; c < 12; ++c) row.push_back("x" + std::to_string(i * c));
            return row;
        });
    }
    db.Build();
    ASSERT_TRUE(db.Write(file.Path()));
    const auto before = RecoverAll(file.Path(), false);
    const std::vector<uint32_t> pages = db.GetSystemPages(testdb::kSysColParsId);
    ASSERT_GE(pages.size(), 2u);
    db.Damage().ZeroPage(pages.back());
    ASSERT_TRUE(db.Write(file.Path()));
    size_t inferred = 0;
    ExpectRowsKept(before, RecoverAll(file.Path(), false), &inferred);
    EXPECT_GT(inferred, 0u);
}

TEST(InferredColumns, ARealFileLosingASysColParsPageKeepsEveryRow) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto before = RecoverAll(original, true);
    size_t inferred = 0;
    // Each syscolpars page but the chain's first, zeroed alone.
    bool first = true;
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + 6) >= 256 ||
            ferrox::LoadU32(page + 24) != testdb::kSysColParsId)
            continue;
        if (first) {
            first = false;
            continue;
        }
        SCOPED_TRACE(p);
        std::string copy = bytes;
        std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        CScratchFile file("inferred_real.mdf");
        std::ofstream(file.Path(), std::ios::binary) << copy;
        ExpectRowsKept(before, RecoverAll(file.Path(), true), &inferred);
    }
    EXPECT_GT(inferred, 0u);
}

// A 2000 file: a syscolumns page lost leaves its tables under inferred columns, a sysindexes
// page lost sends each table it described to its IAM chain (the live one, not a stale chain an
// index rebuild left), and every row comes back either way.
TEST(InferredColumns, A2000FileLosingACatalogPageKeepsEveryRow) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/539__ahaoouba__sqldata__pubs.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto recover = [](const std::string& path) {
        const auto container = Recover2000(path);
        std::map<std::u16string, STTableOutcome> out;
        for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* t = dynamic_cast<CSqlTable*>(o);
            if (!t || t->GetObjType() != u"U ") continue;
            STTableOutcome& r = out[t->GetName()];
            r.nRows = t->GetRecords();
            r.nColumns = static_cast<size_t>(t->m_pColumnList->GetItemCount());
            for (const std::string& f : t->GetFallbacks()) r.strFallbacks += f + "\n";
        }
        return out;
    };
    const auto before = recover(original);
    const struct {
        uint32_t nObjectId;
        const char* fallback;
    } cases[] = {{3, "columns inferred from its records"}, {2, "its allocation chain was found"}};
    for (const auto& c : cases) {
        size_t fallbacks = 0;
        ForEachPageZeroed(bytes, c.nObjectId, [&](const std::string& path) {
            const auto after = recover(path);
            ASSERT_EQ(after.size(), before.size());
            for (const auto& [name, was] : before) {
                SCOPED_TRACE(ferrox::Utf16ToUtf8(name));
                EXPECT_EQ(after.at(name).nRows, was.nRows);
                if (after.at(name).strFallbacks.find(c.fallback) != std::string::npos) ++fallbacks;
            }
        });
        EXPECT_GT(fallbacks, 0u) << c.fallback;
    }
}

// A 2000 file whose syscolumns page is lost: each sysindexes row still copies its key columns'
// types, so the tables those keys tie down come back under guessed columns of their own types
// (titleauthor and sales, whose keys name their variable columns), and no guess is exported
// that gives a column another type than its definition had: not employee's, whose keys say
// otherwise, nor authors', whose fixed text nothing cuts.
TEST(InferredColumns, A2000FileLosingItsColumnsTakesTheTypesItsIndexKeysCopy) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/539__ahaoouba__sqldata__pubs.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto columnAt = [](const CSqlTable& t, uint32_t colId) -> const CSqlColumn* {
        for (const CSqlColumn* c = t.m_pColumnList->m_pHead; c; c = c->m_pNext)
            if (c->GetColId() == colId) return c;
        return nullptr;
    };
    const auto before = Recover2000(original);
    std::set<std::u16string> guessedTables;
    ForEachPageZeroed(bytes, 3, [&](const std::string& path) {
        const auto after = Recover2000(path);
        for (CSqlObject* o = after->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* t = dynamic_cast<CSqlTable*>(o);
            if (!t || t->GetObjType() != u"U " || !t->AreColumnsGuessed()) continue;
            SCOPED_TRACE(ferrox::Utf16ToUtf8(t->GetName()));
            const auto* was = dynamic_cast<const CSqlTable*>(before->FindObject(t->GetId()));
            ASSERT_NE(was, nullptr);
            // Every guessed column has the kind, and a fixed one the type and width, its
            // definition gave it: a guess the keys do not tie down is not shown at all.
            for (const CSqlColumn* guessed = t->m_pColumnList->m_pHead; guessed; guessed = guessed->m_pNext) {
                const CSqlColumn* defined = columnAt(*was, guessed->GetColId());
                ASSERT_NE(defined, nullptr);
                const bool variable = ferrox::xtype::IsVariableLength(defined->GetDataType());
                EXPECT_EQ(ferrox::xtype::IsVariableLength(guessed->GetDataType()), variable) << guessed->GetColId();
                if (!variable) {
                    EXPECT_EQ(guessed->GetDataType(), defined->GetDataType()) << guessed->GetColId();
                    EXPECT_EQ(guessed->GetLength(), defined->GetLength()) << guessed->GetColId();
                }
            }
            guessedTables.insert(t->GetName());
        }
    });
    EXPECT_TRUE(guessedTables.count(u"titleauthor"));
    EXPECT_TRUE(guessedTables.count(u"sales"));
}

// pubs' pub_info keeps its logo and text in text pages: with its column definitions lost, its
// rows come back under inferred columns that keep each text pointer as its 16 bytes.
TEST(InferredColumns, TextPointersUnderInferredColumnsAreKeptAsTheirBytes) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/539__ahaoouba__sqldata__pubs.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    size_t pointers = 0;
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU32(page + 24) != 3) continue;  // syscolumns
        std::string copy = bytes;
        std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        CScratchFile file("pointers2000.mdf");
        std::ofstream(file.Path(), std::ios::binary) << copy;
        CSqlDataContainer container;
        container.m_strFilePath = ferrox::Utf8ToUtf16(file.Path());
        CInterface2K::SetFileVersion(false);
        ASSERT_TRUE(CInterface2K().ParseFile(&container));
        auto* info = dynamic_cast<CSqlTable*>(container.m_pObjectList->SearchNode(u"pub_info"));
        if (!info || !info->AreColumnsInferred() || info->AreColumnsGuessed()) continue;
        CRecordStoreReader reader;
        ASSERT_TRUE(reader.Open(info->m_strRecordStorePath));
        ASSERT_EQ(info->m_pColumnList->GetItemCount(), 3);  // the fixed part, then the two pointers
        std::vector<STStoreEntry> row;
        while (reader.ReadRow(3, row))
            for (size_t c = 1; c < 3; ++c) {
                EXPECT_FALSE(row[c].IsLongValue());
                EXPECT_EQ(row[c].payload.size(), 16u);
                ++pointers;
            }
    }
    EXPECT_EQ(pointers, 16u);  // 8 rows, 2 pointers each
}

// A table that kept some definitions when a syscolpars page and the sysrscols pages were lost
// (the real northwnd file: Suppliers keeps 2 of its 12 columns): the records count more columns
// than it has, so the others are guessed from them beside the two it kept, typed as its values
// are (its nvarchar columns as nvarchar, its ntext column by its text pointers).
TEST(InferredColumns, ATableThatKeptSomeDefinitionsGetsTheOthersFromItsRecords) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr uint32_t kRsColsObject = 3;
    ASSERT_TRUE(ZeroDataPages(bytes, {{42, testdb::kSysColParsId}, {49, kRsColsObject}, {184, kRsColsObject}}));
    CScratchFile file("partly_inferred.mdf");
    std::ofstream(file.Path(), std::ios::binary) << bytes;
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(file.Path());
    CInterface2K::SetFileVersion2008();
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    auto* suppliers = dynamic_cast<CSqlTable*>(container.m_pObjectList->SearchNode(u"Suppliers"));
    ASSERT_NE(suppliers, nullptr);
    EXPECT_EQ(suppliers->GetRecords(), 29u);
    std::string fallbacks;
    for (const std::string& f : suppliers->GetFallbacks()) fallbacks += f + "\n";
    EXPECT_NE(fallbacks.find("some of its column definitions are lost; the columns it lost are inferred"),
              std::string::npos)
        << fallbacks;
    std::vector<std::pair<std::u16string, uint8_t>> columns;
    for (const CSqlColumn* c = suppliers->m_pColumnList->m_pHead; c; c = c->m_pNext)
        columns.emplace_back(c->GetColName(), c->GetDataType());
    ASSERT_EQ(columns.size(), 12u);
    EXPECT_EQ(columns[0].first, u"SupplierID");
    EXPECT_EQ(columns[1].first, u"CompanyName");
    constexpr uint8_t kNVarChar = 231, kNText = 99;
    for (size_t i = 2; i < 11; ++i) EXPECT_EQ(columns[i].second, kNVarChar) << i;
    EXPECT_EQ(columns[11].second, kNText);
}
