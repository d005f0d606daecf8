#pragma once
// The values of a table's rows that the decoder could not take whole: a long value that lost a
// piece of its tree (a page zeroed, overwritten, unreadable, of another owner, past the file's
// end), or a value whose bytes were hit by damage the file shows. Such a value is written as
// NULL (or as the part kept before its lost piece, when partial values are asked for), and
// each one is listed here by its row, so the report can name the rows that lost it.
#include <cstdint>
#include <string>
#include <vector>

struct STDamagedValue {
    uint64_t nRow = 0;          // the row's place in the table's record store, from 0
    uint16_t nColumnId = 0;
    std::u16string strColumn;
    std::string strWhat;        // what was lost, in words
    uint64_t nKept = 0;         // bytes written of the value (the part before its lost piece); 0: NULL
    uint64_t nExpected = 0;     // the value's size as its root records it; 0 when not known
};

class CDamagedValues {
public:
    // The values listed one by one: a table of millions of damaged rows is counted whole, its
    // first rows named.
    static constexpr size_t kListed = 100000;

    void Add(STDamagedValue value) {
        ++m_nValues;
        if (value.nKept > 0) ++m_nWrittenInPart;
        if (m_nValues == 1 || value.nRow != m_nLastRow) ++m_nRows;
        m_nLastRow = value.nRow;
        if (m_values.size() < kListed) m_values.push_back(std::move(value));
    }
    void Clear() { *this = CDamagedValues(); }
    uint64_t GetValueCount() const { return m_nValues; }
    // Values written as the part before their lost piece rather than as NULL.
    uint64_t GetWrittenInPart() const { return m_nWrittenInPart; }
    // Rows with at least one damaged value (values are noted in row order).
    uint64_t GetRowCount() const { return m_nRows; }
    const std::vector<STDamagedValue>& GetListed() const { return m_values; }

private:
    uint64_t m_nValues = 0;
    uint64_t m_nWrittenInPart = 0;
    uint64_t m_nRows = 0;
    uint64_t m_nLastRow = 0;
    std::vector<STDamagedValue> m_values;
};
