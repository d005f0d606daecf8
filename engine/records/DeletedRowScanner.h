#pragma once
// Finds the rows a table lost to DELETE, TRUNCATE TABLE or an index rebuild that the file still
// holds: ghost records in the slots of its pages, whole records in page space no slot covers,
// and the records of data pages the allocation maps no longer give it but whose header still
// names it. A record is kept only when it parses exactly under the table's layout; a copy equal
// to a live row is counted and left out. The rows go to a record store of their own (see
// catalog/DeletedRows.h).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/PageReader.h"
#include "records/DataPageParser.h"
#include "records/RecordShapes.h"

class CDeletedRowScanner {
public:
    explicit CDeletedRowScanner(const std::u16string& filePath) : m_strFilePath(filePath) {}

    // Opens the file and reads the allocation maps once: every data page they no longer
    // allocate, by the owner its header names. False when the file cannot be opened.
    bool Prepare();
    // Finds, checks and stores the table's deleted rows; false after a stop or when the file
    // cannot be read. Counts go to table->GetDeletedRows().
    bool ScanTable(CSqlTable* table);
    // Freed pages whose owner no table of the container has (a dropped table): each owner's
    // pages whose every record parses exactly under one user table's layout become a table
    // RecTab##N of that table's columns, appended to the object list, its rows deleted rows
    // of their freed page; when no table's layout fits, pages whose records all share one
    // shape become one under columns inferred from it. How many were added.
    uint32_t FindDroppedTables(CSqlDataContainer* container);

    using STOlderShape = ferrox::STOlderShape;
    using STLayout = ferrox::STRecordLayout;

    // The length of the record at offset when it parses exactly under the layout and ends at
    // or before limit (a page offset); 0 otherwise. Long-value pointers are followed to their
    // pages through the file.
    uint32_t ExactLength(const uint8_t* page, uint32_t offset, uint32_t limit, const STLayout& layout);
    // The bytes a slot's record spans, whatever its kind, without checking it against a
    // layout; 0 when they cannot be told.
    static uint32_t CoveredLength(const uint8_t* page, uint32_t offset);
    // The same for a CD record (DeletedCdRecords.cpp): a data or ghost record whose every
    // column descriptor fits the table's column of its place.
    uint32_t ExactCdLength(const uint8_t* page, uint32_t offset, uint32_t limit, const STLayout& layout) const;

    // Candidates of freed pages decoded at a time: a freed table is never held in memory whole.
    static constexpr size_t kBatch = 16384;

private:
    struct STCandidate {
        ferrox::STPageId page;
        uint16_t nOffset = 0;
        std::vector<uint8_t> bytes;
        uint8_t nSource = 0;  // 0 ghost, 1 freed slot, 2 freed page
        // The CI record of the page-compressed page a CD record was found on: its values are
        // prefix- and dictionary-coded against it.
        std::vector<uint8_t> ci;
    };
    static STCandidate Candidate(const uint8_t* page, ferrox::STPageId pageNo, uint32_t offset, uint32_t length, uint8_t source);
    // Where a page-compressed page's CI record ends (its start, 96, when the page has none).
    static uint32_t CiEnd(const uint8_t* page);

    bool SearchTable(CSqlTable* table);
    std::vector<uint64_t> OwnerKeys(const CSqlTable& table) const;
    // Records of the pages (slots of data or ghost records) that parse under the layout; -1
    // when one does not.
    int64_t CountExact(const std::vector<ferrox::STPageId>& pages, const STLayout& layout);
    // The layout of a dropped table's pages that no table's fits, from the records themselves:
    // false unless every slot of every page holds a whole data or ghost record, all of one
    // fixed length and column count, none overlapping another, and they are enough to tell.
    // place: the null-bitmap place the inferred columns are read under, set in nullAtPlace records.
    bool InferDroppedLayout(const std::vector<ferrox::STPageId>& pages, uint64_t key, STLayout* layout, int16_t* place,
                            uint64_t* nullAtPlace);
    bool IsOwnPage(const uint8_t* page, const CSqlTable& table) const;
    void LearnLayout(const CSqlTable& table, STLayout* layout) const;
    void ScanLivePage(const uint8_t* page, ferrox::STPageId pageNo, STLayout& layout, std::vector<STCandidate>& found);
    void ScanFreedRanges(const uint8_t* page, ferrox::STPageId pageNo, const STLayout& layout, std::vector<STCandidate>& found);
    void ScanFreedPage(const uint8_t* page, ferrox::STPageId pageNo, const STLayout& layout, std::vector<STCandidate>& found);
    bool IsTextPointerOfTable(const uint8_t* pointer, bool linkForm, const STLayout& layout);
    void LearnTextOwner(const uint8_t* record, uint32_t length, STLayout& layout);
    // The table's store of deleted rows while candidates are added to it in batches.
    struct STStore {
        std::unique_ptr<CDataPageParser> pParser;
        bool bOpened = false;
        // The live records' hashes as a set, made once the candidates are many.
        std::unordered_set<uint64_t> live;
        bool bLiveSet = false;
    };
    // Decodes the candidates that are no copy of a live record into the store; false when the
    // store cannot be written or after a stop.
    bool StoreRows(CSqlTable* table, const std::vector<STCandidate>& found, STStore& store);
    bool CloseStore(STStore& store);
    // Drops the stored rows whose values, as the outputs write them, are a live row's (an old
    // copy of a row an update moved, its long value rewritten alike): such a row was never
    // deleted.
    // The live rows are those of live (the table itself unless given).
    bool DropLiveCopies(CSqlTable* table, const CSqlTable* live = nullptr);
    static uint64_t RecordHash(const uint8_t* record, uint32_t length);
    static uint64_t OwnerKey(uint16_t word6, uint32_t word24) { return (uint64_t(word6) << 32) | word24; }

    std::u16string m_strFilePath;
    ferrox::CPageReader m_reader;
    bool m_bPrepared = false;
    // Owner key -> data pages the allocation maps do not allocate, file by file ascending.
    std::unordered_map<uint64_t, std::vector<ferrox::STPageId>> m_freedPages;
    // Of the table being scanned, in page order: a set is built of the few candidates instead,
    // as most tables have none.
    std::vector<uint64_t> m_liveHashes;
    // The column count of each record stored for the table, in the store's order: a record
    // written before a column was added equals its live row over the columns it has.
    std::vector<uint16_t> m_storedColumns;
    uint32_t m_nTextOwnerProbes = 0;
};
