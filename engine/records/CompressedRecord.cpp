#include "records/CompressedRecord.h"

#include "pages/ByteOrder.h"

using namespace ferrox;

bool CCompressedRecord::IsGhost() const {
    return m_nType == cd::kGhostEmpty || m_nType == cd::kGhostData || m_nType == cd::kGhostForwarded ||
           m_nType == cd::kGhostIndex;
}

bool CCompressedRecord::Parse(const uint8_t* rec, size_t size) {
    m_nColumns = 0;
    m_pForwardTarget = nullptr;
    m_nLength = 0;
    if (!rec || size < 1 || !cd::IsCdRecord(rec[0])) return false;
    const uint8_t header = rec[0];
    m_nType = cd::RecordType(header);
    uint32_t at = 1;
    if (m_nType == cd::kForwarding) {
        if (size < at + cd::kRowIdSize) return false;
        m_pForwardTarget = rec + at;
        m_nLength = at + cd::kRowIdSize;
        return true;
    }
    uint32_t count = 0, used = 0;
    if (!ReadNumber(rec + at, size - at, &count, &used) || count > kMaxColumns) return false;
    at += used;
    const uint32_t descriptorBytes = (count + 1) / 2;
    if (size < at + descriptorBytes) return false;
    if (m_columns.size() < count) m_columns.resize(count);
    m_nColumns = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t pair = rec[at + i / 2];
        m_columns[i] = {uint8_t((i % 2 == 0) ? (pair & 0x0F) : (pair >> 4)), false, nullptr, 0};
    }
    at += descriptorBytes;
    if (!ParseShortRegion(rec, size, &at)) return false;
    if (header & cd::kHasLongData) {
        if (!ParseLongRegion(rec, size, &at)) return false;
    } else {
        for (uint32_t i = 0; i < m_nColumns; ++i)
            if (m_columns[i].nDescriptor == cd::kLong) return false;
    }
    if (header & cd::kHasVersionTag) {
        if (size < at + cd::kVersionTagSize) return false;
        at += cd::kVersionTagSize;
    }
    m_nLength = at;
    return true;
}

bool CCompressedRecord::ParseShortRegion(const uint8_t* rec, size_t size, uint32_t* at) {
    uint32_t pos = *at + cd::ClusterArraySize(GetColumnCount());
    if (size < pos) return false;
    for (uint32_t i = 0; i < m_nColumns; ++i) {
        STCdColumn& c = m_columns[i];
        const uint8_t d = c.nDescriptor;
        uint32_t n = 0;
        if (d >= cd::kShortFirst && d <= cd::kShortLast) {
            n = cd::ShortLength(d);
        } else if (d == cd::kSymbol) {
            uint32_t symbol = 0;
            if (!ReadNumber(rec + pos, size - pos, &symbol, &n)) return false;
        } else if (d > cd::kSymbol) {
            return false;
        }
        if (n == 0) continue;
        if (size < pos + n) return false;
        c.pData = rec + pos;
        c.nSize = n;
        pos += n;
    }
    *at = pos;
    return true;
}

bool CCompressedRecord::ParseLongRegion(const uint8_t* rec, size_t size, uint32_t* at) {
    uint32_t pos = *at;
    if (size < pos + 3) return false;
    pos += 1;  // header: two-byte offsets and complex values flagged per entry, as every entry says
    const uint32_t entries = LoadU16(rec + pos);
    pos += 2;
    const uint32_t offsets = pos;
    pos += 2 * entries + cd::ClusterArraySize(GetColumnCount());
    if (size < pos) return false;
    const uint32_t dataStart = pos;
    uint32_t entry = 0, previous = 0;
    for (uint32_t i = 0; i < m_nColumns; ++i) {
        STCdColumn& c = m_columns[i];
        if (c.nDescriptor != cd::kLong) continue;
        if (entry >= entries) return false;
        const uint16_t word = LoadU16(rec + offsets + 2 * entry++);
        const uint32_t end = word & cd::kLongOffsetMask;
        if (end < previous || size < dataStart + end) return false;
        c.bComplex = (word & cd::kLongComplex) != 0;
        c.pData = rec + dataStart + previous;
        c.nSize = end - previous;
        previous = end;
    }
    if (entry != entries) return false;
    *at = dataStart + previous;
    return true;
}
