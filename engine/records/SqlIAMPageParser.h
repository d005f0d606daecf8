#pragma once
// Finds a table's pages from its allocation map: the IAM chain from the first IAM page.
#include <cstdint>
#include <set>
#include <string>

#include "catalog/SqlTable.h"
#include "records/HeaderFoundPages.h"

namespace ferrox {
class CPageReader;
}

class CSqlIAMPageParser {
public:
    CSqlIAMPageParser() = default;
    virtual ~CSqlIAMPageParser() = default;

    // Appends every page the chain allocates to the table, then those of its later partitions'
    // chains; true when the chains were walked to their end (a chain that leads back to a visited IAM page ends there). When the chain is
    // broken (an IAM page unreadable or no IAM page, or no first IAM page for a table the
    // catalog gives rows), the table's data pages are also found by their headers among the
    // pages the PFS pages mark allocated (and, where a PFS page is lost, among the pages that
    // show themselves to be the table's); the table counts them for the report.
    bool ReadIAMPages(CSqlTable* table, const std::u16string& filePath);

    // Every data page of every file whose header names the table and that is its own now (see
    // CHeaderFoundPages); how many were new to its list.
    uint32_t AddPagesByHeader(CSqlTable* table, const ferrox::CPageReader& reader, const std::u16string& filePath);

    // Appends the eight pages of every extent set in the bitmap of n bytes at bitmapOffset + 4,
    // extents counted from the interval's start page (which names the file the IAM page maps).
    bool AddExtentPages(CSqlTable* table, const uint8_t* page, uint32_t bitmapOffset, uint32_t n,
                        ferrox::STPageId startPage);

    // The intervals whose IAM page the chains read had: there a page the IAM page does not map
    // is not the table's, whatever its header says.
    const std::set<ferrox::STMappedInterval>& GetMappedIntervals() const { return m_mappedIntervals; }

private:
    // Appends the pages one IAM chain maps; *broken is set when the chain breaks, or when it is
    // missing for a unit that holds rows. False after a stop.
    bool ReadChain(CSqlTable* table, ferrox::STPageId iamPage, bool holdsRows, const ferrox::CPageReader& reader,
                   bool* broken);

    int16_t m_nPageSize = 8192;
    std::set<ferrox::STMappedInterval> m_mappedIntervals;
};
