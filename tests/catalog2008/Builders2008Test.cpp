// What the 2008-and-later reader adds to the 2005 one, on hand-made record store files and
// pages: sysrscols, the compression level of sysrowsets, objects with negative ids and the
// allocation-unit check of data pages.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PageIds.h"
#include "StoreRows.h"
#include "TestPage.h"
#include "TestRecord.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2008/SqlTableParser2008.h"
#include "catalog2008/SystemLayouts2008.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace ferrox;
using namespace pageids;

namespace {

using namespace storerows;

// A pseudo system table of the given layout holding the rows.
std::unique_ptr<CSqlTable> StoreTable(const std::vector<Row>& rows, bool (*describe)(CSqlTable*) = nullptr) {
    auto table = std::make_unique<CSqlTable>();
    table->SetObjType(u"S");
    if (describe) describe(table.get());
    return storerows::StoreTable(rows, std::move(table));
}

Row SchObj(int64_t id, const std::u16string& name, const std::string& type) {
    return {I32(id), Wide(name), I32(1), I8(0), I32(0), Ansi(type), I32(0), I8(0), I32(0), I64(0), I64(0)};
}
// The 2005 fields of sysrowsets, then the 2008 ones from cmprlevel on.
Row Rowset2008(uint64_t rowsetId, uint32_t idMajor, int32_t idMinor, uint64_t rows, uint8_t cmprLevel) {
    return {I64(rowsetId), I8(1), I32(idMajor), I32(idMinor), I32(0),  I32(0),  I16(0), I64(rows),
            I8(cmprLevel), I8(0), I16(3),       I32(20),      I16(0), I16(10), I16(0)};
}
Row ColPar(int64_t id, int32_t colId, const std::u16string& name, uint8_t xtype, int16_t length = 4) {
    return {I32(id), I16(0), I32(colId), Wide(name), I8(xtype), I32(xtype), I16(length), I8(10),
            I8(0),   I32(0), I32(0),     I16(0),     I32(0),    I32(0),     I32(0),      {}};
}
// offset and nullbit carry the index-row values in their high halves.
Row RsCol(uint64_t rsid, int32_t colId, int32_t physical, int16_t leafOffset, int16_t nullBit, uint8_t bitPos = 0,
          uint8_t xtype = 56) {
    const uint32_t offset = 0x00070000u | static_cast<uint16_t>(leafOffset);
    const uint32_t nulls = 0x00050000u | static_cast<uint16_t>(nullBit);
    return {I64(rsid), I32(colId), I32(physical), I64(0), I32(xtype), I32(0), I16(0), I16(0),
            I32(0x80), I32(offset), I32(nulls), I16(static_cast<int16_t>(0x0300 | bitPos))};
}
Row AllocUnit(uint64_t auid, uint64_t owner) {
    Field page = Int(40, 4);
    page.push_back(1);
    page.push_back(0);
    return {I64(auid), I8(1), I64(owner), I32(0), I16(1), page, page, page, I64(0), I64(1), I64(0)};
}

constexpr uint64_t kRowset = 72057594039500800ull;
constexpr uint32_t kTable = 117;

class CBuilders2008 : public ::testing::Test {
protected:
    void Build(bool (CSqlTableParser2008::*builder)(CSqlDataContainer*, CSqlTable*), const std::vector<Row>& rows,
               bool (*describe)(CSqlTable*) = nullptr) {
        auto table = StoreTable(rows, describe);
        EXPECT_TRUE((m_parser.*builder)(m_pContainer.get(), table.get()));
    }
    void Reset() { m_pContainer = std::make_unique<CSqlDataContainer>(); }
    CSqlTable* Table(uint32_t id) {
        CSqlObject* head = m_pContainer->m_pObjectList->m_pHead;
        return dynamic_cast<CSqlTable*>(head ? head->Search(id) : nullptr);
    }
    CSqlColumn* Column(uint32_t colId) { return Table(kTable)->m_pColumnList->m_pHead->Search(colId); }

    // Table 117 with three columns and its heap rowset.
    void MakeTable(uint8_t cmprLevel = 0, uint8_t secondType = 56) {
        Build(&CSqlTableParser2008::BuildSchObjs, {SchObj(kTable, u"T", "U ")});
        Build(&CSqlTableParser2008::BuildRowsets, {Rowset2008(kRowset, kTable, 0, 5, cmprLevel)},
              DescribeSysRowsets2008);
        Build(&CSqlTableParser2008::BuildColPars,
              {ColPar(kTable, 1, u"a", 56), ColPar(kTable, 3, u"c", secondType, 9), ColPar(kTable, 4, u"d", 104, 1)});
    }

