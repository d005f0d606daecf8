// Deleted rows of row- and page-compressed tables: CD records that parse under the table's
// columns, and the CI record a page-compressed page's records need to be decoded.
#include <algorithm>

#include "catalog/StorageTypes.h"
#include "records/CompressedRecord.h"
#include "records/DeletedRowScanner.h"
#include "records/PageDictionary.h"

using namespace ferrox;

namespace {

bool IsTextPointerType(uint8_t type) {
    return type == xtype::kText || type == xtype::kNText || type == xtype::kImage;
}

// A descriptor the column of its place can hold.
bool FitsColumn(const STCdColumn& c, uint8_t type, bool notNull, bool dictionary) {
    if (type == 0) return c.nDescriptor == cd::kNull;  // no column there (a dropped one's place)
    switch (c.nDescriptor) {
    case cd::kNull: return !notNull;
    case cd::kBitTrue: return type == xtype::kBit;
    case cd::kSymbol: return dictionary && type != xtype::kBit;
    case cd::kLong:
        if (IsTextPointerType(type)) return c.bComplex && c.nSize == cd::kTextPointerSize;
        return type != xtype::kBit;
    default:
        return !IsTextPointerType(type) && (type != xtype::kBit || c.nDescriptor == cd::kEmpty);
    }
}

}  // namespace

uint32_t CDeletedRowScanner::CiEnd(const uint8_t* page) {
    if ((page[ci::kPageTypeFlags] & ci::kPageHasCi) == 0) return page::kHeaderSize;
    CPageDictionary dictionary;
    // A CI that does not parse leaves no room that can be told free.
    return dictionary.Parse(page, page::kPageSize) ? dictionary.GetEnd() : page::kPageSize;
}

CDeletedRowScanner::STCandidate CDeletedRowScanner::Candidate(const uint8_t* page, STPageId pageNo, uint32_t offset,
                                                              uint32_t length, uint8_t source) {
    STCandidate c{pageNo, uint16_t(offset), std::vector<uint8_t>(page + offset, page + offset + length), source, {}};
    if (cd::IsCdRecord(page[offset]) && (page[ci::kPageTypeFlags] & ci::kPageHasCi))
        c.ci.assign(page + ci::kOffset, page + CiEnd(page));
    return c;
}

uint32_t CDeletedRowScanner::ExactCdLength(const uint8_t* page, uint32_t offset, uint32_t limit,
                                           const STLayout& layout) const {
    if (layout.cdTypes.empty() || offset < CiEnd(page) || offset >= limit) return 0;
    CCompressedRecord record;
    if (!record.Parse(page + offset, limit - offset)) return 0;
    const uint8_t type = record.GetType();
    if (type != cd::kPrimary && type != cd::kGhostData && type != cd::kForwarded) return 0;
    // A forwarded record carries its back pointer as one column more.
    const uint32_t count = record.GetColumnCount() - (type == cd::kForwarded ? 1 : 0);
    if (count == 0 || count > layout.cdTypes.size() ||
        (!layout.cdColumnCounts.empty() && !layout.cdColumnCounts.count(record.GetColumnCount())))
        return 0;
    const bool dictionary = (page[ci::kPageTypeFlags] & ci::kPageHasCi) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const bool notNull = std::find(layout.notNullOrders.begin(), layout.notNullOrders.end(), int32_t(i + 1)) !=
                             layout.notNullOrders.end();
        if (!FitsColumn(record.GetColumn(i), layout.cdTypes[i], notNull, dictionary)) return 0;
    }
    return record.GetLength();
}
