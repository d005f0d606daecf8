#include "TestCatalog2000.h"

#include <algorithm>
#include <cstring>

#include "TestCodePages.h"
#include "TestFileCatalog.h"
#include "TestRecord.h"
#include "catalog/FileCatalogFormat.h"
#include "catalog/StorageTypes.h"
#include "catalog2000/ColumnIdentity2000.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"

namespace testdb {

using namespace ferrox;

namespace {

constexpr uint16_t kSysObjectsColumnsUser = 11;    // N of a user object's sysobjects row
constexpr uint16_t kSysObjectsColumnsSystem = 25;  // N of a system object's row (12..25 NULL)
constexpr uint16_t kSysColumnsColumns = 21;
constexpr uint16_t kSysIndexesColumns = 27;
constexpr uint16_t kSysCommentsColumns = 5;
constexpr uint16_t kSysColumnsCollationOrder = 20;
constexpr uint32_t kCharCollation = 0xD024;        // collation id found on real char columns
constexpr uint16_t kSysColumnIdentity = 0x0001;    // colstat bit of an identity column
constexpr uint32_t kSystemTableStatus = 0xE0000003;
constexpr uint32_t kClusteredSystemIndex = 0x12;
using sysindexes2000::kKeyEntryAppended;
// Appended clustering key that is one of the index's own keys too.
constexpr uint16_t kKeyEntryAppendedOwn = kKeyEntryAppended | 0x0002;
constexpr uint16_t kTextIndexId = 255;
// crdate of every object: 2003-04-18 10:11:12 (day 37727).
constexpr int32_t kCreateDay = 37727;
constexpr int32_t kCreateTicks = 10991100;

const std::vector<STSysColumn> g_sysObjects = {
    {"name", 231, 256, 256, -1}, {"id", 56, 56, 4, 4},           {"xtype", 175, 175, 2, 8},
    {"uid", 52, 52, 2, 12},      {"info", 52, 52, 2, 14},        {"status", 56, 56, 4, 16},
    {"base_schema_ver", 56, 56, 4, 20}, {"replinfo", 56, 56, 4, 24}, {"parent_obj", 56, 56, 4, 28},
    {"crdate", 61, 61, 8, 32},   {"ftcatid", 52, 52, 2, 40},
};

const std::vector<STSysColumn> g_sysColumns = {
    {"name", 231, 256, 256, -1}, {"id", 56, 56, 4, 4},          {"xtype", 48, 48, 1, 8},
    {"typestat", 48, 48, 1, 9},  {"xusertype", 52, 52, 2, 10},  {"length", 52, 52, 2, 12},
    {"xprec", 48, 48, 1, 14},    {"xscale", 48, 48, 1, 15},     {"colid", 52, 52, 2, 16},
    {"xoffset", 52, 52, 2, 18},  {"bitpos", 48, 48, 1, 20},     {"reserved", 48, 48, 1, 21},
    {"colstat", 52, 52, 2, 22},  {"cdefault", 56, 56, 4, 24},   {"domain", 56, 56, 4, 28},
    {"number", 52, 52, 2, 32},   {"colorder", 52, 52, 2, 34},   {"autoval", 165, 165, 8000, -2},
    {"offset", 52, 52, 2, 36},   {"collationid", 56, 56, 4, 38}, {"language", 56, 56, 4, 42},
};

const std::vector<STSysColumn> g_sysIndexes = {
    {"id", 56, 56, 4, 4},          {"status", 56, 56, 4, 8},       {"first", 173, 173, 6, 12},
    {"indid", 52, 52, 2, 18},      {"root", 173, 173, 6, 20},      {"minlen", 52, 52, 2, 26},
    {"keycnt", 52, 52, 2, 28},     {"groupid", 52, 52, 2, 30},     {"dpages", 56, 56, 4, 32},
    {"reserved", 56, 56, 4, 36},   {"used", 56, 56, 4, 40},        {"rowcnt", 127, 127, 8, 44},
    {"rowmodctr", 56, 56, 4, 52},  {"reserved3", 48, 48, 1, 56},   {"reserved4", 48, 48, 1, 57},
    {"xmaxlen", 52, 52, 2, 58},    {"maxirow", 52, 52, 2, 60},     {"OrigFillFactor", 48, 48, 1, 62},
    {"StatVersion", 48, 48, 1, 63}, {"reserved2", 56, 56, 4, 64},  {"FirstIAM", 173, 173, 6, 68},
    {"impid", 52, 52, 2, 74},      {"lockflags", 52, 52, 2, 76},   {"pgmodctr", 56, 56, 4, 78},
    {"keys", 165, 165, 1088, -1},  {"name", 231, 256, 256, -2},    {"statblob", 34, 34, 16, -3},
};

const std::vector<STSysColumn> g_sysComments = {
    {"id", 56, 56, 4, 4}, {"number", 52, 52, 2, 8}, {"colid", 52, 52, 2, 10},
    {"status", 52, 52, 2, 12}, {"ctext", 165, 165, 8000, -1},
};

const std::vector<STSysColumn> g_sysTypes = {
    {"name", 231, 256, 256, -1}, {"xtype", 48, 48, 1, 4},       {"status", 48, 48, 1, 5},
    {"xusertype", 52, 52, 2, 6}, {"length", 52, 52, 2, 8},      {"xprec", 48, 48, 1, 10},
    {"xscale", 48, 48, 1, 11},   {"tdefault", 56, 56, 4, 12},   {"domain", 56, 56, 4, 16},
    {"uid", 52, 52, 2, 20},      {"reserved", 52, 52, 2, 22},   {"collationid", 56, 56, 4, 24},
};

const std::vector<STSysColumn> g_sysReferences = {
    {"constid", 56, 56, 4, 4},    {"fkeyid", 56, 56, 4, 8},       {"rkeyid", 56, 56, 4, 12},
    {"rkeyindid", 52, 52, 2, 16}, {"keycnt", 52, 52, 2, 18},      {"forkeys", 165, 165, 32, -1},
    {"refkeys", 165, 165, 32, -2},
};

// Users that own objects; the name, sid, roles and password are the variable columns.
const std::vector<STSysColumn> g_sysUsers = {
    {"uid", 52, 52, 2, 4},           {"status", 52, 52, 2, 6},       {"name", 231, 256, 256, -1},
    {"sid", 165, 165, 85, -2},       {"roles", 165, 165, 2048, -3},  {"createdate", 61, 61, 8, 8},
    {"updatedate", 61, 61, 8, 16},   {"altuid", 52, 52, 2, 24},      {"password", 165, 165, 256, -4},
};
// The users every 2000 database has; uid 0 is the public role.
const std::pair<int32_t, const char*> kBuiltInUsers[] = {
    {0, "public"}, {1, "dbo"}, {2, "guest"}, {3, "INFORMATION_SCHEMA"}, {4, "system_function_schema"}};
constexpr int32_t kUserStatusLogin = 2;

bool IsCharacterType(uint8_t x) { return x == 175 || x == 167 || x == 35 || x == 239 || x == 231 || x == 99; }

uint16_t FixedEnd(const std::vector<STSysColumn>& layout) {
    uint16_t end = record::kFixedStart;
    for (const auto& c : layout)
        if (c.nXOffset > 0) end = std::max<uint16_t>(end, static_cast<uint16_t>(c.nXOffset + c.nLength));
    return end;
}

// The key list of a sysindexes row: 32 bytes per key, the column's type at the front,
// its column id at +16 and the key order value at +30.
Bytes KeyEntries(const CTestDatabase& db, const CTestTable& t, const STTestIndex& ix) {
    Bytes out;
    for (size_t i = 0; i < ix.keys.size(); ++i) {
        Bytes e(sysindexes2000::kKeyEntrySize, 0);
        const int16_t colid = ix.keys[i];
        if (colid > 0 && size_t(colid) <= t.GetColumns().size()) {
            const STTestColumn& c = t.GetColumns()[colid - 1];
            e[sysindexes2000::kKeyEntryXType] = c.type.nXType;
            e[sysindexes2000::kKeyEntryStatus] = 1;
            StoreU16(e.data() + sysindexes2000::kKeyEntryUserType, c.type.nUserType);
            StoreU16(e.data() + sysindexes2000::kKeyEntryLength, static_cast<uint16_t>(c.type.nLength));
            e[sysindexes2000::kKeyEntryPrec] = c.type.nPrec;
            e[sysindexes2000::kKeyEntryScale] = c.type.nScale;
            if (c.type.nXType == 175 || c.type.nXType == 167 || c.type.nXType == 35)
                StoreU32(e.data() + sysindexes2000::kKeyEntryCollation,
                         static_cast<uint32_t>(db.CharCollation(c.nCollationId)));
        }
        StoreU16(e.data() + sysindexes2000::kKeyEntryColId, static_cast<uint16_t>(colid));
        StoreU16(e.data() + sysindexes2000::kKeyEntryFiller16, 0xFFFF);
        StoreU32(e.data() + sysindexes2000::kKeyEntryFiller32, 0xFFFFFFFF);
        StoreU16(e.data() + sysindexes2000::kKeyEntryOrder, i < ix.orders.size() ? ix.orders[i] : 0);
        AppendBytes(out, e);
    }
    return out;
}

}  // namespace

Bytes CatalogPagePointer(uint32_t page, uint16_t file) {
    Bytes out;
    AppendU32(out, page);
    AppendU16(out, page ? file : 0);
    return out;
}

Bytes CatalogName(const std::string& s) { return Utf16BytesFromUtf8(s); }

// The catalog's 8-bit columns are read in the ANSI code page, 1252 unless set.
Bytes CatalogNarrow(const std::string& utf8) { return EncodeInCodePage(1252, utf8); }

namespace {

// A decimal or numeric identity value: its storage length, precision, scale and sign, then
// 16 bytes of magnitude.
void AppendDecimalIdentityValue(Bytes& out, const STTestType& type, int64_t value) {
    using namespace ferrox::identity;
    Bytes v(kDecimalValueSize, 0);
    v[kDecimalLengthOffset] = static_cast<uint8_t>(type.nLength);
    v[kDecimalPrecisionOffset] = type.nPrec;
    v[kDecimalScaleOffset] = type.nScale;
    v[kDecimalSignOffset] = value < 0 ? 0 : kDecimalPositive;
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    for (size_t i = 0; i < 8; ++i) v[kDecimalMagnitudeOffset + i] = uint8_t(magnitude >> (8 * i));
    AppendBytes(out, v);
}

}  // namespace

Bytes IdentityBytes(const STTestColumn& c, uint64_t rows, uint8_t flag) {
    // Three values (current, increment, seed) as the column's type holds them, then a flag byte.
    const int64_t current = rows ? c.nSeed + int64_t(rows - 1) * c.nIncrement : c.nSeed;
    const bool decimal = c.type.nXType == ferrox::xtype::kDecimal || c.type.nXType == ferrox::xtype::kNumeric;
    const size_t w = static_cast<size_t>(std::max<int16_t>(c.type.nLength, 1));
    Bytes out;
    for (int64_t v : {current, c.nIncrement, c.nSeed}) {
        if (decimal) {
            AppendDecimalIdentityValue(out, c.type, v);
            continue;
        }
        for (size_t i = 0; i < w; ++i) out.push_back(i < 8 ? uint8_t(uint64_t(v) >> (8 * i)) : 0);
    }
    out.push_back(flag);
    return out;
}


const std::vector<STSysColumn>& SysObjectsLayout() { return g_sysObjects; }
const std::vector<STSysColumn>& SysColumnsLayout() { return g_sysColumns; }
const std::vector<STSysColumn>& SysIndexesLayout() { return g_sysIndexes; }
const std::vector<STSysColumn>& SysCommentsLayout() { return g_sysComments; }
const std::vector<STSysColumn>& SysTypesLayout() { return g_sysTypes; }
const std::vector<STSysColumn>& SysReferencesLayout() { return g_sysReferences; }
const std::vector<STSysColumn>& SysUsersLayout() { return g_sysUsers; }

// ---------------------------------------------------------------- CSysRecord

CSysRecord::CSysRecord(const std::vector<STSysColumn>& layout, uint16_t columnCount) : m_layout(layout) {
    m_recordPlan.fixed.assign(FixedEnd(layout) - record::kFixedStart, 0);
    m_recordPlan.nColumnCount = columnCount;
    m_recordPlan.nulls.assign(columnCount, false);
    size_t vars = 0;
    for (const auto& c : layout) vars += c.nXOffset < 0;
    m_vars.resize(vars);
    m_varSet.assign(vars, false);
    // Unset variable columns are NULL until given.
    for (size_t i = 0; i < layout.size() && i < columnCount; ++i)
        if (layout[i].nXOffset < 0) m_recordPlan.nulls[i] = true;
}

const STSysColumn* CSysRecord::Find(const char* column, size_t* index) const {
    for (size_t i = 0; i < m_layout.size(); ++i)
        if (std::strcmp(m_layout[i].pszName, column) == 0) {
            *index = i;
            return &m_layout[i];
        }
    return nullptr;
}

CSysRecord& CSysRecord::SetInt(const char* column, int64_t value) {
    size_t i = 0;
    const STSysColumn* c = Find(column, &i);
    if (!c || c->nXOffset <= 0) return *this;
    for (int k = 0; k < c->nLength && k < 8; ++k)
        m_recordPlan.fixed[c->nXOffset - record::kFixedStart + k] = uint8_t(uint64_t(value) >> (8 * k));
    return *this;
}

CSysRecord& CSysRecord::SetBytes(const char* column, const Bytes& value, bool complex) {
    size_t i = 0;
    const STSysColumn* c = Find(column, &i);
    if (!c) return *this;
    if (c->nXOffset > 0) {
        for (size_t k = 0; k < value.size() && k < size_t(c->nLength); ++k)
            m_recordPlan.fixed[c->nXOffset - record::kFixedStart + k] = value[k];
        return *this;
    }
    const size_t v = static_cast<size_t>(-c->nXOffset) - 1;
    m_vars[v] = {value, complex};
    m_varSet[v] = true;
    if (i < m_recordPlan.nulls.size()) m_recordPlan.nulls[i] = false;
    return *this;
}

CSysRecord& CSysRecord::SetNull(uint16_t columnOrder) {
    if (columnOrder >= 1 && columnOrder <= m_recordPlan.nulls.size()) m_recordPlan.nulls[columnOrder - 1] = true;
    return *this;
}

Bytes CSysRecord::Build() const {
    STRecordPlan recordShape = m_recordPlan;
    size_t last = 0;
    for (size_t v = 0; v < m_vars.size(); ++v)
        if (m_varSet[v]) last = v + 1;
    recordShape.vars.assign(m_vars.begin(), m_vars.begin() + last);
    return BuildRecord(recordShape);
}

// ---------------------------------------------------------------- catalog

void CCatalogWriter2000::AssignStorage(CTestDatabase& db) {
    // 2000 pages carry the object id at 24 and index id 0 (data) or 255 (text): the defaults.
    // The four system tables every database has keep their first pages where the model
    // database has them, before any user table's; the pages they grow by come later.
    const std::pair<uint32_t, uint32_t> modelPages[] = {
        {kSysObjectsId, 8}, {kSysIndexesId, 10}, {kSysColumnsId, 11}, {kSysCommentsId, 12}};
    for (const auto& [id, number] : modelPages) db.TakeModelPage(db.SystemUnit(id), number);
}

std::vector<Bytes> CCatalogWriter2000::ObjectRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    const std::pair<const char*, uint32_t> systemTables[] = {
        {"sysobjects", kSysObjectsId}, {"sysindexes", kSysIndexesId},
        {"syscolumns", kSysColumnsId}, {"syscomments", kSysCommentsId}};
    for (const auto& [name, id] : systemTables) {
        CSysRecord r(g_sysObjects, kSysObjectsColumnsSystem);
        r.SetBytes("name", CatalogName(name)).SetInt("id", id).SetBytes("xtype", CatalogNarrow("S ")).SetInt("uid", 1);
        r.SetInt("info", 0).SetInt("status", int32_t(kSystemTableStatus)).SetInt("crdate", 0);
        for (uint16_t c = kSysObjectsColumnsUser + 1; c <= kSysObjectsColumnsSystem; ++c) r.SetNull(c);
        rows.push_back(r.Build());
    }
    for (const auto& o : db.GetObjects()) {
        CSysRecord r(g_sysObjects, kSysObjectsColumnsUser);
        Bytes crdate;
        AppendU32(crdate, kCreateTicks);
        AppendU32(crdate, kCreateDay);
        r.SetBytes("name", CatalogName(o->GetName())).SetInt("id", o->GetId()).SetBytes("xtype", CatalogNarrow(o->GetXType()));
        r.SetInt("uid", db.SchemaOf(*o)).SetInt("parent_obj", o->GetParentId()).SetBytes("crdate", crdate);
        r.SetInt("status", int32_t(o->GetStatus()));
        rows.push_back(r.Build());
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::ColumnRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto systemColumns = [&](uint32_t id, const std::vector<STSysColumn>& layout) {
        for (size_t i = 0; i < layout.size(); ++i) {
            const STSysColumn& c = layout[i];
            CSysRecord r(g_sysColumns, kSysColumnsColumns);
            r.SetBytes("name", CatalogName(c.pszName)).SetInt("id", id).SetInt("xtype", c.nXType).SetInt("xusertype", c.nUserType);
            r.SetInt("length", c.nLength).SetInt("colid", int64_t(i + 1)).SetInt("xoffset", c.nXOffset);
            r.SetInt("colorder", int64_t(i + 1)).SetInt("offset", c.nXOffset);
            if (c.nXType == 231 || c.nXType == 175) r.SetInt("collationid", kCharCollation);
            else r.SetNull(kSysColumnsCollationOrder);
            rows.push_back(r.Build());
        }
    };
    systemColumns(kSysObjectsId, g_sysObjects);
    systemColumns(kSysIndexesId, g_sysIndexes);
    systemColumns(kSysColumnsId, g_sysColumns);
    systemColumns(kSysCommentsId, g_sysComments);

    for (const auto& o : db.GetObjects()) {
        const auto* t = dynamic_cast<const CTestTable*>(o.get());
        if (!t) continue;
        for (const STTestColumn& c : t->GetColumns()) {
            CSysRecord r(g_sysColumns, kSysColumnsColumns);
            r.SetBytes("name", CatalogName(c.strName)).SetInt("id", t->GetId()).SetInt("xtype", c.type.nXType);
            r.SetInt("typestat", c.bNullable ? 0 : 1).SetInt("xusertype", c.type.nUserType);
            r.SetInt("length", c.type.nLength).SetInt("xprec", c.type.nPrec).SetInt("xscale", c.type.nScale);
            r.SetInt("colid", c.nColId).SetInt("xoffset", c.nXOffset).SetInt("bitpos", c.nBitPos);
            r.SetInt("colstat", c.bIdentity ? kSysColumnIdentity : 0).SetInt("cdefault", c.nDefaultId);
            r.SetInt("domain", c.nRuleId).SetInt("number", 0).SetInt("colorder", c.nColId).SetInt("offset", c.nXOffset);
            // Only character columns have a collation; the others keep collationid NULL.
            if (IsCharacterType(c.type.nXType)) r.SetInt("collationid", db.CharCollation(c.nCollationId));
            else r.SetNull(kSysColumnsCollationOrder);
            if (c.bIdentity) r.SetBytes("autoval", IdentityBytes(c, t->GetRowCount(), 1));
            rows.push_back(r.Build());
        }
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::IndexRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto pageCount = [](const STAllocUnit& u) { return int64_t(u.pages.size()); };
    auto addRow = [&](uint32_t id, int16_t indid, uint32_t status, const std::string& name, const STAllocUnit* unit,
                      const Bytes* keys, uint16_t keyCount, uint64_t rowCount, uint8_t fill, const Bytes* statblob) {
        CSysRecord r(g_sysIndexes, kSysIndexesColumns);
        const uint32_t first = unit && !unit->pages.empty() ? unit->pages.front() : 0;
        const uint32_t iamPage = unit && !unit->iamPages.empty() ? unit->iamPages.front() : 0;
        const uint16_t file = unit ? unit->nFile : 1;
        r.SetInt("id", id).SetInt("status", status).SetBytes("first", CatalogPagePointer(first, file)).SetInt("indid", indid);
        r.SetBytes("root", CatalogPagePointer(indid == 1 || indid == 0 ? first : 0, file)).SetInt("keycnt", keyCount);
        // The filegroup of the unit's file: the one data of the index lives in.
        r.SetInt("groupid", db.GetFile(file).nGroupId).SetInt("dpages", unit ? pageCount(*unit) : 0);
        r.SetInt("reserved", unit ? pageCount(*unit) + int64_t(unit->iamPages.size()) : 0);
        r.SetInt("used", unit ? pageCount(*unit) + int64_t(unit->iamPages.size()) : 0);
        r.SetInt("rowcnt", int64_t(rowCount)).SetInt("OrigFillFactor", fill).SetBytes("FirstIAM", CatalogPagePointer(iamPage, file));
        if (keys) r.SetBytes("keys", *keys);
        r.SetBytes("name", CatalogName(name));
        if (statblob) r.SetBytes("statblob", *statblob, true);
        rows.push_back(r.Build());
    };

    // The system tables: clustered on their id column.
    const std::pair<const char*, uint32_t> systemTables[] = {
        {"sysobjects", kSysObjectsId}, {"sysindexes", kSysIndexesId},
        {"syscolumns", kSysColumnsId}, {"syscomments", kSysCommentsId}};
    for (const auto& [name, id] : systemTables) {
        CTestTable keyOwner(db, name, "S ");
        keyOwner.Column("name", kInt).Column("id", kInt);  // the key's type: int
        keyOwner.LayoutColumns();
        STTestIndex ix;
        ix.keys = {static_cast<int16_t>(id == kSysObjectsId || id == kSysColumnsId ? 2 : 1)};
        const Bytes keys = KeyEntries(db, keyOwner, ix);
        STAllocUnit& unit = db.SystemUnit(id);
        unit.nIamIndexId = 1;
        addRow(id, 1, kClusteredSystemIndex, name, &unit, &keys, 1, 0, 0, nullptr);
    }
    const STAllocUnit& sysIndexText = db.SystemUnit(kSysIndexesId, kTextIndexId);
    if (!sysIndexText.pages.empty())
        addRow(kSysIndexesId, kTextIndexId, 0, "tsysindexes", &sysIndexText, nullptr, 0, 0, 0, nullptr);

    size_t stat = 0;
    for (const auto& o : db.GetObjects()) {
        auto* t = dynamic_cast<CTestTable*>(o.get());
        if (!t) continue;
        const STAllocUnit& data = t->GetDataUnit();
        if (!t->HasClusteredIndex())
            addRow(t->GetId(), 0, 0, t->GetName(), &data, nullptr, 0, t->GetRowCount(), 0, nullptr);
        const STTestIndex* clustered = nullptr;
        for (const STTestIndex& ix : t->GetIndexes())
            if (ix.nIndId == 1) clustered = &ix;
        for (const STTestIndex& own : t->GetIndexes()) {
            // A nonclustered index's key list goes on with the clustering keys, which the
            // server marks in the key order word (bit 0; bit 1 too when the column is also
            // one of the index's own keys), as the nonclustered rows of pubs show.
            STTestIndex ix = own;
            if (clustered && ix.nIndId > 1 && !ix.bStatistics) {
                for (int16_t key : clustered->keys) {
                    const bool own_key = std::find(own.keys.begin(), own.keys.end(), key) != own.keys.end();
                    ix.keys.push_back(key);
                    ix.orders.push_back(own_key ? kKeyEntryAppendedOwn : kKeyEntryAppended);
                }
            }
            const Bytes keys = KeyEntries(db, *t, ix);
            const Bytes* blob = nullptr;
            if (ix.bStatistics) {
                if (stat >= m_statBlobs.size()) {
                    // A short statistics blob on sysindexes' own text pages.
                    const Bytes content = {1, 0, 0, 0, 0, 0, 0, 0, 'h', 'i', 's', 't'};
                    m_statBlobs.push_back(
                        db.StoreLongValue(db.SystemUnit(kSysIndexesId, kTextIndexId), content, ELobShape::kSmallRoot));
                }
                blob = &m_statBlobs[stat++];
            }
            const STAllocUnit* unit = ix.nIndId == 1 ? &data : nullptr;
            addRow(t->GetId(), ix.nIndId, ix.nStatus, ix.strName, unit, &keys, static_cast<uint16_t>(ix.keys.size()),
                   t->GetRowCount(), ix.nFillFactor, blob);
        }
        const STAllocUnit& text = t->GetTextUnit();
        if (!text.pages.empty())
            addRow(t->GetId(), kTextIndexId, 0, "t" + t->GetName(), &text, nullptr, 0, 0, 0, nullptr);
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::CommentRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    STAllocUnit& offRow = db.SystemUnit(kSysCommentsId, kTextIndexId);
    for (const auto& o : db.GetObjects()) {
        for (const STModuleText& text : o->GetTexts()) {
            const std::u16string wide = Utf8ToUtf16(text.strText);
            const size_t step = std::max<size_t>(1, text.nChunkChars);
            int16_t colid = 1;
            for (size_t at = 0; at < wide.size() || at == 0; at += step, ++colid) {
                const std::u16string chunk = wide.substr(at, step);
                Bytes bytes;
                if (text.b8Bit)
                    bytes = db.NarrowModuleText(Utf16ToUtf8(chunk));
                else
                    bytes = Utf16Bytes(chunk);
                CSysRecord r(g_sysComments, kSysCommentsColumns);
                r.SetInt("id", o->GetId()).SetInt("number", text.nNumber).SetInt("colid", colid);
                r.SetInt("status", text.b8Bit ? 2 : 0);
                if (text.bOffRow) r.SetBytes("ctext", db.StoreOffRow(offRow, bytes), true);
                else r.SetBytes("ctext", bytes);
                rows.push_back(r.Build());
                if (wide.empty()) break;
            }
        }
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::TypeRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto addRow = [&](const std::string& name, const STTestType& type, bool nullable, uint32_t def, uint32_t rule,
                      int32_t uid, int32_t collation) {
        CSysRecord r(g_sysTypes, static_cast<uint16_t>(g_sysTypes.size()));
        r.SetBytes("name", CatalogName(name)).SetInt("xtype", type.nXType).SetInt("status", nullable ? 0 : 1);
        r.SetInt("xusertype", type.nUserType).SetInt("length", type.nLength).SetInt("xprec", type.nPrec);
        r.SetInt("xscale", type.nScale).SetInt("tdefault", def).SetInt("domain", rule).SetInt("uid", uid);
        if (IsCharacterType(type.nXType)) r.SetInt("collationid", collation);
        rows.push_back(r.Build());
    };
    // The server's own types come first and stay below the user range.
    addRow("int", kInt, true, 0, 0, 1, kCharCollation);
    addRow("varchar", VarChar(8000), true, 0, 0, 1, kCharCollation);
    for (const STTestUserType& t : db.GetUserTypes())
        addRow(t.strName, t.type, t.bNullable, t.nDefaultId, t.nRuleId, t.nSchemaId, db.CharCollation(t.nCollationId));
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::ReferenceRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto keyList = [](const std::vector<int16_t>& ids) {
        Bytes out;
        for (int16_t id : ids) AppendU16(out, static_cast<uint16_t>(id));
        return out;
    };
    for (const STTestReference& ref : db.GetReferences()) {
        CSysRecord r(g_sysReferences, static_cast<uint16_t>(g_sysReferences.size()));
        r.SetInt("constid", ref.nConstId).SetInt("fkeyid", ref.nFKeyId).SetInt("rkeyid", ref.nRKeyId);
        r.SetInt("rkeyindid", ref.nRKeyIndId).SetInt("keycnt", int64_t(ref.foreignColumns.size()));
        r.SetBytes("forkeys", keyList(ref.foreignColumns)).SetBytes("refkeys", keyList(ref.referencedColumns));
        rows.push_back(r.Build());
    }
    return rows;
}

std::vector<Bytes> CCatalogWriter2000::UserRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    Bytes created;
    AppendU32(created, kCreateTicks);
    AppendU32(created, kCreateDay);
    auto add = [&](int32_t uid, const std::string& name) {
        CSysRecord r(g_sysUsers, static_cast<uint16_t>(g_sysUsers.size()));
        r.SetInt("uid", uid).SetInt("status", uid == 0 ? 0 : kUserStatusLogin).SetBytes("name", CatalogName(name));
        r.SetBytes("sid", {static_cast<uint8_t>(uid)}).SetBytes("createdate", created).SetBytes("updatedate", created);
        rows.push_back(r.Build());
    };
    for (const auto& [uid, name] : kBuiltInUsers) add(uid, name);
    for (const STTestSchema& s : db.GetSchemas()) add(s.nId, s.strName);
    return rows;
}

void CCatalogWriter2000::WriteCatalog(CTestDatabase& db) {
    // A database of one file keeps the catalog it always had; one of several lists them.
    if (db.HasSecondaryFiles()) {
        db.PlaceRecords(db.SystemUnit(filecatalog::kSysFiles1Id), SysFiles1Rows(db, true), true);
        db.WriteIamChain(db.SystemUnit(filecatalog::kSysFiles1Id));
        db.PlaceRecords(db.SystemUnit(kSysFileGroupsId), SysFileGroupsRows(db), true);
        db.WriteIamChain(db.SystemUnit(kSysFileGroupsId));
    }
    // Files without user types, foreign keys or schemas keep the four system tables they
    // always had.
    if (!db.GetSchemas().empty()) {
        db.PlaceRecords(db.SystemUnit(kSysUsersId), UserRows(db), true);
        db.WriteIamChain(db.SystemUnit(kSysUsersId));
    }
    if (!db.GetUserTypes().empty()) {
        db.PlaceRecords(db.SystemUnit(kSysTypesId), TypeRows(db), true);
        db.WriteIamChain(db.SystemUnit(kSysTypesId));
    }
    if (!db.GetReferences().empty()) {
        db.PlaceRecords(db.SystemUnit(kSysReferencesId), ReferenceRows(db), true);
        db.WriteIamChain(db.SystemUnit(kSysReferencesId));
    }
    const std::vector<Bytes> objects = ObjectRows(db);
    const std::vector<Bytes> columns = ColumnRows(db);
    const std::vector<Bytes> comments = CommentRows(db);
    // Without a module there is no syscomments row, and no page for one.
    if (comments.empty()) db.SystemUnit(kSysCommentsId).pages.clear();
    db.PlaceRecords(db.SystemUnit(kSysObjectsId), objects, true);
    db.PlaceRecords(db.SystemUnit(kSysColumnsId), columns, true);
    db.PlaceRecords(db.SystemUnit(kSysCommentsId), comments, true);
    // sysindexes describes its own pages: place it once to learn them, then again with the
    // final pointers (the records keep their sizes, so they land on the same pages).
    for (int pass = 0; pass < 2; ++pass) {
        db.PlaceRecords(db.SystemUnit(kSysIndexesId), IndexRows(db), true);
        for (uint32_t id : {kSysObjectsId, kSysIndexesId, kSysColumnsId, kSysCommentsId}) {
            db.WriteIamChain(db.SystemUnit(id));
            db.WriteIamChain(db.SystemUnit(id, kTextIndexId));
        }
    }
}

}  // namespace testdb
