#include "salvage/InferredColumns.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "salvage/ColumnFacts.h"
#include "salvage/GuessedColumns.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlObject.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/CompressedFormat.h"
#include "salvage/LongValuePeek.h"
#include "salvage/SampledRecord.h"
#include "records/SqlIAMPageParser.h"

namespace ferrox {

namespace {

constexpr int32_t kRecordHeader = 4;
constexpr size_t kSampledPages = 8;
constexpr uint8_t kBinaryType = 173;
constexpr uint8_t kVarBinaryType = 165;
constexpr int16_t kMaxLength = -1;
constexpr int32_t kMaxFixedPart = 8000;
// Records a type guess weighs, and the first bytes of a long value it looks at.
constexpr size_t kGuessPages = 64;
constexpr size_t kGuessRecords = 2000;
// And no more of their bytes than this: a wrecked file may leave hundreds of units to weigh.
constexpr size_t kGuessBytes = size_t(1) << 20;
constexpr size_t kLongValuePeek = 64;
constexpr size_t kLeastRecordsToGuess = 20;

// What the sampled records show: the longest fixed part and the most columns and variable
// columns, how often each null bit is set, and whether the fixed part is the same throughout.
// A compressed table's records say nothing of their columns' places or types (a CD record keeps
// no fixed part): without the catalog's column definitions no row of it is read, rather than
// garbage.
constexpr const char* kCompressedWithoutColumns =
    "its column definitions are lost and its records are compressed (CD records), whose columns cannot be told "
    "from them: its rows were not recovered";

struct STShape {
    size_t nRecords = 0;
    int32_t nFixedEnd = 0;
    bool bFixedVaries = false;
    int32_t nColumns = 0;
    int32_t nVariable = 0;
    std::vector<size_t> nullCounts;
    size_t nCdRecords = 0;  // records of row or page compression, which tell no layout
};

// A 2005 page names its allocation unit; a 2000 page (or one from before an upgrade) its object.
bool IsOwnPage(const uint8_t* page, const CSqlTable& table) {
    if (LoadU16(page + page::kHeaderWord) != page::kDataPage) return false;
    if (table.GetAllocUnitId() != 0)
        return page::IsPageOfAllocUnit(LoadU16(page + page::kIndexId2005Hi), LoadU32(page + page::kObjectId),
                                       table.GetAllocUnitId(), table.GetId());
    return LoadU32(page + page::kObjectId) == table.GetId();
}

void Sample(const uint8_t* page, STShape& shape) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
        const uint16_t offset = LoadU16(page + page::SlotEntryPos(s));
        if (page::IsValidRecordOffset(offset) && cd::IsCdRecord(page[offset])) ++shape.nCdRecords;
        STSampledRecord r;
        if (!ParseSampledRecord(page, offset, r)) continue;
        const auto fixedEnd = static_cast<int32_t>(r.fixed.size()) + kRecordHeader;
        if (fixedEnd > kMaxFixedPart) continue;
        if (shape.nRecords && fixedEnd != shape.nFixedEnd) shape.bFixedVaries = true;
        shape.nFixedEnd = std::max(shape.nFixedEnd, fixedEnd);
        shape.nColumns = std::max(shape.nColumns, static_cast<int32_t>(r.nulls.size()));
        shape.nVariable = std::max(shape.nVariable, static_cast<int32_t>(r.variable.size()));
        shape.nullCounts.resize(std::max(shape.nullCounts.size(), r.nulls.size()));
        for (size_t c = 0; c < r.nulls.size(); ++c) shape.nullCounts[c] += r.nulls[c];
        ++shape.nRecords;
    }
}

struct STDeclared {
    int32_t nFixedEnd = kRecordHeader;
    int32_t nColumns = 0;
    size_t nStored = 0;
};

STDeclared DeclaredLayout(const CSqlTable& table) {
    STDeclared d;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) {
        if (c->IsComputed()) continue;
        ++d.nStored;
        d.nColumns = std::max<int32_t>(d.nColumns, c->GetColOrder());
        if (c->GetXOffset() > 0) d.nFixedEnd = std::max<int32_t>(d.nFixedEnd, c->GetXOffset() + c->GetLength());
    }
    return d;
}

std::unique_ptr<CSqlColumn> NewColumn(const std::string& name, uint8_t type, int16_t length, int16_t xoffset,
                                      int16_t order, uint32_t colId) {
    auto column = std::make_unique<CSqlColumn>();
    column->SetColName(Utf8ToUtf16(name));
    column->SetDataType(type);
    column->SetUserDataType(type);
    column->SetLength(length);
    column->SetXOffset(xoffset);
    column->SetColOrder(order);
    column->SetColId(colId);
    column->SetPhysicalColId(static_cast<int32_t>(colId));
    column->SetTypeState(0);  // nullable
    return column;
}

