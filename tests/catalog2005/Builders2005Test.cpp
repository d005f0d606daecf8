// The 2005 catalog builders on hand-made record store files: one row per system base table
// row, entries in the order of the built-in layouts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "PageIds.h"
#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2005/SqlTableParser2005.h"
#include "catalog2005/SystemLayouts2005.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace ferrox;
using namespace pageids;

namespace {

// One record store entry as the decoder would have written it.
struct STField {
    enum EKind { kNull, kValue, kSide } eKind = kNull;
    std::vector<uint8_t> bytes;
    std::u16string strSide;
};

STField Null() { return {}; }
STField Int(uint64_t v, size_t width) {
    STField f{STField::kValue, std::vector<uint8_t>(width), {}};
    for (size_t i = 0; i < width; ++i) f.bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
}
STField I8(uint8_t v) { return Int(v, 1); }
STField I16(int16_t v) { return Int(static_cast<uint16_t>(v), 2); }
STField I32(int32_t v) { return Int(static_cast<uint32_t>(v), 4); }
STField I64(uint64_t v) { return Int(v, 8); }
STField Bytes(std::vector<uint8_t> b) { return {STField::kValue, std::move(b), {}}; }
STField Wide(const std::u16string& s) {
    const std::string b = Utf16ToBytes(s);
    return Bytes(std::vector<uint8_t>(b.begin(), b.end()));
}
STField Ansi(const std::string& s) { return Bytes(std::vector<uint8_t>(s.begin(), s.end())); }
STField Side(const std::u16string& path) { return {STField::kSide, {}, path}; }
STField PagePtr(uint32_t page) {
    STField f = Int(page, 4);
    f.bytes.push_back(1);  // file number
    f.bytes.push_back(0);
    return f;
}

using Row = std::vector<STField>;

// A pseudo system table whose record store file holds the given rows.
std::unique_ptr<CSqlTable> StoreTable(const std::vector<Row>& rows) {
    auto table = std::make_unique<CSqlTable>();
    table->SetObjType(u"S");
    table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CRecordStoreWriter writer;
    EXPECT_TRUE(writer.Open(table->m_strRecordStorePath));
    for (const Row& row : rows)
        for (const STField& f : row) {
            if (f.eKind == STField::kNull) writer.AppendNull();
            else if (f.eKind == STField::kSide) {
                // The file's bytes become a long value of the table's long-value file.
                std::ifstream in(Utf16ToUtf8(f.strSide), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                table->AddLongValueFile(writer.GetLongValuePath());
                if (in || !bytes.empty())
                    writer.AppendLongValue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                else
                    writer.AppendLocation({store::kNoOffset, 1});
            }
            else writer.AppendValue(f.bytes.data(), f.bytes.size());
        }
    EXPECT_TRUE(writer.Close());
    return table;
}

Row SchObj(uint32_t id, const std::u16string& name, const std::string& type, uint32_t pid = 0, int32_t nsid = 1) {
    return {I32(id), Wide(name), I32(nsid), I8(0), I32(0), Ansi(type), I32(pid), I8(0), I32(0), I64(0), I64(0)};
}
Row Rowset(uint64_t rowsetId, uint32_t idMajor, int32_t idMinor, uint64_t rows) {
    return {I64(rowsetId), I8(1), I32(idMajor), I32(idMinor), I32(0), I32(0), I16(0), I64(rows)};
}
Row ColPar(uint32_t id, int16_t number, int32_t colId, const std::u16string& name, uint8_t xtype, int32_t status,
           STField idtval = Null(), int16_t length = 4) {
    return {I32(id),   I16(number), I32(colId),  Wide(name), I8(xtype), I32(xtype), I16(length), I8(10),
            I8(0),     I32(0),      I32(status), I16(0),     I32(0),    I32(7),     I32(9),      idtval};
}
Row RowsetColumn(uint64_t rowsetId, int32_t rowsetColId, int32_t hobtColId) {
    return {I64(rowsetId), I32(rowsetColId), I32(hobtColId), I32(0), I64(0), I16(0)};
}
Row HobtColumn(uint64_t hobtId, int32_t hobtColId, int16_t offsetLeaf, uint8_t bitPos, int16_t nullBit) {
    return {I64(hobtId), I32(hobtColId), I32(0), I16(0),          I8(56),      I16(4),  I8(10), I8(0),
            I32(0),      I16(offsetLeaf), I16(0), I8(bitPos), I8(0), I16(nullBit), I16(0)};
}
Row AllocUnit(uint64_t auid, uint8_t type, uint64_t owner, uint32_t first, uint32_t iam, uint64_t data) {
    return {I64(auid), I8(type), I64(owner), I32(0), I16(1), PagePtr(first), PagePtr(0), PagePtr(iam),
            I64(0),    I64(data), I64(0)};
}
Row IsCol(uint32_t table, int32_t index, int32_t status, int16_t colId, uint8_t used = 1) {
    return {I32(table), I32(index), I32(0), I32(status), I16(colId), I8(used), I8(0)};
}
Row IdxStat(uint32_t table, int32_t index, const std::u16string& name, uint32_t status, uint8_t fill) {
    return {I32(table), I32(index), Wide(name), I32(static_cast<int32_t>(status)), I32(0), I8(fill),
            I8(1),      I8(0),      I32(1),     I32(0),                            I64(0)};
}
Row ObjValue(uint32_t objId, STField imageval) {
    return {I8(1), I32(objId), I32(0), I32(0), Null(), std::move(imageval)};
}

std::vector<uint8_t> IdentityValue(int64_t current, int64_t increment, int64_t seed, size_t width) {
    std::vector<uint8_t> v(3 * width + 1, 0);
    for (size_t i = 0; i < width; ++i) {
        v[i] = static_cast<uint8_t>(current >> (8 * i));
        v[width + i] = static_cast<uint8_t>(increment >> (8 * i));
        v[2 * width + i] = static_cast<uint8_t>(seed >> (8 * i));
    }
    return v;  // a 2005 server leaves the flag byte 0
}

class CBuilders2005 : public ::testing::Test {
protected:
    void TearDown() override { g_bStopParsing = false; }

    void Build(bool (CSqlTableParser2005::*builder)(CSqlDataContainer*, CSqlTable*), const std::vector<Row>& rows,
               bool expected = true) {
        auto table = StoreTable(rows);
        EXPECT_EQ((m_parser.*builder)(&m_container, table.get()), expected);
    }
    template <class T = CSqlTable>
    T* Object(uint32_t id) {
        CSqlObject* head = m_container.m_pObjectList->m_pHead;
        return dynamic_cast<T*>(head ? head->Search(id) : nullptr);
    }
    CSqlColumn* Column(uint32_t table, uint32_t colId) { return Object(table)->m_pColumnList->m_pHead->Search(colId); }

    // Table 117 with columns 1..3 joined to rowset R by the first three builders.
    void MakeOrders() {
        Build(&CSqlTableParser2005::BuildSchObjs, {SchObj(117, u"Orders", "U ")});
        Build(&CSqlTableParser2005::BuildRowsets, {Rowset(kRowset, 117, 0, 42)});
        Build(&CSqlTableParser2005::BuildColPars,
              {ColPar(117, 0, 1, u"a", 56, 0), ColPar(117, 0, 2, u"b", 56, 1), ColPar(117, 0, 3, u"c", 56, 1)});
    }

    static constexpr uint64_t kRowset = 0x0100000000420000ull;
    CSqlTableParser2005 m_parser;
    CSqlDataContainer m_container;
};

TEST_F(CBuilders2005, SchObjsChoosesClassByTypeAndCountsUserTables) {
    Build(&CSqlTableParser2005::BuildSchObjs,
          {SchObj(5, u"sysrowsets", "S "), SchObj(117, u"Orders", "U "), SchObj(118, u"sysdiagrams", "U "),
           SchObj(119, u"dtproperties", "U "), SchObj(120, u"PK_Orders", "PK", 117), SchObj(121, u"FK_x", "F ", 117),
           SchObj(122, u"vOrders", "V ", 0, 5)});
    EXPECT_EQ(m_container.m_pObjectList->GetItemCount(), 7);
    EXPECT_EQ(CPregressStatus::GetTableCount(), 1);
    EXPECT_NE(Object(5), nullptr);
    EXPECT_NE(Object(118), nullptr);
    EXPECT_NE(Object<CSqlObjectKeys>(120), nullptr);
    EXPECT_NE(Object<CSqlObjectKeys>(121), nullptr);
    auto* view = Object<CSqlObjectProps>(122);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetName(), u"vOrders");
    EXPECT_EQ(view->GetObjType(), u"V ");
    EXPECT_EQ(view->GetOwnerId(), 5);
    EXPECT_EQ(Object<CSqlObjectKeys>(120)->GetParentObj(), 117u);
}

TEST_F(CBuilders2005, RowsetAndAllocationUnitJoinThroughTheRowsetId) {
    Build(&CSqlTableParser2005::BuildSchObjs, {SchObj(117, u"Orders", "U "), SchObj(118, u"Empty", "U ")});
    // Only the heap or clustered rowset (index id below 2) belongs to the table.
    Build(&CSqlTableParser2005::BuildRowsets, {Rowset(kRowset, 117, 0, 42), Rowset(kRowset + 1, 117, 2, 7)});
    Build(&CSqlTableParser2005::BuildAllocUnits,
          {AllocUnit(0x01000000004F0000ull, 1, kRowset, 153, 154, 0x100000003ull),
           AllocUnit(0x0100000000500000ull, 2, kRowset, 300, 301, 9), AllocUnit(1, 1, kRowset + 1, 400, 401, 1),
           AllocUnit(2, 1, 0, 500, 501, 1)});
    CSqlTable* orders = Object(117);
    EXPECT_EQ(orders->GetRowsetId(), kRowset);
    EXPECT_EQ(orders->GetRecords(), 42u);
    ASSERT_EQ(orders->GetPageList().GetSize(), 1u);
    EXPECT_EQ(orders->GetPageList().GetAt(0), P(153));
    EXPECT_EQ(orders->GetFirstIAMPage(), P(154));
    EXPECT_EQ(orders->GetDataPages(), 3);
    // A table without a rowset is not matched by an allocation unit owned by rowset 0.
    EXPECT_TRUE(Object(118)->GetPageList().IsEmpty());
    EXPECT_TRUE(Object(118)->GetFirstIAMPage().IsNull());
}

TEST_F(CBuilders2005, PlaceholderTableTakesTheRowsetOfItsLostObject) {
    Build(&CSqlTableParser2005::BuildRowsets, {Rowset(kRowset, 1977, 1, 12), Rowset(kRowset + 1, 1977, 3, 5)});
    Build(&CSqlTableParser2005::BuildColPars, {ColPar(1977, 0, 1, u"lost", 56, 1)});
    Build(&CSqlTableParser2005::BuildAllocUnits, {AllocUnit(0x01000000004F0000ull, 1, kRowset, 153, 154, 1)});
    CSqlTable* placeholder = Object(1977);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetRowsetId(), kRowset);
    EXPECT_EQ(placeholder->GetRecords(), 12u);
    EXPECT_EQ(placeholder->GetFirstIAMPage(), P(154));
}

