#pragma once
// What a table's records look like (the fixed part's end and the column count of each shape
// its records had as columns were added, the null bits that must be clear, the variable
// columns that hold text pointers), from its catalog and its live records, and whether the
// bytes at an offset of a page are one such record. The deleted-row scanner finds records in
// free space by it; the decoder finds the records of a page whose slot array is lost.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CSqlTable;

namespace ferrox {

// A record's status bytes add this tag after its last column when row versioning wrote it.
constexpr uint32_t kVersionTagSize = 14;

// The shape of a record written when the table had fewer columns (those added since are the
// last ones): where its fixed part ended then and how many variable columns it had.
struct STOlderShape {
    int32_t nFixedEnd = 0;
    int32_t nMaxVariable = 0;
};

struct STRecordLayout {
    bool b2005 = false;
    uint32_t nTableId = 0;
    uint64_t nAllocUnitId = 0;
    std::unordered_set<int32_t> fixedEnds;  // F of the catalog and of every live record
    std::unordered_set<int32_t> columnCounts;
    int32_t nMaxVariable = 0;
    // By the column count such a record has: a table with no live record tells them only
    // through its catalog.
    std::unordered_map<int32_t, STOlderShape> olderShapes;
    std::vector<int32_t> notNullOrders;      // null-bitmap positions that must be clear
    std::vector<int32_t> textPointerColumns; // variable index k of text, ntext, image columns
    // Owners (packed header words 6 and 24) of the text pages live rows point to; a 2000
    // table's text pages carry its object id.
    std::unordered_set<uint64_t> textOwners;
    // Records of row and page compression (DeletedCdRecords.cpp): the type of each column
    // by null-bit order (0: no column there), and the column counts live CD records have.
    std::vector<uint8_t> cdTypes;
    std::unordered_set<uint32_t> cdColumnCounts;
};

// The layout the table's catalog gives (its live records add to it as they are met).
void LearnRecordLayout(const CSqlTable& table, STRecordLayout* layout);
// True when a record of fixed end F and that many columns is of one of the layout's shapes;
// *maxVariable: the variable columns it may then have.
bool FitsRecordShape(const STRecordLayout& layout, uint32_t fixedEnd, uint32_t columns, int32_t* maxVariable);
// The bytes a slot's record spans, whatever its kind, without checking it against a layout;
// 0 when they cannot be told.
uint32_t RecordCoveredLength(const uint8_t* page, uint32_t offset);
// The length of the data or ghost record at offset when it parses exactly under the layout
// and ends at or before limit (a page offset); 0 otherwise (a CD record included: those have
// a checker of their own). pointerOk(bytes, linkForm) judges each text pointer (16 bytes) and
// each link of an off-row value (12 bytes).
uint32_t ExactRecordLength(const uint8_t* page, uint32_t offset, uint32_t limit, const STRecordLayout& layout,
                           const std::function<bool(const uint8_t*, bool)>& pointerOk);

// A record's bytes as one number: a ghost and its live form, or a versioned copy and its plain
// one, hash alike (they are one row).
uint64_t RecordBytesHash(const uint8_t* record, uint32_t length);

}  // namespace ferrox
