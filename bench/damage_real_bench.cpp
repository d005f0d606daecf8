// How much of a real damaged file comes back. One file written by a real server is damaged
// in one way per run, recovered as `tarnwick recover FILE --csv DIR --json` recovers it, and
// its CSV files are compared with the rows the file is known to hold (expected/NAME.rows.json.gz,
// as multisets, in the canonical text of that file). A row is intact when none of its data or
// long-value pages was hit; those are the rows that must come back.
//   damage_real_bench FILE pages                print the file's page count
//   damage_real_bench FILE KIND FIRST COUNT     COUNT runs from FIRST
// KIND: page (page FIRST.. zeroed alone), zero1 / zero5 / zero20 and rand1 / rand5 / rand20 (that
// share of the pages zeroed or overwritten with random bytes; FIRST.. are the seeds), tail10 /
// tail30 / tail50 (that share cut off the end; FIRST and COUNT are ignored), stripe_start /
// stripe_end / stripe_middle (128 random bytes in every 128 KB, as ransomware that encrypts only
// stripes of a file leaves it: at the start, the end or the middle of every 16th page; FIRST..
// are the pages' place in their 16, 0 to 15).
// One line per run:
//   RUN FILE KIND PARAM intact=N exact=N lost=N reported_lost=N garbage=N other_rows=N exit=C complete=0|1
//       unnamed=N inferred=N named_intact=N named_exact=N silent_tables=N wrong_tables=N any_loss=0|1
//       output_failed=0|1 seconds=S hit=N hit_exact=N altered=N silent=TABLES wrong=TABLES
// exact: intact rows back with their values under their table's name; unnamed: back with their
// values under a placeholder table (the table's name lost); inferred: back under columns
// inferred from the records; lost: intact rows back in none of these forms; reported_lost: the
// rows the report calls lost; garbage: rows of the known tables that the file does not hold;
// other_rows: rows of tables the file does not name (placeholders for what the catalog lost);
// hit: rows with a page hit; hit_exact: of those, the rows back exactly (the rows back exactly
// beyond the intact ones); altered: rows back that the file does not hold, in tables that name
// no fallback (whose rows the report says are read under columns it guessed or laid out), other
// than a row of the file with NULL where values were lost that the table's rows_damaged counts.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/common/MiniJson.h"
#include "../tests/common/RealValues.h"
#include "../tests/export/CsvReader.h"
#include "util/RecoveryInput.h"
#include "Cli.h"
#include "LobPages.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "pages/ByteOrder.h"
#include "pages/PageSource.h"
#include "pages/TornBits.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"


using namespace ferrox;
using benchlob::CollectLobPages;
using benchlob::PageAt;
namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::optional<std::string>>;

// The bytes damaged in place for each page of file 1: p × 8192 of a data file, or every copy
// of the page a tape-format backup holds (904 and later write the first extents twice).
using PageSpots = std::map<uint32_t, std::vector<uint64_t>>;

// ---------------------------------------------------------------- the truth

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> Canonical(int xtype, std::optional<std::string> text) {
    if (!text) return text;
    if (xtype == xtype::kFloat) return realrows::ValueText<double>(*text);
    if (xtype == xtype::kReal) return realrows::ValueText<float>(*text);
    if (realrows::IsBinaryType(static_cast<uint8_t>(xtype))) return realrows::LowerHex(*text);
    return text;
}

struct STTruthTable {
    std::string strName;      // as the rows file names it
    uint32_t nId = 0;         // its object id
    std::string strCsv;       // the CSV file the clean recovery writes it to
    std::vector<int> types;   // the xtypes of the stored columns
    std::vector<Row> rows;    // sorted
    // Per row of the clean recovery's page walk: the pages it lives on (data page first).
    std::vector<std::vector<uint32_t>> rowPages;
};

// ---------------------------------------------------------------- the pages of each row


