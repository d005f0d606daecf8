#pragma once
// Synthetic SQL Server database files for the tests, built page by page.
//
//   using namespace testdb;
//   CTestDatabase db(k2000);                       // boot page dbi_version 539 (k2005: 611)
//   CTestTable& t = db.AddTable("Orders");
//   t.Column("ID", kInt).Identity(1, 1).Column("Note", kText).Column("Who", VarChar(20));
//   t.PrimaryKey("PK_Orders", {"ID"});
//   t.Rows({{1, "first note", "ann"}, {2, nullptr, "bob"}});
//   db.AddView("V_Orders", "create view V_Orders as select * from Orders");
//   db.Build();                                    // lays out every page; page numbers known now
//   db.Damage().ZeroPage(t.GetDataPages()[0]);
//   db.Write(path);
//
// Layers: TestPage.h (pages, torn bits), TestRecord.h (records), TestLob.h (text fragments),
// TestSystemPages.h (IAM, boot, file header); this header adds tables, allocation, the
// catalog and damage. The SQL Server 2000 catalog (sysobjects, syscolumns, sysindexes,
// syscomments) is written by CCatalogWriter2000 (TestCatalog2000.h); a 2005 catalog writer
// plugs in through ICatalogWriter and CTestDatabase::SetCatalogWriter.
//
// How a real server lays things out, and what the writer does alike (checked against the
// 539 pubs file of the real-data folder, pages named):
// - page 0 file header (0x0F01, owner 99), pages 1/2/3 PFS/GAM/SGAM, 6/7 DCM/BCM, page 9
//   boot page whose slot 0 record holds dbi_version at +4 and the create version at +6 (pubs
//   page 9);
// - torn-page bits: pattern 1 or 2 in bits 0..1 of the header word at 60 and in the low two
//   bits of the last byte of sectors 1..15, the real bits at 2k, 2k+1 (pubs pages 8, 13, 16);
// - sysobjects rows: F = 42, N = 25 for system objects (columns 12..25 NULL in the bitmap),
//   N = 11 for user objects, one variable column (name) (pubs page 8);
// - syscolumns rows: F = 46, N = 21, V = 1 without and 2 with autoval (pubs page 16);
// - sysindexes rows: F = 82, N = 27; keys, name, and statblob as a 16-byte text pointer
//   marked 0x8000; heaps and text rows keep keys NULL (pubs pages 24, 135, 85);
//   key entries of 32 bytes, column id at +16, key order at +30;
// - syscomments rows: F = 14, N = 5, V = 1 (pubs page 53);
// - IAM pages: header record of 94 bytes at 96, bitmap record at 190 with bound 7992
//   (pubs pages 87, 27; text IAM pages carry index id 255);
// - text fragments: status 0x08, length at +2, blob id at +4, type at +12; large roots of 84
//   bytes (5 links), internal nodes with 16-byte links (pubs pages 64, 92, 138, 152);
// - 2000 text columns: the in-row text pointer's end offset carries 0x8000 (pubs page 188);
// - data pages of tables with a clustered index are chained by prev/next, heap pages are
//   not (pubs pages 16, 45, 60 and 109).
// tests/writer/RealShapeTest.cpp rebuilds every sysobjects, syscolumns, sysindexes and
// syscomments row and every IAM page of that file through these layouts, byte for byte.
// (Some real system-table IAM pages put the bitmap record at 192, two bytes after the header
// record; the writer always uses 190, as on user tables' IAM pages.)
//
// 2005 files: CTestDatabase(k2005) writes dbi_version 611 and type-5 large roots, and keeps
// row-overflow values (off-row values of columns that are not (max)) on a unit of their own.
// Its catalog comes from an ICatalogWriter: CCatalogWriter2005 (TestCatalog2005.h) unless
// another is given to SetCatalogWriter. AssignStorage sets each table's
// GetDataUnit()/GetTextUnit()/GetOverflowUnit() nPageObjectId and nPageIndexId (the
// allocation-unit id a 2005 page header carries at 24 and 6) before layout; WriteCatalog then
// places the system base tables with PlaceRecords/WriteIamChain on SystemUnit(id) units.
// Differences, on purpose: no index (B-tree) pages are written, a clustered index's root is
// its first data page; object ids are small sequential numbers unless set.
//
// Allocation maps (TestAllocationMaps.h): a PFS page every 8088 pages and, every 511232 pages,
// the GAM interval's GAM, SGAM, DCM and BCM pages, their bits right for every page laid out; no
// object gets a page of an extent that holds one of them. A table spanning several GAM intervals
// has one IAM page per interval in its chain, each with the interval's start page.
// LeaveUnallocated keeps a range of pages out of every object's reach; Write leaves pages no one
// wrote as holes, so a fixture that spans intervals costs little disk.
//
// Schemas, collations and module text forms (both versions):
//   db.AddSchema(5, "Sales");                      // 2005: sysclsobjs class 50; 2000: a sysusers row
//   db.AddTable("Orders").Schema(5);               // its constraints follow it unless given their own
//   db.DefaultCollation(0xD015, 1251);             // boot record at 0x188; 8-bit module texts in 1251
//                                                  // (the writer's own tables: 1251 or 1252, TestCodePages.h)
//   t.Column("Name", VarChar(20)).Collation(53284) // else the database's default, else Latin1_General_CI_AS
//   t.Row({CTestValue::Raw({0xD6, 0xD0})});        // char bytes as stored (a string value: text in 1252)
//   db.AddView("V", "...").Unicode();              // 2005: sysobjvalues.value 0 (EightBit(): 2)
// A file without AddSchema has no sysusers / sysclsobjs table at all, and one without a default
// collation keeps the short boot record, so older fixtures stay byte for byte as they were.
// 2008: AddTableType makes the sysscalartypes row (xtype 243), its "TT" object with columns and
// keys, and the syssingleobjrefs row (class 36) that joins them.
//
// Databases of several files (as a server lays them out, each file with its own header page,
// PFS/GAM/SGAM pages and IAM pages for what it holds):
//   db.AddFile("Archive", "testdb_archive.ndf");   // file 3, the only file of filegroup Archive
//   db.AddTable("Old").OnFileGroup("Archive");     // its rows (and long values) in that file
//   t.TextOnFileGroup("Blobs");                    // long values on another (TEXTIMAGE_ON)
//   t.Partitioned("PF_Year", "PS_Year", "Year", {2000}, {"PRIMARY", "Archive"});  // 2005 and later
//   db.Write(folder + "/testdb.mdf");              // every .ndf beside it under its file name
// The file catalog (sysfiles1, sysfilegroups in 2000; sysfiles1 and sysdbfiles / sysprufiles
// and the data spaces in sysclsobjs later) is written only for a database of several files.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestPage.h"
#include "TestTypes.h"

