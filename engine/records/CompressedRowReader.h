#pragma once
// Decodes one CD record into one value per column of its table, in the table's column order,
// as the decoder of the fixed/variable format gives them: prefixes and dictionary symbols of
// a page-compressed page resolved, every value expanded to its uncompressed bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/CompressedRecord.h"
#include "records/CompressedValue.h"

class CSqlTable;
class CSqlColumn;
class CPageDictionary;

// Where the values go; the decoder of data pages writes them to the table's record store.
class ICdValueSink {
public:
    virtual ~ICdValueSink() = default;
    virtual void Null() = 0;
    virtual void Value(const uint8_t* bytes, size_t size) = 0;
    // The 16-byte text pointer of a text, ntext or image value.
    virtual void TextPointer(const uint8_t* pointer) = 0;
    // A value stored off the row: its in-row structure (row-overflow or (max) root).
    virtual void OffRow(const uint8_t* value, uint32_t size) = 0;
    // A value whose bytes do not decode: written as NULL, and the loss is counted.
    virtual void Undecodable() = 0;
};

class CCompressedRowReader {
public:
    enum class EResult { kRow, kNotRow, kDamaged };

    CCompressedRowReader();

    // rec has room bytes up to the end of the page's record space. dictionary: the page's
    // compression information, null on a page without one. A ghost is a row only when asked
    // for (deleted rows); a forwarding stub never is (the row is decoded on its own page).
    // A damaged record gives no value at all: kDamaged is decided before the first one.
    EResult Decode(const CSqlTable& table, const uint8_t* rec, size_t room, const CPageDictionary* dictionary,
                   bool acceptGhosts, ICdValueSink& sink);

    // The record's structure after Decode (its length, for instance).
    const CCompressedRecord& GetRecord() const { return m_record; }

private:
    // What a column takes from a record, worked out once per table.
    struct STColumnPlan {
        uint32_t nIndex = kNoIndex;  // its place in the record (null-bit order - 1)
        ferrox::STValueType type;
        uint8_t nBitByte = 0;        // a bit column's byte when set
        bool bBit = false;
        bool bTextPointer = false;
    };
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    void PlanColumns(const CSqlTable& table);
    // A dictionary symbol's value for the column, expanded once per page: the rows of a page
    // repeat their symbols (that is what the dictionary is for).
    bool CachedSymbol(uint32_t plan, uint32_t symbol, const CPageDictionary& dictionary, ICdValueSink& sink);
    void CacheSymbol(uint32_t plan, uint32_t symbol, const uint8_t* data, size_t size);
    void DecodeColumn(uint32_t plan, const CPageDictionary* dictionary, ICdValueSink& sink);
    // The bytes of column i after its dictionary symbol and prefix, in m_resolved; false when
    // a symbol or prefix names what the page does not hold.
    bool Resolve(uint32_t i, const CPageDictionary* dictionary, const uint8_t** data, size_t* size);

    CCompressedRecord m_record;
    const CSqlTable* m_pPlanned = nullptr;
    std::vector<STColumnPlan> m_plan;
    // A value made of an anchor's prefix and the record's suffix; no in-row value is longer.
    static constexpr size_t kMaxValue = 8192;
    uint8_t m_resolved[kMaxValue];
    std::vector<uint8_t> m_expanded;  // the room of a value's uncompressed bytes
    // Per planned column, per symbol: where its expanded value lies in m_symbolBytes (its
    // offset + 1 and length; 0: not yet expanded), for the page of m_nSymbolGeneration.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> m_symbols;
    std::vector<uint8_t> m_symbolBytes;
    uint64_t m_nSymbolGeneration = 0;
};
