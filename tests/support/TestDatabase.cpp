#include "TestDatabase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "TestCompressed.h"
#include "TestLob.h"
#include "TestRecord.h"
#include "TestSystemPages.h"
#include "pages/ByteOrder.h"
#include "platform/CodePages.h"
#include "records/CompressedFormat.h"
#include "platform/TextCodec.h"

namespace testdb {

using namespace ferrox;

namespace {
// Pages 0..15 (the first two extents) hold the file's own pages, as in a real file.
constexpr uint32_t kFirstFreeExtent = 2;
constexpr uint32_t kFirstUserObjectId = 117575457;
constexpr uint32_t kObjectIdStep = 1000003;
// Latin1_General_CI_AS: character columns of a database that states no default collation.
constexpr int32_t kLatin1Collation = 0xD008;
constexpr uint8_t kTableTypeXType = 243;
// Links one internal node takes when a large root spreads over nodes.
constexpr size_t kLinksPerNode = 32;
constexpr size_t kLargeRootDirectLinks = 5;
constexpr uint16_t kTextIndexId = 255;
// First byte of an off-row value's in-row part.
constexpr uint8_t kRowOverflowRoot = 2;
constexpr uint8_t kMaxValueRoot = 4;
}  // namespace

// ---------------------------------------------------------------- objects

CTestObject& CTestObject::Text(const std::string& text, int16_t number) {
    STModuleText t;
    t.nNumber = number;
    t.strText = text;
    if (!m_texts.empty()) {
        t.b8Bit = m_texts.back().b8Bit;
        t.bMarked = m_texts.back().bMarked;
        t.bValueLost = m_texts.back().bValueLost;
        t.nChunkChars = m_texts.back().nChunkChars;
        t.bOffRow = m_texts.back().bOffRow;
    }
    m_texts.push_back(std::move(t));
    return *this;
}

CTestObject& CTestObject::ChunkChars(size_t n) {
    for (auto& t : m_texts) t.nChunkChars = std::max<size_t>(1, n);
    return *this;
}

CTestObject& CTestObject::EightBit(bool on) {
    for (auto& t : m_texts) {
        t.b8Bit = on;
        t.bMarked = true;
    }
    return *this;
}

CTestObject& CTestObject::Unicode() { return EightBit(false); }

CTestObject& CTestObject::Unmarked() {
    for (auto& t : m_texts) t.bValueLost = true;
    return *this;
}

CTestObject& CTestObject::OffRowText(bool on) {
    for (auto& t : m_texts) t.bOffRow = on;
    return *this;
}

CTestTable::CTestTable(CTestDatabase& db, std::string name, std::string xtype)
    : CTestObject(std::move(name), std::move(xtype)), m_db(db) {}

STTestColumn& CTestTable::Last() {
    if (m_columns.empty()) m_columns.push_back({"col1", kInt});
    return m_columns.back();
}

CTestTable& CTestTable::Column(const std::string& name, const STTestType& type) {
    STTestColumn c;
    c.strName = name;
    c.type = type;
    m_columns.push_back(c);
    return *this;
}

CTestTable& CTestTable::NotNull() { Last().bNullable = false; return *this; }
CTestTable& CTestTable::Sparse() { Last().bSparse = true; return *this; }
CTestTable& CTestTable::ColumnSet(const std::string& name) {
    Column(name, kXml);
    Last().bColumnSet = true;
    return *this;
}
CTestTable& CTestTable::Collation(int32_t collationId) { Last().nCollationId = collationId; return *this; }

CTestTable& CTestTable::Identity(int64_t seed, int64_t increment) {
    STTestColumn& c = Last();
    c.bIdentity = true;
    c.bNullable = false;
    c.nSeed = seed;
    c.nIncrement = increment;
    return *this;
}

CTestTable& CTestTable::Default(const std::string& constraintName, const std::string& text) {
    CTestObject& d = m_db.AddObject(constraintName, "D ");
    d.Parent(GetId()).Text(text);
    Last().nDefaultId = d.GetId();
    return *this;
}

CTestTable& CTestTable::Dropped() {
    Last().bDropped = true;
    return *this;
}

CTestTable& CTestTable::Altered(int32_t newPhysicalId) {
    Last().bAltered = true;
    Last().nWantedPhysicalId = newPhysicalId;
    return *this;
}

CTestTable& CTestTable::ColumnIds(int16_t colId, int32_t physicalId) {
    Last().nWantedColId = colId;
    Last().nWantedPhysicalId = physicalId;
    return *this;
}

CTestTable& CTestTable::BindRule(const CTestObject& rule) { Last().nRuleId = rule.GetId(); return *this; }
CTestTable& CTestTable::BindDefault(const CTestObject& def) { Last().nDefaultId = def.GetId(); return *this; }

CTestTable& CTestTable::Check(const std::string& constraintName, const std::string& text) {
    m_db.AddObject(constraintName, "C ").Parent(GetId()).Text(text);
    return *this;
}

CTestTable& CTestTable::PrimaryKey(const std::string& name, const std::vector<std::string>& columns, bool clustered) {
    m_db.AddObject(name, "PK").Parent(GetId());
    Index(name, columns, clustered, true);
    STTestIndex& ix = *LastIndex();
    ix.bPrimaryKey = true;
    ix.nStatus |= 0x800 | 0x4000;  // primary key, made by a constraint
    for (const auto& c : columns)
        for (auto& col : m_columns)
            if (col.strName == c) col.bNullable = false;
    return *this;
}

CTestTable& CTestTable::Index(const std::string& name, const std::vector<std::string>& columns, bool clustered,
                              bool unique) {
    STTestIndex ix;
    ix.strName = name;
    int16_t next = 2;
    for (const auto& i : m_indexes) next = std::max<int16_t>(next, static_cast<int16_t>(i.nIndId + 1));
    ix.nIndId = clustered ? 1 : next;
    ix.nStatus = (clustered ? 0x10 : 0) | (unique ? 0x2 : 0);
    for (const auto& c : columns) {
        ix.keys.push_back(ColumnId(c));
        ix.orders.push_back(0);
    }
    m_indexes.push_back(ix);
    m_strLastIndex = name;
    std::stable_sort(m_indexes.begin(), m_indexes.end(),
                     [](const STTestIndex& a, const STTestIndex& b) { return a.nIndId < b.nIndId; });
    return *this;
}

CTestTable& CTestTable::Statistics(const std::string& name, const std::string& column) {
    Index(name, {column});
    STTestIndex& ix = *LastIndex();
    ix.bStatistics = true;
    ix.nStatus = 0x800060;  // auto-created statistics, no index pages
    return *this;
}

CTestTable& CTestTable::FillFactor(uint8_t percent) {
    if (STTestIndex* ix = LastIndex()) ix->nFillFactor = percent;
    return *this;
}

CTestTable& CTestTable::IndexCompression(uint8_t level) {
    if (STTestIndex* ix = LastIndex()) ix->nCompression = level;
    return *this;
}

STTestIndex* CTestTable::LastIndex() {
    // Indexes are kept in index id order, so the one added last is found by its name.
    for (auto& ix : m_indexes)
        if (ix.strName == m_strLastIndex) return &ix;
    return nullptr;
}

CTestTable& CTestTable::ForeignKey(const std::string& name) {
    m_db.AddObject(name, "F ").Parent(GetId());
    return *this;
}

CTestTable& CTestTable::ForeignKey(const std::string& name, const std::vector<std::string>& columns,
                                   const CTestTable& referenced, const std::vector<std::string>& referencedColumns) {
    CTestObject& key = m_db.AddObject(name, "F ").Parent(GetId());
    STTestReference ref;
    ref.nConstId = key.GetId();
    ref.nFKeyId = GetId();
    ref.nRKeyId = referenced.GetId();
    for (const auto& c : columns) ref.foreignColumns.push_back(ColumnId(c));
    for (const auto& c : referencedColumns) ref.referencedColumns.push_back(referenced.ColumnId(c));
    for (const STTestIndex& ix : referenced.GetIndexes())
        if (!ix.bStatistics && ix.keys == ref.referencedColumns) ref.nRKeyIndId = ix.nIndId;
    m_db.GetReferences().push_back(ref);
    return *this;
}

CTestTable& CTestTable::Descending(const std::string& column) {
    // A declared key's entry has a zero order value unless the key is descending.
    constexpr uint16_t kDescendingKey = 0x0004;
    if (STTestIndex* ix = LastIndex())
        for (size_t i = 0; i < ix->keys.size(); ++i)
            if (ix->keys[i] == ColumnId(column)) ix->orders[i] = kDescendingKey;
    return *this;
}

CTestTable& CTestTable::Include(const std::vector<std::string>& columns) {
    if (STTestIndex* ix = LastIndex())
        for (const auto& c : columns) ix->included.push_back(ColumnId(c));
    return *this;
}

CTestTable& CTestTable::Row(CTestRow row) { m_rows.push_back(std::move(row)); return *this; }
CTestTable& CTestTable::Rows(std::vector<CTestRow> rows) {
    for (auto& r : rows) m_rows.push_back(std::move(r));
    return *this;
}
CTestTable& CTestTable::Generate(uint64_t count, RowGenerator generator) {
    m_nGenerated = count;
    m_generator = std::move(generator);
    return *this;
}
CTestTable& CTestTable::RawRecords(std::vector<Bytes> records) {
    for (auto& r : records) m_rawRecords.push_back(std::move(r));
    return *this;
}
CTestTable& CTestTable::GhostRows(std::vector<CTestRow> rows) {
    for (auto& r : rows) m_ghostRows.push_back(std::move(r));
    return *this;
}

CTestTable& CTestTable::FreedSlotRows(std::vector<CTestRow> rows) {
    for (auto& r : rows) m_freedSlotRows.push_back(std::move(r));
    return *this;
}
CTestTable& CTestTable::ForwardedRows(std::vector<CTestRow> rows) {
    for (auto& r : rows) m_forwardedRows.push_back(std::move(r));
    return *this;
}
CTestTable& CTestTable::FreedPageRows(std::vector<CTestRow> rows, bool ghost) {
    for (auto& r : rows) m_freedPageRows.push_back(std::move(r));
    m_bFreedPageGhosts = ghost;
    return *this;
}
CTestTable& CTestTable::JunkInFreeSpace(uint32_t seed) {
    m_nJunkSeed = seed;
    return *this;
}

bool CTestTable::HasClusteredIndex() const {
    return std::any_of(m_indexes.begin(), m_indexes.end(), [](const STTestIndex& i) { return i.nIndId == 1; });
}

uint64_t CTestTable::GetRowCount() const {
    return m_rows.size() + m_rawRecords.size() + m_nGenerated + m_forwardedRows.size();
}

int16_t CTestTable::ColumnId(const std::string& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].strName == name) return static_cast<int16_t>(i + 1);
    return 0;
}

