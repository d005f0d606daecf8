#pragma once
// Row- and page-compressed tables of the synthetic-database writer: CD records, and pages
// with a compression information (CI) record (anchor record and dictionary), written from a
// table's rows exactly as engine/records/CompressedFormat.h and docs/compression.md describe
// them. The value forms are written here from the type rules, apart from the decoder's code,
// and the byte examples of public documents pin both (tests/engine/CompressedBytesTest.cpp).
//
//   CTestTable& t = db.AddTable("Orders");           // db: CTestDatabase(k2005), dbi 655+
//   t.Column("ID", kInt).Column("Note", NVarChar(40)).Compression(kPageCompressionLevel);
//   t.Rows({...}).ForwardedRows({...}).GhostRows({...});
//
// How the writer lays pages out, as a server does: a page of a PAGE table takes rows in their
// row-compressed form until it is full; then it gets a CI record when that saves a quarter of
// its bytes (the CI may carry an anchor, a dictionary or both), and the rows that follow go
// onto it compressed against that CI until it is full again. A table's last page, never full,
// stays row-compressed. Bit columns never take an anchor.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "TestDatabase.h"

namespace testdb {

// sysrowsets.cmprlevel of the table's data rowset.
constexpr uint8_t kNoCompressionLevel = 0;
constexpr uint8_t kRowLevel = 1;
constexpr uint8_t kPageLevel = 2;

// One column of a row in its row-compressed form.
struct STCdValue {
    // kSymbol: a page dictionary's index, bytes its number.
    enum EKind : uint8_t { kNull, kBytes, kBitTrue, kBitFalse, kSymbol };
    EKind eKind = kNull;
    Bytes bytes;            // the value's compressed bytes (empty: a zero-length value)
    bool bComplex = false;  // a pointer off the row (text pointer, row-overflow or (max) root)
};

// A decimal's vardecimal form (vardecimal storage, and every decimal of a compressed rowset)
// from its uncompressed bytes.
Bytes VardecimalBytes(const STTestType& type, const Bytes& stored);

// The sparse vector of a row's sparse values (column id, uncompressed bytes), in that order.
Bytes BuildSparseVector(const std::vector<std::pair<int16_t, Bytes>>& values);

// The row's columns in physical order, its long values stored on the table's text pages.
std::vector<STCdValue> CompressRow(CTestDatabase& db, CTestTable& table, const CTestRow& row);

// A CD record of the values: record type (cd::kPrimary, kGhostData, kForwarded ...), the
// 14-byte versioning tag when asked. A forwarded record's back pointer is its last column.
Bytes BuildCdRecord(const std::vector<STCdValue>& values, uint8_t type, bool versionTag);
// A forwarding stub pointing at the forwarded record.
Bytes BuildCdForwardingStub(const STPageAddress& target);
// The back pointer column of a forwarded record, pointing at its stub.
STCdValue BackPointer(const STPageAddress& stub);

// The compression information of one page: per column the anchor's bytes (none: no prefix)
// and the dictionary's entries; Encode turns a row's values into the page's form of them.
class CTestPageCi {
public:
    // Chooses anchors and dictionary entries for the rows as the options allow.
    void Choose(const std::vector<std::vector<STCdValue>>& rows, bool anchors, bool dictionary);
    std::vector<STCdValue> Encode(const std::vector<STCdValue>& row) const;
    Bytes Build() const;  // the CI record
    bool IsEmpty() const;

    // Prefix-codes a value against an anchor: no bytes when it is the anchor's whole.
    static Bytes PrefixCode(const Bytes& anchor, const Bytes& value);
    static void AppendNumber(Bytes& out, uint32_t value);

private:
    std::vector<std::optional<Bytes>> m_anchors;  // by column
    std::vector<Bytes> m_entries;
    std::map<Bytes, uint32_t> m_index;
};

// Places a PAGE table's records: rows in order, page by page, as the server fills them.
class CPageCompressedPlacer {
public:
    // page: a PAGE table's placer compresses full pages; a ROW table's only fills them. The
    // pages are the table's data unit's unless another is given (freed pages, say).
    CPageCompressedPlacer(CTestDatabase& db, CTestTable& table, bool page, STAllocUnit* unit = nullptr);
    // Returns where the record went. freedSlot: its slot entry is zeroed (a deleted row).
    STPageAddress Add(std::vector<STCdValue> values, uint8_t type, bool freedSlot = false);
    // A record given as its bytes (stubs): kept as it is on whatever page takes it.
    STPageAddress AddRaw(const Bytes& record);
    // Writes the last page; the records' pages are known (and chained when asked) after it.
    void Finish(bool chain);

private:
    struct STPending {
        std::vector<STCdValue> values;  // empty for a raw record
        Bytes raw;
        uint8_t nType = 0;
        bool bFreedSlot = false;
    };
    STPageAddress Place(STPending p);
    Bytes Record(const STPending& p) const;
    bool Fits(size_t recordSize) const;
    // Gives the full page a CI when that saves enough; true when it did.
    bool CompressPage();
    void NewPage();
    void WritePage();

    CTestDatabase& m_db;
    CTestTable& m_table;
    bool m_bPage;
    STAllocUnit& m_unit;
    std::vector<uint32_t> m_used;
    std::vector<STPending> m_pending;  // the current page's records
    size_t m_nRecordBytes = 0;  // the pending records as the page would hold them now
    bool m_bHasCi = false;
    size_t m_nCiSize = 0;
    CTestPageCi m_ci;
};

}  // namespace testdb
