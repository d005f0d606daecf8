#include "TestCatalog2008.h"

#include <algorithm>
#include <tuple>

#include "TestRecord.h"

namespace testdb {

namespace {

// sysrscols numbers a dropped physical column from here on, past every column id, as
// sysrowsetcolumns does.
constexpr int32_t kDroppedColumnBase = 65536;
constexpr int32_t kRsColsNotNull = 0x80;
constexpr uint8_t kObjectClass = 1;
constexpr int32_t kFirstWithoutFragmentId = 706;  // 2012 and later end sysrscols rows at bitpos
constexpr int32_t kFirstWithOrdLock = 957;        // 2022 adds ordlock after bitpos (the 957 backups)
constexpr int32_t kDbFragmentId = 1;

// Made on first use: the 2005 layout it extends lives in another file, whose static objects
// may not be constructed yet while this file's are (the order follows the link order, so one
// test program got a sysrowsets layout of the added columns alone).
const std::vector<STSysColumn>& Rowsets2008() {
    static const std::vector<STSysColumn> layout = [] {
        std::vector<STSysColumn> columns = SysRowsetsLayout();
        columns.insert(columns.end(), {{"cmprlevel", 48, 48, 1, 39}, {"fillfact", 48, 48, 1, 40},
                                       {"maxnullbit", 52, 52, 2, 41}, {"maxleaf", 56, 56, 4, 43},
                                       {"maxint", 52, 52, 2, 47},     {"minleaf", 52, 52, 2, 49},
                                       {"minint", 52, 52, 2, 51},     {"dbfragid", 56, 56, 4, 53}});
        return columns;
    }();
    return layout;
}

const std::vector<STSysColumn> g_rsColsLater = {
    {"rsid", 127, 127, 8, 4},        {"rscolid", 56, 56, 4, 12},       {"hbcolid", 56, 56, 4, 16},
    {"rcmodified", 127, 127, 8, 20}, {"ti", 56, 56, 4, 28},            {"cid", 56, 56, 4, 32},
    {"ordkey", 52, 52, 2, 36},       {"maxinrowlen", 52, 52, 2, 38},   {"status", 56, 56, 4, 40},
    {"offset", 56, 56, 4, 44},       {"nullbit", 56, 56, 4, 48},       {"bitpos", 52, 52, 2, 52},
    {"colguid", 165, 165, 16, -1},
};
const std::vector<STSysColumn> g_rsCols2008 = [] {
    std::vector<STSysColumn> layout = g_rsColsLater;
    layout.insert(layout.end() - 1, STSysColumn{"dbfragid", 56, 56, 4, 54});
    return layout;
}();
// A 2022 server's own rows: a fixed part four bytes longer, ordlock its fourteenth column.
const std::vector<STSysColumn> g_rsCols2022 = [] {
    std::vector<STSysColumn> layout = g_rsColsLater;
    layout.push_back(STSysColumn{"ordlock", 56, 56, 4, 54});
    return layout;
}();

CSysRecord Row(const std::vector<STSysColumn>& layout) { return CSysRecord(layout, static_cast<uint16_t>(layout.size())); }

int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }

// Leaf value in the low half, index-row value in the high half; the writer gives both alike.
int64_t Halves(int32_t value) {
    const uint32_t low = static_cast<uint16_t>(value);
    return static_cast<int64_t>(low | (low << 16));
}

// ti, as the 655, 661 and 852 files hold it: the type in the low byte; for binary, char and
// their variable and Unicode kinds the maximum length in bits 8..23 (0 for max); a decimal's
// precision and scale in the next two bytes; 16, the text pointer, after image, text and ntext;
// nothing more for the other types.
int64_t TypeInfo(const STTestType& type) {
    const uint32_t x = type.nXType;
    if (x == 106 || x == 108) return static_cast<int64_t>(x | (uint32_t(type.nPrec) << 8) | (uint32_t(type.nScale) << 16));
    if (type.IsLob()) return static_cast<int64_t>(x | (16u << 8));
    const bool sized = x == 165 || x == 167 || x == 173 || x == 175 || x == 231 || x == 239;
    const uint32_t length = sized && type.nLength > 0 ? static_cast<uint32_t>(type.nLength) : 0;
    return static_cast<int64_t>(x | (length << 8));
}

std::vector<CTestTable*> UserTables(CTestDatabase& db) {
    std::vector<CTestTable*> out;
    for (const auto& o : db.GetObjects())
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) out.push_back(t);
    return out;
}

}  // namespace

const std::vector<STSysColumn>& SysRowsets2008Layout() { return Rowsets2008(); }

void UseCatalog2008(CTestDatabase& db, uint16_t dbiVersion) {
    db.SetDbiVersion(dbiVersion);
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
}
const std::vector<STSysColumn>& SysRsColsLayout(uint16_t dbiVersion) {
    if (dbiVersion < kFirstWithoutFragmentId) return g_rsCols2008;
    return dbiVersion < kFirstWithOrdLock ? g_rsColsLater : g_rsCols2022;
}

void CCatalogWriter2008::AssignStorage(CTestDatabase& db) {
    // The sysrscols layout depends on the version; the list of system tables is made from it.
    m_nDbiVersion = db.GetDbiVersion();
    m_systemTables.clear();
    // Each table's records follow its level (TestCompressed.h).
    for (const auto& [name, level] : m_compression)
        if (CTestTable* t = db.FindTable(name)) t->Compression(level);
    CCatalogWriter2005::AssignStorage(db);
}

CCatalogWriter2008& CCatalogWriter2008::Compressed(const std::string& table, uint8_t level) {
    m_compression[table] = level;
    return *this;
}