void CTestTable::LayoutColumns() {
    // Fixed columns first, in column order, from offset 4; bit columns share a byte, up to
    // eight per byte, the byte placed where the first of them falls. Variable columns are
    // numbered in column order.
    uint16_t offset = record::kFixedStart;
    int16_t variable = 0;
    int bitByte = -1, bitsUsed = 8;
    int16_t nextColId = 1;
    int32_t nextPhysicalId = 1;
    // Physical ids that alterations took are skipped by the columns numbered in order.
    std::set<int32_t> taken;
    for (const STTestColumn& c : m_columns)
        if (c.bAltered) taken.insert(c.nWantedPhysicalId);
    auto nextFree = [&] {
        while (taken.count(nextPhysicalId)) ++nextPhysicalId;
        return nextPhysicalId++;
    };
    // Sparse columns and a column set take no place and no null bit: a sparse column's value
    // is in the row's sparse vector, one more variable-length column after all others.
    int16_t nullBit = 0;
    bool sparse = false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        STTestColumn& c = m_columns[i];
        c.nColId = c.nWantedColId > 0 ? c.nWantedColId : nextColId;
        c.nNullBit = c.bSparse || c.bColumnSet ? 0 : ++nullBit;
        c.nOldPhysicalId = 0;
        c.nBitPos = 0;
        c.nXOffset = 0;
        sparse |= c.bSparse;
        if (c.bColumnSet) {
            c.nPhysicalId = 0;
            nextColId = static_cast<int16_t>(c.nColId + 1);
            continue;
        }
        if (c.bAltered) {
            c.nOldPhysicalId = nextFree();
            c.nPhysicalId = c.nWantedPhysicalId;
        } else if (c.nWantedPhysicalId > 0) {
            c.nPhysicalId = c.nWantedPhysicalId;
            nextPhysicalId = c.nPhysicalId + 1;
        } else {
            c.nPhysicalId = nextFree();
        }
        nextColId = static_cast<int16_t>(c.nColId + 1);
        if (c.bSparse) continue;
        if (IsVariableColumn(c.type)) {
            c.nXOffset = static_cast<int16_t>(-(++variable));
        } else if (c.type.IsBit()) {
            if (bitsUsed == 8) {
                bitByte = offset++;
                bitsUsed = 0;
            }
            c.nXOffset = static_cast<int16_t>(bitByte);
            c.nBitPos = static_cast<uint8_t>(bitsUsed++);
        } else {
            c.nXOffset = static_cast<int16_t>(offset);
            offset = static_cast<uint16_t>(offset + std::max<int16_t>(c.type.nLength, 0));
        }
    }
    m_nFixedLength = static_cast<uint16_t>(offset - record::kFixedStart);
    m_nRecordColumns = static_cast<uint16_t>(nullBit + (sparse ? 1 : 0));
    m_bSparse = sparse;
}

