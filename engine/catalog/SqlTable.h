#pragma once
// A user or system table of the catalog; also the short-lived descriptor of a system table
// while its reader decodes it. A table owns its column list and its record store file.
#include <cstdint>
#include <string>

#include <vector>

#include "catalog/DamagedValues.h"
#include "catalog/DeletedRows.h"
#include "catalog/PageList.h"
#include "catalog/SqlColumn.h"
#include "catalog/SqlIndex.h"
#include "catalog/SqlList.h"
#include "catalog/SqlObject.h"

// One partition of a table's rows after the first: its rowset and the allocation unit of its
// in-row data, as the catalog gives them (2005 and later).
struct STTablePartition {
    int32_t nNumber = 0;
    uint64_t nRowsetId = 0;
    uint64_t nAllocUnitId = 0;
    ferrox::STPageId firstIAMPage;
    ferrox::STPageId firstPage;
    uint64_t nCatalogRecords = 0;
    int32_t nDataPages = 0;
    uint16_t nFileGroupId = 0;
};

// A place in a table's records that no column of its list holds any more (a dropped column,
// the old place of an altered one), from its rowset's column rows: the rows written before
// the change keep it, and their shape counts it.
struct STVacatedColumn {
    int16_t nNullBit = 0;
    int16_t nOffset = 0;  // > 0 in the fixed part, -k the k-th variable column
    int16_t nLength = 0;  // its bytes in the fixed part; < 0 when its type is not known
};

class FERROXU_API CSqlTable : public CSqlObject {
public:
    // How the rows of a table are stored. Row and page compression use the CD record format,
    // vardecimal storage a number format of its own inside plain records; all three are
    // decoded. A columnstore keeps its rows in column segments (long values in a format no
    // one has described), which are not.
    enum ECompression : uint8_t {
        kNone = 0, kRowCompression = 1, kPageCompression = 2, kVarDecimal = 3, kColumnstore = 4
    };

    CSqlTable();
    ~CSqlTable() override;

    uint64_t GetRecords() const { return m_nRecords; }
    std::u16string GetDescriptionName() const { return m_strDescriptionName; }
    std::u16string GetDescriptionValue() const { return m_strDescriptionValue; }
    int32_t GetDataIndexId() const { return m_nDataIndexId; }
    int32_t GetDataPages() const { return m_nDataPages; }
    // The first IAM page of the rows' allocation map; null when not known.
    ferrox::STPageId GetFirstIAMPage() const { return m_firstIAMPage; }
    // 2005 and later: the id of the allocation unit holding the table's rows; 0 when not known.
    uint64_t GetAllocUnitId() const { return m_nAllocUnitId; }
    // The row count the catalog recorded; GetRecords later says how many were decoded.
    uint64_t GetCatalogRecords() const { return m_nCatalogRecords; }
    ECompression GetCompression() const { return m_eCompression; }
    bool IsCompressed() const { return m_eCompression != kNone; }
    // Its rows lie in data pages the decoder reads (every storage but a columnstore).
    bool HasRowsInPages() const { return m_eCompression != kColumnstore; }
    CPageList& GetPageList() { return m_pageList; }
    const CPageList& GetPageList() const { return m_pageList; }

    void SetDataIndexId(int32_t id) { m_nDataIndexId = id; }
    void SetDataPages(int32_t pages) { m_nDataPages = pages; }
    void SetRecords(uint64_t records) { m_nRecords = records; }
    void SetFirstIAMPage(ferrox::STPageId page) { m_firstIAMPage = page; }
    void SetAllocUnitId(uint64_t id) { m_nAllocUnitId = id; }
    void SetCatalogRecords(uint64_t records) { m_nCatalogRecords = records; }
    void SetCompression(ECompression compression) { m_eCompression = compression; }

