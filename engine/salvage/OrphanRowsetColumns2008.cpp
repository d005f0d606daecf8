#include "salvage/OrphanRowsetColumns2008.h"

#include <algorithm>
#include <memory>
#include <string>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "salvage/InferredColumns.h"
#include "salvage/SampledRecord.h"

namespace ferrox::sys2008 {

namespace {

constexpr int32_t kRecordHeader = 4;
constexpr uint8_t kBitType = 104;

// What a rowset's column rows say of its records: the columns they count, the fixed part's
// end, and how many columns are of variable length. Empty (0 columns) when a row holds a type
// the rebuild refuses, or column ids repeat.
struct STRowsetShape {
    size_t nColumns = 0;
    int32_t nFixedEnd = kRecordHeader;
    size_t nVariable = 0;
};

STRowsetShape ShapeOf(const std::vector<STRowsetColumn>& rows) {
    STRowsetShape shape;
    std::vector<uint32_t> ids;
    for (const STRowsetColumn& r : rows) {
        STTypeInfo type;
        if (r.nColId == 0 || r.nColId > kLastColumnId || !DecodeTypeInfo(r.nTypeInfo, type)) return {};
        ids.push_back(r.nColId);
        if (r.nOffset > 0) {
            const int32_t bytes = type.nType == kBitType ? 1 : type.nLength;
            if (bytes <= 0) return {};
            shape.nFixedEnd = std::max(shape.nFixedEnd, int32_t(r.nOffset) + bytes);
        } else {
            ++shape.nVariable;
        }
    }
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return {};
    shape.nColumns = rows.size();
    return shape;
}

bool Fits(const STRowsetShape& shape, const std::vector<STSampledRecord>& records) {
    if (shape.nColumns == 0 || records.empty()) return false;
    for (const STSampledRecord& r : records)
        if (r.fixed.size() != size_t(shape.nFixedEnd - kRecordHeader) || r.nulls.size() != shape.nColumns ||
            r.variable.size() > shape.nVariable)
            return false;
    return true;
}

// A table whose every column was inferred or guessed from its records: none of its definitions
// survived.
bool HasOnlyInferredColumns(const CSqlTable& table) {
    if (table.GetObjType() != u"U " || !table.AreColumnsInferred() || !table.m_pColumnList ||
        !table.m_pColumnList->m_pHead)
        return false;
    if (table.GetFirstIAMPage().IsNull() && table.GetPageList().IsEmpty()) return false;
    for (const std::string& f : table.GetFallbacks())
        if (f.find("the columns it lost are") != std::string::npos) return false;
    return true;
}

}  // namespace

size_t GiveOrphanRowsetColumns(CSqlDataContainer* container, const OrphanRowsetColumns& orphans) {
    if (!container || !container->m_pObjectList || orphans.empty()) return 0;
    std::map<uint64_t, STRowsetShape> shapes;
    for (const auto& [rowset, rows] : orphans)
        if (const STRowsetShape shape = ShapeOf(rows); shape.nColumns > 0) shapes[rowset] = shape;
    // Which rowsets each table's records fit, and how many tables each rowset fits.
    std::map<CSqlTable*, std::vector<uint64_t>> fits;
    std::map<uint64_t, size_t> fitted;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(o);
        if (!table || !HasOnlyInferredColumns(*table)) continue;
        const std::vector<STSampledRecord> records = SampleTableRecords(*container, *table);
        for (const auto& [rowset, shape] : shapes)
            if (Fits(shape, records)) {
                fits[table].push_back(rowset);
                ++fitted[rowset];
            }
    }
    size_t given = 0;
    for (auto& [table, rowsets] : fits) {
        if (rowsets.size() != 1 || fitted[rowsets.front()] != 1) continue;
        const uint64_t rowset = rowsets.front();
        // The inferred columns stay until the rebuilt ones are in place.
        std::unique_ptr<CSqlList<CSqlColumn>> inferred(table->m_pColumnList);
        table->m_pColumnList = new CSqlList<CSqlColumn>;
        if (!RebuildColumns(table, orphans.at(rowset))) {
            delete table->m_pColumnList;
            table->m_pColumnList = inferred.release();
            continue;
        }
        table->SetColumnsInferred(false);
        table->SetColumnsGuessed(false);
        table->DropFallbacks("inferred from its records");
        table->AddFallback("its column definitions and its rowset's catalog row are lost; its columns were rebuilt "
                           "with their types from the column rows of rowset " + std::to_string(rowset) +
                           ", which no catalog row names any more and whose layout every record of its pages fits "
                           "(no other table's), named by their column ids (Column1, Column2 ...), nullable");
        ++given;
    }
    return given;
}

}  // namespace ferrox::sys2008