// ---------------------------------------------------------------- damage

CTestDamage& CTestDamage::ZeroPage(uint32_t page) { return FillPage(page, 0); }

CTestDamage& CTestDamage::FillPage(uint32_t pageNo, uint8_t byte) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        const size_t at = size_t(pageNo) * page::kPageSize;
        if (at < img.size()) std::memset(img.data() + at, byte, std::min<size_t>(page::kPageSize, img.size() - at));
    });
    return *this;
}

namespace {
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
}  // namespace

CTestDamage& CTestDamage::GarbagePage(uint32_t pageNo, uint32_t seed) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        uint32_t state = seed;
        const size_t at = size_t(pageNo) * page::kPageSize;
        for (size_t i = 0; i < page::kPageSize && at + i < img.size(); ++i) img[at + i] = uint8_t(NextRandom(state));
    });
    return *this;
}

CTestDamage& CTestDamage::TruncateInPage(uint32_t pageNo, uint32_t keep) {
    return TruncateFile(uint64_t(pageNo) * page::kPageSize + std::min<uint32_t>(keep, page::kPageSize - 1));
}

CTestDamage& CTestDamage::TruncateFile(uint64_t bytes) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        if (bytes < img.size()) img.resize(bytes);
    });
    return *this;
}

CTestDamage& CTestDamage::TornWithoutRepair(uint32_t pageNo, uint8_t pattern) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        const size_t at = size_t(pageNo) * page::kPageSize;
        if (at + page::kPageSize > img.size()) return;
        uint8_t* p = img.data() + at;
        EncodeTornBits(p, pattern);
        p[page::kFlagBitsHigh] &= static_cast<uint8_t>(~page::kTornBitsFlag);
        StoreU32(p + page::kTornBits, 0);
    });
    return *this;
}

CTestDamage& CTestDamage::SetNext(uint32_t pageNo, uint32_t next) { return SetU32(pageNo, page::kNextPage, next); }
CTestDamage& CTestDamage::SetPrev(uint32_t pageNo, uint32_t prev) { return SetU32(pageNo, page::kPrevPage, prev); }
CTestDamage& CTestDamage::SetSlotCount(uint32_t pageNo, uint16_t count) { return SetU16(pageNo, page::kSlotCount, count); }

CTestDamage& CTestDamage::GarbageSlots(uint32_t pageNo, uint32_t seed) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        const size_t at = size_t(pageNo) * page::kPageSize;
        if (at + page::kPageSize > img.size()) return;
        uint8_t* p = img.data() + at;
        uint32_t state = seed;
        const uint16_t slots = LoadU16(p + page::kSlotCount);
        for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i)
            StoreU16(p + page::SlotEntryPos(i), static_cast<uint16_t>(NextRandom(state)));
    });
    return *this;
}

CTestDamage& CTestDamage::SetBytes(uint32_t pageNo, uint32_t offset, const Bytes& bytes) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        const size_t at = size_t(pageNo) * page::kPageSize + offset;
        for (size_t i = 0; i < bytes.size() && at + i < img.size(); ++i) img[at + i] = bytes[i];
    });
    return *this;
}

CTestDamage& CTestDamage::SetU16(uint32_t pageNo, uint32_t offset, uint16_t value) {
    return SetBytes(pageNo, offset, {uint8_t(value), uint8_t(value >> 8)});
}

