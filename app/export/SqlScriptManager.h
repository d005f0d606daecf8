#pragma once
// Writes the output folder of a recovery: seven T-SQL scripts, one bulk-copy data file per
// exported table and commit.bat, which replays them into a server with osql and bcp.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportNames.h"

class CBulkFileWriter;
class CLongValueFile;
class CSqlColumn;
class CSqlDataContainer;
class CSqlTable;
class CSqlUserType;
class CWorkerPool;

// Field and row terminators of one data file. The default pair is tab and CR LF; a table
// holding a value with a tab or a line break gets a pair that occurs in none of its values.
struct STTerminators {
    std::u16string strField = u"\t";
    std::u16string strRow = u"\r\n";
    bool IsDefault() const { return strField == u"\t" && strRow == u"\r\n"; }
};

// How a save of the output folder ended when it did not finish: the first file that could not
// be written and the system's reason, or a stop; the files finished before that and the ones
// missing. The same account goes into the folder's INCOMPLETE.txt.
struct STSaveOutcome {
    std::u16string strFolder;
    std::u16string strFailedPath;  // empty after a stop
    std::string strReason;
    bool bReadFailed = false;      // strFailedPath is a work file whose rows could not be read
    bool bStopped = false;
    std::vector<std::u16string> written;
    std::vector<std::u16string> missing;
    bool bMarkerWritten = false;  // INCOMPLETE.txt holds this account
    std::string strMarkerReason;  // why it does not, when it does not
};

// The marker a save that did not finish leaves in its output folder.
inline constexpr std::u16string_view kIncompleteMarker = u"INCOMPLETE.txt";

class CSqlScriptManager {
public:
    CSqlScriptManager() = default;
    virtual ~CSqlScriptManager() = default;

    // Creates the output folder inside the container's destination folder, stores its path
    // there and runs every step. False without a container, when the folder or one of its
    // files could not be written or when the saving was stopped; GetOutcome() then says which.
    bool SaveDatabase(CSqlDataContainer* container);
    const STSaveOutcome& GetOutcome() const { return m_outcome; }
    // "cannot write PATH: REASON" or "saving was stopped", with where the account was left.
    static std::string DescribeOutcome(const STSaveOutcome& outcome);

    bool WriteSchemaScript(CSqlDataContainer* container);
    std::u16string GetColumnDefinitions(CSqlDataContainer* container, CSqlTable* table, std::u16string& propertyText);
    static std::u16string GetTypeText(uint8_t type, int16_t length, uint8_t precision, uint8_t scale);
    // How scripts name a user type: [schema].[name], or the bare [name] of a dbo type of a 2000
    // file, which sp_addtype makes (IsAddedType); every other type is made with CREATE TYPE.
    static std::u16string UserTypeName(const CSqlDataContainer* container, const CSqlUserType& type);
    static bool IsAddedType(const CSqlDataContainer* container, const CSqlUserType& type);
    static std::u16string TypeSchema(const CSqlUserType& type);
    // Guarded CREATE SCHEMA batches for every schema the export names that a database does
    // not have from the start.
    static std::u16string GetCreateSchemaText(const CSqlDataContainer* container);
    // CREATE TYPE ... AS TABLE from the columns and keys of the type's table-type object.
    std::u16string TableTypeText(CSqlDataContainer* container, const CSqlUserType& type);

    bool WriteIndexScripts(CSqlDataContainer* container);
    // The key list of one index; *first receives the first column that carries it.
    std::u16string GetIndexColumnList(CSqlColumn* firstColumn, int16_t indexId, CSqlColumn** first,
                                      const std::vector<std::u16string>* columnNames = nullptr);

    bool WriteObjectScripts(CSqlDataContainer* container);
    bool WriteTypeScript(CSqlDataContainer* container);