// The rows of one data page as the decoder takes them (no ghosts, no forwarding stubs), each
// with the pages its long values and off-row values occupy.
void WalkPage(const std::vector<uint8_t>& image, uint32_t pageNo, const CSqlTable& table, bool is2000,
              std::vector<std::vector<uint32_t>>& rows) {
    const uint8_t* p = PageAt(image, pageNo);
    if (!p || LoadU16(p) != page::kDataPage) return;
    // The maps of a table may name another object's page; the decoder leaves it out.
    const bool own = table.GetAllocUnitId() != 0
                         ? page::IsPageOfAllocUnit(LoadU16(p + page::kIndexId2005Hi), LoadU32(p + page::kObjectId),
                                                   table.GetAllocUnitId(), table.GetId())
                         : !is2000 || LoadU32(p + page::kObjectId) == table.GetId();
    if (!own) return;
    const uint32_t slots = LoadU16(p + page::kSlotCount);
    for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
        const uint32_t off = LoadU16(p + page::SlotEntryPos(s));
        if (off < page::kHeaderSize || off + 4 >= page::kPageSize) continue;
        const uint8_t* rec = p + off;
        const uint8_t type = record::RecordType(rec[record::kStatusA]);
        if (type == record::kGhostDataRecord || type == record::kForwardingStub) continue;
        const int32_t fixedEnd = LoadI16(rec + record::kFixedEnd);
        if (fixedEnd <= 0 || off + fixedEnd + 2u >= page::kPageSize) continue;
        const int32_t columns = LoadI16(rec + fixedEnd);
        if (columns <= 0) continue;
        const uint32_t bitmap = (uint32_t(columns) + 7) / 8;
        std::vector<uint32_t> pages{pageNo};
        const bool hasVars = rec[record::kStatusA] & record::kHasVariableColumns;
        const uint32_t vars = hasVars && off + fixedEnd + 2 + bitmap + 2 <= page::kPageSize
                                  ? LoadU16(rec + fixedEnd + 2 + bitmap) : 0;
        const uint32_t array = fixedEnd + 2 + bitmap + 2;
        for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c && vars; c = c->m_pNext) {
            if (c->GetXOffset() >= 0) continue;
            const uint32_t k = static_cast<uint32_t>(-c->GetXOffset());
            if (k > vars || off + array + 2 * k > page::kPageSize) continue;
            const uint16_t endEntry = LoadU16(rec + array + 2 * (k - 1));
            const uint32_t start = k == 1 ? array + 2 * vars : LoadU16(rec + array + 2 * (k - 2)) & record::kOffsetMask;
            const uint32_t end = endEntry & record::kOffsetMask;
            if (end <= start || off + end > page::kPageSize) continue;
            const uint8_t* value = rec + start;
            const uint8_t t = c->GetDataType();
            if (t == 34 || t == 35 || t == 99) {
                if (end - start >= record::kTextPointerSize)
                    CollectLobPages(image, LoadU32(value + record::kTextPointerPage),
                                    LoadU16(value + record::kTextPointerSlot), 0, pages);
            } else if (endEntry & record::kComplexColumn) {
                for (uint32_t j = 1; record::kOffRowLinkSize * (j + 1) <= end - start; ++j) {
                    const uint8_t* link = value + record::kOffRowLinkSize * j;
                    CollectLobPages(image, LoadU32(link + record::kOffRowLinkPage),
                                    LoadU16(link + record::kOffRowLinkSlot), 0, pages);
                }
            }
        }
        rows.push_back(std::move(pages));
    }
}

void SelectReader(int version) {
    if (version >= 655)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(version >= 600);
}

// Where each page of file 1 lies in a tape-format backup: every 512-byte block whose page
// header names that page of file 1 (blocks are 512-byte aligned in the stream), the page then
// skipped whole so that no row inside it is taken for a header.
PageSpots FindBackupPages(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& image) {
    PageSpots spots;
    for (uint64_t at = 0; at + page::kPageSize <= bytes.size(); at += page::kSectorSize) {
        const uint8_t* p = bytes.data() + at;
        if (!page::IsKnownPageKind(LoadU16(p + page::kHeaderWord)) || LoadU16(p + page::kThisFile) != 1) continue;
        const uint32_t no = LoadU32(p + page::kThisPage);
        const uint8_t* served = PageAt(image, no);
        if (!served || LoadU16(served + page::kHeaderWord) != LoadU16(p + page::kHeaderWord)) continue;
        spots[no].push_back(at);
        at += page::kPageSize - page::kSectorSize;
    }
    return spots;
}

// The file a run damages, and file 1 of the database it holds as the page walk reads it.
struct STInput {
    fs::path path;
    bool bBackup = false;
    std::vector<uint8_t> bytes;  // the file as it lies on disk
    std::vector<uint8_t> image;  // file 1 of the database: page p at p × 8192
    PageSpots spots;
    std::string strSkip;         // why the file is not measured; empty: it is
};

