// How much of a damaged file comes back. A writer-made database is damaged in one way at a
// time, at rates from 0.1 % to 10 % of its pages, and recovered as a whole (catalog, page
// lists, data pages, long values). Every row whose data page and long-value pages are
// untouched should come back byte for byte; rows the recovery produces that the undamaged
// file does not hold are garbage. Prints figures; passes or fails nothing.
//   damage_bench [2000|2005|all]
// The last lines read "KIND RATE intact_rows_recovered=P% garbage_rows=N", KIND being
// VERSION:damage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "LobPages.h"
#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/TornBits.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace ferrox;
using benchlob::CollectLobPages;
using benchlob::PageAt;
namespace fs = std::filesystem;

namespace {

constexpr double kRates[] = {0.001, 0.005, 0.01, 0.02, 0.05, 0.10};

// System tables whose wrecking the catalog readers must survive, per version.
struct STCatalogTargets {
    uint32_t nObjects;     // sysobjects / sysschobjs
    uint32_t nStorage;     // sysindexes / sysallocunits
    const char* pszObjects;
    const char* pszStorage;
};
constexpr STCatalogTargets kCatalog2000{1, 2, "wrecked_sysobjects", "wrecked_sysindexes"};
constexpr STCatalogTargets kCatalog2005{34, 7, "wrecked_sysschobjs", "wrecked_sysallocunits"};

// ---------------------------------------------------------------- the database

CTestRow OrderRow(uint64_t i) {
    return {static_cast<long long>(i + 1), "2006-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) +
                                               " 10:0" + std::to_string(i % 10) + ":00.000",
            std::to_string(i * 13 % 100000) + ".25", "order " + std::to_string(i * 7919 % 100003),
            "C" + std::to_string(i % 1000), static_cast<int>(i % 3 == 0)};
}

CTestRow NoteRow(uint64_t i) {
    const ELobShape shapes[] = {ELobShape::kSmallRoot, ELobShape::kDataFragment, ELobShape::kLargeRoot,
                                ELobShape::kSmallRoot};
    const ELobShape shape = shapes[i % 4];
    const size_t length = shape == ELobShape::kLargeRoot ? 9000 + i % 500 : 30 + i % 200;
    CTestValue text(std::string(length, char('a' + i % 26)) + std::to_string(i));
    CTestValue wide = i % 5 == 0 ? CTestValue() : CTestValue("memo " + std::to_string(i));
    Bytes pic(20 + i % 50, uint8_t(i));
    return {static_cast<long long>(i + 1), "note " + std::to_string(i), text.Shape(shape), wide,
            CTestValue::Raw(pic).Shape(ELobShape::kDataFragment)};
}

CTestRow PersonRow(uint64_t i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08X-0000-4000-8000-%012llX", unsigned(i * 2654435761u),
                  static_cast<unsigned long long>(i));
    return {static_cast<long long>(i + 1), "Person " + std::to_string(i) + " Ærø", static_cast<int>(i % 120),
            std::to_string(i % 1000) + "." + std::to_string(i % 100), guid};
}

void Describe(CTestDatabase& db) {
    db.TornPages(true);
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("OrderID", kInt).NotNull().Column("Ordered", kDateTime).Column("Amount", kMoney);
    orders.Column("Comment", VarChar(60)).Column("Customer", Char(10)).Column("Paid", kBit);
    orders.PrimaryKey("PK_Orders", {"OrderID"});
    orders.Generate(30000, OrderRow);

    CTestTable& notes = db.AddTable("Notes");  // a heap with long values
    notes.Column("NoteID", kInt).NotNull().Column("Title", VarChar(40)).Column("Body", kText);
    notes.Column("Memo", kNText).Column("Picture", kImage);
    notes.Generate(6000, NoteRow);

    CTestTable& people = db.AddTable("People");
    people.Column("PersonID", kInt).NotNull().Column("Name", NVarChar(50)).Column("Age", kTinyInt);
    people.Column("Score", Decimal(9, 2)).Column("Key", kUniqueIdentifier);
    people.PrimaryKey("PK_People", {"PersonID"});
    people.Generate(20000, PersonRow);

    // Enough modules that the object and text catalogs span several pages.
    for (int i = 0; i < 150; ++i)
        db.AddView("V_Orders_" + std::to_string(i),
                   "CREATE VIEW V_Orders_" + std::to_string(i) + " AS SELECT * FROM Orders WHERE OrderID > " +
                       std::to_string(i));
}