    // A partitioned table's partitions after the first, in partition order; the first is the
    // table's own rowset, allocation unit and first IAM page. Their rows are the table's.
    std::vector<STTablePartition>& GetLaterPartitions() { return m_laterPartitions; }
    const std::vector<STTablePartition>& GetLaterPartitions() const { return m_laterPartitions; }
    // A 2005 page header's allocation unit (its two parts) is one of the table's: the first
    // partition's (or the object's own, see page::IsPageOfAllocUnit) or a later one's.
    bool OwnsPageOfAllocUnit(uint16_t hi, uint32_t id) const;
    // The filegroup (2000 groupid, 2005 data space id) the rows and the long values live in;
    // 0 when the catalog does not say.
    uint16_t GetFileGroupId() const { return m_nFileGroupId; }
    uint16_t GetTextFileGroupId() const { return m_nTextFileGroupId; }
    void SetFileGroupId(uint16_t id) { m_nFileGroupId = id; }
    void SetTextFileGroupId(uint16_t id) { m_nTextFileGroupId = id; }
    // 2005 and later: the data space the table was created on (a filegroup, or a partition
    // scheme), and the one of its long values; 0 when not known.
    int32_t GetDataSpaceId() const { return m_nDataSpaceId; }
    int32_t GetLobDataSpaceId() const { return m_nLobDataSpaceId; }
    void SetDataSpaceIds(int32_t rows, int32_t lob) {
        m_nDataSpaceId = rows;
        m_nLobDataSpaceId = lob;
    }

    // Every index of the table in the order the catalog lists them (index id order).
    std::vector<STSqlIndex>& GetIndexList() { return m_indexList; }
    const std::vector<STSqlIndex>& GetIndexList() const { return m_indexList; }
    // The column with the id, else null.
    CSqlColumn* FindColumn(uint32_t colId) const;
    // Puts the columns in column id order, as a table's columns are listed (and exported).
    void SortColumnsById();
    // The index with the id, else null.
    const STSqlIndex* FindIndex(int32_t indexId) const;
    // Inserts in index id order; false, keeping the list as it is, when the id is taken (a
    // doubled catalog row must not script the index twice).
    bool AddIndex(STSqlIndex index);

    // The catalog row that says where the rows lie is lost: the rows are also looked for on the
    // data pages whose headers name the table.
    bool IsStorageLost() const { return m_bStorageLost; }
    void SetStorageLost(bool lost) { m_bStorageLost = lost; }

    // Data pages found by their headers because the IAM chain was broken (0: none needed).
    uint32_t GetPagesFoundByHeader() const { return m_nPagesFoundByHeader; }
    void SetPagesFoundByHeader(uint32_t pages) { m_nPagesFoundByHeader = pages; }

    // Data pages whose checksum fails, and the rows decoded from them: those rows came back,
    // but the page was changed after the server wrote it, so the report flags them.
    uint32_t GetChecksumFailedPages() const { return m_nChecksumFailedPages; }
    uint64_t GetRowsFromFailedPages() const { return m_nRowsFromFailedPages; }
    void NoteChecksumFailedPage(uint64_t rows) {
        ++m_nChecksumFailedPages;
        m_nRowsFromFailedPages += rows;
    }