CTestDamage& CTestDamage::SetU32(uint32_t pageNo, uint32_t offset, uint32_t value) {
    return SetBytes(pageNo, offset, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

void CTestDamage::Apply(std::vector<uint8_t>& image) const {
    for (const auto& a : m_actions) a(image);
}

// ---------------------------------------------------------------- database

CTestDatabase::CTestDatabase(EVersion version, std::u16string name)
    : m_eVersion(version), m_strName(std::move(name)), m_nNextId(kFirstUserObjectId), m_nNextExtent(kFirstFreeExtent) {}

CTestDatabase::~CTestDatabase() = default;

uint16_t CTestDatabase::GetDbiVersion() const {
    if (m_nDbiVersion) return m_nDbiVersion;
    return m_eVersion == k2000 ? kDbiVersion2000 : kDbiVersion2005;
}

uint32_t CTestDatabase::NewObjectId() {
    const uint32_t id = m_nNextId;
    m_nNextId += kObjectIdStep;
    return id;
}

CTestTable& CTestDatabase::AddTable(const std::string& name) {
    auto t = std::make_unique<CTestTable>(*this, name, "U ");
    t->Id(NewObjectId());
    CTestTable& ref = *t;
    m_objects.push_back(std::move(t));
    return ref;
}

CTestObject& CTestDatabase::AddObject(const std::string& name, const std::string& xtype) {
    auto o = std::make_unique<CTestObject>(name, xtype);
    o->Id(NewObjectId());
    CTestObject& ref = *o;
    m_objects.push_back(std::move(o));
    return ref;
}

CTestObject& CTestDatabase::AddView(const std::string& name, const std::string& text) {
    return AddObject(name, "V ").Text(text);
}
CTestObject& CTestDatabase::AddProcedure(const std::string& name, const std::string& text) {
    return AddObject(name, "P ").Text(text);
}
CTestObject& CTestDatabase::AddFunction(const std::string& name, const std::string& text, const std::string& xtype) {
    return AddObject(name, xtype).Text(text);
}
CTestObject& CTestDatabase::AddTrigger(const std::string& name, const CTestTable& table, const std::string& text) {
    return AddObject(name, "TR").Parent(table.GetId()).Text(text);
}
CTestObject& CTestDatabase::AddDefault(const std::string& name, const std::string& text) {
    return AddObject(name, "D ").Text(text);
}
CTestObject& CTestDatabase::AddRule(const std::string& name, const std::string& text) {
    return AddObject(name, "R ").Text(text);
}

CTestTable* CTestDatabase::FindTable(const std::string& name) {
    return dynamic_cast<CTestTable*>(FindObject(name));
}

CTestObject* CTestDatabase::FindObject(const std::string& name) {
    for (auto& o : m_objects)
        if (o->GetName() == name) return o.get();
    return nullptr;
}

void CTestDatabase::SetCatalogWriter(std::unique_ptr<ICatalogWriter> writer) { m_pCatalog = std::move(writer); }

STAllocUnit& CTestDatabase::SystemUnit(uint32_t objectId, uint16_t indexId) {
    auto [it, fresh] = m_systemUnits.try_emplace({objectId, indexId});
    if (fresh) {
        it->second.nPageObjectId = objectId;
        it->second.nPageIndexId = indexId;
    }
    return it->second;
}

const std::vector<uint32_t>& CTestDatabase::GetSystemPages(uint32_t objectId) { return SystemUnit(objectId).pages; }

CTestPage* CTestDatabase::GetPage(uint32_t number) {
    return number < m_pages.size() ? m_pages[number].get() : nullptr;
}

CTestPage& CTestDatabase::NewPage(uint32_t number, uint16_t headerWord) {
    if (number >= m_pages.size()) m_pages.resize(number + 1);
    m_pages[number] = std::make_unique<CTestPage>(headerWord, number);
    return *m_pages[number];
}

uint32_t CTestDatabase::AllocateMixedPage() {
    if (m_nMixedNext == m_nMixedEnd) {
        const uint32_t e = m_nNextExtent++;
        m_nMixedNext = e * iam::kPagesPerExtent;
        m_nMixedEnd = m_nMixedNext + iam::kPagesPerExtent;
    }
    const uint32_t p = m_nMixedNext++;
    if (p >= m_pages.size()) m_pages.resize(p + 1);
    return p;
}

uint32_t CTestDatabase::AllocatePage(STAllocUnit& unit) {
    uint32_t p;
    if (unit.pages.size() < iam::kSinglePageCount) {
        p = AllocateMixedPage();
    } else {
        if (unit.nNextInExtent >= unit.nCurrentExtentEnd) {
            const uint32_t e = m_nNextExtent++;
            unit.nNextInExtent = e * iam::kPagesPerExtent;
            unit.nCurrentExtentEnd = unit.nNextInExtent + iam::kPagesPerExtent;
        }
        p = unit.nNextInExtent++;
    }
    if (p >= m_pages.size()) m_pages.resize(p + 1);
    unit.pages.push_back(p);
    return p;
}

namespace {

// Fills a unit's data pages record by record, reusing the unit's pages from an earlier pass.
class CRecordPlacer {
public:
    CRecordPlacer(CTestDatabase& db, STAllocUnit& unit, uint16_t headerWord)
        : m_db(db), m_unit(unit), m_nHeaderWord(headerWord) {}

    STPageAddress Add(const Bytes& record) {
        if (!m_pPage || !m_pPage->Fits(record.size())) NextPage();
        int slot = m_pPage->AddRecord(record);
        if (slot < 0) {
            std::fprintf(stderr, "test database: a record of %zu bytes does not fit a page\n", record.size());
            slot = 0;
        }
        return {m_pPage->GetPageNumber(), 1, static_cast<uint16_t>(slot)};
    }

    // Links the used pages in order.
    void Chain() {
        for (size_t i = 0; i < m_used.size(); ++i) {
            CTestPage* p = m_db.GetPage(m_used[i]);
            p->SetPrev(i ? m_used[i - 1] : 0);
            p->SetNext(i + 1 < m_used.size() ? m_used[i + 1] : 0);
        }
    }

private:
    void NextPage() {
        const uint32_t number = m_used.size() < m_unit.pages.size() ? m_unit.pages[m_used.size()] : m_db.AllocatePage(m_unit);
        m_used.push_back(number);
        m_pPage = &m_db.NewPage(number, m_nHeaderWord);
        m_pPage->SetObjectId(m_unit.nPageObjectId).SetIndexId(m_unit.nPageIndexId);
    }

    CTestDatabase& m_db;
    STAllocUnit& m_unit;
    uint16_t m_nHeaderWord;
    CTestPage* m_pPage = nullptr;
    std::vector<uint32_t> m_used;
};

}  // namespace

std::vector<STPageAddress> CTestDatabase::PlaceRecords(STAllocUnit& unit, const std::vector<Bytes>& records, bool chain,
                                                       uint16_t headerWord) {
    CRecordPlacer placer(*this, unit, headerWord);
    std::vector<STPageAddress> out;
    out.reserve(records.size());
    for (const Bytes& r : records) out.push_back(placer.Add(r));
    if (chain) placer.Chain();
    return out;
}

void CTestDatabase::WriteIamChain(STAllocUnit& unit) {
    if (unit.pages.empty()) return;
    // Interval i maps pages [i * 511232, (i + 1) * 511232); one IAM page per interval used,
    // the single pages on the first.
    std::map<uint32_t, std::set<uint32_t>> extentsByInterval;
    for (size_t i = iam::kSinglePageCount; i < unit.pages.size(); ++i) {
        const uint32_t p = unit.pages[i];
        extentsByInterval[p / iam::kPagesPerInterval].insert((p % iam::kPagesPerInterval) / iam::kPagesPerExtent);
    }
    if (extentsByInterval.empty() || extentsByInterval.begin()->first != 0) extentsByInterval[0];
    size_t k = 0;
    for (auto& [interval, extents] : extentsByInterval) {
        (void)extents;
        if (k >= unit.iamPages.size()) unit.iamPages.push_back(AllocateMixedPage());
        ++k;
    }
    k = 0;
    for (auto& [interval, extents] : extentsByInterval) {
        STIamSpec layout;
        layout.nPageNumber = unit.iamPages[k];
        layout.nObjectId = unit.nPageObjectId;
        // A clustered table's data pages carry index id 0 but its IAM pages carry 1.
        layout.nIndexId = unit.nIamIndexId >= 0 ? static_cast<uint16_t>(unit.nIamIndexId) : unit.nPageIndexId;
        layout.nPrev = k ? unit.iamPages[k - 1] : 0;
        layout.nNext = k + 1 < extentsByInterval.size() ? unit.iamPages[k + 1] : 0;
        layout.nStartPage = interval * iam::kPagesPerInterval;
        if (k == 0)
            layout.singlePages.assign(unit.pages.begin(),
                                    unit.pages.begin() + std::min<size_t>(unit.pages.size(), iam::kSinglePageCount));
        layout.extents.assign(extents.begin(), extents.end());
        CTestPage page = BuildIamPage(layout);
        NewPage(layout.nPageNumber, page::kIamPage) = page;
        ++k;
    }
}

STPageAddress CTestDatabase::PlaceFragment(STAllocUnit& unit, const Bytes& fragment, uint16_t headerWord) {
    CTestPage* page = unit.pages.empty() ? nullptr : GetPage(unit.pages.back());
    if (!page || page->GetHeaderWord() != headerWord || !page->Fits(fragment.size())) {
        const uint32_t number = AllocatePage(unit);
        page = &NewPage(number, headerWord);
        page->SetObjectId(unit.nPageObjectId).SetIndexId(unit.nPageIndexId);
    }
    const int slot = page->AddRecord(fragment);
    return {page->GetPageNumber(), 1, static_cast<uint16_t>(slot < 0 ? 0 : slot)};
}

Bytes CTestDatabase::StoreLongValue(STAllocUnit& unit, const Bytes& value, ELobShape shape) {
    const uint64_t blobId = m_nBlobId++;
    const size_t fragMax = std::max<size_t>(1, std::min<size_t>(m_nFragmentSize, 8000));
    if (shape == ELobShape::kAuto) shape = value.size() <= m_nSmallRootLimit ? ELobShape::kSmallRoot : ELobShape::kLargeRoot;
    if ((shape == ELobShape::kSmallRoot || shape == ELobShape::kDataFragment) && value.size() > fragMax)
        shape = ELobShape::kLargeRoot;

    if (shape == ELobShape::kSmallRoot) {
        const STPageAddress a = PlaceFragment(unit, BuildSmallRoot(blobId, value));
        return BuildTextPointer(a.nPage, a.nSlot, blobId);
    }
    if (shape == ELobShape::kDataFragment) {
        const STPageAddress a = PlaceFragment(unit, BuildDataFragment(blobId, value));
        return BuildTextPointer(a.nPage, a.nSlot, blobId);
    }

    std::vector<STLobLink> dataLinks;
    for (size_t at = 0; at < value.size() || dataLinks.empty(); at += fragMax) {
        const size_t n = std::min(fragMax, value.size() - at);
        const STPageAddress a =
            PlaceFragment(unit, BuildDataFragment(blobId, Bytes(value.begin() + at, value.begin() + at + n)));
        dataLinks.push_back({static_cast<uint32_t>(at + n), a.nPage, a.nSlot});
        if (value.empty()) break;
    }

    if (shape == ELobShape::kInternalNode) {
        const STPageAddress a = PlaceFragment(unit, BuildInternalNode(blobId, dataLinks), page::kTextTreePage);
        return BuildTextPointer(a.nPage, a.nSlot, blobId);
    }
    const uint16_t rootType = m_eVersion == k2000 ? lob::kLargeRoot2000 : lob::kLargeRoot2005;
    std::vector<STLobLink> rootLinks;
    uint16_t level = 0;
    if (dataLinks.size() <= kLargeRootDirectLinks) {
        rootLinks = dataLinks;
    } else {
        level = 1;
        for (size_t at = 0; at < dataLinks.size(); at += kLinksPerNode) {
            std::vector<STLobLink> part(dataLinks.begin() + at,
                                        dataLinks.begin() + std::min(dataLinks.size(), at + kLinksPerNode));
            const STPageAddress a = PlaceFragment(unit, BuildInternalNode(blobId, part), page::kTextTreePage);
            rootLinks.push_back({part.back().nOffset, a.nPage, a.nSlot});
        }
    }
    const STPageAddress a = PlaceFragment(unit, BuildLargeRoot(blobId, rootLinks, rootType, level));
    return BuildTextPointer(a.nPage, a.nSlot, blobId);
}

Bytes CTestDatabase::StoreOffRow(STAllocUnit& unit, const Bytes& value, uint8_t kind) {
    const uint64_t blobId = m_nBlobId++;
    const size_t fragMax = std::max<size_t>(1, std::min<size_t>(m_nFragmentSize, 8000));
    std::vector<STOffRowLink> links;
    for (size_t at = 0; at < value.size(); at += fragMax) {
        const size_t n = std::min(fragMax, value.size() - at);
        const STPageAddress a =
            PlaceFragment(unit, BuildDataFragment(blobId, Bytes(value.begin() + at, value.begin() + at + n)));
        links.push_back({static_cast<uint32_t>(at + n), a.nPage, a.nSlot});
    }
    return BuildOffRowValue(links, kind);
}

Bytes CTestDatabase::EncodeRow(CTestTable& table, const CTestRow& row, bool ghost) {
    if (table.GetCompressionLevel() != kNoCompressionLevel)
        return BuildCdRecord(CompressRow(*this, table, row), ghost ? cd::kGhostData : cd::kPrimary, table.HasVersionTags());
    STRecordSpec layout;
    layout.nType = ghost ? record::kGhostDataRecord : record::kPrimaryRecord;
    layout.fixed.assign(table.GetFixedLength(), 0);
    const auto& cols = table.GetColumns();
    layout.nColumnCount = table.GetRecordColumnCount();
    layout.nulls.assign(layout.nColumnCount, false);
    std::vector<STVarValue> vars;
    std::vector<std::pair<int16_t, Bytes>> sparse;
    size_t lastPresent = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        const STTestColumn& c = cols[i];
        const CTestValue none;
        const CTestValue& v = i < row.size() ? row[i] : none;
        if (c.bColumnSet) continue;
        if (c.bSparse) {
            if (!v.IsNull()) sparse.emplace_back(c.nColId, EncodeValue(c.type, v));
            continue;
        }
        if (v.IsNull()) layout.nulls[size_t(c.nNullBit - 1)] = true;
        if (table.IsVariableColumn(c.type)) {
            STVarValue var;
            if (!v.IsNull()) {
                Bytes bytes = EncodeValue(c.type, v);
                if (!c.type.IsVariable()) bytes = VardecimalBytes(c.type, bytes);
                if (c.type.IsLob()) {
                    var.bytes = StoreLongValue(table.GetTextUnit(), bytes, v.GetShape());
                    var.bComplex = true;
                } else if (v.IsOffRow()) {
                    // A 2005 server keeps (max) values with the large values and the others on
                    // row-overflow pages; 2000 knows only the text pages.
                    const bool isMax = c.type.nLength < 0;
                    if (m_eVersion == k2000)
                        var.bytes = StoreOffRow(table.GetTextUnit(), bytes, kRowOverflowRoot);
                    else if (isMax)
                        var.bytes = StoreOffRow(table.GetTextUnit(), bytes, kMaxValueRoot);
                    else
                        var.bytes = StoreOffRow(table.GetOverflowUnit(), bytes, kRowOverflowRoot);
                    var.bComplex = true;
                } else {
                    var.bytes = std::move(bytes);
                }
                lastPresent = vars.size() + 1;
            }
            vars.push_back(std::move(var));
            continue;
        }
        if (v.IsNull()) continue;
        const Bytes bytes = EncodeValue(c.type, v);
        const size_t at = static_cast<size_t>(c.nXOffset) - record::kFixedStart;
        if (c.type.IsBit()) {
            if (!bytes.empty() && bytes[0] && at < layout.fixed.size()) layout.fixed[at] |= uint8_t(1u << c.nBitPos);
            continue;
        }
        for (size_t k = 0; k < bytes.size() && at + k < layout.fixed.size(); ++k) layout.fixed[at + k] = bytes[k];
    }
    if (table.HasSparseColumns()) {
        // The sparse vector: NULL when the row has no sparse value.
        if (sparse.empty()) {
            layout.nulls.back() = true;
        } else {
            vars.push_back({BuildSparseVector(sparse), true});
            lastPresent = vars.size();
        }
    }
    // Trailing NULL variable columns are not stored, as the server leaves them out.
    vars.resize(lastPresent);
    layout.vars = std::move(vars);
    layout.bVersionTag = table.HasVersionTags();
    return BuildRecord(layout);
}

void CTestDatabase::LayoutTable(CTestTable& t) {
    t.LayoutColumns();
    if (t.GetCompressionLevel() != kNoCompressionLevel) return LayoutCompressedTable(t);
    CRecordPlacer placer(*this, t.GetDataUnit(), page::kDataPage);
    for (const Bytes& r : t.m_rawRecords) placer.Add(r);
    for (const CTestRow& r : t.m_rows) placer.Add(EncodeRow(t, r));
    for (uint64_t i = 0; i < t.m_nGenerated; ++i) placer.Add(EncodeRow(t, t.m_generator(i)));
    for (const CTestRow& r : t.m_ghostRows) placer.Add(EncodeRow(t, r, true));
    for (const CTestRow& r : t.m_freedSlotRows) {
        const STPageAddress at = placer.Add(EncodeRow(t, r));
        GetPage(at.nPage)->SetSlotOffset(at.nSlot, 0);
    }
    if (t.HasClusteredIndex()) {
        placer.Chain();
        // 2005 IAM pages carry their allocation unit's id like its pages.
        if (m_eVersion == k2000) t.GetDataUnit().nIamIndexId = 1;
    }
    WriteIamChain(t.GetDataUnit());
    WriteIamChain(t.GetTextUnit());
    WriteIamChain(t.GetOverflowUnit());
    PlaceDeletedRows(t);
}

void CTestDatabase::PlaceDeletedRows(CTestTable& t) {
    if (!t.m_freedPageRows.empty()) {
        // The pages keep the header of the unit they belonged to; no IAM chain maps them.
        t.m_freed.nPageObjectId = t.GetDataUnit().nPageObjectId;
        t.m_freed.nPageIndexId = t.GetDataUnit().nPageIndexId;
        CRecordPlacer freed(*this, t.m_freed, page::kDataPage);
        for (const CTestRow& r : t.m_freedPageRows) freed.Add(EncodeRow(t, r, t.m_bFreedPageGhosts));
    }
    if (!t.m_nJunkSeed) return;
    uint32_t state = *t.m_nJunkSeed;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    for (uint32_t number : t.GetDataUnit().pages) {
        CTestPage* page = GetPage(number);
        if (!page) continue;
        const uint32_t freeData = LoadU16(page->GetData() + page::kFreeData);
        const uint32_t slotStart = page::kPageSize - 2u * page->GetSlotCount();
        if (freeData >= slotStart) continue;
        Bytes junk(slotStart - freeData);
        for (uint8_t& b : junk) b = next();
        // A record cut short where the slot array begins: its offsets reach past the free space.
        const uint16_t first = page->GetSlotCount() ? page->GetSlotOffset(0) : 0;
        if (first >= page::kHeaderSize && first < freeData) {
            const uint32_t length = std::min<uint32_t>(freeData - first, uint32_t(junk.size()));
            const uint32_t cut = length > 2 ? length - 2 : length;
            const uint32_t at = uint32_t(junk.size()) - cut;
            std::copy_n(page->GetData() + first, cut, junk.begin() + at);
        }
        page->WriteBytes(freeData, junk);
    }
}

void CTestDatabase::WriteAllocationMaps() {
    std::vector<uint32_t> freed;
    for (auto& o : m_objects)
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) freed.insert(freed.end(), t->GetFreedPages().begin(), t->GetFreedPages().end());
    // Without freed pages the maps stay the placeholders every other fixture was written with.
    if (freed.empty()) return;
    std::vector<bool> isFreed(GetPageCount(), false);
    for (uint32_t p : freed)
        if (p < isFreed.size()) isFreed[p] = true;
    // PFS: one byte per page of the first interval, after the record's 4-byte header.
    Bytes pfsRecord(pfs::kRecordHeader, 0);
    for (uint32_t p = 0; p < std::min<uint32_t>(GetPageCount(), pfs::kInterval); ++p) {
        const bool freeExtent = isFreed[p] && std::all_of(isFreed.begin() + (p / 8) * 8, isFreed.begin() + (p / 8) * 8 + 8,
                                                          [](bool b) { return b; });
        // A page never written stays unallocated, as the unused pages of a server's extents do.
        const bool written = m_pages[p] != nullptr;
        pfsRecord.push_back(isFreed[p] && !(m_bFreedInGamOnly && freeExtent) ? 0 : written ? pfs::kAllocated : 0);
    }
    CTestPage& pfsPage = NewPage(1, page::kPfsPage);
    pfsPage.SetObjectId(kAllocationObjectId);
    pfsPage.AddRecord(pfsRecord);
    // GAM: a header record, then the bitmap record with a bit set for every free extent.
    CTestPage& gamPage = NewPage(2, page::kGamPage);
    gamPage.SetObjectId(kAllocationObjectId);
    gamPage.AddRecord(Bytes(iam::kHeaderRecordSize, 0));
    Bytes bitmap(gam::kRecordHeader + (GetPageCount() / 8 + 7) / 8, 0);
    for (uint32_t e = 0; e * 8 < GetPageCount(); ++e)
        if (std::all_of(isFreed.begin() + e * 8, isFreed.begin() + std::min<size_t>(e * 8 + 8, isFreed.size()),
                        [](bool b) { return b; }))
            bitmap[gam::kRecordHeader + e / 8] |= uint8_t(1u << (e % 8));
    gamPage.AddRecord(bitmap);
}