namespace testdb {

enum EVersion { k2000, k2005 };

class CTestDatabase;

// One allocation unit: the pages of one kind of data of one object (its rows, or its long
// values), with the IAM chain that maps them.
struct STAllocUnit {
    uint16_t nFile = 1;           // the data file its pages (and IAM pages) lie in
    uint32_t nPageObjectId = 0;   // header offset 24 of its pages
    uint16_t nPageIndexId = 0;    // header offset 6 of its pages
    int32_t nIamIndexId = -1;     // header offset 6 of its IAM pages; -1: as its pages
    std::vector<uint32_t> pages;  // in allocation order
    std::vector<uint32_t> iamPages;
    uint32_t nCurrentExtentEnd = 0;  // next page of its own extent still free (0: none)
    uint32_t nNextInExtent = 0;
    // Its pages are chained by prev/next (a B-tree): the PFS keeps no fullness for them.
    bool bLinked = false;
};

struct STTestColumn {
    std::string strName;
    STTestType type;
    // Character columns: the collation id the catalog stores (0: the database's default, else
    // Latin1_General_CI_AS); the column's 8-bit values are given in its code page.
    int32_t nCollationId = 0;
    bool bNullable = true;
    bool bIdentity = false;
    int64_t nSeed = 0, nIncrement = 0;
    uint32_t nDefaultId = 0;      // cdefault: default constraint or bound default object
    uint32_t nRuleId = 0;         // domain: bound rule
    // 2005 only: a dropped column stays in every record but leaves the catalog's column lists;
    // an altered column keeps its place in the records under a new physical id (its old one
    // stays behind, dropped); wanted ids (0: the next free one) give ids with gaps.
    bool bDropped = false;
    bool bAltered = false;
    // 2008 and later: a sparse column (its values in the row's sparse vector) or the table's
    // column set (the xml view of the sparse columns, no value of its own).
    bool bSparse = false;
    bool bColumnSet = false;
    // 2016 and later: a computed column the rows hold no value for (a graph table's $node_id,
    // $from_id, $to_id), HIDDEN, how the server generates it (sys.columns.generated_always_type:
    // 1 and 2 a temporal period, 7 to 10 a ledger table's), its graph part (graph_type 1 to 8),
    // a vector's element type (0 float32, 1 float16; -1 not said).
    bool bVirtual = false;
    bool bHidden = false;
    uint8_t nGeneratedAlways = 0;
    uint8_t nGraphType = 0;
    int8_t nVectorBaseType = -1;
    bool HasNoStorage() const { return bColumnSet || bVirtual; }
    int16_t nWantedColId = 0;
    int32_t nWantedPhysicalId = 0;
    // Filled by layout, as the server assigns them.
    int16_t nColId = 0;
    int32_t nPhysicalId = 0;      // position of the column in the rowset (2005 hobtcolid)
    int32_t nOldPhysicalId = 0;   // an altered column's physical id before the change
    int16_t nNullBit = 0;         // 1-based position in the records' null bitmap
    int16_t nXOffset = 0;         // > 0 fixed offset, -k the k-th variable column
    uint8_t nBitPos = 0;
};

struct STTestIndex {
    std::string strName;
    int16_t nIndId = 0;           // 1 clustered, 2..250 nonclustered, statistics likewise
    uint32_t nStatus = 0;
    std::vector<int16_t> keys;    // column ids in key order
    std::vector<uint16_t> orders; // per key: the value stored at +30 of its entry
    uint8_t nFillFactor = 0;
    bool bPrimaryKey = false;
    bool bStatistics = false;
    std::vector<int16_t> included; // 2005: column positions carried in the leaf, no keys
    uint8_t nCompression = 0;      // 2008: a nonclustered index's own sysrowsets.cmprlevel
};

// A module text: stored in syscomments under (object id, number), in chunks.
struct STModuleText {
    int16_t nNumber = 1;
    std::string strText;
    bool b8Bit = false;           // status 2: 8-bit chunks; otherwise status 0, UTF-16LE
    // 2005 and later: the form was chosen (Unicode() / EightBit()); otherwise the text is 8-bit.
    // sysobjvalues.value says the form (0 UTF-16LE, 2 8-bit), as every server writes it, unless
    // bValueLost (Unmarked()): then it is NULL and the reader tells the form from the bytes.
    bool bMarked = false;
    bool bValueLost = false;
    size_t nChunkChars = 4000;    // characters per syscomments row
    bool bOffRow = false;         // ctext of each chunk stored off the row (complex column)
};

using CTestRow = std::vector<CTestValue>;

// A foreign key's sysreferences row: the referencing and the referenced table, the index id
// of the referenced key and the column ids pairwise in key order.
struct STTestReference {
    uint32_t nConstId = 0;
    uint32_t nFKeyId = 0;
    uint32_t nRKeyId = 0;
    int16_t nRKeyIndId = 0;
    std::vector<int16_t> foreignColumns;
    std::vector<int16_t> referencedColumns;
};

// A user-defined type (systypes row with xusertype above 256); columns of the type use its
// type, whose user type code is the new type's.
struct STTestUserType {
    std::string strName;
    STTestType type;
    bool bNullable = true;
    uint32_t nDefaultId = 0;  // bound default
    uint32_t nRuleId = 0;     // bound rule
    int32_t nSchemaId = 1;    // 2005 sysscalartypes.schid; 2000 systypes.uid
    int32_t nCollationId = 0; // character types: as a column's
    uint32_t nTableObjectId = 0;  // a table type's "TT" object (2008)
};

// A schema (2005 and later) or a user owning objects (2000).
struct STTestSchema {
    int32_t nId = 0;
    std::string strName;
};

// How the writer page-compresses the full pages of a PAGE table (TestCompressed.h).
struct STPageOptions {
    bool bAnchors = true;
    bool bDictionary = true;
    uint32_t nSavingPercent = 25;  // a page keeps its CI only when that saves this share of it
};

class CTestObject {
public:
    CTestObject(std::string name, std::string xtype) : m_strName(std::move(name)), m_strXType(std::move(xtype)) {}
    virtual ~CTestObject() = default;

