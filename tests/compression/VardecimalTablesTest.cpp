// Tables with vardecimal storage (2005 SP2 and later): their decimal and numeric columns lie
// among the variable-length columns in the vardecimal form, in records of the fixed/variable
// format. The writer's tables come back as their twins of plain decimals do, on the 2005 catalog
// (syshobtcolumns) and on the 2016 one (sysrscols); a value that is no vardecimal is written as
// NULL and counted.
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

void AddColumns(CTestTable& t) {
    t.Column("ID", kInt).Column("Small", Decimal(5, 2)).Column("Money", Decimal(18, 4)).Column("Huge", Decimal(38, 10));
    t.Column("Whole", Numeric(10, 0)).Column("Fine", Decimal(9, 9)).Column("Note", VarChar(20));
}

CTestRow Row(uint64_t i) {
    const char* small[] = {"0", "-999.99", "12.30", "0.01"};
    const char* money[] = {"12.3", "-4892384.3821", "99999999999999.9999", "0"};
    const char* huge[] = {"2940382040198493029.235", "-1234567890123456789012345678.0123456789", "0.0000000001", "0"};
    const char* whole[] = {"4398046511104", "-1", "0", "1000000000"};
    const char* fine[] = {"0.123456789", "-0.000000001", "0", "0.5"};
    auto pick = [i](const char* const* values, uint64_t nullEvery) {
        return i % nullEvery == nullEvery - 1 ? CTestValue() : CTestValue(values[i % 4]);
    };
    return {static_cast<int>(i), pick(small, 5), pick(money, 7), pick(huge, 3), pick(whole, 11), pick(fine, 6),
            CTestValue("n" + std::to_string(i))};
}

struct STCase {
    EVersion eVersion;
    uint16_t nDbi;
};

class CVardecimalTables : public ::testing::TestWithParam<STCase> {
protected:
    void Recover(CTestDatabase& db) {
        const std::string mdf = m_folder.File("vardecimal.mdf");
        ASSERT_TRUE(db.Write(mdf));
        m_container->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        if (GetParam().nDbi >= 655)
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(true);
        ASSERT_TRUE(CInterface2K().ParseFile(m_container.get()));
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }
    CSqlTable* Table(const char* name) {
        return dynamic_cast<CSqlTable*>(m_container->m_pObjectList->SearchNode(ferrox::Utf8ToUtf16(name)));
    }
    std::unique_ptr<CTestDatabase> Describe() {
        auto db = std::make_unique<CTestDatabase>(k2005, u"vardecimal");
        if (GetParam().nDbi >= 655)
            UseCatalog2008(*db, GetParam().nDbi);
        else
            db->SetDbiVersion(GetParam().nDbi);
        AddColumns(db->AddTable("Plain"));
        db->FindTable("Plain")->Generate(300, Row);
        CTestTable& packed = db->AddTable("Packed");
        AddColumns(packed);
        packed.VarDecimal().Generate(300, Row);
        return db;
    }

    CTempFolder m_folder;
    std::unique_ptr<CSqlDataContainer> m_container = std::make_unique<CSqlDataContainer>();
};

TEST_P(CVardecimalTables, ComeBackAsTheirTwins) {
    auto db = Describe();
    Recover(*db);
    CSqlTable* packed = Table("Packed");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->GetCompression(), CSqlTable::kVarDecimal);
    EXPECT_EQ(Table("Plain")->GetCompression(), CSqlTable::kNone);
    EXPECT_EQ(packed->GetRecords(), 300u);
    EXPECT_EQ(packed->GetUnreadableValues(), 0u);
    const twintest::COutputs outputs(m_container.get(), m_folder);
    outputs.ExpectSame("Plain", "Packed", 5000);
}

TEST_P(CVardecimalTables, AValueThatIsNoVardecimalIsNamed) {
    auto db = Describe();
    db->Build();
    // The first record's first vardecimal (Small, "0" takes no bytes in row 0; Money's 12.3
    // does): its digit group made 1023, past any three digits.
    const CTestTable& written = *db->FindTable("Packed");
    CTestPage* page = db->GetPage(written.GetDataPages().front());
    const uint16_t record = page->GetSlotOffset(0);
    const uint8_t* rec = page->GetData() + record;
    const uint16_t fixedEnd = uint16_t(rec[2] | (rec[3] << 8));
    const uint16_t columns = uint16_t(rec[fixedEnd] | (rec[fixedEnd + 1] << 8));
    const uint32_t array = fixedEnd + 2 + (columns + 7) / 8 + 2;
    const uint32_t dataStart = array + 2 * uint32_t(rec[array - 2] | (rec[array - 1] << 8));
    // Variable column 1 (Small) is empty; column 2 (Money) starts right at the data.
    page->WriteBytes(record + dataStart + 1, {0xFF, 0xC0});
    Recover(*db);
    EXPECT_EQ(Table("Packed")->GetUnreadableValues(), 1u);
    EXPECT_EQ(Table("Packed")->GetRecords(), 300u);
}

INSTANTIATE_TEST_SUITE_P(Catalogs, CVardecimalTables, ::testing::Values(STCase{k2005, 612}, STCase{k2005, 852}),
                         [](const auto& info) { return "dbi" + std::to_string(info.param.nDbi); });

}  // namespace