void CTestDatabase::WriteFilePages() {
    if (m_pages.size() < kFirstFreeExtent * iam::kPagesPerExtent) m_pages.resize(kFirstFreeExtent * iam::kPagesPerExtent);
    // A real file grows by whole extents.
    m_pages.resize((m_pages.size() + iam::kPagesPerExtent - 1) / iam::kPagesPerExtent * iam::kPagesPerExtent);
    NewPage(0, page::kFileHeaderPage) = BuildFileHeaderPage(GetPageCount());
    NewPage(1, page::kPfsPage) = BuildAllocationPage(1, page::kPfsPage);
    NewPage(2, page::kGamPage) = BuildAllocationPage(2, page::kGamPage);
    NewPage(3, page::kSgamPage) = BuildAllocationPage(3, page::kSgamPage);
    NewPage(page::kBootPageNumber, page::kBootPage) =
        BuildBootPage(GetDbiVersion(), GetDbiVersion(), m_strName, m_nDefaultCollation);
    WriteAllocationMaps();
}

STTestUserType& CTestDatabase::AddUserType(const std::string& name, const STTestType& base) {
    constexpr uint16_t kFirstUserType = 257;
    STTestUserType type;
    type.strName = name;
    type.type = base;
    type.type.nUserType = static_cast<uint16_t>(kFirstUserType + m_userTypes.size());
    m_userTypes.push_back(type);
    return m_userTypes.back();
}