STInput LoadInput(const fs::path& path) {
    STInput in;
    in.path = path;
    const std::string text = ReadText(path.string());
    in.bytes.assign(text.begin(), text.end());
    if (text.rfind("MSSQLBAK", 0) == 0) {
        in.strSkip = "a compressed backup: its pages lie in compressed chunks, so they cannot be damaged in place";
        return in;
    }
    in.bBackup = text.rfind("TAPE", 0) == 0;
    if (!in.bBackup) {
        in.image = in.bytes;
        for (uint32_t p = 0; uint64_t(p + 1) * page::kPageSize <= in.image.size(); ++p)
            in.spots[p] = {uint64_t(p) * page::kPageSize};
        return in;
    }
    tarnwick::STBackupInput backup;
    std::string why;
    if (!tarnwick::OpenBackupInput({path.string()}, 0, &backup, &why)) {
        in.strSkip = "the backup does not open: " + why;
        return in;
    }
    in.image.assign(backup.pSource->GetSize(1) / page::kPageSize * page::kPageSize, 0);
    for (uint64_t at = 0; at < in.image.size(); at += page::kPageSize)
        backup.pSource->ReadAt(1, at, in.image.data() + at, page::kPageSize);
    in.spots = FindBackupPages(in.bytes, in.image);
    return in;
}

std::vector<STTruthTable> BuildTruth(const STInput& input) {
    std::vector<STTruthTable> truth;
    const fs::path& mdf = input.path;
    const std::string name = mdf.filename().string();
    const fs::path expectedDir = mdf.parent_path() / "expected";
    const testjson::CValue catalog = testjson::CParser(ReadText((expectedDir / (name + ".json")).string())).Parse();
    const testjson::CValue rowsFile = testjson::CParser(realrows::ReadGzip((expectedDir / (name + ".rows.json.gz")).string())).Parse();

    std::vector<uint8_t> image = input.image;
    for (uint64_t at = 0; at + page::kPageSize <= image.size(); at += page::kPageSize)
        if (HasTornBits(image.data() + at)) RestoreTornBits(image.data() + at);
    CSqlDataContainer container;
    container.m_strFilePath = Utf8ToUtf16(mdf.string());
    SelectReader(std::atoi(name.c_str()));
    // A backup's pages are read through its name, as the command line reads them.
    tarnwick::STBackupInput backup;
    std::unique_ptr<CPageSourceBinding> binding;
    std::string why;
    if (input.bBackup && tarnwick::OpenBackupInput({mdf.string()}, 0, &backup, &why))
        binding = std::make_unique<CPageSourceBinding>(container.m_strFilePath, backup.pSource);
    CInterface2K().ParseFile(&container);
    std::map<std::string, const tarnwick::names::STExportTable*> byName;
    const auto plan = tarnwick::names::BuildExportPlan(&container);
    for (const auto& entry : plan) {
        const std::string rowsName =
            (entry.strSchema == u"dbo" ? "" : Utf16ToUtf8(entry.strSchema) + ".") + Utf16ToUtf8(entry.strName);
        byName[rowsName] = &entry;
    }

    for (const testjson::CValue& t : catalog["tables"].items) {
        STTruthTable table;
        const std::string schema = t["schema"].strValue;
        table.strName = (schema.empty() || schema == "dbo" ? "" : schema + ".") + t["name"].strValue;
        table.nId = static_cast<uint32_t>(t["id"].dValue);
        for (const testjson::CValue& c : t["columns"].items)
            if (!c["computed"].bValue) table.types.push_back(static_cast<int>(c["xtype"].dValue));
        for (const testjson::CValue& values : rowsFile["tables"][table.strName].items) {
            Row row;
            for (size_t i = 0; i < values.items.size() && i < table.types.size(); ++i)
                row.push_back(Canonical(table.types[i], values.items[i].IsNull()
                                                            ? std::nullopt
                                                            : std::optional<std::string>(values.items[i].strValue)));
            table.rows.push_back(std::move(row));
        }
        std::sort(table.rows.begin(), table.rows.end());
        auto it = byName.find(table.strName);
        if (it == byName.end()) {
            std::fprintf(stderr, "%s: table %s is not recovered from the undamaged file\n", name.c_str(),
                         table.strName.c_str());
        } else {
            std::u16string file = it->second->strFileName;
            table.strCsv = Utf16ToUtf8(file.substr(0, file.size() - 4)) + ".csv";
            for (const STPageId page : it->second->pTable->GetPageList().GetPages())
                WalkPage(image, page.nPage, *it->second->pTable, std::atoi(name.c_str()) < 600, table.rowPages);
            if (table.rowPages.size() != table.rows.size())
                std::fprintf(stderr, "%s: table %s: the page walk finds %zu rows, the file holds %zu\n", name.c_str(),
                             table.strName.c_str(), table.rowPages.size(), table.rows.size());
        }
        truth.push_back(std::move(table));
    }
    return truth;
}