    const std::string& GetName() const { return m_strName; }
    const std::string& GetXType() const { return m_strXType; }
    uint32_t GetId() const { return m_nId; }
    uint32_t GetParentId() const { return m_nParentId; }
    // The schema (2000: owner uid) the object was given; 1 (dbo) unless given. A constraint or
    // trigger without one of its own lives in its table's schema: CTestDatabase::SchemaOf.
    int32_t GetOwnerUid() const { return m_nUid.value_or(1); }
    bool HasOwnSchema() const { return m_nUid.has_value(); }
    const std::vector<STModuleText>& GetTexts() const { return m_texts; }

    CTestObject& Id(uint32_t id) { m_nId = id; return *this; }
    CTestObject& Parent(uint32_t id) { m_nParentId = id; return *this; }
    CTestObject& Owner(int16_t uid) { m_nUid = uid; return *this; }
    CTestObject& Schema(int32_t id) { m_nUid = id; return *this; }
    // The status word of the object's catalog row (SET options, shipped, not trusted ...).
    CTestObject& Status(uint32_t status) { m_nStatus = status; return *this; }
    uint32_t GetStatus() const { return m_nStatus; }
    // Adds a module text; number 2, 3 … make a procedure group.
    CTestObject& Text(const std::string& text, int16_t number = 1);
    CTestObject& ChunkChars(size_t n);      // applies to every text of the object
    CTestObject& EightBit(bool on = true);  // status 2 chunks; 2005: value 2
    CTestObject& Unicode();                 // status 0 chunks; 2005: value 0, UTF-16LE
    CTestObject& Unmarked();                // 2005: value NULL, as when the value is lost
    CTestObject& OffRowText(bool on = true);

private:
    friend class CTestDatabase;
    std::string m_strName;
    std::string m_strXType;
    uint32_t m_nId = 0;
    uint32_t m_nParentId = 0;
    std::optional<int32_t> m_nUid;
    uint32_t m_nStatus = 0;
    std::vector<STModuleText> m_texts;
};

class CTestTable : public CTestObject {
public:
    // Produces row i of a generated table; used for tables too big to hold as values.
    using RowGenerator = std::function<CTestRow(uint64_t)>;

