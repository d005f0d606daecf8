#pragma once
// What the save thread needs of the export: run it on a container, and the process-wide
// stop flag and status text it shares with the saving progress view. The application flag
// m_bPreview is read by the value conversion and cleared by the export.
#include <cstdint>
#include <functional>
#include <string>

class CSqlDataContainer;

namespace tarnwick {

// What Save writes into the destination folder: the output folder (scripts, data files,
// commit.bat; the default), one SQLite database file or a folder of CSV files.
enum class ESaveOutput { kOutputFolder, kSqlite, kCsv };
void SetSaveOutput(ESaveOutput output);
ESaveOutput GetSaveOutput();
// "Include deleted rows": the save first looks for the deleted rows of the tables not looked at
// yet, and the output carries them; without it the output holds the live rows only.
void SetIncludeDeletedRows(bool include);
bool IsIncludingDeletedRows();

// Writes the chosen output; the container's destination folder then names what was written
// (the folder, or the database file). False after a failure (GetSaveError names the file and
// the reason) or a stop.
bool RunExport(CSqlDataContainer* container);
// Why the last save failed; empty when it did not fail (a stop is no failure).
std::u16string GetSaveError();
// What the last save that finished says of the recovery's losses and guesses: how many its
// report names, and the file that holds it ("Recovery report.txt" beside the output; empty for
// the SQLite database, whose report table holds them, and when nothing was lost).
struct STSavedReport {
    size_t nLosses = 0;
    std::u16string strReportPath;
};
STSavedReport GetSavedReport();

// What a stopped save of the output folder left: the files written and where; empty otherwise.
std::u16string GetStopReport();
bool IsSavingStopped();
void SetSavingStopped(bool stopped);
std::u16string GetSavingStatus();
void SetSavingStatus(const std::u16string& text);
void AppendSavingStatus(const std::u16string& text);

// How far a save has got through the rows it writes out: the bytes of the tables' record
// stores written out so far of their total (what the output is made of; its own size is only
// known once it is written), as every output counts them (g_saveMeter). Begun by the save
// thread, which looks at the files.
struct STSaveMeasure {
    uint64_t nBytesToRead = 0;
    uint64_t nBytesRead = 0;
};
void BeginSaveMeasure(const CSqlDataContainer* container);
// Ends what Begin set up: the writers are no longer held at the save's gate after each chunk.
void EndSaveMeasure();
STSaveMeasure GetSaveMeasure();
// Tests: called on the writer after each chunk of rows written, before the gate; with the record
// store bytes written and their total.
void SetRowsHookForTesting(std::function<void(uint64_t written, uint64_t total)> hook);

// Tests replace the export with one of their own; an empty function restores it.
void SetExportForTesting(std::function<bool(CSqlDataContainer*)> exportFn);

}  // namespace tarnwick