    CSqlTableParser2008 m_parser;
    std::unique_ptr<CSqlDataContainer> m_pContainer = std::make_unique<CSqlDataContainer>();
};

TEST_F(CBuilders2008, RsColsPlaceEveryColumnOfTheDataRowset) {
    MakeTable();
    // Column 2 was dropped: its physical column stays in the rows and in sysrscols, so the
    // later columns keep their physical ids and null bits. Rows of an index rowset and of the
    // dropped column name no column of the table.
    Build(&CSqlTableParser2008::BuildRsCols,
          {RsCol(kRowset, 1, 1, 4, 1), RsCol(kRowset, 2, 2, 8, 2), RsCol(kRowset, 3, 3, -1, 3),
           RsCol(kRowset, 4, 4, 12, 4, 5), RsCol(kRowset + 1, 1, 1, 99, 9)},
          DescribeSysRsCols);
    struct STExpected {
        uint32_t nColId;
        int32_t nPhysical;
        int16_t nXOffset, nNullBit;
        uint8_t nBitPos;
    };
    for (const STExpected e : {STExpected{1, 1, 4, 1, 0}, STExpected{3, 3, -1, 3, 0}, STExpected{4, 4, 12, 4, 5}}) {
        SCOPED_TRACE(e.nColId);
        CSqlColumn* c = Column(e.nColId);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetPhysicalColId(), e.nPhysical);
        EXPECT_EQ(c->GetXOffset(), e.nXOffset);  // the low half: the leaf row's offset
        EXPECT_EQ(c->GetColOrder(), e.nNullBit);
        EXPECT_EQ(c->GetBitPos(), e.nBitPos);
    }
    EXPECT_FALSE(Table(kTable)->IsCompressed());
}

TEST_F(CBuilders2008, CompressionLevelsFlagTheirTables) {
    const struct {
        uint8_t nLevel;
        CSqlTable::ECompression eExpected;
    } cases[] = {{0, CSqlTable::kNone},        {1, CSqlTable::kRowCompression}, {2, CSqlTable::kPageCompression},
                 {3, CSqlTable::kColumnstore}, {4, CSqlTable::kColumnstore},    {9, CSqlTable::kPageCompression}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.nLevel));
        Reset();
        MakeTable(c.nLevel);
        EXPECT_EQ(Table(kTable)->GetCompression(), c.eExpected);
        EXPECT_EQ(Table(kTable)->GetRowsetId(), kRowset);
        EXPECT_EQ(Table(kTable)->GetCatalogRecords(), 5u);
    }
}

TEST_F(CBuilders2008, DecimalAmongTheVariableColumnsMeansVardecimalStorage) {
    MakeTable(0, 106);
    Build(&CSqlTableParser2008::BuildRsCols, {RsCol(kRowset, 1, 1, 4, 1), RsCol(kRowset, 3, 3, -1, 2, 0, 106)},
          DescribeSysRsCols);
    EXPECT_EQ(Table(kTable)->GetCompression(), CSqlTable::kVarDecimal);
}

TEST_F(CBuilders2008, VardecimalStorageIsSeenInSyshobtcolumnsToo) {
    // A 2005 SP2 file: the column placement comes from sysrowsetcolumns and syshobtcolumns.
    MakeTable(0, 108);
    auto rowsetColumn = [](int32_t colId, int32_t physical) {
        return Row{I64(kRowset), I32(colId), I32(physical), I32(0), I64(0), I16(0)};
    };
    auto hobtColumn = [](int32_t physical, int16_t offset, int16_t nullBit) {
        return Row{I64(kRowset), I32(physical), I32(0), I16(0), I8(56), I16(4), I8(10), I8(0),
                   I32(0),       I16(offset),   I16(0), I8(0),  I8(0),  I16(nullBit), I16(0)};
    };
    Build(&CSqlTableParser2008::BuildRowsetColumns, {rowsetColumn(1, 1), rowsetColumn(3, 2)});
    Build(&CSqlTableParser2008::BuildHobtColumns, {hobtColumn(1, 4, 1), hobtColumn(2, -1, 2)});
    EXPECT_EQ(Column(3)->GetXOffset(), -1);
    EXPECT_EQ(Table(kTable)->GetCompression(), CSqlTable::kVarDecimal);
}