std::unique_ptr<CTestDatabase> MakeDatabase(EVersion version) {
    auto db = std::make_unique<CTestDatabase>(version, version == k2000 ? u"damage2000" : u"damage2005");
    if (version == k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    Describe(*db);
    db->Build();
    return db;
}

// ---------------------------------------------------------------- rows as bytes

// A row as comparable bytes: each entry's word and payload, a long value by its content.
std::string RowKey(const std::vector<STStoreEntry>& row) {
    std::string key;
    for (const STStoreEntry& e : row) {
        const bool side = e.IsLongValue();
        std::vector<uint8_t> bytes = e.payload;
        if (side) e.ReadLongValue(bytes);
        // A long value's word carries the size of its location, not of the value.
        key += side ? 'S' : 'V';
        const uint32_t n = static_cast<uint32_t>(bytes.size());
        const uint16_t word = side ? uint16_t(0) : e.nWord;
        key.append(reinterpret_cast<const char*>(&word), 2);
        key.append(reinterpret_cast<const char*>(&n), 4);
        key.append(bytes.begin(), bytes.end());
    }
    return key;
}

std::vector<std::string> ReadRows(const CSqlTable& table) {
    std::vector<std::string> rows;
    CRecordStoreReader reader;
    if (table.m_strRecordStorePath.empty() || !reader.Open(table.m_strRecordStorePath)) return rows;
    const size_t n = static_cast<size_t>(table.m_pColumnList->GetItemCount());
    std::vector<STStoreEntry> row;
    while (n > 0 && reader.ReadRow(n, row)) rows.push_back(RowKey(row));
    return rows;
}

// ---------------------------------------------------------------- the reference

struct STRefRow {
    std::string strKey;
    uint32_t nDataPage = 0;
    std::vector<uint32_t> lobPages;  // every page its long values are read from
};

struct STRefTable {
    std::u16string strName;
    std::vector<STRefRow> rows;
};


// The text pointers of the record in one slot, in column order of the long-value columns.
std::vector<uint32_t> RecordLobPages(const std::vector<uint8_t>& image, const uint8_t* p, uint32_t slot,
                                     const CSqlTable& table) {
    std::vector<uint32_t> pages;
    const uint32_t off = LoadU16(p + page::SlotEntryPos(slot));
    if (off < page::kHeaderSize || off + 8 > page::kPageSize) return pages;
    const uint8_t* rec = p + off;
    const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
    if (off + fixedEnd + 4 > page::kPageSize) return pages;
    const uint32_t columns = LoadU16(rec + fixedEnd);
    const uint32_t bitmap = (columns + 7) / 8;
    if (!(rec[record::kStatusA] & record::kHasVariableColumns) || off + fixedEnd + 2 + bitmap + 2 > page::kPageSize)
        return pages;
    const uint32_t vars = LoadU16(rec + fixedEnd + 2 + bitmap);
    const uint32_t array = fixedEnd + 2 + bitmap + 2;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) {
        const uint8_t type = c->GetDataType();
        if ((type != 34 && type != 35 && type != 99) || c->GetXOffset() >= 0) continue;
        const uint32_t k = static_cast<uint32_t>(-c->GetXOffset());
        if (k > vars || off + array + 2 * k > page::kPageSize) continue;
        const uint32_t start = k == 1 ? array + 2 * vars : LoadU16(rec + array + 2 * (k - 2)) & record::kOffsetMask;
        const uint32_t end = LoadU16(rec + array + 2 * (k - 1)) & record::kOffsetMask;
        if (end < start + record::kTextPointerSize || off + end > page::kPageSize) continue;
        const uint8_t* pointer = rec + start;
        CollectLobPages(image, LoadU32(pointer + record::kTextPointerPage),
                        LoadU16(pointer + record::kTextPointerSlot), 0, pages);
    }
    return pages;
}