TEST_F(CBuilders2005, ColParsSetsTypesIdentityAndPlaceholders) {
    Build(&CSqlTableParser2005::BuildSchObjs, {SchObj(117, u"Orders", "U "), SchObj(122, u"vOrders", "V ")});
    Build(&CSqlTableParser2005::BuildColPars,
          {ColPar(117, 0, 1, u"id", 56, 0x5, Bytes(IdentityValue(7, 1, 100, 4))),
           ColPar(117, 0, 2, u"big", 127, 0x4, Bytes(IdentityValue(9, -2, 5000, 8)), 8),
           ColPar(117, 0, 3, u"small", 52, 0x4, Bytes(IdentityValue(3, 3, 10, 2)), 2),
           ColPar(117, 0, 4, u"plain", 56, 0x2, Bytes(IdentityValue(7, 1, 100, 4))),
           ColPar(122, 0, 1, u"viewcol", 56, 0), ColPar(1977, 0, 1, u"lost", 56, 1),
           ColPar(1977, 0, 2, u"lost2", 56, 0), ColPar(1978, 1, 1, u"numbered", 56, 0),
           ColPar(41, 0, 1, u"id", 56, 1)});
    CSqlColumn* id = Column(117, 1);
    EXPECT_EQ(id->GetColName(), u"id");
    EXPECT_EQ(id->GetTypeState(), 1);
    EXPECT_EQ(id->GetColDefId(), 7u);
    EXPECT_EQ(id->GetColRuleId(), 9u);
    EXPECT_EQ(id->GetPrecision(), 10);
    struct { uint32_t nColId; int nFlag; std::u16string strSeed; std::u16string strIncrement; } cases[] = {
        {1, 1, u"100", u"1"}, {2, 1, u"5000", u"-2"}, {3, 1, u"10", u"3"}, {4, 0, u"", u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nColId);
        const STColumnIdentity identity = Column(117, c.nColId)->GetColumnIdentity();
        EXPECT_EQ(identity.bIsIdentity, c.nFlag);
        EXPECT_EQ(identity.strSeed, c.strSeed);
        EXPECT_EQ(identity.strIncrement, c.strIncrement);
    }
    EXPECT_EQ(Column(117, 4)->GetTypeState(), 0);
    EXPECT_EQ(Object(117)->m_pColumnList->GetItemCount(), 4);
    // The view's column is dropped; the orphans with number 0 get one placeholder table, but
    // the columns of a system base table (syscolpars, id 41) are no table of the user's.
    CSqlTable* placeholder = Object(1977);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetName(), u"RecTab##0");
    EXPECT_EQ(placeholder->GetObjType(), u"U ");
    EXPECT_EQ(placeholder->m_pColumnList->GetItemCount(), 2);
    EXPECT_EQ(Object(1978), nullptr);
    EXPECT_EQ(m_container.m_pObjectList->GetItemCount(), 3);
}

