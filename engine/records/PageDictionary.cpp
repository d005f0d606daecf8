#include "records/PageDictionary.h"

#include "pages/ByteOrder.h"

using namespace ferrox;

void CPageDictionary::Clear() {
    m_bAnchor = false;
    m_entries.clear();
    m_nEnd = 0;
}

bool CPageDictionary::Parse(const uint8_t* page, size_t pageSize) {
    Clear();
    ++m_nGeneration;
    if (!page || pageSize < ci::kOffset + ci::kAnchorWithDictionary) return false;
    const uint8_t* record = page + ci::kOffset;
    const size_t room = pageSize - ci::kOffset;
    const uint8_t header = record[ci::kHeader];
    const bool dictionary = (header & ci::kHasDictionary) != 0;
    const uint32_t length = LoadU16(record + ci::kLength);
    // With a dictionary, Length says where it starts and Size where the CI ends; without one
    // Length is the CI's end.
    const uint32_t end = dictionary ? LoadU16(record + ci::kSize) : length;
    const uint32_t anchorAt = dictionary ? ci::kAnchorWithDictionary : ci::kAnchorWithout;
    if (length < anchorAt || end < length || end > room) return false;
    if (header & ci::kHasAnchor) {
        if (!m_anchor.Parse(record + anchorAt, length - anchorAt)) return false;
        m_bAnchor = true;
    }
    if (dictionary && !ParseEntries(record + length, end - length)) {
        Clear();
        return false;
    }
    m_nEnd = ci::kOffset + end;
    return true;
}

bool CPageDictionary::ParseEntries(const uint8_t* dictionary, size_t size) {
    if (size < ci::kEntryEnds) return false;
    const uint32_t count = LoadU16(dictionary + ci::kEntryCount);
    uint32_t previous = ci::kEntryEnds + 2 * count;
    if (previous > size) return false;
    m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entryEnd = LoadU16(dictionary + ci::kEntryEnds + 2 * i);
        if (entryEnd < previous || entryEnd > size) return false;
        m_entries.push_back({dictionary + previous, entryEnd - previous});
        previous = entryEnd;
    }
    return true;
}
