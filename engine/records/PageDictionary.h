#pragma once
// The compression information of a page-compressed page: its anchor record (one prefix per
// column) and its dictionary (values the page's records refer to by index). Read once per
// page; every record of the page is expanded against it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/CompressedRecord.h"

class CPageDictionary {
public:
    // Reads the CI record of the page, whose header flags one (ci::kPageHasCi). False, keeping
    // nothing, when a part of it lies outside the page or does not parse.
    bool Parse(const uint8_t* page, size_t pageSize);
    void Clear();

    // The anchor's bytes for the record's column i (physical order), or null when the column
    // has no prefix (no anchor, or the anchor's column is NULL).
    const STCdColumn* GetPrefix(uint32_t column) const {
        if (!m_bAnchor || column >= m_anchor.GetColumnCount()) return nullptr;
        const STCdColumn& c = m_anchor.GetColumn(column);
        return c.nDescriptor == ferrox::cd::kNull ? nullptr : &c;
    }
    // Dictionary entry i; false when the dictionary has no such entry.
    bool GetEntry(uint32_t index, const uint8_t** data, uint32_t* size) const {
        if (index >= m_entries.size()) return false;
        *data = m_entries[index].pData;
        *size = m_entries[index].nSize;
        return true;
    }
    // Changes with every page read, so that what was worked out from one page's entries is
    // never taken for another's.
    uint64_t GetGeneration() const { return m_nGeneration; }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }
    // The page offset the records start at, after the CI record.
    uint32_t GetEnd() const { return m_nEnd; }

private:
    bool ParseEntries(const uint8_t* dictionary, size_t size);

    bool m_bAnchor = false;
    CCompressedRecord m_anchor;
    struct STEntry {
        const uint8_t* pData;
        uint32_t nSize;
    };
    std::vector<STEntry> m_entries;
    uint32_t m_nEnd = 0;
    uint64_t m_nGeneration = 0;
};
