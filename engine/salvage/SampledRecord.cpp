#include "salvage/SampledRecord.h"

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "records/CompressedFormat.h"

namespace ferrox {

bool ParseSampledRecord(const uint8_t* page, uint32_t offset, STSampledRecord& out) {
    constexpr uint32_t ps = page::kPageSize;
    if (!page::IsValidRecordOffset(offset) || offset + record::kFixedStart >= ps) return false;
    const uint8_t* rec = page + offset;
    const uint8_t statusA = rec[record::kStatusA];
    // A CD record (row or page compression) has no fixed part and no null bitmap to study.
    if (cd::IsCdRecord(statusA)) return false;
    const uint8_t type = record::RecordType(statusA);
    if (type != record::kPrimaryRecord && type != record::kForwardedRecord) return false;
    const int32_t fixedEnd = LoadI16(rec + record::kFixedEnd);
    if (fixedEnd < int32_t(record::kFixedStart) || offset + uint32_t(fixedEnd) + 2 > ps) return false;
    const int32_t columns = LoadI16(rec + fixedEnd);
    if (columns <= 0) return false;
    const uint32_t bitmapBytes = (uint32_t(columns) + 7) / 8;
    const uint32_t afterBitmap = uint32_t(fixedEnd) + 2 + bitmapBytes;
    if (offset + afterBitmap > ps) return false;
    out.fixed.assign(rec + record::kFixedStart, rec + fixedEnd);
    out.nulls.assign(size_t(columns), false);
    for (int32_t c = 0; c < columns; ++c) out.nulls[size_t(c)] = (rec[fixedEnd + 2 + c / 8] >> (c % 8)) & 1;
    out.variable.clear();
    if (!(statusA & record::kHasVariableColumns)) return true;
    if (offset + afterBitmap + 2 > ps) return false;
    const uint32_t count = LoadU16(rec + afterBitmap);
    const uint32_t array = afterBitmap + 2;
    if (offset + array + 2 * count > ps) return false;
    uint32_t start = array + 2 * count;
    for (uint32_t k = 0; k < count; ++k) {
        const uint16_t entry = LoadU16(rec + array + 2 * k);
        const uint32_t end = entry & record::kOffsetMask;
        if (end < start || offset + end > ps) return false;
        STSampledValue value;
        value.bytes.assign(rec + start, rec + end);
        value.bOffRow = (entry & record::kComplexColumn) != 0;
        out.variable.push_back(std::move(value));
        start = end;
    }
    return true;
}

}  // namespace ferrox