// An identity whose idtval does not read is scripted as IDENTITY(1,1), and its table says so.
TEST_F(CBuilders2005, AnIdentityThatDoesNotReadIsNamedAmongTheFallbacks) {
    Build(&CSqlTableParser2005::BuildSchObjs, {SchObj(117, u"Orders", "U ")});
    Build(&CSqlTableParser2005::BuildColPars,
          {ColPar(117, 0, 1, u"id", 56, 0x4, Bytes({1, 2, 3, 4, 5, 6})), ColPar(117, 0, 2, u"n", 56, 0x0)});
    const STColumnIdentity identity = Column(117, 1)->GetColumnIdentity();
    EXPECT_EQ(identity.bIsIdentity, 1);
    EXPECT_EQ(identity.strSeed, u"1");
    EXPECT_EQ(identity.strIncrement, u"1");
    EXPECT_TRUE(identity.bValuesLost);
    EXPECT_EQ(Object(117)->GetFallbacks(),
              std::vector<std::string>{
                  "the seed and increment of the identity column id could not be read: it is scripted as IDENTITY(1,1)"});
}

TEST_F(CBuilders2005, DroppedColumnKeepsPhysicalIdAndTakesNullBitFromHobtColumns) {
    MakeOrders();
    // Column 3 is physical column 5 after a drop; its null bit is 4.
    Build(&CSqlTableParser2005::BuildRowsetColumns,
          {RowsetColumn(kRowset, 1, 1), RowsetColumn(kRowset, 2, 2), RowsetColumn(kRowset, 3, 5),
           RowsetColumn(kRowset + 1, 1, 9)});
    Build(&CSqlTableParser2005::BuildHobtColumns,
          {HobtColumn(kRowset, 1, 4, 0, 1), HobtColumn(kRowset, 2, 8, 0, 2), HobtColumn(kRowset, 5, 12, 3, 4),
           HobtColumn(kRowset, 4, 99, 7, 3)});  // names no column: physical id 4 is gone
    struct { uint32_t nColId; int32_t nPhysical; int16_t nOrder; int16_t nXOffset; uint8_t nBitPos; } cases[] = {
        {1, 1, 1, 4, 0}, {2, 2, 2, 8, 0}, {3, 5, 4, 12, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nColId);
        CSqlColumn* column = Column(117, c.nColId);
        EXPECT_EQ(column->GetPhysicalColId(), c.nPhysical);
        EXPECT_EQ(column->GetColOrder(), c.nOrder);
        EXPECT_EQ(column->GetXOffset(), c.nXOffset);
        EXPECT_EQ(column->GetBitPos(), c.nBitPos);
    }
}