std::vector<CCatalogWriter2005::STTableWriter> CCatalogWriter2008::Tables() {
    std::vector<STTableWriter> tables;
    for (STTableWriter& w : CCatalogWriter2005::Tables()) {
        switch (w.table.nObjectId) {
        case kSysRowsetsId:
            w.table.pLayout = &Rowsets2008();
            w.rows = [this](CTestDatabase& db) { return Rowsets2008Rows(db); };
            tables.push_back(w);
            break;
        case kSysRowsetColumnsId:
            // One table in the place of the two.
            tables.push_back({{"sysrscols", kSysRsColsId, 0, &SysRsColsLayout(m_nDbiVersion)},
                              [this](CTestDatabase& db) { return RsColsRows(db); }});
            break;
        case kSysHobtColumnsId:
            break;
        default:
            tables.push_back(w);
        }
    }
    return tables;
}

std::vector<Bytes> CCatalogWriter2008::Rowsets2008Rows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto add = [&](uint64_t rowset, uint32_t owner, int32_t indexId, uint64_t count, uint8_t level, int16_t nullBits,
                   int32_t partition = 1) {
        CSysRecord r = Row(Rowsets2008());
        r.SetInt("rowsetid", Signed(rowset)).SetInt("ownertype", kObjectClass).SetInt("idmajor", owner);
        r.SetInt("idminor", indexId).SetInt("numpart", partition).SetInt("rcrows", Signed(count));
        r.SetInt("cmprlevel", level).SetInt("maxnullbit", nullBits).SetInt("dbfragid", kDbFragmentId);
        rows.push_back(r.Build());
    };
    for (const STSystemTable2005& s : SystemTables())
        add(MakeAllocUnitId(s.nAllocUnitHi, s.nObjectId), s.nObjectId, 1, 0, 0, int16_t(s.pLayout->size()));
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005* s = GetStorage(t->GetId());
        if (!s) continue;
        const uint8_t compression = t->GetCompressionLevel();
        // One rowset per partition, each with the rows it holds.
        const std::vector<uint64_t> counts = t->GetPartitionRowCounts();
        const int32_t dataIndex = t->HasClusteredIndex() ? 1 : 0;
        const int16_t nullBits = int16_t(t->GetColumns().size());
        add(s->nRowsetId, t->GetId(), dataIndex, counts.front(), compression, nullBits);
        for (size_t i = 0; i < s->laterRowsets.size(); ++i)
            add(s->laterRowsets[i], t->GetId(), dataIndex, counts[i + 1], compression, nullBits, int32_t(i + 2));
        for (const auto& [indexId, rowset] : s->indexRowsets) {
            uint8_t indexLevel = 0;
            for (const STTestIndex& ix : t->GetIndexes())
                if (ix.nIndId == indexId) indexLevel = ix.nCompression;
            add(rowset, t->GetId(), indexId, t->GetRowCount(), indexLevel, 0);
        }
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2008::RsColsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    const std::vector<STSysColumn>& layout = SysRsColsLayout(db.GetDbiVersion());
    const bool withFragment = db.GetDbiVersion() < kFirstWithoutFragmentId;
    const bool withOrdLock = db.GetDbiVersion() >= kFirstWithOrdLock;
    auto add = [&](uint64_t rowset, int32_t colId, int32_t physicalId, const STTestColumn* c) {
        CSysRecord r = Row(layout);
        r.SetInt("rsid", Signed(rowset)).SetInt("rscolid", colId).SetInt("hbcolid", physicalId);
        if (c) {
            r.SetInt("ti", TypeInfo(c->type)).SetInt("maxinrowlen", c->type.nLength);
            r.SetInt("status", c->bNullable ? 0 : kRsColsNotNull);
            r.SetInt("offset", Halves(c->nXOffset)).SetInt("nullbit", Halves(c->nNullBit)).SetInt("bitpos", c->nBitPos);
        }
        if (withFragment) r.SetInt("dbfragid", kDbFragmentId);
        if (withOrdLock) r.SetInt("ordlock", 0);
        rows.push_back(r.Build());
    };
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005* s = GetStorage(t->GetId());
        if (!s) continue;
        // In physical id order; dropped columns and the old place of an altered one keep their
        // rows under numbers past every column id.
        std::vector<std::tuple<int32_t, int32_t, const STTestColumn*>> physical;
        int32_t dropped = kDroppedColumnBase;
        for (const STTestColumn& c : t->GetColumns()) {
            if (c.HasNoStorage()) continue;  // no physical column
            physical.emplace_back(c.nPhysicalId, c.bDropped ? dropped++ : c.nColId, &c);
            if (c.bAltered) physical.emplace_back(c.nOldPhysicalId, dropped++, &c);
        }
        std::sort(physical.begin(), physical.end());
        for (uint64_t rowset : s->laterRowsets)
            for (const auto& [physicalId, colId, column] : physical) add(rowset, colId, physicalId, column);
        for (const auto& [physicalId, colId, column] : physical) add(s->nRowsetId, colId, physicalId, column);
        // A nonclustered index's rowset numbers its own key columns.
        for (const STTestIndex& ix : t->GetIndexes()) {
            auto it = s->indexRowsets.find(ix.nIndId);
            if (it == s->indexRowsets.end()) continue;
            for (size_t k = 0; k < ix.keys.size(); ++k) {
                const int16_t position = ix.keys[k];
                const bool known = position >= 1 && size_t(position) <= t->GetColumns().size();
                add(it->second, known ? t->GetColumns()[position - 1].nColId : 0, int32_t(k + 1), nullptr);
            }
        }
    }
    return rows;
}

}  // namespace testdb