TEST_F(CBuilders2008, ObjectsWithNegativeIdsAreLeftOut) {
    Build(&CSqlTableParser2008::BuildSchObjs,
          {SchObj(-1073624922, u"sysobjects", "V "), SchObj(kTable, u"T", "U "), SchObj(-4, u"x", "U ")});
    // Their columns make no placeholder table either.
    Build(&CSqlTableParser2008::BuildColPars, {ColPar(-1073624922, 1, u"id", 56), ColPar(kTable, 1, u"a", 56)});
    ASSERT_EQ(m_pContainer->m_pObjectList->GetItemCount(), 1);
    EXPECT_EQ(m_pContainer->m_pObjectList->m_pHead->GetId(), kTable);
    EXPECT_EQ(Table(kTable)->m_pColumnList->GetItemCount(), 1);
}

TEST_F(CBuilders2008, AllocationUnitsGiveTheirIds) {
    MakeTable();
    const uint64_t auid = (256ull << 48) | (uint64_t(kTable) << 16);
    Build(&CSqlTableParser2008::BuildAllocUnits, {AllocUnit(auid, kRowset)});
    EXPECT_EQ(Table(kTable)->GetAllocUnitId(), auid);
    EXPECT_EQ(Table(kTable)->GetFirstIAMPage(), P(40));
}

// Data pages of one table as the header of each names its owner.
class CAllocUnitPages : public ::testing::Test {
protected:
    void TearDown() override { CInterface2K::SetFileVersion(false); }

    static constexpr uint64_t kAuid = (256ull << 48) | (0x00012345ull << 16);

    std::string WritePages(const std::vector<std::pair<uint32_t, uint16_t>>& owners) {
        const std::string path = Utf16ToUtf8(CFileManager().GetWorkFilePath(u""));
        std::ofstream out(path, std::ios::binary);
        for (uint32_t p = 0; p < owners.size() + 1; ++p) {
            testdb::CTestPage page(p == 0 ? page::kFileHeaderPage : page::kDataPage, p);
            if (p > 0) {
                page.SetObjectId(owners[p - 1].first);
                page.SetIndexId(owners[p - 1].second);
                testdb::STRecordPlan record;
                record.fixed = testdb::Bytes{uint8_t(p), 0, 0, 0};
                record.nColumnCount = 1;
                page.AddRecord(testdb::BuildRecord(record));
            }
            const auto image = page.Image();
            out.write(reinterpret_cast<const char*>(image.data()), image.size());
        }
        return path;
    }

    // The first-column values of the rows decoded, one per accepted page.
    std::vector<int> Decode(const std::string& path, size_t pages, uint64_t auid) {
        CSqlTable table;
        table.SetId(kTable);
        table.SetObjType(u"U ");
        table.SetAllocUnitId(auid);
        auto* column = new CSqlColumn;
        column->SetDataType(56);
        column->SetLength(4);
        column->SetXOffset(4);
        column->SetColOrder(1);
        AddTail(table.m_pColumnList, column);
        for (uint32_t p = 1; p <= pages; ++p) table.GetPageList().Add(P(p));
        table.m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
        EXPECT_TRUE(CDataPageParser().ParseDataPages(&table, Utf8ToUtf16(path)));
        std::vector<int> values;
        CRecordStoreReader reader;
        if (!reader.Open(table.m_strRecordStorePath)) return values;
        std::vector<STStoreEntry> row;
        while (reader.ReadRow(1, row)) values.push_back(row[0].payload.empty() ? -1 : row[0].payload[0]);
        return values;
    }
};

TEST_F(CAllocUnitPages, PagesOfAnotherAllocationUnitAreSkipped) {
    CInterface2K::SetFileVersion2008();
    const uint32_t middle = static_cast<uint32_t>(kAuid >> 16);
    // 1: another unit met first; 2, 4: the table's; 3: same middle bits, other top bits;
    // 5: a page from before an upgrade from 2000, naming the table's object id with index 0;
    // 6: the object id with a non-zero index id is an index page's owner, not the table's.
    const std::string path = WritePages({{middle + 1, 256}, {middle, 256}, {middle, 257}, {middle, 256},
                                         {kTable, 0}, {kTable, 2}});
    EXPECT_EQ(Decode(path, 6, kAuid), (std::vector<int>{2, 4, 5}));
    // Without the allocation unit, as for the 2005 reader, the first data page decides.
    EXPECT_EQ(Decode(path, 6, 0), (std::vector<int>{1}));
    std::remove(path.c_str());
}

}  // namespace
