#pragma once
// The sparse vector of a row (sparse columns, 2008 and later): the values of the row's sparse
// columns that are not NULL, by column id, in one complex variable-length column.
#include <cstddef>
#include <cstdint>

class CSparseVector {
public:
    // False when the bytes are no sparse vector or a value lies outside them.
    bool Parse(const uint8_t* bytes, size_t size);
    uint32_t GetCount() const { return m_nCount; }
    // The value of the column; false when the row holds none (the column is NULL).
    bool Find(uint32_t columnId, const uint8_t** value, uint32_t* size) const;

private:
    const uint8_t* m_pBytes = nullptr;
    size_t m_nSize = 0;
    uint32_t m_nCount = 0;
};
