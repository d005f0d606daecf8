#pragma once
// The structure of one CD record (row compression, and each record of a page-compressed
// page): its type, its column descriptors and where each column's bytes lie. Values are not
// interpreted here; every part is checked to lie inside the bytes given, so a damaged record
// is refused whole rather than read past its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/CompressedFormat.h"

// One column of a CD record: its descriptor and, for a value with bytes, where they are.
struct STCdColumn {
    uint8_t nDescriptor = ferrox::cd::kNull;
    bool bComplex = false;      // a long value stored off the row (a pointer structure)
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
};

class CCompressedRecord {
public:
    // Columns of one record at most: a table has 1024 (and a few hidden ones).
    static constexpr uint32_t kMaxColumns = 4096;

    // Reads the record at rec, which has size bytes of room (to the end of the page's record
    // space). False when it is no CD record or a part does not fit. A forwarding stub parses
    // with no columns; its row id is GetForwardTarget.
    bool Parse(const uint8_t* rec, size_t size);

    uint8_t GetType() const { return m_nType; }
    bool IsGhost() const;
    uint32_t GetColumnCount() const { return m_nColumns; }
    const STCdColumn& GetColumn(uint32_t i) const { return m_columns[i]; }
    // Bytes the record takes on the page, its versioning tag included.
    uint32_t GetLength() const { return m_nLength; }
    const uint8_t* GetForwardTarget() const { return m_pForwardTarget; }

    // A 1- or 2-byte number (column count, prefix length, dictionary index) at p, with at
    // most size bytes; false when it does not fit. used: the bytes it took.
    static bool ReadNumber(const uint8_t* p, size_t size, uint32_t* value, uint32_t* used) {
        if (size < 1) return false;
        if ((p[0] & ferrox::cd::kWideNumber) == 0) {
            *value = p[0];
            *used = 1;
            return true;
        }
        if (size < 2) return false;
        *value = (uint32_t(p[0] & ~ferrox::cd::kWideNumber) << 8) | p[1];
        *used = 2;
        return true;
    }

private:
    bool ParseShortRegion(const uint8_t* rec, size_t size, uint32_t* at);
    bool ParseLongRegion(const uint8_t* rec, size_t size, uint32_t* at);

    uint8_t m_nType = 0;
    uint32_t m_nLength = 0;
    const uint8_t* m_pForwardTarget = nullptr;
    // Kept between records, so a table's decode allocates once; the first m_nColumns are the
    // record's.
    std::vector<STCdColumn> m_columns;
    uint32_t m_nColumns = 0;
};