    CTestTable(CTestDatabase& db, std::string name, std::string xtype);

    CTestTable& Column(const std::string& name, const STTestType& type);
    CTestTable& NotNull();                                 // the last column
    CTestTable& Sparse();                                  // the last column is sparse
    CTestTable& ColumnSet(const std::string& name);        // xml COLUMN_SET FOR ALL_SPARSE_COLUMNS
    CTestTable& Collation(int32_t collationId);            // the last column's
    // 2016 and later, of the last column: HIDDEN; GENERATED ALWAYS (1 ROW START, 2 ROW END, 7
    // to 10 a ledger's TRANSACTION_ID / SEQUENCE_NUMBER START and END); its graph part (2, 5
    // and 8 are computed: no record holds them); a vector's element type.
    CTestTable& Hidden();
    CTestTable& GeneratedAlways(uint8_t kind);
    CTestTable& Graph(uint8_t graphType);
    CTestTable& VectorBaseType(uint8_t baseType);
    CTestTable& Identity(int64_t seed = 1, int64_t increment = 1);
    // A default constraint on the last column ("D " object, parent = this table).
    CTestTable& Default(const std::string& constraintName, const std::string& text);
    CTestTable& BindRule(const CTestObject& rule);         // the last column's domain
    CTestTable& BindDefault(const CTestObject& def);       // a stand-alone default bound to the last column
    // 2005: the last column was dropped (still in the records, no longer in the catalog); was
    // altered and took the new physical id (which later columns skip); or carries the given
    // column id and physical id (later columns count on from them).
    CTestTable& Dropped();
    CTestTable& Altered(int32_t newPhysicalId);
    CTestTable& ColumnIds(int16_t colId, int32_t physicalId);
    CTestTable& Check(const std::string& constraintName, const std::string& text);
    CTestTable& PrimaryKey(const std::string& name, const std::vector<std::string>& columns, bool clustered = true);
    CTestTable& Index(const std::string& name, const std::vector<std::string>& columns, bool clustered = false,
                      bool unique = false);
    CTestTable& Statistics(const std::string& name, const std::string& column);
    CTestTable& FillFactor(uint8_t percent);               // of the index added last
    CTestTable& IndexCompression(uint8_t level);           // of the (nonclustered) index added last
    CTestTable& ForeignKey(const std::string& name);
    // A foreign key with its columns, referencing the primary key (or unique index) of the
    // referenced table that has exactly those columns as its keys.
    CTestTable& ForeignKey(const std::string& name, const std::vector<std::string>& columns,
                           const CTestTable& referenced, const std::vector<std::string>& referencedColumns);
    // The column, a key of the index added last, is a descending key.
    CTestTable& Descending(const std::string& column);
    // 2005: the columns are included in the index added last (a 2000 catalog has no place
    // for them and leaves them out).
    CTestTable& Include(const std::vector<std::string>& columns);

    CTestTable& Row(CTestRow row);
    CTestTable& Rows(std::vector<CTestRow> rows);
    CTestTable& Generate(uint64_t count, RowGenerator generator);
    // Rows given as finished record bytes, placed on data pages as they are.
    CTestTable& RawRecords(std::vector<Bytes> records);
    // Ghost copies of the rows given are written after the live rows of each page.
    CTestTable& GhostRows(std::vector<CTestRow> rows);
    // Rows deleted with their slot freed: each record stays where it was placed after the live
    // and ghost rows, its slot entry 0; ghost: the records are ghosts (a ghost cleanup freed
    // their slots and left their bytes).
    CTestTable& FreedSlotRows(std::vector<CTestRow> rows, bool ghost = false);
    // Records given as finished bytes whose slot was freed, placed after the freed-slot rows.
    CTestTable& FreedSlotRecords(std::vector<Bytes> records);
    // Rows on pages the table gave back (a DELETE that emptied them, TRUNCATE TABLE, a rebuild):
    // data pages whose header still names the table, in no IAM chain, free in the PFS page and,
    // where a whole extent is theirs, in the GAM page. Ghost copies when asked.
    CTestTable& FreedPageRows(std::vector<CTestRow> rows, bool ghost = false);
    // The free space of every data page holds pseudo-random bytes and, at its end, a copy of
    // the page's first record cut short by the slot array.
    CTestTable& JunkInFreeSpace(uint32_t seed);
    // A dropped table: its pages are written (give it FreedPageRows), its rows in no system
    // table, so the catalog does not know its object id or allocation units.
    CTestTable& NotInCatalog() { m_bNotInCatalog = true; return *this; }
    bool IsInCatalog() const { return !m_bNotInCatalog; }
    // Row (1) or page (2) compression of the data rowset: its records are CD records
    // (TestCompressed.h); a 2008 catalog writes the level into sysrowsets.
    CTestTable& Compression(uint8_t level) { m_nCompression = level; return *this; }
    uint8_t GetCompressionLevel() const { return m_nCompression; }
    CTestTable& PageOptions(const STPageOptions& options) { m_pageOptions = options; return *this; }
    // Vardecimal storage (2005 SP2 and later): decimal and numeric columns lie among the
    // variable-length columns, their values in the vardecimal form.
    CTestTable& VarDecimal(bool on = true) { m_bVarDecimal = on; return *this; }
    bool HasVarDecimal() const { return m_bVarDecimal; }
    // Stored among the variable-length columns of this table's records.
    bool IsVariableColumn(const STTestType& type) const {
        return type.IsVariable() || (m_bVarDecimal && (type.nXType == 106 || type.nXType == 108));
    }
    const STPageOptions& GetPageOptions() const { return m_pageOptions; }
    // Rows an update moved off their page (compressed tables): a forwarding stub stays behind
    // the live rows, the row itself goes after every other record with a back pointer to it.
    CTestTable& ForwardedRows(std::vector<CTestRow> rows);
    // Every record of the table, live or deleted, carries a row-versioning tag.
    CTestTable& VersionTags(bool on = true) { m_bVersionTags = on; return *this; }
    bool HasVersionTags() const { return m_bVersionTags; }
    // Known after CTestDatabase::Build: the pages FreedPageRows went to.
    const std::vector<uint32_t>& GetFreedPages() const { return m_freed.pages; }