// ---------------------------------------------------------------- one run

struct STRun {
    std::vector<uint8_t> image;  // the damaged file as written to disk
    std::set<uint32_t> hit;      // pages changed or cut off
};

// A cut keeps whole units: pages of a data file, 512-byte blocks of a backup.
STRun MakeDamage(const std::vector<uint8_t>& original, const PageSpots& spots, uint32_t cutUnit,
                 const std::string& kind, uint32_t param) {
    STRun run;
    run.image = original;
    std::vector<uint32_t> all;
    for (const auto& [page, where] : spots) all.push_back(page);
    auto each = [&](uint32_t p, auto&& fn) {
        for (uint64_t at : spots.at(p)) fn(run.image.data() + at);
        run.hit.insert(p);
    };
    auto zero = [](uint8_t* at) { std::fill_n(at, page::kPageSize, 0); };
    if (kind == "page") {
        if (spots.count(param)) each(param, zero);
    } else if (kind.rfind("zero", 0) == 0 || kind.rfind("rand", 0) == 0) {
        const int percent = std::atoi(kind.c_str() + 4);
        std::mt19937 rng(param * 7919u + uint32_t(percent));
        std::shuffle(all.begin(), all.end(), rng);
        const size_t n = std::max<size_t>(1, (all.size() * size_t(percent) + 50) / 100);
        for (size_t i = 0; i < n && i < all.size(); ++i) {
            if (kind[0] == 'z')
                each(all[i], zero);
            else
                each(all[i], [&](uint8_t* at) {
                    for (uint32_t b = 0; b < page::kPageSize; ++b) at[b] = static_cast<uint8_t>(rng());
                });
        }
    } else if (kind.rfind("stripe_", 0) == 0) {
        // Every 128 KB of the file from the page's place in its 16 on, the stripe's place in the
        // page as the kind says: by the file's bytes, so that a backup is striped as ransomware
        // stripes it, whatever its pages' places.
        constexpr uint64_t kStripe = 128, kPeriod = 16 * uint64_t(page::kPageSize);
        const uint64_t at = kind == "stripe_start" ? 0
                            : kind == "stripe_end" ? page::kPageSize - kStripe
                                                   : (page::kPageSize - kStripe) / 2;
        const uint64_t first = uint64_t(param % 16) * page::kPageSize + at;
        std::mt19937 rng(param * 104729u + uint32_t(at));
        for (uint64_t off = first; off + kStripe <= run.image.size(); off += kPeriod)
            for (uint64_t b = 0; b < kStripe; ++b) run.image[off + b] = static_cast<uint8_t>(rng());
        for (const auto& [page, where] : spots)
            for (uint64_t start : where) {
                // The first stripe that ends past the page's start.
                const uint64_t from = start + 1 > first + kStripe ? start + 1 - kStripe - first : 0;
                const uint64_t stripe = first + (from + kPeriod - 1) / kPeriod * kPeriod;
                if (stripe < start + page::kPageSize && stripe + kStripe <= run.image.size()) run.hit.insert(page);
            }
    } else if (kind.rfind("tail", 0) == 0) {
        const int percent = std::atoi(kind.c_str() + 4);
        const uint64_t cut = original.size() - (uint64_t(original.size()) * uint64_t(percent) + 50) / 100;
        run.image.resize(cut / cutUnit * cutUnit);
        for (const auto& [page, where] : spots)
            for (uint64_t at : where)
                if (at + page::kPageSize > run.image.size()) run.hit.insert(page);
    }
    return run;
}

size_t CountCommon(std::vector<Row> got, const std::vector<Row>& want, size_t* extra) {
    std::sort(got.begin(), got.end());
    size_t common = 0;
    size_t i = 0, j = 0;
    while (i < got.size() && j < want.size()) {
        if (got[i] < want[j]) ++i;
        else if (want[j] < got[i]) ++j;
        else {
            ++common;
            ++i;
            ++j;
        }
    }
    *extra = got.size() - common;
    return common;
}