void Infer(CSqlTable* table, const STShape& shape, const STDeclared& declared) {
    // Every inferred column reads its value whatever its own null bit says, under the place of
    // the bitmap the records set least: where that place is never set nothing is read as NULL.
    size_t order = 0;
    for (size_t c = 1; c < shape.nullCounts.size(); ++c)
        if (shape.nullCounts[c] < shape.nullCounts[order]) order = c;
    const auto place = static_cast<int16_t>(order + 1);
    std::string lost;
    for (const CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext)
        lost += (lost.empty() ? "" : ", ") + Utf16ToUtf8(c->GetColName());
    const std::string made = SetInferredColumns(table, shape.nFixedEnd, shape.nVariable, place);
    std::string text = declared.nStored == 0
                           ? "its column definitions are lost"
                           : "its records do not fit the " + std::to_string(declared.nStored) + " columns the catalog "
                             "gives it (" + lost + ")";
    text += "; its rows are exported under columns inferred from its records: " + made;
    if (shape.nullCounts[order] > 0)
        text += " (the place they are read under is NULL in " + std::to_string(shape.nullCounts[order]) +
                " sampled records, whose values come back as NULL)";
    if (shape.bFixedVaries) text += "; the fixed part's length varies between records";
    table->AddFallback(text);
}

// The table's records for a type guess, long values followed to their first bytes.
std::vector<STSampledRecord> SampleForGuess(const CPageReader& reader, const std::vector<STPageId>& pages,
                                            const CSqlTable& table, bool* whole = nullptr) {
    std::vector<STSampledRecord> records;
    std::vector<uint8_t> page(page::kPageSize);
    size_t bytes = 0;
    const size_t step = std::max<size_t>(1, pages.size() / kGuessPages);
    if (whole) *whole = step == 1;
    for (size_t i = 0; i < pages.size() && records.size() < kGuessRecords; i += step) {
        if (IsStopRequested()) break;
        if (!reader.PageInside(pages[i]) || !reader.ReadPage(pages[i], page.data()) || !IsOwnPage(page.data(), table))
            continue;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
            STSampledRecord record;
            if (!ParseSampledRecord(page.data(), LoadU16(page.data() + page::SlotEntryPos(s)), record)) continue;
            bytes += record.fixed.size();
            for (const STSampledValue& v : record.variable) bytes += v.bytes.size();
            records.push_back(std::move(record));
        }
        if (bytes >= kGuessBytes) {
            if (whole && i + step < pages.size()) *whole = false;
            break;
        }
        if (whole && records.size() >= kGuessRecords && i + step < pages.size()) *whole = false;
    }
    // Every variable value that may point at a long value: its first bytes tell its kind.
    const size_t peeked = std::min<size_t>(records.size(), 400);
    for (size_t r = 0; r < peeked; ++r)
        for (STSampledValue& v : records[r].variable)
            if (v.bOffRow || v.bytes.size() == record::kTextPointerSize)
                v.bLongRead = PeekLongValue(reader, v.bytes, v.bOffRow, kLongValuePeek, v.longStart);
    return records;
}

// The pages of the table as the data phase will read them; the list only grows there.
std::vector<STPageId> TablePages(const CSqlTable& table, const std::u16string& path) {
    CSqlTable probe;
    probe.SetId(table.GetId());
    probe.SetAllocUnitId(table.GetAllocUnitId());
    probe.SetFirstIAMPage(table.GetFirstIAMPage());
    probe.SetCatalogRecords(table.GetCatalogRecords());
    for (STPageId p : table.GetPageList().GetPages()) probe.GetPageList().AddUnique(p);
    CSqlIAMPageParser().ReadIAMPages(&probe, path);
    return probe.GetPageList().GetPages();
}

}  // namespace

bool IsGuessShown(const STGuessQuality& quality, size_t records, const STColumnFacts& facts) {
    return records >= kLeastRecordsToGuess && (quality.bPlacesCertain || IsTelling(facts));
}

