#include "TestDatabase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include <unistd.h>

#include "TestAllocationMaps.h"
#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "TestCodePages.h"
#include "TestCompressed.h"
#include "TestLob.h"
#include "TestRecord.h"
#include "TestSystemPages.h"
#include "pages/ByteOrder.h"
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
CTestTable& CTestTable::Hidden() { Last().bHidden = true; return *this; }
CTestTable& CTestTable::GeneratedAlways(uint8_t kind) {
    Last().nGeneratedAlways = kind;
    // A period's columns and a ledger's start columns are NOT NULL; a ledger's end columns
    // stay NULL until the row is updated or deleted.
    constexpr uint8_t kLedgerTransactionIdEnd = 8, kLedgerSequenceNumberEnd = 10;
    if (kind != kLedgerTransactionIdEnd && kind != kLedgerSequenceNumberEnd) Last().bNullable = false;
    return *this;
}
CTestTable& CTestTable::Graph(uint8_t graphType) {
    constexpr uint8_t kComputed[] = {2, 5, 8};  // $node_id / $edge_id, $from_id, $to_id
    Last().nGraphType = graphType;
    Last().bVirtual = std::find(std::begin(kComputed), std::end(kComputed), graphType) != std::end(kComputed);
    return *this;
}
CTestTable& CTestTable::VectorBaseType(uint8_t baseType) { Last().nVectorBaseType = int8_t(baseType); return *this; }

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