TEST_F(CBuilders2005, IndexColumnsKeepTheClusteredIndexAndTakeConvertedStatus) {
    MakeOrders();
    Build(&CSqlTableParser2005::BuildIsCols,
          {IsCol(117, 1, 0, 1), IsCol(117, 2, 4, 1), IsCol(117, 2, 4, 2), IsCol(117, 3, 0, 3, 0),
           IsCol(999, 2, 0, 1)});
    EXPECT_EQ(Column(117, 1)->GetIndexId(), 1);
    EXPECT_EQ(Column(117, 1)->GetIndexOrder(), 0);
    EXPECT_EQ(Column(117, 2)->GetIndexId(), 2);
    EXPECT_EQ(Column(117, 2)->GetIndexOrder(), 4);
    EXPECT_EQ(Column(117, 3)->GetIndexId(), 0);  // tinyprop1 0: not a used row

    Build(&CSqlTableParser2005::BuildIdxStats,
          {IdxStat(117, 1, u"PK_Orders", 0x4 | 0x20 | 0x4000, 90), IdxStat(117, 2, u"IX_b", 0x1 | 0x8, 0)});
    EXPECT_EQ(Object(117)->GetDataIndexId(), 1);
    EXPECT_EQ(Column(117, 1)->GetIndexName(), u"PK_Orders");
    EXPECT_EQ(Column(117, 1)->GetIndexStatus(), 0x1 | 0x800 | 0x1000000);
    EXPECT_EQ(Column(117, 1)->GetIndexFillFactor(), 90);
    EXPECT_EQ(Column(117, 2)->GetIndexName(), u"IX_b");
    EXPECT_EQ(Column(117, 2)->GetIndexStatus(), 0x2);
    EXPECT_EQ(Column(117, 3)->GetIndexName(), u"");
}