std::string MergeGuessedColumns(CSqlTable* table, const std::vector<STGuessedColumn>& guessed) {
    if (!table->m_pColumnList) table->m_pColumnList = new CSqlList<CSqlColumn>;
    table->SetColumnsInferred(true);
    table->SetColumnsGuessed(true);
    std::string made;
    for (const STGuessedColumn& g : guessed) {
        CSqlColumn* known = nullptr;
        for (CSqlColumn* c = table->m_pColumnList->m_pHead; c && !known; c = c->m_pNext)
            if (!c->IsComputed() && c->GetColId() == uint32_t(g.nNullBit)) known = c;
        if (known) {
            // A column the catalog still defines keeps its definition and takes the guessed place.
            known->SetXOffset(g.nOffset);
            known->SetColOrder(g.nNullBit);
            known->SetPhysicalColId(g.nNullBit);
            known->SetBitPos(g.nBitPos);
            continue;
        }
        const std::string name = "Column" + std::to_string(g.nNullBit);
        auto column = NewColumn(name, g.nType, g.nLength, g.nOffset, g.nNullBit, uint32_t(g.nNullBit));
        column->SetPrecision(g.nPrecision);
        column->SetScale(g.nScale);
        column->SetBitPos(g.nBitPos);
        column->SetCollationId(0);  // the database's
        AddTail(table->m_pColumnList, column.release());
        made += (made.empty() ? "" : ", ") + name + " " + GuessedTypeName(g);
    }
    table->SortColumnsById();
    return made;
}

std::string ApplyGuessedColumns(CSqlTable* table, const std::vector<STGuessedColumn>& guessed) {
    if (table->m_pColumnList) table->m_pColumnList->Clear();
    return MergeGuessedColumns(table, guessed);
}

std::string SetInferredColumns(CSqlTable* table, int32_t fixedEnd, int32_t variableCount, int16_t place) {
    if (!table->m_pColumnList) table->m_pColumnList = new CSqlList<CSqlColumn>;
    table->m_pColumnList->Clear();
    table->SetColumnsInferred(true);
    uint32_t colId = 1;
    const int32_t fixedBytes = fixedEnd - kRecordHeader;
    std::string made;
    if (fixedBytes > 0) {
        AddTail(table->m_pColumnList, NewColumn("InferredFixed", kBinaryType, static_cast<int16_t>(fixedBytes),
                                                static_cast<int16_t>(kRecordHeader), place, colId++)
                                          .release());
        made = "InferredFixed binary(" + std::to_string(fixedBytes) + ")";
    }
    for (int32_t k = 1; k <= variableCount; ++k)
        AddTail(table->m_pColumnList, NewColumn("InferredVariable" + std::to_string(k), kVarBinaryType, kMaxLength,
                                                static_cast<int16_t>(-k), place, colId++)
                                          .release());
    if (variableCount > 0)
        made += (made.empty() ? "" : ", ") + std::string("InferredVariable1") +
                (variableCount > 1 ? " to InferredVariable" + std::to_string(variableCount) : "") + " varbinary(max)";
    return made;
}

std::vector<STSampledRecord> SampleTableRecords(const CSqlDataContainer& container, const CSqlTable& table,
                                                bool* whole) {
    if (whole) *whole = false;
    CPageReader reader;
    if (!reader.Open(container.m_strFilePath)) return {};
    return SampleForGuess(reader, TablePages(table, container.m_strFilePath), table, whole);
}

std::vector<STGuessedColumn> GuessTableColumns(const CSqlDataContainer& container, const CSqlTable& table,
                                               bool types2008, bool certainPlacesOnly) {
    STGuessOptions options;
    options.bTypes2008 = types2008;
    AddKinds(CollectColumnFacts(container, table), options);
    options.bCertainPlacesOnly = certainPlacesOnly;
    return GuessColumns(SampleTableRecords(container, table), options);
}

namespace {

// The column catalog lost rows (a page of it damaged or past the end of a cut file): a table's
// definitions may be lost with them, where otherwise records longer than its columns would only
// tell columns dropped since.
bool MayHaveLostColumns(const CSqlDataContainer& container) {
    for (const STCatalogTableDamage& damage : container.m_catalogDamage)
        if ((damage.strName == "syscolumns" || damage.strName == "syscolpars") &&
            (damage.HasLoss() || damage.nPagesPastEnd > 0 || !damage.objectsBesideLostRows.empty()))
            return true;
    return false;
}

// A lost page of the column catalog takes a run of rows in key order (object id, column id): a
// table that lost some keeps an unbroken run of column ids, where a column dropped since leaves
// a gap. In a 2005 or later file the table's places must have been lost too (they were laid out):
// where sysrscols kept them, its lost columns come back typed from there, and records longer
// than the places say hold dropped columns.
constexpr uint16_t kFirst2005Version = 600;
constexpr char kPlacesLaidOut[] = "the places of its columns in its records are lost";

bool LostARunOfColumns(const CSqlDataContainer& container, const CSqlTable& table) {
    std::vector<uint32_t> ids;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (!c->IsComputed()) ids.push_back(c->GetColId());
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] != ids[0] + i) return false;
    if (container.m_nDbiVersion != 0 && container.m_nDbiVersion < kFirst2005Version) return true;
    for (const std::string& f : table.GetFallbacks())
        if (f.rfind(kPlacesLaidOut, 0) == 0) return true;
    return false;
}