struct STOutcome {
    uint64_t nIntact = 0, nExact = 0, nLost = 0, nReportedLost = 0, nGarbage = 0, nOtherRows = 0;
    // Intact rows back with their values exact under a placeholder table's name, and intact
    // rows back under columns inferred from the records: not lost, but not exact either.
    uint64_t nUnnamed = 0, nInferred = 0;
    // Intact rows of the tables the run still names (in its tables or its loss lines), and of
    // those the rows back exactly under the table's name.
    uint64_t nNamedIntact = 0, nNamedExact = 0;
    // Tables whose intact rows are not all back exactly (missing, or a value differs) while no
    // loss line names them, and tables holding rows the file does not hold with no loss line.
    uint32_t nSilentTables = 0, nWrongTables = 0;
    bool bAnyLoss = false;       // some row of the file is not back exactly, or a row is garbage
    bool bOutputFailed = false;  // an output was not written whole, or the run failed
    std::string strSilent;       // the tables silently short, for a closer look
    std::string strWrong;        // the tables with rows the file does not hold and no loss line
    // Rows with a page hit, those of them back exactly, and rows back that the file does not
    // hold without the report naming them as damaged.
    uint64_t nHit = 0, nHitExact = 0, nAltered = 0;
    int nExit = 0;
    bool bComplete = false;
    double dSeconds = 0;  // the recovery alone: a run that takes long on these small files hangs
};

// The rows of want that got does not hold, as a multiset (both sorted).
std::vector<Row> Missing(std::vector<Row> got, const std::vector<Row>& want) {
    std::sort(got.begin(), got.end());
    std::vector<Row> missing;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    return missing;
}

// Of the rows got holds that want does not, those no missing row of want explains with NULL
// where a value was lost: values written as if whole that the file does not hold, whatever
// the report counts as damaged. Each missing row explains one row back.
uint64_t CountUnexplained(std::vector<Row> got, const std::vector<Row>& want) {
    std::sort(got.begin(), got.end());
    std::vector<Row> extra, missing;
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::vector<bool> used(missing.size(), false);
    uint64_t unexplained = 0;
    for (const Row& row : extra) {
        bool explained = false;
        for (size_t m = 0; m < missing.size() && !explained; ++m) {
            if (used[m] || missing[m].size() != row.size()) continue;
            bool fits = true;
            for (size_t i = 0; i < row.size() && fits; ++i) fits = !row[i] || row[i] == missing[m][i];
            if (fits) used[m] = explained = true;
        }
        unexplained += !explained;
    }
    return unexplained;
}

bool IsInferred(const csvtest::STCsvFile& csv) {
    return !csv.records.empty() && !csv.records[0].empty() && csv.records[0][0] &&
           csv.records[0][0]->rfind("Inferred", 0) == 0;
}