    // Where the table lives: its rows in the file of a filegroup (PRIMARY unless given), its
    // long values with them unless TextOnFileGroup says otherwise.
    CTestTable& OnFileGroup(const std::string& group) { m_strFileGroup = group; return *this; }
    CTestTable& TextOnFileGroup(const std::string& group) { m_strTextFileGroup = group; return *this; }
    const std::string& GetFileGroup() const { return m_strFileGroup; }
    const std::string& GetTextFileGroup() const { return m_strTextFileGroup.empty() ? m_strFileGroup : m_strTextFileGroup; }
    // 2005 and later: partitioned by RANGE LEFT on an int column: partition i holds the rows
    // whose value is at most boundaries[i-1] (NULL in the first), on filegroup groups[i-1];
    // one group more than boundaries. Its rows have no long values.
    CTestTable& Partitioned(const std::string& function, const std::string& scheme, const std::string& column,
                            std::vector<int64_t> boundaries, std::vector<std::string> groups);
    struct STPartitioning {
        std::string strFunction, strScheme, strColumn;
        std::vector<int64_t> boundaries;
        std::vector<std::string> groups;
    };
    const std::optional<STPartitioning>& GetPartitioning() const { return m_partitioning; }
    // The partitions' data units in partition order (the first is GetDataUnit()), and the rows
    // each holds; one for a table that is not partitioned. Known after Build.
    std::vector<const STAllocUnit*> GetPartitionUnits() const;
    std::vector<STAllocUnit*> GetPartitionUnits();
    std::vector<uint64_t> GetPartitionRowCounts() const;

    const std::vector<STTestColumn>& GetColumns() const { return m_columns; }
    const std::vector<STTestIndex>& GetIndexes() const { return m_indexes; }
    bool HasClusteredIndex() const;
    uint64_t GetRowCount() const;
    int16_t ColumnId(const std::string& name) const;  // 0 when unknown

    // Known after CTestDatabase::Build.
    const std::vector<uint32_t>& GetDataPages() const { return m_data.pages; }
    const std::vector<uint32_t>& GetTextPages() const { return m_text.pages; }
    uint32_t GetFirstIAMPage() const { return m_data.iamPages.empty() ? 0 : m_data.iamPages.front(); }
    uint32_t GetTextIAMPage() const { return m_text.iamPages.empty() ? 0 : m_text.iamPages.front(); }
    const std::vector<uint32_t>& GetIAMPages() const { return m_data.iamPages; }
    const std::vector<uint32_t>& GetOverflowPages() const { return m_overflow.pages; }
    STAllocUnit& GetDataUnit() { return m_data; }
    STAllocUnit& GetTextUnit() { return m_text; }
    STAllocUnit& GetOverflowUnit() { return m_overflow; }  // 2005 row-overflow values
    const STAllocUnit& GetDataUnit() const { return m_data; }
    const STAllocUnit& GetTextUnit() const { return m_text; }
    const STAllocUnit& GetOverflowUnit() const { return m_overflow; }

    // Column layout (col ids, xoffsets, bit positions) as the server assigns it.
    void LayoutColumns();
    // The fixed part length (F - 4) and column count of this table's records.
    uint16_t GetFixedLength() const { return m_nFixedLength; }
    uint16_t GetRecordColumnCount() const { return m_nRecordColumns; }
    bool HasSparseColumns() const { return m_bSparse; }

private:
    friend class CTestDatabase;
    STTestColumn& Last();
    STTestIndex* LastIndex();