// Decodes each data page of each recovered user table on its own, so every reference row
// knows the page it lives on and the pages of its long values.
std::map<uint32_t, STRefTable> BuildReference(CSqlDataContainer& container, std::vector<uint8_t> image) {
    // The records are read as the engine reads them: with the torn bits put back.
    for (uint64_t at = 0; at + page::kPageSize <= image.size(); at += page::kPageSize)
        if (HasTornBits(image.data() + at)) RestoreTornBits(image.data() + at);
    std::map<uint32_t, STRefTable> reference;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U ") continue;
        STRefTable& ref = reference[table->GetId()];
        ref.strName = table->GetName();
        const std::vector<STPageId> pages = table->GetPageList().GetPages();
        const std::u16string wholeStore = table->m_strRecordStorePath;
        for (const STPageId id : pages) {
            const uint32_t page = id.nPage;
            table->GetPageList().RemoveAll();
            table->GetPageList().Add(id);
            table->m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
            CDataPageParser().ParseDataPages(table, container.m_strFilePath);
            const std::vector<std::string> rows = ReadRows(*table);
            fs::remove(Utf16ToUtf8(table->m_strRecordStorePath));
            const uint8_t* p = PageAt(image, page);
            const uint32_t slots = p ? LoadU16(p + page::kSlotCount) : 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                STRefRow row{rows[i], page, {}};
                // The writer puts no ghosts or stubs on these pages: row i is in slot i.
                if (rows.size() == slots) row.lobPages = RecordLobPages(image, p, static_cast<uint32_t>(i), *table);
                ref.rows.push_back(std::move(row));
            }
        }
        table->GetPageList().RemoveAll();
        for (const STPageId id : pages) table->GetPageList().Add(id);
        table->m_strRecordStorePath = wholeStore;
    }
    return reference;
}

// ---------------------------------------------------------------- damage

struct STDamageCase {
    std::string strKind;
    std::vector<uint8_t> image;
    // Pages whose rows are damaged: changed bytes outside the header's chain links.
    std::set<uint32_t> damaged;
};

bool RowBytesDiffer(const uint8_t* a, const uint8_t* b) {
    for (uint32_t i = 0; i < page::kPageSize; ++i) {
        if (i >= page::kPrevPage && i < page::kNextFile + 2) continue;
        if (a[i] != b[i]) return true;
    }
    return false;
}

std::set<uint32_t> DamagedPages(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::set<uint32_t> damaged;
    const uint32_t pages = static_cast<uint32_t>(before.size() / page::kPageSize);
    for (uint32_t p = 0; p < pages; ++p) {
        const uint64_t from = uint64_t(p) * page::kPageSize;
        if (from + page::kPageSize > after.size() || RowBytesDiffer(before.data() + from, after.data() + from))
            damaged.insert(p);
    }
    return damaged;
}

std::vector<uint32_t> Pick(std::vector<uint32_t> from, size_t n, std::mt19937& rng) {
    std::shuffle(from.begin(), from.end(), rng);
    if (from.size() > n) from.resize(n);
    return from;
}

class CDamageMaker {
public:
    CDamageMaker(CTestDatabase& db, const std::vector<uint8_t>& image, const STCatalogTargets& catalog)
        : m_db(db), m_image(image), m_catalog(catalog) {
        m_nPages = static_cast<uint32_t>(image.size() / page::kPageSize);
        for (uint32_t p = 0; p < m_nPages; ++p) {
            m_all.push_back(p);
            const uint8_t* page = image.data() + uint64_t(p) * page::kPageSize;
            if (LoadU32(page + page::kNextPage) != 0 || LoadU32(page + page::kPrevPage) != 0) m_chained.push_back(p);
        }
        for (const auto& object : db.GetObjects())
            if (auto* table = dynamic_cast<CTestTable*>(object.get()))
                m_userData.insert(m_userData.end(), table->GetDataPages().begin(), table->GetDataPages().end());
    }

    std::vector<std::string> Kinds() const {
        return {"zeroed_pages", "torn_pages", "truncated_tail", "broken_chains", "looping_chains",
                m_catalog.pszObjects, m_catalog.pszStorage, "garbage_slot_arrays"};
    }

