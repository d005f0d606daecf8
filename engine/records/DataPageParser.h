#pragma once
// Decodes the data pages of one table into its record store file, long values included.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/SqlTable.h"
#include "records/LongValueReader.h"
#include "records/PageDamage.h"

struct STRecordShape;

class CDataPageParser {
public:
    CDataPageParser();
    virtual ~CDataPageParser();

    // True when the page list was walked to its end. Sets the table's record count and adds
    // to the records counter for user tables.
    bool ParseDataPages(CSqlTable* table, const std::u16string& filePath);

    // Long values are followed at most this deep (see CLongValueReader).
    static constexpr int kMaxLobDepth = ferrox::CLongValueReader::kMaxDepth;
    static constexpr size_t kMaxDecimalSize = 17;  // decimal(38): sign and 16 bytes

    // Single records the caller found and checked (deleted rows, ghosts included), decoded as
    // the table's rows are into the record store at storePath, each row followed by one more
    // entry: the text given with it. Long values are read from the database file.
    bool OpenRecordSession(CSqlTable* table, const std::u16string& filePath, const std::u16string& storePath);
    bool AppendSessionRecord(const uint8_t* page, uint16_t offset, std::string_view extra);
    // False when the record store could not be written completely.
    bool CloseRecordSession();

private:
    struct STContext;
    class CLobSink;
    class CCdSink;

    bool DecodeRecord(STContext& ctx, const uint8_t* page, uint16_t offset);
    // The records the page's slots name; false after a stop.
    bool DecodeSlots(STContext& ctx, const uint8_t* page, uint64_t& decoded);
    // One record, counted as a row when decoded and as rejected when a row that does not parse.
    void DecodeCounted(STContext& ctx, const uint8_t* page, uint16_t offset, uint64_t& decoded);
    ferrox::CPageDamage DamageOf(STContext& ctx, const uint8_t* page, ferrox::STPageId pageNo, bool headerLost);
    const ferrox::STRecordLayout& Layout(STContext& ctx);
    // Whether the table's pages may lose part of themselves (the file has stripes of damage, or a
    // listed page has a header of no kind): its damaged pages then wait for the others.
    bool MayHoldDamagedPages(STContext& ctx, const CPageList& pages);
    void NoteRowHash(STContext& ctx, const uint8_t* page, uint16_t offset);
    // A record no readable slot of an intact header vouches for that another page holds as a row.
    bool IsOldCopy(STContext& ctx, const uint8_t* page, uint16_t offset);
    bool IsInUse(STContext& ctx, const uint8_t* page, ferrox::STPageId pageNo);
    void NoteObjectsBesideLostRows(STContext& ctx, const uint8_t* page, const ferrox::STFoundRecords& found,
                                   const std::vector<bool>& hit);
    // The place in their slot arrays from which the rows of pages whose header was lost would
    // pass the catalog's count of the table's rows.
    void LimitUnvouchedRows(STContext& ctx, uint64_t decoded);
    static uint32_t UnvouchedPlace(const ferrox::STFoundRecords& found, size_t i);
    // The page as its records are read: its torn bits restored where its lost header's word
    // survived, and where they lie in a record's structure the one value that parses.
    const uint8_t* PrepareDamagedPage(STContext& ctx, const uint8_t* page, ferrox::STPageId pageNo, bool headerLost,
                                      std::vector<uint8_t>& copy, ferrox::CPageDamage& damage);
    void CollectVouchedRows(STContext& ctx, const uint8_t* page, ferrox::STPageId pageNo, bool headerLost);
    // The damaged pages set aside, once every other page's rows are known; false after a stop.
    bool DecodeDeferredPages(STContext& ctx, uint64_t& decoded);
    // A page that lost part of itself (its header, its slot array, bytes a stripe took): its
    // records from the slots that can be read and by their shape; false when none were found.
    bool DecodeDamagedPage(STContext& ctx, const uint8_t* page, ferrox::STPageId pageNo, bool headerLost,
                           uint64_t& decoded);
    // True (the value written as NULL and noted) when [from, to) of the page is damaged.
    bool OnDamage(STContext& ctx, const CSqlColumn& column, uint32_t from, uint32_t to);
    // A record of row or page compression (the CD format), against its page's dictionary.
    bool DecodeCdRecord(STContext& ctx, const uint8_t* page, uint16_t offset);
    void AppendColumn(STContext& ctx, const CSqlColumn& column, const uint8_t* record, uint32_t offset,
                      const STRecordShape& shape);
    // The row's sparse vector, when its table has sparse columns and the row a value for one.
    bool FindSparseVector(STContext& ctx, const uint8_t* record, uint32_t offset, const STRecordShape& shape);
    void AppendSparseValue(STContext& ctx, const CSqlColumn& column, bool hasVector);
    // A variable-length value as it goes to the record store (a vardecimal as its decimal).
    void AppendVariableValue(STContext& ctx, const CSqlColumn& column, const uint8_t* value, size_t size);
    void AppendLongValue(STContext& ctx, const CSqlColumn& column, const uint8_t* pointer);
    void AppendOffRowValue(STContext& ctx, const CSqlColumn& column, const uint8_t* value, uint32_t length);
    ferrox::CLongValueReader& LongValueReader(STContext& ctx);
    // A value that lost a piece goes on the table's list of damaged values (the decode of the
    // table's own rows only); partWritten: the part before the lost piece was written.
    void NoteLostPiece(STContext& ctx, const CSqlColumn& column, const ferrox::STLobOutcome& outcome, bool partWritten);
    // The table's long-value file, opened and registered with the table on the first value.
    bool OpenLongValues(STContext& ctx);
    // Data pages in runs of consecutive pages, their torn bits restored as CPageReader::ReadPage
    // restores them.
    bool ReadDataPage(STContext& ctx, const CPageList& pages, size_t p, uint8_t* page);

    int16_t m_nPageSize = 8192;
    std::unique_ptr<STContext> m_pSession;
};