    CTestDatabase& m_db;
    std::vector<STTestColumn> m_columns;
    std::vector<STTestIndex> m_indexes;
    std::string m_strLastIndex;
    std::vector<CTestRow> m_rows;
    std::vector<CTestRow> m_ghostRows;
    std::vector<CTestRow> m_freedSlotRows;
    std::vector<Bytes> m_freedSlotRecords;
    std::vector<CTestRow> m_freedPageRows;
    std::vector<CTestRow> m_forwardedRows;
    uint8_t m_nCompression = 0;
    STPageOptions m_pageOptions;
    bool m_bVarDecimal = false;
    bool m_bFreedPageGhosts = false;
    bool m_bFreedSlotGhosts = false;
    bool m_bVersionTags = false;
    bool m_bNotInCatalog = false;
    std::optional<uint32_t> m_nJunkSeed;
    STAllocUnit m_freed;
    std::vector<Bytes> m_rawRecords;
    uint64_t m_nGenerated = 0;
    RowGenerator m_generator;
    uint16_t m_nFixedLength = 0;
    uint16_t m_nRecordColumns = 0;
    bool m_bSparse = false;
    std::string m_strFileGroup = "PRIMARY";
    std::string m_strTextFileGroup;
    std::optional<STPartitioning> m_partitioning;
    std::vector<STAllocUnit> m_laterPartitions;  // partitions 2 ...
    std::vector<uint64_t> m_partitionRows;
    STAllocUnit m_data;
    STAllocUnit m_text;
    STAllocUnit m_overflow;
};

// Damage applied to the finished image by Write, in the order given.
class CTestDamage {
public:
    CTestDamage& ZeroPage(uint32_t page);
    CTestDamage& FillPage(uint32_t page, uint8_t byte);      // every byte of the page
    CTestDamage& GarbagePage(uint32_t page, uint32_t seed);  // pseudo-random bytes, header included
    // Pseudo-random bytes [offset, offset + length) of every period-th page from firstPage on, as
    // ransomware that encrypts a stripe of every 128 KB (period 16) leaves a file.
    CTestDamage& Stripes(uint32_t firstPage, uint32_t period, uint32_t offset, uint32_t length, uint32_t seed);
    // The file ends inside this page (the page keeps `keep` bytes), or at a byte count.
    CTestDamage& TruncateInPage(uint32_t page, uint32_t keep = 4096);
    CTestDamage& TruncateFile(uint64_t bytes);
    // Sector ends carry a torn pattern but the flag and the torn-bits word are gone: the
    // reader has no way to restore the real bits.
    CTestDamage& TornWithoutRepair(uint32_t page, uint8_t pattern = 1);
    // A broken link (past the file, or to a page of another kind) or a looping one (to an
    // earlier page of the chain, or to itself); works on data and IAM chains alike.
    CTestDamage& SetNext(uint32_t page, uint32_t next);
    CTestDamage& SetPrev(uint32_t page, uint32_t prev);
    CTestDamage& SetSlotCount(uint32_t page, uint16_t count);
    CTestDamage& GarbageSlots(uint32_t page, uint32_t seed); // slot entries point anywhere
    CTestDamage& SetBytes(uint32_t page, uint32_t offset, const Bytes& bytes);
    CTestDamage& SetU16(uint32_t page, uint32_t offset, uint16_t value);
    CTestDamage& SetU32(uint32_t page, uint32_t offset, uint32_t value);

    void Apply(std::vector<uint8_t>& image) const;
    bool IsEmpty() const { return m_actions.empty(); }

private:
    std::vector<std::function<void(std::vector<uint8_t>&)>> m_actions;
};

// Writes the system tables of one server version from the description. AssignStorage runs
// before the user tables are laid out (to choose the ids their pages carry), WriteCatalog
// after (it knows every page number and places the system tables' own pages).
class ICatalogWriter {
public:
    virtual ~ICatalogWriter() = default;
    virtual void AssignStorage(CTestDatabase& db) = 0;
    virtual void WriteCatalog(CTestDatabase& db) = 0;
};

// One data file of a database: file 1 is the primary file, secondary files take 3 and up and
// are each the only file of their filegroup.
struct STTestFile {
    uint16_t nId = 1;
    uint16_t nGroupId = 1;
    std::string strFileGroup = "PRIMARY";
    std::string strFileName;  // the file name part of its physical name
    std::vector<std::unique_ptr<CTestPage>> pages;
    uint32_t nNextExtent = 2;  // pages 0..15 (the first two extents) hold the file's own pages
    uint32_t nMixedNext = 0, nMixedEnd = 0;
    std::vector<uint32_t> mixedExtents;  // extents shared by single-page allocations
};

class CTestDatabase {
public:
    explicit CTestDatabase(EVersion version = k2000, std::u16string name = u"testdb");
    ~CTestDatabase();
    CTestDatabase(const CTestDatabase&) = delete;
    CTestDatabase& operator=(const CTestDatabase&) = delete;

    EVersion GetVersion() const { return m_eVersion; }
    uint16_t GetDbiVersion() const;
    void SetDbiVersion(uint16_t v) { m_nDbiVersion = v; }
    const std::u16string& GetName() const { return m_strName; }

