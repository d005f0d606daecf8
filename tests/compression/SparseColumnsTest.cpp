// Sparse columns (2008 and later): their values lie in the row's sparse vector, the last
// variable-length value of a record of the fixed/variable format. A writer-made table of sparse
// columns comes back as its twin of ordinary columns does; with a column set, the CSV file and
// the SQLite table leave the set out (it holds no value of its own) and the data file loads
// through it, as bcp sees such a table: no field for a sparse column, the set's field the xml of
// the row's sparse values. Schema.sql declares both.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TwinOutputs.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"

using namespace testdb;

namespace {

enum class EKind { kPlain, kSparse, kWithSet };

void AddColumns(CTestTable& t, EKind kind) {
    t.Column("ID", kInt).NotNull();
    const std::pair<const char*, STTestType> columns[] = {{"A", kInt},          {"B", VarChar(20)}, {"C", kDateTime},
                                                          {"D", kBit},          {"E", Decimal(10, 2)},
                                                          {"F", NVarChar(10)},  {"G", VarBinary(8)}};
    for (const auto& [name, type] : columns) {
        t.Column(name, type);
        if (kind != EKind::kPlain) t.Sparse();
    }
    t.Column("Note", VarChar(30));
    if (kind == EKind::kWithSet) t.ColumnSet("Props");
}

CTestRow Row(uint64_t i) {
    auto every = [i](uint64_t n, CTestValue v) { return i % n == 0 ? std::move(v) : CTestValue(); };
    return {static_cast<int>(i),
            every(2, CTestValue(static_cast<int>(i) * 3 - 100)),
            every(3, CTestValue("b<&>" + std::to_string(i))),
            every(4, CTestValue("2001-02-03 04:05:06.007")),
            every(5, CTestValue(int(i % 2))),
            every(6, CTestValue("-12.50")),
            every(7, CTestValue("\xd0\x96 " + std::to_string(i))),
            every(8, CTestValue::Raw({0x00, 0xFF, uint8_t(i)})),
            CTestValue("note " + std::to_string(i))};
}

class CSparseColumns : public ::testing::Test {
protected:
    void SetUp() override {
        CTestDatabase db(k2005, u"sparse");
        UseCatalog2008(db, 852);
        for (const auto& [name, kind] : {std::pair{"Plain", EKind::kPlain}, std::pair{"Sparse", EKind::kSparse},
                                         std::pair{"WithSet", EKind::kWithSet}}) {
            CTestTable& t = db.AddTable(name);
            AddColumns(t, kind);
            t.Generate(200, Row);
        }
        const std::string mdf = m_folder.File("sparse.mdf");
        ASSERT_TRUE(db.Write(mdf));
        m_container->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        CInterface2K::SetFileVersion2008();
        ASSERT_TRUE(CInterface2K().ParseFile(m_container.get()));
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }
    CSqlTable* Table(const char* name) {
        return dynamic_cast<CSqlTable*>(m_container->m_pObjectList->SearchNode(ferrox::Utf8ToUtf16(name)));
    }

    CTempFolder m_folder;
    std::unique_ptr<CSqlDataContainer> m_container = std::make_unique<CSqlDataContainer>();
};

TEST_F(CSparseColumns, ComeBackAsTheirTwinsAndLoadThroughTheirSet) {
    for (const char* name : {"Sparse", "WithSet"}) {
        SCOPED_TRACE(name);
        CSqlTable* t = Table(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetRecords(), 200u);
        EXPECT_EQ(t->GetUnreadableValues(), 0u);
        EXPECT_TRUE(t->FindColumn(2)->IsSparse());
        EXPECT_FALSE(t->FindColumn(9)->IsSparse());
    }
    EXPECT_TRUE(Table("WithSet")->FindColumn(10)->IsColumnSet());
    const twintest::COutputs outputs(m_container.get(), m_folder);
    outputs.ExpectSame("Plain", "Sparse", 2000);
    const std::string out = outputs.GetOutFolder();
    // The set leaves the CSV file and the SQLite table as the twin's.
    outputs.ExpectSameRows("Plain", "WithSet");
    const std::u16string data = ReadUtf16File(out + "WithSet.bcp");
    const std::u16string first = data.substr(0, data.find(u"\r\n", data.find(u"\r\n") + 2) + 2);
    EXPECT_EQ(first,
              u"0\tnote 0\t<A>-100</A><B>b&lt;&amp;&gt;0</B><C>2001-02-03T04:05:06.007</C><D>0</D><E>-12.50</E>"
              u"<F>Ж 0</F><G>AP8A</G>\r\n"
              u"1\tnote 1\t\r\n");
    const std::u16string schema = ReadUtf16File(out + "Schema.sql");
    for (const char16_t* part : {u"[A] [int] SPARSE NULL", u"[G] [varbinary](8) SPARSE NULL", u"[Note] [varchar](30) NULL",
                                 u"[Props] [xml] COLUMN_SET FOR ALL_SPARSE_COLUMNS"})
        EXPECT_NE(schema.find(part), std::u16string::npos) << ferrox::Utf16ToUtf8(part);
}

}  // namespace