    // Pages of the page list the decoder could not use: outside the file or unreadable, no
    // data page (zeroed or overwritten), or the data page of another object. Counted so the
    // report names every page that gave no rows.
    uint32_t GetPagesUnreadable() const { return m_nPagesUnreadable; }
    uint32_t GetPagesNotData() const { return m_nPagesNotData; }
    uint32_t GetPagesForeign() const { return m_nPagesForeign; }
    // Pages past the end of the file (a cut file, or extents an undamaged file's maps name).
    uint32_t GetPagesPastEnd() const { return m_nPagesPastEnd; }
    // Of those, the pages past the extent that holds the file's last page: no undamaged file's
    // maps name them, so the file was cut and what they held is lost.
    uint32_t GetPagesCutOff() const { return m_nPagesCutOff; }
    void NotePageCutOff() { ++m_nPagesCutOff; }
    // Records of the table's own pages that are rows but do not parse.
    uint64_t GetRecordsRejected() const { return m_nRecordsRejected; }
    // The table's own data pages whose records were decoded.
    uint32_t GetPagesDecoded() const { return m_nPagesDecoded; }
    void NotePageDecoded() { ++m_nPagesDecoded; }
    void NotePageUnreadable() { ++m_nPagesUnreadable; }
    void NotePageNotData() { ++m_nPagesNotData; }
    void NotePageForeign() { ++m_nPagesForeign; }
    void NotePagePastEnd() { ++m_nPagesPastEnd; }
    void NoteRecordRejected() { ++m_nRecordsRejected; }
    // Data pages that lost part of themselves (their header, their slot array, bytes of a
    // stripe) whose records were read around the damage, and the records the damage hit, left out.
    uint32_t GetPagesPartlyDamaged() const { return m_nPagesPartlyDamaged; }
    uint64_t GetRecordsHit() const { return m_nRecordsHit; }
    void NotePagePartlyDamaged() { ++m_nPagesPartlyDamaged; }
    void NoteRecordHit() { ++m_nRecordsHit; }
    // Records of such pages that no readable slot vouched for and that another page holds as a
    // row: old copies (a page split or a move leaves them), left out.
    uint64_t GetOldCopiesLeftOut() const { return m_nOldCopiesLeftOut; }
    void NoteOldCopyLeftOut() { ++m_nOldCopiesLeftOut; }
    // Records named by the slot array of a page that lost its header (its slot count with it)
    // past what the catalog counts of the table's rows: old slots, left out.
    uint64_t GetPastCatalogCount() const { return m_nPastCatalogCount; }
    void NotePastCatalogCount() { ++m_nPastCatalogCount; }
    // A system table's rows keyed by object id (its first column) that the damage took: the ids
    // of the rows beside each in key order, which the lost row lies between.
    const std::vector<uint32_t>& GetObjectsBesideLostRows() const { return m_objectsBesideLostRows; }
    void NoteObjectBesideLostRow(uint32_t id) { m_objectsBesideLostRows.push_back(id); }
    void ResetPageCounts() {
        m_nPagesUnreadable = m_nPagesNotData = m_nPagesForeign = m_nPagesPastEnd = m_nPagesCutOff = m_nPagesDecoded = 0;
        m_nRecordsRejected = m_nUnreadableValues = m_nRecordsHit = 0;
        m_nPagesPartlyDamaged = 0;
        m_nOldCopiesLeftOut = m_nPastCatalogCount = 0;
        m_objectsBesideLostRows.clear();
        m_damagedValues.Clear();
    }

    // Values of the decoded rows written as NULL (or in part) because damage took a piece of them.
    const CDamagedValues& GetDamagedValues() const { return m_damagedValues; }
    void NoteDamagedValue(STDamagedValue value) { m_damagedValues.Add(std::move(value)); }
    // 2005 and later: the allocation units of the table's long values and row-overflow values,
    // from the catalog; a text page whose header names none of them is another object's.
    const std::vector<uint64_t>& GetLongValueUnits() const { return m_longValueUnits; }
    void AddLongValueUnit(uint64_t id) { m_longValueUnits.push_back(id); }

    // What a fallback rebuilt for this table because the catalog was damaged, one sentence
    // each ("its column places were lost; ..."); empty when the catalog was used as it is.
    const std::vector<std::string>& GetFallbacks() const { return m_fallbacks; }
    // The columns were inferred from the records (their definitions are lost): their ids are
    // not the catalog's, so nothing may be bound to them by column id.
    bool AreColumnsInferred() const { return m_bColumnsInferred; }
    void SetColumnsInferred(bool inferred) { m_bColumnsInferred = inferred; }
    // Inferred columns whose types were guessed from the records (not the bytes-only form).
    bool AreColumnsGuessed() const { return m_bColumnsGuessed; }
    void SetColumnsGuessed(bool guessed) { m_bColumnsGuessed = guessed; }
    void AddFallback(std::string text) { m_fallbacks.push_back(std::move(text)); }
    // Takes back the fallbacks whose text holds the words (a later fallback mended what they said).
    void DropFallbacks(const std::string& words) {
        std::erase_if(m_fallbacks, [&](const std::string& f) { return f.find(words) != std::string::npos; });
    }