    // Objects. Ids are assigned in creation order unless set with Id(); set a table's Id()
    // before adding its constraints, which take the table's id as their parent.
    CTestTable& AddTable(const std::string& name);
    CTestObject& AddView(const std::string& name, const std::string& text);
    CTestObject& AddProcedure(const std::string& name, const std::string& text);
    CTestObject& AddFunction(const std::string& name, const std::string& text, const std::string& xtype = "FN");
    CTestObject& AddTrigger(const std::string& name, const CTestTable& table, const std::string& text);
    CTestObject& AddDefault(const std::string& name, const std::string& text);
    CTestObject& AddRule(const std::string& name, const std::string& text);
    CTestObject& AddObject(const std::string& name, const std::string& xtype);
    CTestTable* FindTable(const std::string& name);
    CTestObject* FindObject(const std::string& name);
    const std::vector<std::unique_ptr<CTestObject>>& GetObjects() const { return m_objects; }
    uint32_t NewObjectId();
    // User types get the codes 257, 258 ... in the order they are added; the reference is
    // good until the next type is added.
    STTestUserType& AddUserType(const std::string& name, const STTestType& base);
    const std::vector<STTestUserType>& GetUserTypes() const { return m_userTypes; }
    // A table type (2008 and later): the user type (xtype 243) and its "TT" object, whose
    // columns and primary key the caller adds to the table returned.
    CTestTable& AddTableType(const std::string& name, int32_t schemaId = 1);

    // Schemas: 2005 files write sysclsobjs (dbo 1, guest 2, INFORMATION_SCHEMA 3, sys 4 and
    // these), 2000 files sysusers (public 0, dbo 1, guest 2, INFORMATION_SCHEMA 3,
    // system_function_schema 4 and these), once one is added. An id can be left without a row
    // by placing objects in it without adding it.
    CTestDatabase& AddSchema(int32_t id, const std::string& name);
    const std::vector<STTestSchema>& GetSchemas() const { return m_schemas; }
    // The schema an object is written under: its own, else its parent's, else dbo.
    int32_t SchemaOf(const CTestObject& object) const;

    // The database's default collation, kept in the boot record; codePage is the one its
    // 8-bit module texts are narrowed to (0: 1252, the ANSI code page read without a default).
    CTestDatabase& DefaultCollation(int32_t collationId, uint32_t codePage = 0);
    int32_t GetDefaultCollation() const { return m_nDefaultCollation; }
    // The collation id the catalog carries for a character column (or type) given this one.
    int32_t CharCollation(int32_t own) const;
    // 8-bit module text as the writer stores it: in the default's code page when one is given.
    Bytes NarrowModuleText(const std::string& utf8) const;
    std::vector<STTestReference>& GetReferences() { return m_references; }

    // Secondary files: the new file's id. The filegroup is made with it (ids 2, 3 ... in
    // the order the groups are added).
    uint16_t AddFile(const std::string& fileGroup, const std::string& fileName);
    bool HasSecondaryFiles() const { return !m_secondaryFiles.empty(); }
    // Every data file, the primary first.
    std::vector<const STTestFile*> GetFiles() const;
    const STTestFile& GetFile(uint16_t id) const;
    // The file of a filegroup (1 for PRIMARY and for a group no file was added for).
    uint16_t FileOfGroup(const std::string& group) const;
    // The id every file header page of the database carries; made from the database's name
    // unless set, so two databases of different names never share it.
    std::array<uint8_t, 16> GetBindingId() const;
    CTestDatabase& SetBindingId(const std::array<uint8_t, 16>& id) { m_bindingId = id; return *this; }

    // Options.
    CTestDatabase& TornPages(bool on = true) { m_bTornPages = on; return *this; }
    CTestDatabase& SmallRootLimit(size_t bytes) { m_nSmallRootLimit = bytes; return *this; }
    CTestDatabase& FragmentSize(size_t bytes) { m_nFragmentSize = bytes; return *this; }
    CTestDatabase& WithoutCatalog() { m_bCatalog = false; return *this; }
    // Freed pages stay allocated in the PFS page; only the GAM page says their extents are free.
    CTestDatabase& FreedInGamOnly(bool on = true) { m_bFreedInGamOnly = on; return *this; }
    // No object gets a page in [firstPage, endPage): space a file holds that nothing uses (a file
    // grown ahead of need, space given back), free in the maps, a hole in the written file.
    CTestDatabase& LeaveUnallocated(uint32_t firstPage, uint32_t endPage);
    void SetCatalogWriter(std::unique_ptr<ICatalogWriter> writer);

    // Lays out every page. Called by Write when not yet done; afterwards the page numbers of
    // every table are known and further changes to the description are not picked up.
    void Build();
    bool IsBuilt() const { return m_bBuilt; }
    CTestDamage& Damage() { return m_damage; }
    // Convenience damage over a system table (object id 1, 2, 3 or 6): every one of its data
    // pages filled with pseudo-random bytes. Builds first.
    CTestDamage& WreckSystemTable(uint32_t objectId, uint32_t seed = 1);
    // The image of the primary file (or of another data file) after damage, which applies to
    // the primary file only.
    std::vector<uint8_t> Image();
    std::vector<uint8_t> FileImage(uint16_t file);
    // Writes the primary file at path and every secondary file beside it under its file name.
    bool Write(const std::string& path);
    // One data file of the database at path.
    bool WriteFile(uint16_t file, const std::string& path);

