#include "records/SparseVector.h"

#include "pages/ByteOrder.h"
#include "records/CompressedFormat.h"

using namespace ferrox;

bool CSparseVector::Parse(const uint8_t* bytes, size_t size) {
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nCount = 0;
    if (!bytes || size < sparse::kColumnIds || LoadU16(bytes) != sparse::kComplexId) return false;
    const uint32_t count = LoadU16(bytes + sparse::kCount);
    const size_t ends = sparse::kColumnIds + 2 * size_t(count);
    uint32_t previous = uint32_t(ends + 2 * size_t(count));
    if (previous > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t end = LoadU16(bytes + ends + 2 * i);
        if (end < previous || end > size) return false;
        previous = end;
    }
    m_pBytes = bytes;
    m_nSize = size;
    m_nCount = count;
    return true;
}

bool CSparseVector::Find(uint32_t columnId, const uint8_t** value, uint32_t* size) const {
    const size_t ends = sparse::kColumnIds + 2 * size_t(m_nCount);
    uint32_t start = uint32_t(ends + 2 * size_t(m_nCount));
    for (uint32_t i = 0; i < m_nCount; ++i) {
        const uint32_t end = LoadU16(m_pBytes + ends + 2 * i);
        if (LoadU16(m_pBytes + sparse::kColumnIds + 2 * i) == columnId) {
            *value = m_pBytes + start;
            *size = end - start;
            return true;
        }
        start = end;
    }
    return false;
}