    STDamageCase Make(const std::string& kind, double rate, uint32_t seed) {
        std::mt19937 rng(seed);
        const size_t n = std::max<size_t>(1, static_cast<size_t>(rate * m_nPages + 0.5));
        CTestDamage damage;
        if (kind == "zeroed_pages") {
            for (uint32_t p : Pick(m_all, n, rng)) damage.ZeroPage(p);
        } else if (kind == "torn_pages") {
            for (uint32_t p : Pick(m_all, n, rng)) damage.TornWithoutRepair(p, static_cast<uint8_t>(1 + rng() % 2));
        } else if (kind == "truncated_tail") {
            damage.TruncateFile(uint64_t(m_nPages - std::min<size_t>(n, m_nPages)) * page::kPageSize);
        } else if (kind == "broken_chains") {
            // Half past the end of the file, half to a page of another kind (the boot page).
            size_t i = 0;
            for (uint32_t p : Pick(m_chained, n, rng)) damage.SetNext(p, i++ % 2 ? m_nPages + 1000 : page::kBootPageNumber);
        } else if (kind == "looping_chains") {
            size_t i = 0;
            for (uint32_t p : Pick(m_chained, n, rng)) {
                const uint32_t prev = LoadU32(m_image.data() + uint64_t(p) * page::kPageSize + page::kPrevPage);
                damage.SetNext(p, i++ % 2 && prev != 0 ? prev : p);
            }
        } else if (kind == m_catalog.pszObjects || kind == m_catalog.pszStorage) {
            const uint32_t id = kind == m_catalog.pszObjects ? m_catalog.nObjects : m_catalog.nStorage;
            uint32_t garbageSeed = seed;
            for (uint32_t p : Pick(m_db.GetSystemPages(id), n, rng)) damage.GarbagePage(p, garbageSeed++);
        } else if (kind == "garbage_slot_arrays") {
            uint32_t garbageSeed = seed;
            for (uint32_t p : Pick(m_userData, n, rng)) damage.GarbageSlots(p, garbageSeed++);
        }
        STDamageCase result;
        result.strKind = kind;
        result.image = m_image;
        damage.Apply(result.image);
        result.damaged = DamagedPages(m_image, result.image);
        return result;
    }

private:
    CTestDatabase& m_db;
    const std::vector<uint8_t>& m_image;
    STCatalogTargets m_catalog;
    uint32_t m_nPages = 0;
    std::vector<uint32_t> m_all, m_chained, m_userData;
};

// ---------------------------------------------------------------- one measurement

struct STOutcome {
    uint64_t nIntact = 0, nRecovered = 0, nGarbage = 0;
    uint64_t nLostNoTable = 0, nLostNotListed = 0, nLostOther = 0;
    bool bCatalog = false;
};

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

STOutcome Measure(const std::string& path, bool is2005, const std::map<uint32_t, STRefTable>& reference,
                  const std::set<uint32_t>& damaged) {
    STOutcome outcome;
    CSqlDataContainer container;
    container.m_strFilePath = Utf8ToUtf16(path);
    CInterface2K::SetFileVersion(is2005);
    outcome.bCatalog = CInterface2K().ParseFile(&container);

    std::map<uint32_t, CSqlTable*> recovered;
    std::map<uint32_t, std::unordered_map<std::string, int64_t>> output;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U ") continue;
        recovered[table->GetId()] = table;
        auto& rows = output[table->GetId()];
        for (std::string& key : ReadRows(*table)) ++rows[key];
    }
    for (const auto& [id, ref] : reference) {
        auto& rows = output[id];
        const CSqlTable* table = recovered.count(id) ? recovered[id] : nullptr;
        for (const STRefRow& row : ref.rows) {
            bool intact = !damaged.count(row.nDataPage);
            for (uint32_t p : row.lobPages) intact = intact && !damaged.count(p);
            auto it = rows.find(row.strKey);
            const bool found = it != rows.end() && it->second > 0;
            if (found) --it->second;
            if (!intact) continue;
            ++outcome.nIntact;
            if (found) ++outcome.nRecovered;
            else if (!table) ++outcome.nLostNoTable;
            else if (!table->GetPageList().Contains(STPageId::Primary(row.nDataPage))) ++outcome.nLostNotListed;
            else ++outcome.nLostOther;
        }
    }
    for (const auto& [id, rows] : output)
        for (const auto& [key, count] : rows) outcome.nGarbage += static_cast<uint64_t>(std::max<int64_t>(count, 0));
    return outcome;
}

struct STLine {
    std::string strKind;
    double dRate;
    STOutcome outcome;
};