TEST_F(CBuilders2005, ObjValuesKeepsTheFirstTextAndCountsOnce) {
    const std::u16string sidePath = CFileManager().GetWorkFilePath(u"");
    {
        FILE* side = std::fopen(Utf16ToUtf8(sidePath).c_str(), "wb");
        ASSERT_NE(side, nullptr);
        std::fputs("create procedure p2 as select 2", side);
        std::fclose(side);
    }
    Build(&CSqlTableParser2005::BuildSchObjs,
          {SchObj(117, u"Orders", "U "), SchObj(200, u"v", "V "), SchObj(201, u"p", "P "), SchObj(202, u"p2", "P "),
           SchObj(203, u"DF_x", "D ", 117), SchObj(204, u"dflt", "D ")});
    Build(&CSqlTableParser2005::BuildObjValues,
          {ObjValue(200, Ansi("create view v as select 1")), ObjValue(201, Bytes({})),
           ObjValue(201, Ansi("create procedure p as select 1")), ObjValue(201, Ansi("second")),
           ObjValue(202, Side(sidePath)), ObjValue(203, Ansi("(0)")), ObjValue(204, Ansi("(1)")),
           ObjValue(117, Ansi("not a module"))});
    std::remove(Utf16ToUtf8(sidePath).c_str());
    EXPECT_EQ(Object<CSqlObjectProps>(200)->GetValue(), u"create view v as select 1");
    EXPECT_EQ(Object<CSqlObjectProps>(201)->GetValue(), u"create procedure p as select 1");
    EXPECT_EQ(Object<CSqlObjectProps>(202)->GetValue(), u"create procedure p2 as select 2");
    EXPECT_EQ(Object<CSqlObjectProps>(203)->GetValue(), u"(0)");
    EXPECT_EQ(CPregressStatus::GetViewsCount(), 1);
    EXPECT_EQ(CPregressStatus::GetSPCount(), 2);
    EXPECT_EQ(CPregressStatus::GetDefaultsCount(), 1);  // the column default is not counted
}

TEST_F(CBuilders2005, EveryBuilderFailsWhenStoppedOrWithoutItsFile) {
    using Builder = bool (CSqlTableParser2005::*)(CSqlDataContainer*, CSqlTable*);
    const Builder builders[] = {
        &CSqlTableParser2005::BuildSchObjs,       &CSqlTableParser2005::BuildRowsets,
        &CSqlTableParser2005::BuildColPars,       &CSqlTableParser2005::BuildRowsetColumns,
        &CSqlTableParser2005::BuildHobtColumns,   &CSqlTableParser2005::BuildAllocUnits,
        &CSqlTableParser2005::BuildIsCols,        &CSqlTableParser2005::BuildIdxStats,
        &CSqlTableParser2005::BuildObjValues};
    for (Builder builder : builders) {
        CSqlTable missing;
        missing.m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
        EXPECT_FALSE((m_parser.*builder)(&m_container, &missing));
        auto empty = StoreTable({});
        EXPECT_TRUE((m_parser.*builder)(&m_container, empty.get()));
        g_bStopParsing = true;
        EXPECT_FALSE((m_parser.*builder)(&m_container, empty.get()));
        g_bStopParsing = false;
    }
}

}  // namespace
