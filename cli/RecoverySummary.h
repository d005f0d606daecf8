#pragma once
// What a recovery produced, taken from the container once the engine has finished, and its
// two renderings: a report for people and one JSON object for scripts.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "JsonDocument.h"
#include "catalog/CatalogTableDamage.h"

class CSqlDataContainer;
class CSqlTable;

namespace tarnwick {

struct STColumnSummary {
    std::u16string strName;
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
    bool bNullable = true;
    bool bIdentity = false;
    std::u16string strSeed;  // decimal digits, as many as the column's type holds
    std::u16string strIncrement;
};

struct STTableSummary {
    std::u16string strSchema;
    std::u16string strName;
    uint32_t nId = 0;
    std::u16string strType;
    std::vector<STColumnSummary> columns;
    uint64_t nCatalogRows = 0;
    std::optional<uint64_t> nDecodedRows;  // empty: the data phase never reached the table
    // Empty for plain storage; else "row", "page", "vardecimal" or "columnstore" (whose rows
    // are not decoded).
    std::string strCompression;
    // Values of compressed records whose bytes did not decode, written as NULL.
    uint64_t nUnreadableValues = 0;
    // Values the export wrote as NULL because they could not be decoded (damaged xml).
    uint64_t nUndecodedValues = 0;
    // Values that lost part of themselves to damage (a long value's lost page, bytes hit by
    // damage), written as NULL or, when asked for, in part; the rows that hold them, and those
    // rows named one per line (see DescribeDamagedRows).
    uint64_t nValuesDamaged = 0;
    uint64_t nValuesWrittenInPart = 0;
    uint64_t nRowsDamaged = 0;
    std::vector<std::string> damagedRows;
    // Data pages whose checksum fails and the rows decoded from them (flagged, not dropped).
    uint32_t nChecksumFailedPages = 0;
    uint64_t nRowsFromFailedPages = 0;
    // Data pages found by their headers because the table's IAM chain was broken.
    uint32_t nPagesFoundByHeader = 0;
    // Deleted rows the file still holds, by source; only looked for with --deleted.
    bool bDeletedScanned = false;
    uint64_t nDeletedGhost = 0;
    uint64_t nDeletedFreedSlot = 0;
    uint64_t nDeletedFreedPage = 0;
    uint64_t nDeletedSameAsLive = 0;  // copies of live rows: counted, not exported
    // Not in the catalog: found by its freed pages, read with the columns of the table named.
    // Or, when no table's layout fits its rows, read under inferred columns named here.
    bool bDropped = false;
    std::u16string strLayoutOf;
    std::u16string strInferredColumns;
    uint64_t DeletedTotal() const { return nDeletedGhost + nDeletedFreedSlot + nDeletedFreedPage; }
    // The pages the table's page list named, and those that gave no rows: outside the file or
    // unreadable, no data page (zeroed, overwritten), a data page of another object.
    uint32_t nPagesListed = 0;
    uint32_t nPagesUnreadable = 0;
    uint32_t nPagesNotData = 0;
    uint32_t nPagesForeign = 0;
    uint32_t nPagesPastEnd = 0;  // past the file's end: a loss only when the file was cut
    uint32_t nPagesCutOff = 0;   // of those, past the extent of the file's last page: cut off
    // Records on the table's own pages that are rows but do not parse.
    uint64_t nRecordsRejected = 0;
    // Pages read around their damage (a lost header or slot array, a stripe of damaged bytes),
    // their records the damage hit (left out), and records of theirs that were old copies of
    // rows of other pages (left out).
    uint32_t nPagesPartlyDamaged = 0;
    uint64_t nRecordsHit = 0;
    uint64_t nOldCopiesLeftOut = 0;
    uint64_t nPastCatalogCount = 0;  // records past a lost slot count beyond the catalog's count
    // What a fallback rebuilt because the catalog was damaged, one sentence each.
    std::vector<std::string> fallbacks;
    // The catalog's rows that were not decoded (0 for a table whose rows are not decoded by
    // design, a compressed one, or that the data phase never reached).
    uint64_t RowsLost() const;
};

struct STModuleSummary {
    std::u16string strSchema;
    std::u16string strName;
    std::u16string strType;
    uint32_t nId = 0;
    uint32_t nParent = 0;
    uint64_t nTextLength = 0;  // UTF-16 code units of the recovered text
};

struct STForeignKeySummary {
    std::u16string strSchema;
    std::u16string strName;
    uint32_t nId = 0;
    std::u16string strTable;
    std::vector<std::u16string> columns;
    std::u16string strReferencedSchema;
    std::u16string strReferencedTable;
    std::vector<std::u16string> referencedColumns;
    std::u16string strKeyIndex;                 // empty: not found
    std::optional<std::string> strOnDelete;     // "NO_ACTION", "CASCADE", "SET_NULL", "SET_DEFAULT"
    std::optional<std::string> strOnUpdate;
    bool bNotTrusted = false;
    bool bDisabled = false;
    std::optional<bool> bNotForReplication;
    bool bSystemNamed = false;
    // The table whose columns were inferred, so the key is left out of FKeys.sql; empty: none.
    std::u16string strInferredTable;
};

struct STIndexKeySummary {
    std::u16string strColumn;
    bool bDescending = false;
};

struct STIndexSummary {
    std::u16string strSchema;  // the table's
    std::u16string strTable;
    std::u16string strName;
    int32_t nId = 0;
    bool bClustered = false;
    uint8_t nType = 0;  // 1 clustered, 2 nonclustered, 3 XML ...; 0 unknown (nonclustered)
    bool bUnique = false;
    bool bPrimaryKey = false;
    bool bUniqueConstraint = false;
    std::optional<bool> bConstraintSystemNamed;  // only for a constraint whose object is known
    uint8_t nFillFactor = 0;
    std::vector<STIndexKeySummary> keys;
    std::vector<std::u16string> included;
};

struct STUserTypeSummary {
    std::u16string strSchema;
    std::u16string strName;
    int32_t nId = 0;
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
    bool bNullable = true;
    int32_t nOwnerId = 0;
    int32_t nCollationId = 0;
    int32_t nDefaultId = 0;
    int32_t nRuleId = 0;
};

struct STCounterSummary {
    int32_t nTables = 0, nRecords = 0, nViews = 0, nProcedures = 0;
    int32_t nRules = 0, nTriggers = 0, nDefaults = 0, nFunctions = 0;
};

// One file the recovery's source holds pages of, or lacks.
struct STSourceFileSummary {
    uint16_t nFileId = 0;
    std::string strLogicalName;  // as the database's file catalog names it; empty: not known
    std::string strListedPath;
    std::string strPath;         // where its pages were read from; empty for a missing file
    uint64_t nPages = 0;
    bool bMissing = false;
    std::string strProblem;      // why it is missing
};

// A database file a backup set lists.
struct STSourceListedFile {
    uint32_t nFileId = 0;
    bool bLog = false;
    std::string strLogicalName;
    std::string strPhysicalName;
};

// Where the recovery's pages came from: "data files" (a primary file and its secondary files)
// or "backup" (a backup set: its kind, database, server, times and the database files it lists).
struct STSourceSummary {
    std::string strKind = "data files";
    std::vector<STSourceFileSummary> files;
    std::vector<std::string> backupFiles;  // the backup's files read: its stripes, a differential's
    uint32_t nBackupSet = 0;               // from 1
    std::string strBackupKind;             // "full", "differential"
    uint32_t nBaseSet = 0;                 // the full set a differential is laid over; 0: none
    std::string strDatabase, strServer, strStart, strFinish;
    std::vector<STSourceListedFile> listedFiles;
};

struct STRecoverySummary {
    std::string strFile;
    STSourceSummary source;
    std::string strFormat;          // "2000" / "2005" / "2008"
    bool bFormatFromBootPage = false;
    bool bFormatByTrial = false;  // the boot page was unreadable: every reader was tried
    std::optional<uint16_t> nDbiVersion;
    std::vector<STTableSummary> tables;
    // A table's indexes and keys also appear under its entry of the text report.
    std::vector<STIndexSummary> indexes;
    std::vector<STForeignKeySummary> foreignKeys;
    std::vector<STUserTypeSummary> userTypes;
    std::vector<STModuleSummary> modules;
    // Constraints without text, keys, queues and internal tables: objects, not modules.
    std::vector<STModuleSummary> otherObjects;
    STCounterSummary counters;
    bool bCompleted = false;        // both engine phases ran to their end
    bool bStopped = false;          // the user asked the run to stop
    std::string strOutputFolder;    // empty: nothing written
    std::string strSqlitePath;      // the SQLite database written; empty: none
    std::string strCsvFolder;       // the CSV folder created; empty: none
    // What the SQLite and CSV outputs keep otherwise than the catalog has it (renamed tables,
    // constraints left out, rows cut short).
    std::vector<std::string> outputNotes;
    std::string strError;           // empty: no failure to report
    // Schema ids whose names the catalog lost; their objects carry a placeholder name.
    std::vector<int32_t> unknownSchemaIds;
    // Table types and index kinds the scripts name in a comment only.
    std::vector<std::string> notRecreated;
    // Indexes, CHECK constraints and defaults of tables whose columns were inferred: the columns
    // they name are not known, so the scripts leave them out (a line each, as the losses say it).
    std::vector<std::string> leftOutOfInferred;
    // Collation ids of character columns the collation table does not know; their text was
    // read with the database's (or the configured) code page.
    std::vector<int32_t> unknownCollationIds;
    // _UTF8 collation ids of character columns read: named, their text read as UTF-8, but where
    // an id keeps the UTF-8 flag is inferred.
    std::vector<int32_t> inferredCollationIds;
    // What the file as a whole lost or had rebuilt (the format chosen by trying every reader,
    // pages in use found zeroed or overwritten), one sentence each.
    std::vector<std::string> fileFallbacks;
    // A boot page version later than any this program knows: what that server changed in its
    // files is not known, so the whole recovery is a guess of the newest known format.
    std::string strNewerVersion;
    // Modules whose text encoding was told from the bytes, the stored mark being lost.
    std::vector<uint32_t> guessedTextModules;
    // Per system table the catalog readers decoded, what its pages gave and lost.
    std::vector<STCatalogTableDamage> catalogDamage;
};

// Fills tables, modules and counters. Each table's catalog row count is the one the catalog
// readers kept beside the record count that the decoder replaces.
// Every loss or guess the summary names (a fallback taken, pages whose checksum fails, values
// written as NULL, a schema, collation or text form that had to be assumed), in words; empty
// when nothing was lost or guessed. The command line then exits with status 3, not 0.
std::vector<std::string> GetLossesAndGuesses(const STRecoverySummary& summary);
// The backup set a recovery read, in the text report's lines (the desktop program's Summary
// pane shows the same); empty for data files.
std::string FormatSourceText(const STSourceSummary& source);
// The database files a backup lists: the JSON array "database_files", and one text line each.
JsonDocument DatabaseFilesJson(const std::vector<STSourceListedFile>& files);
std::string DatabaseFileLine(const STSourceListedFile& file);

// One table's entry, as CollectRecoverySummary makes it.
STTableSummary SummariseTable(const CSqlTable& table, bool dataPhaseReached);
// What the table lost or had rebuilt, one sentence each, as its loss lines in the report say
// it (without the table's name); empty when nothing.
std::vector<std::string> GetTableLosses(const STTableSummary& table);

// What only the export finds out: values it could not decode, collations it did not know.
void NoteExportFindings(const CSqlDataContainer& container, STRecoverySummary* summary);
void CollectRecoverySummary(const CSqlDataContainer& container, bool dataPhaseReached,
                            STRecoverySummary* summary);
void CollectCounters(STCounterSummary* counters);

// Views, procedures, triggers, functions, defaults, rules and check constraints: the objects
// whose definition is their text.
bool IsModuleType(const std::u16string& type);

// A column is NOT NULL when bit 0 of its type state is set, as the schema script reads it.
bool IsColumnNullable(uint8_t typeState);

// "row", "page", "vardecimal" or "columnstore" for a compressed table, empty text for plain storage.
std::string GetCompressionName(const CSqlTable& table);

std::string FormatSummaryText(const STRecoverySummary& summary);
// "Source: data files", then one line per file: where it was read from, or why it is missing.
void WriteSourceText(std::ostream& out, const STSourceSummary& source);
// The text of "Recovery report.txt": per table its counts and what it lost or had rebuilt,
// then every loss or guess of the run (or that there was none).
std::string FormatRecoveryReport(const STRecoverySummary& summary);
std::string FormatSummaryJson(const STRecoverySummary& summary);

// Pages in use that are zeroed or overwritten, and pages in use past a cut file's end: a
// catalog page among them loses what it described without any table saying so, so the file as
// a whole names them (in fileFallbacks). stopped() ends the scan early.
void NoteWreckedPages(const std::string& path, STRecoverySummary* summary, bool (*stopped)());

}  // namespace tarnwick