CTestTable& CTestDatabase::AddTableType(const std::string& name, int32_t schemaId) {
    auto t = std::make_unique<CTestTable>(*this, "TT_" + name, "TT");
    t->Id(NewObjectId()).Schema(schemaId);
    CTestTable& definition = *t;
    m_objects.push_back(std::move(t));
    STTestUserType& type = AddUserType(name, STTestType{kTableTypeXType, 0, -1, 0, 0});
    type.nSchemaId = schemaId;
    type.bNullable = false;  // a table type is always NOT NULL
    type.nTableObjectId = definition.GetId();
    return definition;
}

CTestDatabase& CTestDatabase::AddSchema(int32_t id, const std::string& name) {
    m_schemas.push_back({id, name});
    return *this;
}

int32_t CTestDatabase::SchemaOf(const CTestObject& object) const {
    if (object.HasOwnSchema() || object.GetParentId() == 0) return object.GetOwnerUid();
    for (const auto& o : m_objects)
        if (o->GetId() == object.GetParentId() && o.get() != &object) return SchemaOf(*o);
    return object.GetOwnerUid();
}

CTestDatabase& CTestDatabase::DefaultCollation(int32_t collationId, uint32_t codePage) {
    m_nDefaultCollation = collationId;
    m_nModuleCodePage = codePage;
    return *this;
}