std::vector<Row> CanonicalRows(const csvtest::STCsvFile& csv, const std::vector<int>& types) {
    std::vector<Row> rows;
    for (size_t r = 1; r < csv.records.size(); ++r) {
        if (csv.records[r].size() != types.size()) continue;
        Row row;
        for (size_t i = 0; i < types.size(); ++i) row.push_back(Canonical(types[i], csv.records[r][i]));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A loss line is at a table when it starts with the table's name, or, for a table whose name
// the run lost, when it names the table's object id.
bool NamesTable(const std::string& line, const STTruthTable& table) {
    if (line.rfind(table.strName + ": ", 0) == 0) return true;
    const std::string id = "id " + std::to_string(table.nId);
    for (size_t at = line.find(id); at != std::string::npos; at = line.find(id, at + 1)) {
        const size_t end = at + id.size();
        if ((at == 0 || line[at - 1] == ' ' || line[at - 1] == '(') && (end == line.size() || !std::isdigit(line[end])))
            return true;
    }
    return false;
}

// A recovery still running after TARNWICK_BENCH_RUN_LIMIT seconds (default 60) hangs: the run is
// named on stderr and the process ends, so that a hang shows instead of stalling the benchmark.
char g_szRunning[512];
void OnRunLimit(int) {
    const char prefix[] = "HANG ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, g_szRunning, std::strlen(g_szRunning));
    ::_exit(4);
}

unsigned RunLimitSeconds() {
    const char* limit = std::getenv("TARNWICK_BENCH_RUN_LIMIT");
    return limit && std::atoi(limit) > 0 ? static_cast<unsigned>(std::atoi(limit)) : 60;
}


// A table's name as one field of a run's line.
std::string FieldText(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Every output is written whole: each path is named, no folder is marked incomplete.
bool OutputsWhole(const testjson::CValue& json) {
    if (!json["error"].IsNull() || json["output_folder"].IsNull() || json["csv_folder"].IsNull() ||
        json["sqlite"].IsNull())
        return false;
    std::error_code ec;
    return !fs::exists(fs::path(json["output_folder"].strValue) / "INCOMPLETE.txt", ec) &&
           !fs::exists(fs::path(json["csv_folder"].strValue) / "INCOMPLETE.txt", ec);
}

STOutcome Measure(const std::vector<STTruthTable>& truth, const STRun& run, bool backup, const fs::path& dir) {
    const std::string path = (dir / (backup ? "damaged.bak" : "damaged.mdf")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(run.image.data()), static_cast<std::streamsize>(run.image.size()));
    }
    // TARNWICK_DAMAGED_COPY=PATH keeps the damaged file of the (last) run for a closer look.
    if (const char* keep = std::getenv("TARNWICK_DAMAGED_COPY")) {
        std::error_code ec;
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing, ec);
    }
    // Every output is written, as one bad page must stop none of them.
    const fs::path csvRoot = dir / "csv", outRoot = dir / "out", sqlite = dir / "recovered.db";
    fs::create_directories(csvRoot);
    fs::create_directories(outRoot);
    std::ostringstream out, err;
    STOutcome o;
    const auto start = std::chrono::steady_clock::now();
    ::signal(SIGALRM, OnRunLimit);
    ::alarm(RunLimitSeconds());
    o.nExit = tarnwick::RunCli({"recover", path, "--json", "--csv", csvRoot.string(), "--out", outRoot.string(),
                                "--sqlite", sqlite.string()},
                               out, err, {});
    ::alarm(0);
    o.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const testjson::CValue json = testjson::CParser(out.str()).Parse();
    o.bComplete = json["complete"].bValue;
    // A refusal (exit 2) fails the outputs only where the file held rows to give back.
    o.bOutputFailed = o.nExit == 1 || (o.nExit != 2 && !OutputsWhole(json));
    std::set<std::string> present;
    // By the table's name as the rows file names it: the rows the report names as damaged, and
    // whether a fallback (columns guessed, laid out, inferred) is named at the table.
    std::map<std::string, uint64_t> rowsDamaged;
    std::set<std::string> withFallbacks;
    for (const testjson::CValue& t : json["tables"].items) {
        const std::string schema = t["schema"].strValue;
        const std::string rowsName = (schema.empty() || schema == "dbo" ? "" : schema + ".") + t["name"].strValue;
        present.insert(rowsName);
        rowsDamaged[rowsName] += static_cast<uint64_t>(t["damage"]["rows_damaged"].dValue);
        if (!t["damage"]["fallbacks"].items.empty()) withFallbacks.insert(rowsName);
        const testjson::CValue& damage = t["damage"];
        if (damage.eKind == testjson::CValue::kObject) {
            o.nReportedLost += static_cast<uint64_t>(damage["rows_lost"].dValue);
        } else {
            const double lost = t["catalog_rows"].dValue - t["decoded_rows"].dValue;
            if (lost > 0) o.nReportedLost += static_cast<uint64_t>(lost);
        }
    }
    std::vector<bool> lossLine(truth.size(), false), named(truth.size(), false);
    for (size_t t = 0; t < truth.size(); ++t) {
        named[t] = present.count(truth[t].strName) > 0;
        for (const testjson::CValue& line : json["losses"].items)
            if (NamesTable(line.strValue, truth[t])) lossLine[t] = named[t] = true;
    }
    const std::string folder = json["csv_folder"].strValue;
    std::set<std::string> known;
    // Per table: its intact rows not back by name, and the rows it still misses.
    std::vector<uint64_t> shortfall(truth.size(), 0), notExact(truth.size(), 0);
    std::vector<std::vector<Row>> missing(truth.size());
    for (size_t t = 0; t < truth.size(); ++t) {
        const STTruthTable& table = truth[t];
        known.insert(table.strCsv);
        uint64_t intact = 0;
        for (const auto& pages : table.rowPages) {
            bool whole = true;
            for (uint32_t p : pages) whole = whole && !run.hit.count(p);
            intact += whole;
        }
        // A page walk that disagrees with the file's rows counts every row as intact.
        if (table.rowPages.size() != table.rows.size()) intact = table.rows.size();
        std::vector<Row> got;
        uint64_t inferredRows = 0;
        if (!folder.empty() && !table.strCsv.empty() && present.count(table.strName)) {
            const csvtest::STCsvFile csv = csvtest::Parse(ReadText(folder + "/" + table.strCsv));
            if (IsInferred(csv))
                inferredRows = csv.records.size() - 1;
            else
                got = CanonicalRows(csv, table.types);
        }
        size_t extra = 0;
        const uint64_t common = CountCommon(got, table.rows, &extra);
        const uint64_t exact = std::min<uint64_t>(common, intact);
        const uint64_t inferred = std::min<uint64_t>(inferredRows, intact - exact);
        const uint64_t hit = table.rows.size() - std::min<uint64_t>(intact, table.rows.size());
        o.nHit += hit;
        o.nHitExact += std::min<uint64_t>(hit, common - exact);
        const uint64_t namedDamaged = rowsDamaged.count(table.strName) ? rowsDamaged[table.strName] : 0;
        if (!withFallbacks.count(table.strName)) {
            // Rows the report counts as damaged excuse their NULLs, never a value that differs.
            const uint64_t unexplained = extra ? CountUnexplained(got, table.rows) : 0;
            const uint64_t nulled = extra - unexplained;
            o.nAltered += unexplained + nulled - std::min<uint64_t>(nulled, namedDamaged);
        }
        o.nIntact += intact;
        o.nExact += exact;
        o.nInferred += inferred;
        o.nGarbage += extra;
        if (named[t]) {
            o.nNamedIntact += intact;
            o.nNamedExact += exact;
        }
        o.bAnyLoss = o.bAnyLoss || common < table.rows.size() || extra > 0;
        if (extra > 0 && !lossLine[t]) {
            ++o.nWrongTables;
            o.strWrong += (o.strWrong.empty() ? "" : ",") + FieldText(table.strName) + ":" + std::to_string(extra);
        }
        notExact[t] = intact - exact;
        shortfall[t] = intact - exact - inferred;
        if (shortfall[t] > 0 && inferredRows == 0) missing[t] = Missing(std::move(got), table.rows);
    }
    std::vector<uint64_t> inferredPlaceholders;
    if (!folder.empty()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".csv" || known.count(entry.path().filename().string())) continue;
            const csvtest::STCsvFile csv = csvtest::Parse(ReadText(entry.path().string()));
            const uint64_t rows = csv.records.empty() ? 0 : csv.records.size() - 1;
            o.nOtherRows += rows;
            if (rows == 0) continue;
            // A placeholder table's rows go to the known table whose missing rows they match best.
            size_t best = truth.size();
            uint64_t bestCommon = 0;
            for (size_t t = 0; t < truth.size(); ++t) {
                if (shortfall[t] == 0 || csv.records[0].size() != truth[t].types.size()) continue;
                size_t extra = 0;
                const uint64_t common = CountCommon(CanonicalRows(csv, truth[t].types), missing[t], &extra);
                if (common > bestCommon) {
                    bestCommon = common;
                    best = t;
                }
            }
            if (best < truth.size()) {
                const uint64_t back = std::min(bestCommon, shortfall[best]);
                o.nUnnamed += back;
                shortfall[best] -= back;
            } else if (IsInferred(csv)) {
                inferredPlaceholders.push_back(rows);
            }
        }
    }
    // Rows under inferred columns of tables the catalog lost, the largest first: each given to
    // the table short of the fewest rows that are still as many, else of the most.
    std::sort(inferredPlaceholders.rbegin(), inferredPlaceholders.rend());
    for (const uint64_t rows : inferredPlaceholders) {
        size_t to = truth.size();
        for (size_t t = 0; t < truth.size(); ++t)
            if (shortfall[t] >= rows && (to == truth.size() || shortfall[t] < shortfall[to])) to = t;
        if (to == truth.size()) to = size_t(std::max_element(shortfall.begin(), shortfall.end()) - shortfall.begin());
        if (to < truth.size() && shortfall[to] > 0) {
            const uint64_t back = std::min<uint64_t>(rows, shortfall[to]);
            o.nInferred += back;
            shortfall[to] -= back;
        }
    }
    if (o.nExit == 2 && o.nIntact > 0) o.bOutputFailed = true;
    for (size_t t = 0; t < truth.size(); ++t) {
        o.nLost += shortfall[t];
        // A table the run no longer names whose rows all came back under a placeholder is
        // named by that placeholder's loss lines; any other shortfall needs a line of its own.
        const bool placed = !present.count(truth[t].strName) && shortfall[t] == 0;
        if (notExact[t] > 0 && !lossLine[t] && !placed) {
            ++o.nSilentTables;
            o.strSilent += (o.strSilent.empty() ? "" : ",") + FieldText(truth[t].strName) + ":" +
                           std::to_string(notExact[t]);
        }
    }
    std::error_code ec;
    fs::remove_all(csvRoot, ec);
    fs::remove_all(outRoot, ec);
    fs::remove(sqlite, ec);
    fs::remove(path, ec);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: damage_real_bench FILE pages | FILE KIND FIRST COUNT\n");
        return 2;
    }
    const fs::path file = argv[1];
    const std::string kind = argv[2];
    STInput input = LoadInput(file);
    const std::string name = file.filename().string();
    if (input.strSkip.empty() && !fs::exists(file.parent_path() / "expected" / (name + ".rows.json.gz")))
        input.strSkip = "no expected rows";
    if (!input.strSkip.empty()) {
        // Said once per file, by its page count; its runs are left out.
        if (kind == "pages") std::printf("0 SKIP %s: %s\n", name.c_str(), input.strSkip.c_str());
        return 0;
    }
    const uint32_t pages = static_cast<uint32_t>(input.image.size() / page::kPageSize);
    if (kind == "pages") {
        std::printf("%u\n", pages);
        return 0;
    }
    uint32_t first = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 0;
    uint32_t count = argc > 4 ? static_cast<uint32_t>(std::atoi(argv[4])) : 1;
    if (kind.rfind("tail", 0) == 0) {
        first = 0;
        count = 1;
    }
    char pattern[] = "/tmp/tarnwick_damage_real_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return 1;
    const fs::path dir = made;
    const std::vector<STTruthTable> truth = BuildTruth(input);
    const uint32_t cutUnit = input.bBackup ? page::kSectorSize : page::kPageSize;
    for (uint32_t param = first; param < first + count; ++param) {
        if (kind == "page" && param >= pages) break;
        // A page the backup does not hold cannot be damaged in it.
        if (kind == "page" && !input.spots.count(param)) continue;
        std::snprintf(g_szRunning, sizeof g_szRunning, "%s %s %u\n", name.c_str(), kind.c_str(), param);
        const STOutcome o = Measure(truth, MakeDamage(input.bytes, input.spots, cutUnit, kind, param), input.bBackup, dir);
        std::printf("RUN %s %s %u intact=%llu exact=%llu lost=%llu reported_lost=%llu garbage=%llu other_rows=%llu "
                    "exit=%d complete=%d unnamed=%llu inferred=%llu named_intact=%llu named_exact=%llu "
                    "silent_tables=%u wrong_tables=%u any_loss=%d output_failed=%d seconds=%.2f "
                    "hit=%llu hit_exact=%llu altered=%llu silent=%s wrong=%s\n",
                    name.c_str(), kind.c_str(), param, static_cast<unsigned long long>(o.nIntact),
                    static_cast<unsigned long long>(o.nExact), static_cast<unsigned long long>(o.nLost),
                    static_cast<unsigned long long>(o.nReportedLost), static_cast<unsigned long long>(o.nGarbage),
                    static_cast<unsigned long long>(o.nOtherRows), o.nExit, o.bComplete ? 1 : 0,
                    static_cast<unsigned long long>(o.nUnnamed), static_cast<unsigned long long>(o.nInferred),
                    static_cast<unsigned long long>(o.nNamedIntact), static_cast<unsigned long long>(o.nNamedExact),
                    o.nSilentTables, o.nWrongTables, o.bAnyLoss ? 1 : 0, o.bOutputFailed ? 1 : 0, o.dSeconds,
                    static_cast<unsigned long long>(o.nHit), static_cast<unsigned long long>(o.nHitExact),
                    static_cast<unsigned long long>(o.nAltered), o.strSilent.empty() ? "-" : o.strSilent.c_str(),
                    o.strWrong.empty() ? "-" : o.strWrong.c_str());
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