std::string RateText(double rate) {
    char text[16];
    std::snprintf(text, sizeof text, "%g%%", rate * 100);
    return text;
}

void RunVersion(EVersion version, const fs::path& dir, std::vector<STLine>& lines) {
    const bool is2005 = version == k2005;
    const char* label = is2005 ? "2005" : "2000";
    std::unique_ptr<CTestDatabase> db = MakeDatabase(version);
    const std::vector<uint8_t> image = db->Image();
    const std::string cleanPath = (dir / (std::string("clean") + label + ".mdf")).string();
    WriteImage(cleanPath, image);

    CSqlDataContainer clean;
    clean.m_strFilePath = Utf8ToUtf16(cleanPath);
    CInterface2K::SetFileVersion(is2005);
    if (!CInterface2K().ParseFile(&clean)) {
        std::printf("%s: the undamaged database does not recover; skipped\n", label);
        return;
    }
    const std::map<uint32_t, STRefTable> reference = BuildReference(clean, image);
    uint64_t rows = 0;
    for (const auto& [id, ref] : reference) rows += ref.rows.size();
    std::printf("%s: %zu pages, %zu user tables, %llu rows\n", label, image.size() / page::kPageSize,
                reference.size(), static_cast<unsigned long long>(rows));

    // The undamaged file measured like a damaged one: every row must come back, none extra.
    const STOutcome baseline = Measure(cleanPath, is2005, reference, {});
    std::printf("%s undamaged: %llu of %llu rows back, %llu garbage\n", label,
                static_cast<unsigned long long>(baseline.nRecovered), static_cast<unsigned long long>(baseline.nIntact),
                static_cast<unsigned long long>(baseline.nGarbage));
    CDamageMaker maker(*db, image, is2005 ? kCatalog2005 : kCatalog2000);
    std::printf("damaged: pages whose rows changed; intact: rows whose data and long-value pages are untouched;\n"
                "back%%: share of those recovered byte for byte; garbage: recovered rows the undamaged file lacks;\n"
                "lost intact rows by cause: no_table (table not rebuilt), unlisted (page missing from the\n"
                "table's IAM page list), other (decoded differently)\n");
    std::printf("%-28s %6s %8s %8s %7s %8s %8s %8s %8s\n", "kind", "rate", "damaged", "intact", "back%", "garbage",
                "no_table", "unlisted", "other");
    uint32_t seed = 1;
    const std::string damagedPath = (dir / (std::string("damaged") + label + ".mdf")).string();
    for (const std::string& kind : maker.Kinds()) {
        for (double rate : kRates) {
            const STDamageCase c = maker.Make(kind, rate, seed++);
            WriteImage(damagedPath, c.image);
            const STOutcome o = Measure(damagedPath, is2005, reference, c.damaged);
            const std::string name = std::string(label) + ":" + kind;
            std::printf("%-28s %6s %8zu %8llu %7.2f %8llu %8llu %8llu %8llu\n", name.c_str(), RateText(rate).c_str(),
                        c.damaged.size(), static_cast<unsigned long long>(o.nIntact),
                        o.nIntact ? 100.0 * double(o.nRecovered) / double(o.nIntact) : 100.0,
                        static_cast<unsigned long long>(o.nGarbage), static_cast<unsigned long long>(o.nLostNoTable),
                        static_cast<unsigned long long>(o.nLostNotListed),
                        static_cast<unsigned long long>(o.nLostOther));
            std::fflush(stdout);
            lines.push_back({name, rate, o});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    char pattern[] = "/tmp/tarnwick_damage_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return 1;
    const fs::path dir = made;
    std::vector<STLine> lines;
    if (which == "2000" || which == "all") RunVersion(k2000, dir, lines);
    if (which == "2005" || which == "all") RunVersion(k2005, dir, lines);
    std::printf("\n");
    for (const STLine& line : lines) {
        const STOutcome& o = line.outcome;
        std::printf("%s %s intact_rows_recovered=%.2f%% garbage_rows=%llu\n", line.strKind.c_str(),
                    RateText(line.dRate).c_str(), o.nIntact ? 100.0 * double(o.nRecovered) / double(o.nIntact) : 100.0,
                    static_cast<unsigned long long>(o.nGarbage));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