CTestTable& CTestTable::FreedSlotRows(std::vector<CTestRow> rows, bool ghost) {
    for (auto& r : rows) m_freedSlotRows.push_back(std::move(r));
    m_bFreedSlotGhosts = ghost;
    return *this;
}
CTestTable& CTestTable::ForwardedRows(std::vector<CTestRow> rows) {
    for (auto& r : rows) m_forwardedRows.push_back(std::move(r));
    return *this;
}
CTestTable& CTestTable::FreedSlotRecords(std::vector<Bytes> records) {
    for (auto& r : records) m_freedSlotRecords.push_back(std::move(r));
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
        c.nNullBit = c.bSparse || c.HasNoStorage() ? 0 : ++nullBit;
        c.nOldPhysicalId = 0;
        c.nBitPos = 0;
        c.nXOffset = 0;
        sparse |= c.bSparse;
        if (c.HasNoStorage()) {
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

CTestDamage& CTestDamage::Stripes(uint32_t firstPage, uint32_t period, uint32_t offset, uint32_t length,
                                  uint32_t seed) {
    m_actions.push_back([=](std::vector<uint8_t>& img) {
        uint32_t state = seed;
        for (size_t at = size_t(firstPage) * page::kPageSize + offset; at < img.size(); at += size_t(period) * page::kPageSize)
            for (size_t i = 0; i < length && at + i < img.size(); ++i) img[at + i] = uint8_t(NextRandom(state));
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
    : m_eVersion(version), m_strName(std::move(name)), m_nNextId(kFirstUserObjectId) {
    m_primary.nNextExtent = kFirstFreeExtent;
}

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

CTestPage* CTestDatabase::GetPage(uint32_t number) { return GetPage(1, number); }

CTestPage* CTestDatabase::GetPage(uint16_t file, uint32_t number) {
    auto& pages = FileStore(file).pages;
    return number < pages.size() ? pages[number].get() : nullptr;
}

uint32_t CTestDatabase::GetPageCount(uint16_t file) const {
    return static_cast<uint32_t>(FileStore(file).pages.size());
}

CTestPage& CTestDatabase::NewPage(uint32_t number, uint16_t headerWord) { return NewPage(1, number, headerWord); }

CTestPage& CTestDatabase::NewPage(uint16_t file, uint32_t number, uint16_t headerWord) {
    auto& pages = FileStore(file).pages;
    if (number >= pages.size()) pages.resize(number + 1);
    pages[number] = std::make_unique<CTestPage>(headerWord, number);
    pages[number]->SetFileId(file);
    return *pages[number];
}

CTestDatabase& CTestDatabase::LeaveUnallocated(uint32_t firstPage, uint32_t endPage) {
    m_unallocated.emplace_back(firstPage, endPage);
    return *this;
}

uint32_t CTestDatabase::NextExtent(STTestFile& file) {
    for (;; ++file.nNextExtent) {
        const uint32_t first = file.nNextExtent * iam::kPagesPerExtent;
        // No object gets a page of an extent that holds a map page.
        if (HoldsFixedPage(file.nNextExtent)) continue;
        if (&file == &m_primary &&
            std::any_of(m_unallocated.begin(), m_unallocated.end(), [&](const std::pair<uint32_t, uint32_t>& r) {
                return first < r.second && first + iam::kPagesPerExtent > r.first;
            }))
            continue;
        return file.nNextExtent++;
    }
}

uint32_t CTestDatabase::AllocateMixedPage(uint16_t file) {
    STTestFile& f = FileStore(file);
    if (f.nMixedNext == f.nMixedEnd) {
        const uint32_t e = NextExtent(f);
        f.mixedExtents.push_back(e);
        f.nMixedNext = e * iam::kPagesPerExtent;
        f.nMixedEnd = f.nMixedNext + iam::kPagesPerExtent;
    }
    const uint32_t p = f.nMixedNext++;
    if (p >= f.pages.size()) f.pages.resize(p + 1);
    return p;
}

uint32_t CTestDatabase::AllocatePage(STAllocUnit& unit) {
    STTestFile& f = FileStore(unit.nFile);
    uint32_t p;
    if (unit.pages.size() < iam::kSinglePageCount) {
        p = AllocateMixedPage(unit.nFile);
    } else {
        if (unit.nNextInExtent >= unit.nCurrentExtentEnd) {
            const uint32_t e = NextExtent(f);
            unit.nNextInExtent = e * iam::kPagesPerExtent;
            unit.nCurrentExtentEnd = unit.nNextInExtent + iam::kPagesPerExtent;
        }
        p = unit.nNextInExtent++;
    }
    if (p >= f.pages.size()) f.pages.resize(p + 1);
    unit.pages.push_back(p);
    return p;
}

void CTestDatabase::TakeModelPage(STAllocUnit& unit, uint32_t number) {
    constexpr uint32_t kModelExtent = 1;
    if (std::find(m_primary.mixedExtents.begin(), m_primary.mixedExtents.end(), kModelExtent) ==
        m_primary.mixedExtents.end())
        m_primary.mixedExtents.push_back(kModelExtent);
    unit.pages.push_back(number);
}

STTestFile& CTestDatabase::FileStore(uint16_t id) {
    return const_cast<STTestFile&>(static_cast<const CTestDatabase*>(this)->FileStore(id));
}

const STTestFile& CTestDatabase::FileStore(uint16_t id) const {
    for (const auto& f : m_secondaryFiles)
        if (f->nId == id) return *f;
    return m_primary;
}

uint16_t CTestDatabase::AddFile(const std::string& fileGroup, const std::string& fileName) {
    auto file = std::make_unique<STTestFile>();
    // File 2 is the log; data files after the primary count from 3.
    file->nId = static_cast<uint16_t>(3 + m_secondaryFiles.size());
    file->nGroupId = static_cast<uint16_t>(2 + m_secondaryFiles.size());
    file->strFileGroup = fileGroup;
    file->strFileName = fileName;
    file->nNextExtent = kFirstFreeExtent;
    m_secondaryFiles.push_back(std::move(file));
    return m_secondaryFiles.back()->nId;
}

std::vector<const STTestFile*> CTestDatabase::GetFiles() const {
    std::vector<const STTestFile*> files{&m_primary};
    for (const auto& f : m_secondaryFiles) files.push_back(f.get());
    return files;
}

const STTestFile& CTestDatabase::GetFile(uint16_t id) const { return FileStore(id); }

uint16_t CTestDatabase::FileOfGroup(const std::string& group) const {
    for (const auto& f : m_secondaryFiles)
        if (f->strFileGroup == group) return f->nId;
    return 1;
}

std::array<uint8_t, 16> CTestDatabase::GetBindingId() const {
    if (m_bindingId) return *m_bindingId;
    // A deterministic id of the name, so that files written twice carry the same one.
    std::array<uint8_t, 16> id{};
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < id.size(); ++i) {
        for (char16_t c : m_strName) hash = (hash ^ uint64_t(c)) * 1099511628211ull;
        hash = (hash ^ i) * 1099511628211ull;
        id[i] = static_cast<uint8_t>(hash >> 32);
    }
    return id;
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
        return {m_pPage->GetPageNumber(), m_unit.nFile, static_cast<uint16_t>(slot)};
    }

    // Links the used pages in order.
    void Chain() {
        m_unit.bLinked = true;
        for (size_t i = 0; i < m_used.size(); ++i) {
            CTestPage* p = m_db.GetPage(m_unit.nFile, m_used[i]);
            p->SetPrev(i ? m_used[i - 1] : 0);
            p->SetNext(i + 1 < m_used.size() ? m_used[i + 1] : 0);
        }
    }

private:
    void NextPage() {
        const uint32_t number = m_used.size() < m_unit.pages.size() ? m_unit.pages[m_used.size()] : m_db.AllocatePage(m_unit);
        m_used.push_back(number);
        m_pPage = &m_db.NewPage(m_unit.nFile, number, m_nHeaderWord);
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
        if (k >= unit.iamPages.size()) unit.iamPages.push_back(AllocateMixedPage(unit.nFile));
        ++k;
    }
    k = 0;
    for (auto& [interval, extents] : extentsByInterval) {
        STIamPlan layout;
        layout.nPageNumber = unit.iamPages[k];
        layout.nFile = unit.nFile;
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
        NewPage(unit.nFile, layout.nPageNumber, page::kIamPage) = page;
        ++k;
    }
}

STPageAddress CTestDatabase::PlaceFragment(STAllocUnit& unit, const Bytes& fragment, uint16_t headerWord) {
    CTestPage* page = unit.pages.empty() ? nullptr : GetPage(unit.nFile, unit.pages.back());
    if (!page || page->GetHeaderWord() != headerWord || !page->Fits(fragment.size())) {
        const uint32_t number = AllocatePage(unit);
        page = &NewPage(unit.nFile, number, headerWord);
        page->SetObjectId(unit.nPageObjectId).SetIndexId(unit.nPageIndexId);
    }
    const int slot = page->AddRecord(fragment);
    return {page->GetPageNumber(), unit.nFile, static_cast<uint16_t>(slot < 0 ? 0 : slot)};
}

Bytes CTestDatabase::StoreLongValue(STAllocUnit& unit, const Bytes& value, ELobShape shape) {
    const uint64_t blobId = NextBlobId();
    const size_t fragMax = std::max<size_t>(1, std::min<size_t>(m_nFragmentSize, 8000));
    if (shape == ELobShape::kAuto) shape = value.size() <= m_nSmallRootLimit ? ELobShape::kSmallRoot : ELobShape::kLargeRoot;
    if ((shape == ELobShape::kSmallRoot || shape == ELobShape::kDataFragment) && value.size() > fragMax)
        shape = ELobShape::kLargeRoot;

    if (shape == ELobShape::kSmallRoot) {
        const STPageAddress a = PlaceFragment(unit, BuildSmallRoot(blobId, value));
        return BuildTextPointer(a.nPage, a.nSlot, blobId, a.nFile);
    }
    if (shape == ELobShape::kDataFragment) {
        const STPageAddress a = PlaceFragment(unit, BuildDataFragment(blobId, value));
        return BuildTextPointer(a.nPage, a.nSlot, blobId, a.nFile);
    }

    std::vector<STLobLink> dataLinks;
    for (size_t at = 0; at < value.size() || dataLinks.empty(); at += fragMax) {
        const size_t n = std::min(fragMax, value.size() - at);
        const STPageAddress a =
            PlaceFragment(unit, BuildDataFragment(blobId, Bytes(value.begin() + at, value.begin() + at + n)));
        dataLinks.push_back({static_cast<uint32_t>(at + n), a.nPage, a.nSlot, a.nFile});
        if (value.empty()) break;
    }

    if (shape == ELobShape::kInternalNode) {
        const STPageAddress a = PlaceFragment(unit, BuildInternalNode(blobId, dataLinks), page::kTextTreePage);
        return BuildTextPointer(a.nPage, a.nSlot, blobId, a.nFile);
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
            rootLinks.push_back({part.back().nOffset, a.nPage, a.nSlot, a.nFile});
        }
    }
    const STPageAddress a = PlaceFragment(unit, BuildLargeRoot(blobId, rootLinks, rootType, level));
    return BuildTextPointer(a.nPage, a.nSlot, blobId, a.nFile);
}

uint64_t CTestDatabase::NextBlobId() {
    // A server's blob ids are a timestamp in bits 16..47 (the two low bytes zero), as every real
    // text pointer and in-row root shows: the timestamp alone names the value in a (max) root.
    return (m_nBlobId++) << 16;
}

Bytes CTestDatabase::StoreOffRow(STAllocUnit& unit, const Bytes& value, uint8_t kind) {
    const uint64_t blobId = NextBlobId();
    const size_t fragMax = std::max<size_t>(1, std::min<size_t>(m_nFragmentSize, 8000));
    std::vector<STOffRowLink> links;
    for (size_t at = 0; at < value.size(); at += fragMax) {
        const size_t n = std::min(fragMax, value.size() - at);
        const STPageAddress a =
            PlaceFragment(unit, BuildDataFragment(blobId, Bytes(value.begin() + at, value.begin() + at + n)));
        links.push_back({static_cast<uint32_t>(at + n), a.nPage, a.nSlot, a.nFile});
    }
    return BuildOffRowValue(links, kind, blobId);
}

namespace {

// The columns a row's record holds: all of them but those added to the table after the row
// was written (the last ones), and the bytes of the fixed part they take.
size_t ColumnsOfRecord(const CTestTable& table, const CTestRow& row, uint16_t* fixedLength) {
    const auto& cols = table.GetColumns();
    size_t columns = cols.size();
    for (size_t i = 0; i < row.size() && i < cols.size(); ++i)
        if (row[i].IsAddedLater()) {
            columns = i;
            break;
        }
    *fixedLength = table.GetFixedLength();
    if (columns == cols.size()) return columns;
    uint32_t end = record::kFixedStart;
    for (size_t i = 0; i < columns; ++i)
        if (!cols[i].type.IsVariable())
            end = std::max<uint32_t>(end, cols[i].nXOffset + (cols[i].type.IsBit() ? 1 : cols[i].type.nLength));
    *fixedLength = static_cast<uint16_t>(end - record::kFixedStart);
    return columns;
}

}  // namespace

Bytes CTestDatabase::EncodeRow(CTestTable& table, const CTestRow& row, bool ghost) {
    if (table.GetCompressionLevel() != kNoCompressionLevel)
        return BuildCdRecord(CompressRow(*this, table, row), ghost ? cd::kGhostData : cd::kPrimary, table.HasVersionTags());
    STRecordPlan layout;
    layout.nType = ghost ? record::kGhostDataRecord : record::kPrimaryRecord;
    uint16_t fixedLength = 0;
    const size_t columns = ColumnsOfRecord(table, row, &fixedLength);
    layout.fixed.assign(fixedLength, 0);
    const auto& cols = table.GetColumns();
    // A sparse table's record holds its other columns and the sparse vector.
    layout.nColumnCount = columns == cols.size() ? table.GetRecordColumnCount() : static_cast<uint16_t>(columns);
    layout.nulls.assign(layout.nColumnCount, false);
    std::vector<STVarValue> vars;
    std::vector<std::pair<int16_t, Bytes>> sparse;
    size_t lastPresent = 0;
    for (size_t i = 0; i < columns; ++i) {
        const STTestColumn& c = cols[i];
        const CTestValue none;
        const CTestValue& v = i < row.size() ? row[i] : none;
        if (c.HasNoStorage()) continue;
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

CTestTable& CTestTable::Partitioned(const std::string& function, const std::string& scheme, const std::string& column,
                                    std::vector<int64_t> boundaries, std::vector<std::string> groups) {
    m_partitioning = STPartitioning{function, scheme, column, std::move(boundaries), std::move(groups)};
    return *this;
}

std::vector<const STAllocUnit*> CTestTable::GetPartitionUnits() const {
    std::vector<const STAllocUnit*> units{&m_data};
    for (const STAllocUnit& u : m_laterPartitions) units.push_back(&u);
    return units;
}

std::vector<STAllocUnit*> CTestTable::GetPartitionUnits() {
    std::vector<STAllocUnit*> units{&m_data};
    for (STAllocUnit& u : m_laterPartitions) units.push_back(&u);
    return units;
}

std::vector<uint64_t> CTestTable::GetPartitionRowCounts() const {
    return m_partitionRows.empty() ? std::vector<uint64_t>{GetRowCount()} : m_partitionRows;
}

void CTestDatabase::PlaceTableStorage(CTestTable& t) {
    t.GetDataUnit().nFile = FileOfGroup(t.GetFileGroup());
    t.GetTextUnit().nFile = FileOfGroup(t.GetTextFileGroup());
    t.GetOverflowUnit().nFile = t.GetDataUnit().nFile;
    t.m_laterPartitions.clear();
    if (!t.m_partitioning) return;
    const std::vector<std::string>& groups = t.m_partitioning->groups;
    if (!groups.empty()) t.GetDataUnit().nFile = FileOfGroup(groups.front());
    for (size_t i = 1; i < groups.size(); ++i) {
        STAllocUnit unit;
        unit.nFile = FileOfGroup(groups[i]);
        unit.nPageObjectId = t.GetId();
        t.m_laterPartitions.push_back(unit);
    }
}

void CTestDatabase::LayoutTable(CTestTable& t) {
    t.LayoutColumns();
    if (t.GetCompressionLevel() != kNoCompressionLevel) return LayoutCompressedTable(t);
    std::vector<STAllocUnit*> units{&t.GetDataUnit()};
    for (STAllocUnit& u : t.m_laterPartitions) units.push_back(&u);
    std::vector<std::unique_ptr<CRecordPlacer>> placers;
    for (STAllocUnit* u : units) placers.push_back(std::make_unique<CRecordPlacer>(*this, *u, page::kDataPage));
    t.m_partitionRows.assign(t.m_laterPartitions.empty() ? 0 : units.size(), 0);
    // A row goes to the first partition whose boundary its key does not pass (RANGE LEFT).
    const int16_t keyColumn = t.m_partitioning ? t.ColumnId(t.m_partitioning->strColumn) : 0;
    auto place = [&](const CTestRow& row) {
        size_t p = 0;
        if (keyColumn > 0 && size_t(keyColumn) <= row.size() && !row[keyColumn - 1].IsNull()) {
            const std::vector<int64_t>& bounds = t.m_partitioning->boundaries;
            while (p < bounds.size() && row[keyColumn - 1].GetInt() > bounds[p]) ++p;
            p = std::min(p, units.size() - 1);
        }
        placers[p]->Add(EncodeRow(t, row));
        if (!t.m_partitionRows.empty()) ++t.m_partitionRows[p];
    };
    CRecordPlacer& placer = *placers.front();
    for (const Bytes& r : t.m_rawRecords) placer.Add(r);
    for (const CTestRow& r : t.m_rows) place(r);
    for (uint64_t i = 0; i < t.m_nGenerated; ++i) place(t.m_generator(i));
    for (const CTestRow& r : t.m_ghostRows) placer.Add(EncodeRow(t, r, true));
    std::vector<Bytes> freedSlots;
    for (const CTestRow& r : t.m_freedSlotRows) freedSlots.push_back(EncodeRow(t, r, t.m_bFreedSlotGhosts));
    freedSlots.insert(freedSlots.end(), t.m_freedSlotRecords.begin(), t.m_freedSlotRecords.end());
    for (const Bytes& record : freedSlots) {
        const STPageAddress at = placer.Add(record);
        GetPage(at.nFile, at.nPage)->FreeSlot(at.nSlot, static_cast<uint32_t>(record.size()));
    }
    if (t.HasClusteredIndex()) {
        for (auto& p : placers) p->Chain();
        // 2005 IAM pages carry their allocation unit's id like its pages.
        if (m_eVersion == k2000) t.GetDataUnit().nIamIndexId = 1;
    }
    for (STAllocUnit* u : units) WriteIamChain(*u);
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
        CTestPage* page = GetPage(t.GetDataUnit().nFile, number);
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

void CTestDatabase::WriteAllocationMaps(STTestFile& file) {
    const uint32_t count = static_cast<uint32_t>(file.pages.size());
    CAllocationMaps maps(count);
    for (uint32_t e : file.mixedExtents) maps.MixedExtent(e);
    // Only the primary file has a boot page.
    if (&file != &m_primary) maps.PageNeverUsed(page::kBootPageNumber);
    // Pages chained into a B-tree keep no fullness in the PFS byte; heaps and long values do.
    std::vector<bool> linked(count, false);
    auto markLinked = [&](const STAllocUnit& unit) {
        if (unit.bLinked && unit.nFile == file.nId)
            for (uint32_t p : unit.pages)
                if (p < linked.size()) linked[p] = true;
    };
    std::vector<uint32_t> freed;
    for (auto& o : m_objects)
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) {
            for (const STAllocUnit* unit : static_cast<const CTestTable*>(t)->GetPartitionUnits()) markLinked(*unit);
            // Freed pages are laid out in the primary file only.
            if (&file == &m_primary) freed.insert(freed.end(), t->GetFreedPages().begin(), t->GetFreedPages().end());
        }
    for (const auto& [key, unit] : m_systemUnits) markLinked(unit);
    for (uint32_t p = 0; p < count; ++p) {
        const CTestPage* page = file.pages[p].get();
        if (!page || page::FixedPageKind(p) != 0) continue;
        const uint16_t word = page->GetHeaderWord();
        const bool text = word == page::kTextMixPage || word == page::kTextTreePage;
        maps.PageInUse(p, *page, text || (word == page::kDataPage && !linked[p]));
    }
    for (uint32_t p : freed) maps.PageFreed(p, m_bFreedInGamOnly);
    for (CTestPage& page : maps.Pages()) NewPage(file.nId, page.GetPageNumber(), page.GetHeaderWord()) = page;
    // The maps name the file they lie in, as its other pages do.
    for (CTestPage& page : maps.Pages()) file.pages[page.GetPageNumber()]->SetFileId(file.nId);
}

void CTestDatabase::WriteFilePages() {
    if (m_pages.size() < kFirstFreeExtent * iam::kPagesPerExtent) m_pages.resize(kFirstFreeExtent * iam::kPagesPerExtent);
    // A real file grows by whole extents.
    m_pages.resize((m_pages.size() + iam::kPagesPerExtent - 1) / iam::kPagesPerExtent * iam::kPagesPerExtent);
    NewPage(0, page::kFileHeaderPage) = BuildFileHeaderPage({GetPageCount(), 1, 1, GetBindingId()});
    NewPage(page::kBootPageNumber, page::kBootPage) =
        BuildBootPage(GetDbiVersion(), GetDbiVersion(), m_strName, m_nDefaultCollation);
    WriteAllocationMaps(m_primary);
    for (auto& file : m_secondaryFiles) WriteSecondaryFilePages(*file);
}

void CTestDatabase::WriteSecondaryFilePages(STTestFile& file) {
    auto& pages = file.pages;
    if (pages.size() < kFirstFreeExtent * iam::kPagesPerExtent) pages.resize(kFirstFreeExtent * iam::kPagesPerExtent);
    pages.resize((pages.size() + iam::kPagesPerExtent - 1) / iam::kPagesPerExtent * iam::kPagesPerExtent);
    // Every data file has a header page and allocation maps of its own; only the primary file
    // has a boot page.
    const uint32_t count = static_cast<uint32_t>(pages.size());
    NewPage(file.nId, 0, page::kFileHeaderPage) = BuildFileHeaderPage({count, file.nId, file.nGroupId, GetBindingId()});
    WriteAllocationMaps(file);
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
    return EncodeInCodePage(m_nModuleCodePage != 0 ? m_nModuleCodePage : 1252, utf8);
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
            PlaceTableStorage(*t);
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

std::array<uint8_t, page::kPageSize> CTestDatabase::PageImage(uint16_t file, uint32_t number) const {
    const auto& pages = FileStore(file).pages;
    const CTestPage* p = number < pages.size() ? pages[number].get() : nullptr;
    if (!p) return {};
    auto bytes = p->Image();
    // Torn-page detection on for the whole file: patterns alternate as successive writes flip them.
    if (m_bTornPages && !p->IsTorn()) EncodeTornBits(bytes.data(), static_cast<uint8_t>(1 + (number & 1)));
    return bytes;
}

std::vector<uint8_t> CTestDatabase::Image() { return FileImage(1); }

std::vector<uint8_t> CTestDatabase::FileImage(uint16_t file) {
    Build();
    const uint32_t count = GetPageCount(file);
    std::vector<uint8_t> image(static_cast<size_t>(count) * page::kPageSize, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const auto bytes = PageImage(file, i);
        std::memcpy(image.data() + static_cast<size_t>(i) * page::kPageSize, bytes.data(), bytes.size());
    }
    if (file == 1) m_damage.Apply(image);
    return image;
}

bool CTestDatabase::Write(const std::string& path) {
    if (!WriteFile(1, path)) return false;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (const auto& file : m_secondaryFiles)
        if (!WriteFile(file->nId, folder + file->strFileName)) return false;
    return true;
}

bool CTestDatabase::WriteFile(uint16_t file, const std::string& path) {
    Build();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    if (file == 1 && !m_damage.IsEmpty()) {
        const std::vector<uint8_t> image = Image();
        return std::fwrite(image.data(), 1, image.size(), f.get()) == image.size();
    }
    // Undamaged: page by page, so a large table never needs a second copy of the file in memory;
    // pages no one wrote stay holes, read back as zeros, so unallocated space costs no disk.
    const auto& pages = FileStore(file).pages;
    bool skipped = false;
    for (uint32_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]) {
            skipped = true;
            continue;
        }
        if (skipped && ::fseeko(f.get(), static_cast<off_t>(i) * page::kPageSize, SEEK_SET) != 0) return false;
        skipped = false;
        const auto bytes = PageImage(file, i);
        if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
    }
    return std::fflush(f.get()) == 0 &&
           ::ftruncate(::fileno(f.get()), static_cast<off_t>(pages.size()) * page::kPageSize) == 0;
}

}  // namespace testdb