// The columns a table that kept some definitions lost, guessed from records that count more
// columns than it has; its own definitions are facts the guess must agree with (kind, place,
// and a fixed one's exact type and width), or nothing is added.
void InferSomeLostColumns(const CSqlDataContainer& container, CPageReader& reader, CSqlTable* table,
                          const STDeclared& declared, bool types2008) {
    const std::vector<STSampledRecord> records =
        SampleForGuess(reader, TablePages(*table, container.m_strFilePath), *table);
    if (records.size() < kLeastRecordsToGuess) return;
    for (const STSampledRecord& r : records)
        if (r.nulls.size() <= size_t(declared.nColumns)) return;
    STColumnFacts facts = CollectColumnFacts(container, *table);
    AddOwnColumns(*table, facts);
    STGuessOptions options;
    options.bTypes2008 = types2008;
    AddKinds(facts, options);
    STGuessQuality quality;
    const std::vector<STGuessedColumn> guessed = GuessColumns(records, options, &quality);
    if (guessed.empty() || !IsGuessShown(quality, records.size(), facts) || !AgreesWithFacts(guessed, facts) ||
        (!quality.bPlacesCertain && !AreTextCutsTold(guessed, facts)))
        return;
    const std::string made = MergeGuessedColumns(table, guessed);
    if (!made.empty())
        table->AddFallback("some of its column definitions are lost; the columns it lost are inferred from its "
                           "records, typed as their values suggest (a guess: check them): " + made);
}

}  // namespace

void InferLostColumns(CSqlDataContainer* container, bool types2008) {
    if (!container || !container->m_pObjectList) return;
    CPageReader reader;
    if (!reader.Open(container->m_strFilePath)) return;
    std::vector<uint8_t> page(page::kPageSize);
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        if (IsStopRequested()) return;
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || table->GetObjType() != u"U " || !table->HasRowsInPages() || !table->m_pColumnList) continue;
        if (table->GetFirstIAMPage().IsNull() && table->GetPageList().IsEmpty()) continue;
        // A table without any column definition is inferred; one that kept some only where the
        // column catalog lost rows beside its own: records longer than the columns say are no
        // proof of loss otherwise, since dropped columns keep their place in them.
        const STDeclared declared = DeclaredLayout(*table);
        if (declared.nStored != 0) {
            if (MayHaveLostColumns(*container) && !table->AreColumnsInferred() && LostARunOfColumns(*container, *table))
                InferSomeLostColumns(*container, reader, table, declared, types2008);
            continue;
        }
        if (table->GetCompression() == CSqlTable::kRowCompression ||
            table->GetCompression() == CSqlTable::kPageCompression) {
            table->AddFallback(kCompressedWithoutColumns);
            continue;
        }
        const std::vector<STPageId> pages = TablePages(*table, container->m_strFilePath);
        STShape shape;
        size_t sampled = 0;
        for (STPageId p : pages) {
            if (sampled >= kSampledPages || IsStopRequested()) break;
            if (!reader.PageInside(p) || !reader.ReadPage(p, page.data()) || !IsOwnPage(page.data(), *table)) continue;
            Sample(page.data(), shape);
            ++sampled;
        }
        if (shape.nRecords == 0 && shape.nCdRecords > 0) {
            table->AddFallback(kCompressedWithoutColumns);
            continue;
        }
        if (shape.nRecords == 0) {
            if (table->GetCatalogRecords() == 0 && table->GetFallbacks().empty())
                table->AddFallback("its column definitions are lost and it holds no records to infer them from");
            continue;
        }
        STGuessOptions options;
        options.bTypes2008 = types2008;
        const STColumnFacts facts = CollectColumnFacts(*container, *table);
        AddKinds(facts, options);
        const std::vector<STSampledRecord> records = SampleForGuess(reader, pages, *table);
        STGuessQuality quality;
        std::vector<STGuessedColumn> guessed = GuessColumns(records, options, &quality);
        // A guess whose column order would be a guess too, that a handful of records barely
        // ties down, that contradicts what the catalog still says of a column, or that stands on
        // the catalog's facts alone (its NULLs tell no places) and cuts text where no fact tells
        // the cut, is not shown: the bytes are kept as they are.
        if (!IsGuessShown(quality, records.size(), facts) || !AgreesWithFacts(guessed, facts) ||
            (!quality.bPlacesCertain && !AreTextCutsTold(guessed, facts)))
            guessed.clear();
        if (guessed.empty()) {
            Infer(table, shape, declared);
            continue;
        }
        table->AddFallback("its column definitions are lost; its rows are exported under columns inferred from its "
                           "records, typed as their values suggest (a guess: check them): " +
                           ApplyGuessedColumns(table, guessed));
    }
}

}  // namespace ferrox