int32_t CTestDatabase::CharCollation(int32_t own) const {
    if (own != 0) return own;
    return m_nDefaultCollation != 0 ? m_nDefaultCollation : kLatin1Collation;
}

Bytes CTestDatabase::NarrowModuleText(const std::string& utf8) const {
    if (m_nModuleCodePage == 0) {
        Bytes out;
        for (char16_t c : Utf8ToUtf16(utf8)) out.push_back(static_cast<uint8_t>(c < 256 ? c : '?'));
        return out;
    }
    const std::string narrow = NarrowCodePage(m_nModuleCodePage, Utf8ToUtf16(utf8));
    return Bytes(narrow.begin(), narrow.end());
}

void CTestDatabase::Build() {
    if (m_bBuilt) return;
    m_bBuilt = true;
    m_pages.resize(kFirstFreeExtent * iam::kPagesPerExtent);
    if (!m_pCatalog && m_bCatalog) {
        if (m_eVersion == k2000) m_pCatalog = std::make_unique<CCatalogWriter2000>();
        else m_pCatalog = std::make_unique<CCatalogWriter2005>();
    }
    if (!m_bCatalog) m_pCatalog.reset();
    for (auto& o : m_objects) {
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) {
            t->GetDataUnit().nPageObjectId = t->GetId();
            t->GetDataUnit().nPageIndexId = 0;
            t->GetTextUnit().nPageObjectId = t->GetId();
            t->GetTextUnit().nPageIndexId = kTextIndexId;
            t->GetOverflowUnit().nPageObjectId = t->GetId();
            t->GetOverflowUnit().nPageIndexId = kTextIndexId;
        }
    }
    if (m_pCatalog) m_pCatalog->AssignStorage(*this);
    for (auto& o : m_objects)
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) LayoutTable(*t);
    // The catalog is written without the tables it no longer has; their pages are laid out.
    std::vector<std::pair<size_t, std::unique_ptr<CTestObject>>> hidden;
    for (size_t i = m_objects.size(); i-- > 0;) {
        const auto* t = dynamic_cast<const CTestTable*>(m_objects[i].get());
        if (t && !t->IsInCatalog()) {
            hidden.emplace_back(i, std::move(m_objects[i]));
            m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (m_pCatalog) m_pCatalog->WriteCatalog(*this);
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
        m_objects.insert(m_objects.begin() + static_cast<std::ptrdiff_t>(it->first), std::move(it->second));
    WriteFilePages();
}

CTestDamage& CTestDatabase::WreckSystemTable(uint32_t objectId, uint32_t seed) {
    Build();
    for (uint32_t p : SystemUnit(objectId).pages) m_damage.GarbagePage(p, seed++);
    return m_damage;
}

std::array<uint8_t, page::kPageSize> CTestDatabase::PageImage(uint32_t number) const {
    const CTestPage* p = number < m_pages.size() ? m_pages[number].get() : nullptr;
    if (!p) return {};
    auto bytes = p->Image();
    // Torn-page detection on for the whole file: patterns alternate as successive writes flip them.
    if (m_bTornPages && !p->IsTorn()) EncodeTornBits(bytes.data(), static_cast<uint8_t>(1 + (number & 1)));
    return bytes;
}

std::vector<uint8_t> CTestDatabase::Image() {
    Build();
    std::vector<uint8_t> image(static_cast<size_t>(GetPageCount()) * page::kPageSize, 0);
    for (uint32_t i = 0; i < GetPageCount(); ++i) {
        const auto bytes = PageImage(i);
        std::memcpy(image.data() + static_cast<size_t>(i) * page::kPageSize, bytes.data(), bytes.size());
    }
    m_damage.Apply(image);
    return image;
}

bool CTestDatabase::Write(const std::string& path) {
    Build();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    if (!m_damage.IsEmpty()) {
        const std::vector<uint8_t> image = Image();
        return std::fwrite(image.data(), 1, image.size(), f.get()) == image.size();
    }
    // Undamaged: page by page, so a large table never needs a second copy of the file in memory.
    for (uint32_t i = 0; i < GetPageCount(); ++i) {
        const auto bytes = PageImage(i);
        if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
    }
    return true;
}

}  // namespace testdb