    // Page store, for the layout code and the catalog writers.
    // Pages of the primary file unless a file is named.
    uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }
    uint32_t GetPageCount(uint16_t file) const;
    CTestPage* GetPage(uint32_t number);
    CTestPage* GetPage(uint16_t file, uint32_t number);
    CTestPage& NewPage(uint32_t number, uint16_t headerWord);
    CTestPage& NewPage(uint16_t file, uint32_t number, uint16_t headerWord);
    // Allocation in the unit's file: the first 8 pages of a unit are single pages of shared
    // (mixed) extents, later ones come from extents of its own, as the server allocates them.
    uint32_t AllocatePage(STAllocUnit& unit);
    uint32_t AllocateMixedPage(uint16_t file = 1);
    // Gives the unit a page of the primary file's second extent as its next page: a server
    // makes a database from its model database, whose system tables have their first pages
    // there (the extent is a mixed one).
    void TakeModelPage(STAllocUnit& unit, uint32_t number);
    // Places records on the unit's data pages (reusing the pages of an earlier call when
    // there are enough), chaining them by prev/next when asked; returns each record's address.
    std::vector<STPageAddress> PlaceRecords(STAllocUnit& unit, const std::vector<Bytes>& records, bool chain,
                                            uint16_t headerWord = ferrox::page::kDataPage);
    // Writes (or rewrites) the IAM chain of the unit.
    void WriteIamChain(STAllocUnit& unit);
    // Stores a long value on the unit's text pages; returns the 16-byte text pointer to its root.
    Bytes StoreLongValue(STAllocUnit& unit, const Bytes& value, ELobShape shape);
    // Places one fragment record on the unit's last text page, or on a new one.
    STPageAddress PlaceFragment(STAllocUnit& unit, const Bytes& fragment,
                                uint16_t headerWord = ferrox::page::kTextMixPage);
    // Stores a variable value off the row; returns the in-row link structure, whose first
    // byte is kind (2 row-overflow, 4 the in-row root of a 2005 (max) value).
    Bytes StoreOffRow(STAllocUnit& unit, const Bytes& value, uint8_t kind = 2);
    // Units of the system tables, by object id (filled by the catalog writer).
    STAllocUnit& SystemUnit(uint32_t objectId, uint16_t indexId = 0);
    const std::vector<uint32_t>& GetSystemPages(uint32_t objectId);

    // Encodes a row of a table into record bytes (long values placed on text pages).
    Bytes EncodeRow(CTestTable& table, const CTestRow& row, bool ghost = false);

private:
    uint32_t NextExtent(STTestFile& file);
    uint64_t NextBlobId();
    void LayoutTable(CTestTable& table);
    void LayoutCompressedTable(CTestTable& table);  // TestCompressed.cpp
    void PlaceTableStorage(CTestTable& table);
    STTestFile& FileStore(uint16_t id);
    const STTestFile& FileStore(uint16_t id) const;
    std::array<uint8_t, ferrox::page::kPageSize> PageImage(uint16_t file, uint32_t number) const;
    void WriteFilePages();
    void WriteSecondaryFilePages(STTestFile& file);
    void WriteAllocationMaps(STTestFile& file);
    void PlaceDeletedRows(CTestTable& table);

    EVersion m_eVersion;
    uint16_t m_nDbiVersion = 0;
    std::u16string m_strName;
    std::vector<std::unique_ptr<CTestObject>> m_objects;
    std::vector<STTestUserType> m_userTypes;
    std::vector<STTestReference> m_references;
    std::vector<STTestSchema> m_schemas;
    int32_t m_nDefaultCollation = 0;
    uint32_t m_nModuleCodePage = 0;
    uint32_t m_nNextId;
    // The primary file's store; the old names stand for its parts.
    STTestFile m_primary;
    std::vector<std::unique_ptr<STTestFile>> m_secondaryFiles;
    std::vector<std::unique_ptr<CTestPage>>& m_pages = m_primary.pages;
    uint32_t& m_nNextExtent = m_primary.nNextExtent;
    std::vector<uint32_t>& m_mixedExtents = m_primary.mixedExtents;
    std::vector<std::pair<uint32_t, uint32_t>> m_unallocated;  // of the primary file
    uint32_t& m_nMixedNext = m_primary.nMixedNext;
    uint32_t& m_nMixedEnd = m_primary.nMixedEnd;
    std::optional<std::array<uint8_t, 16>> m_bindingId;
    uint64_t m_nBlobId = 1;
    bool m_bBuilt = false;
    bool m_bTornPages = false;
    bool m_bCatalog = true;
    size_t m_nSmallRootLimit = 64;
    size_t m_nFragmentSize = 8000;
    CTestDamage m_damage;
    bool m_bFreedInGamOnly = false;
    std::unique_ptr<ICatalogWriter> m_pCatalog;
    std::map<std::pair<uint32_t, uint16_t>, STAllocUnit> m_systemUnits;
};

}  // namespace testdb