    // Values the export could not turn into text (an xml value that does not decode) and
    // wrote as NULL; reported beside the row counts.
    uint64_t GetUndecodedValues() const { return m_nUndecodedValues; }
    void AddUndecodedValue() { ++m_nUndecodedValues; }
    void ResetUndecodedValues() { m_nUndecodedValues = 0; }
    // Values of compressed records whose bytes do not decode (damage): written as NULL by
    // the decoder, and reported like the values the export could not convert.
    uint64_t GetUnreadableValues() const { return m_nUnreadableValues; }
    void NoteUnreadableValue() { ++m_nUnreadableValues; }

    // The long-value file beside this table's record store file; removed with the table.
    void AddLongValueFile(const std::u16string& path);
    // Hands the record store and long-value file paths to a caller that removes them itself
    // (off the thread that drops the table); the table then removes none.
    std::vector<std::u16string> TakeWorkFiles();

    // Places of the records no column holds any more (2005 and later catalogs keep them).
    std::vector<STVacatedColumn>& GetVacatedColumns() { return m_vacatedColumns; }
    const std::vector<STVacatedColumn>& GetVacatedColumns() const { return m_vacatedColumns; }

    // Deleted rows the file still holds; their record store file is removed with the table.
    STDeletedRows& GetDeletedRows() { return m_deletedRows; }
    const STDeletedRows& GetDeletedRows() const { return m_deletedRows; }

    CSqlList<CSqlColumn>* m_pColumnList;
    std::u16string m_strRecordStorePath;

private:
    CPageList m_pageList;
    int32_t m_nDataIndexId = 0;
    int32_t m_nDataPages = 0;
    uint64_t m_nRecords = 0;
    ferrox::STPageId m_firstIAMPage;
    uint64_t m_nAllocUnitId = 0;
    uint64_t m_nCatalogRecords = 0;
    uint64_t m_nUndecodedValues = 0;
    uint64_t m_nUnreadableValues = 0;
    uint32_t m_nChecksumFailedPages = 0;
    uint32_t m_nPagesFoundByHeader = 0;
    uint64_t m_nRowsFromFailedPages = 0;
    uint32_t m_nPagesUnreadable = 0;
    uint32_t m_nPagesNotData = 0;
    uint32_t m_nPagesForeign = 0;
    uint32_t m_nPagesPastEnd = 0;
    uint32_t m_nPagesCutOff = 0;
    uint32_t m_nPagesDecoded = 0;
    uint64_t m_nRecordsRejected = 0;
    uint32_t m_nPagesPartlyDamaged = 0;
    uint64_t m_nRecordsHit = 0;
    uint64_t m_nOldCopiesLeftOut = 0;
    uint64_t m_nPastCatalogCount = 0;
    std::vector<uint32_t> m_objectsBesideLostRows;
    std::vector<std::string> m_fallbacks;
    std::vector<STTablePartition> m_laterPartitions;
    uint16_t m_nFileGroupId = 0;
    uint16_t m_nTextFileGroupId = 0;
    int32_t m_nDataSpaceId = 0;
    int32_t m_nLobDataSpaceId = 0;
    ECompression m_eCompression = kNone;
    bool m_bStorageLost = false;
    bool m_bColumnsInferred = false;
    bool m_bColumnsGuessed = false;
    std::u16string m_strDescriptionName;
    std::u16string m_strDescriptionValue;
    std::vector<std::u16string> m_longValueFiles;
    std::vector<uint64_t> m_longValueUnits;
    CDamagedValues m_damagedValues;
    STDeletedRows m_deletedRows;
    std::vector<STSqlIndex> m_indexList;
    std::vector<STVacatedColumn> m_vacatedColumns;
};