    bool WriteCommitScript(CSqlDataContainer* container);
    // The tables' data files are written by a pool of workers, each file by one of them; the
    // files, the terminators and the outcome are those of writing them one after the other.
    bool WriteDataFiles(CSqlDataContainer* container);
    // Appends the rows of the table's record store file to the data file.
    bool WriteTableData(CSqlTable* table, const std::u16string& dataFilePath);
    // Workers for the data files: 0 (the default) for TARNWICK_EXPORT_WORKERS when it is set,
    // else one per core.
    static void SetDataWorkers(unsigned count);
    static unsigned GetDataWorkers();
    static std::u16string GetNotNullFiller(uint8_t type);

    // The export form of a value: exact texts that a server reads back as the stored value.
    static std::u16string ConvertValue(const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                                       const CLongValueFile* longValues, uint32_t codePage = 0);
    // The same text appended to out.
    static void AppendValue(std::u16string& out, const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                            const CLongValueFile* longValues, uint32_t codePage = 0);

    // The output folder for a database file and a save time: "Recovered " + file name + time,
    // with "_1", "_2" ... when that name is taken.
    static std::u16string BuildOutputFolderName(const std::u16string& destination, const std::u16string& dbPath,
                                                const std::tm& localTime);
    // Creates that folder for the current time (the fixed one in tests); the name test and the
    // creation are one step, so two saves in the same second never share a folder. *folder
    // receives the path; false when no folder could be created.
    static bool CreateOutputFolder(const std::u16string& destination, const std::u16string& dbPath,
                                   std::u16string* folder);
    // Tests fix the clock; nullptr restores the real one.
    static void SetTimeForTesting(const std::tm* localTime);

    // The terminators the data file of a table was written with (default when not written).
    STTerminators GetTerminators(const CSqlTable* table) const;

    // commit.bat and commit.sh run Schema.sql and load the data files, nothing else: the
    // folder of deleted rows has no other script.
    void SetTablesOnly(bool tablesOnly) { m_bTablesOnly = tablesOnly; }

private:
    // The first write that failed is kept; every write after it is skipped, as the save ends.
    bool Failed() const { return !m_outcome.strFailedPath.empty(); }
    void Fail(const std::u16string& path, int error, bool reading = false);
    void CreateScriptFile(const std::u16string& path);
    void AppendBlock(const std::u16string& path, std::u16string_view text);
    bool CreateWith(const std::u16string& path, const void* data, size_t count, unsigned mode = 0644);
    void MarkWritten(const CSqlDataContainer* container, std::u16string_view file);
    void WriteMarker(const CSqlDataContainer* container);
    bool WriteCommitFile(CSqlDataContainer* container, bool honourStop);
    std::u16string OutputPath(const CSqlDataContainer* container, std::u16string_view file) const;
    // How the data file of one table came out. Filled by the worker that wrote it and taken
    // over by the save in the tables' order.
    struct STTableFile {
        bool bChosen = false;  // written with other terminators than the default pair
        STTerminators terminators;
        std::u16string strFailedPath;  // the first write that failed, with its errno
        int nError = 0;
        bool bReadFailed = false;      // it was the table's record store that failed, being read
    };
    // Writes the whole data file of a table: fresh creates it with the byte order mark,
    // otherwise the rows are appended to what it holds. Touches nothing but the table and the
    // file, so that workers can run it side by side.
    // With a pool, chunks of the rows are converted on it and written in their order.
    STTableFile WriteTableFile(CSqlTable* table, const std::u16string& dataFilePath, bool fresh,
                               CWorkerPool* pool) const;
    // With discarded, the rows after the first value that conflicts with the terminators are
    // only looked at, not written (the file is written again), and *discarded tells it happened.
    // False with *readError (an errno) when the table's record store cannot be read to its end.
    bool WriteTableRows(CSqlTable* table, CBulkFileWriter& out, const STTerminators& terminators,
                        std::vector<bool>* seen, bool* conflict, CWorkerPool* pool, int* readError,
                        bool* discarded = nullptr) const;

    std::map<const CSqlTable*, STTerminators> m_terminators;
    STSaveOutcome m_outcome;
    bool m_bTablesOnly = false;
    // The recovery whose data files are being written: its collations give the code pages.
    const CSqlDataContainer* m_pContainer = nullptr;
};
