#include "SaveBackend.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>

#include "BootPageProbe.h"
#include "RecoverySummary.h"
#include "WizardFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "api/Interface2K.h"
#include "export/CsvOutput.h"
#include "export/DeletedRowsExport.h"
#include "export/ExportNames.h"
#include "export/SaveMeter.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {
std::function<bool(CSqlDataContainer*)>& ExportOverride() {
    static std::function<bool(CSqlDataContainer*)> fn;
    return fn;
}

std::atomic<ESaveOutput> g_eSaveOutput{ESaveOutput::kOutputFolder};
std::atomic<bool> g_bIncludeDeletedRows{false};
// Written by the save thread, read by the views once it has ended.
std::mutex g_errorMutex;
std::u16string g_strSaveError;

std::u16string g_strStopReport;
STSavedReport g_savedReport;

void SetSavedReport(const STSavedReport& report) {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_savedReport = report;
}

void SetSaveError(const std::u16string& error) {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_strSaveError = error;
}

void SetStopReport(const std::u16string& text) {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_strStopReport = text;
}

std::u16string StopReport(const STSaveOutcome& outcome) {
    std::u16string text = u"Saving was stopped. ";
    if (outcome.written.empty()) {
        text += u"No file was written completely";
    } else {
        text += u"Written completely:";
        for (const std::u16string& file : outcome.written) text += u" " + file + u",";
        text.pop_back();
    }
    text += u" in " + outcome.strFolder + u".";
    text += outcome.bMarkerWritten ? u" The folder is marked incomplete (" + std::u16string(kIncompleteMarker) +
                                         u" lists what is missing)."
                                   : u" " + std::u16string(kIncompleteMarker) + u" could not be written: " +
                                         ferrox::Utf8ToUtf16(outcome.strMarkerReason) + u".";
    return text;
}

// A database file beside the other saves, named as the output folder is, with ".db".
std::u16string DatabasePath(const CSqlDataContainer& container) {
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    const std::u16string base =
        CSqlScriptManager::BuildOutputFolderName(container.m_strDestinationFolder, container.m_strFilePath, local);
    std::u16string path = base + u".db";
    struct stat st {};
    for (int n = 1; ::lstat(ferrox::Utf16ToUtf8(path).c_str(), &st) == 0; ++n)
        path = base + u"_" + ferrox::Utf8ToUtf16(std::to_string(n)) + u".db";
    return path;
}

STRecoverySummary SummaryOf(const CSqlDataContainer& container) {
    STRecoverySummary summary;
    summary.strFile = ferrox::Utf16ToUtf8(container.m_strFilePath);
    // The reader the recovery used follows the boot page unless the user chose another; the
    // report names the file's own version.
    if (const std::optional<uint16_t> version = ReadDbiVersion(summary.strFile)) {
        summary.nDbiVersion = *version;
        const EFileFormat format = FormatOfVersion(*version);
        summary.strFormat = format == EFileFormat::kSql2008   ? "2008"
                            : format == EFileFormat::kSql2005 ? "2005"
                            : format == EFileFormat::kSql2000 ? "2000"
                                                              : "of an unknown version";
    }
    CollectRecoverySummary(container, true, &summary);
    NoteExportFindings(container, &summary);
    NoteWreckedPages(summary.strFile, &summary, [] { return IsSavingStopped(); });
    return summary;
}

// The database's report table names the file and each table with the rows decoded, and what
// the recovery lost or guessed.
std::string DesktopReport(const CSqlDataContainer& container) {
    std::string text = "File: " + ferrox::Utf16ToUtf8(container.m_strFilePath) + "\n";
    const std::vector<names::STExportTable> plan = names::BuildExportPlan(&container);
    text += "Tables: " + std::to_string(plan.size()) + "\n";
    for (const names::STExportTable& entry : plan)
        text += "  " + ferrox::Utf16ToUtf8(entry.QualifiedName()) + ": " + std::to_string(entry.pTable->GetRecords()) +
                " rows decoded\n";
    if (AreDeletedRowsExported() && HasDeletedRows(container)) {
        text += "Deleted rows:\n";
        for (const std::string& line : DescribeDeletedRows(container)) text += "  " + line + "\n";
    }
    const STRecoverySummary summary = SummaryOf(container);
    const std::vector<std::string> losses = GetLossesAndGuesses(summary);
    if (!losses.empty()) text += "\n" + FormatRecoveryReport(summary);
    SetSavedReport({losses.size(), {}});
    return text;
}

// A recovery that lost or guessed anything leaves its account beside the scripts or the CSV
// files, as the command line does, so the folder says itself what it lacks; a complete one
// leaves none.
bool WriteRecoveryReport(const CSqlDataContainer& container, const std::u16string& folder, std::string* error) {
    const STRecoverySummary summary = SummaryOf(container);
    const size_t losses = GetLossesAndGuesses(summary).size();
    if (losses == 0) return true;
    const std::string path = ferrox::Utf16ToUtf8(folder) + "/Recovery report.txt";
    const std::string text = FormatRecoveryReport(summary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) *error = "cannot write " + path;
    if (out) SetSavedReport({losses, ferrox::Utf8ToUtf16(path)});
    return static_cast<bool>(out);
}

bool WriteChosenOutput(CSqlDataContainer* container) {
    std::string error;
    bool written = false;
    SetDeletedRowsExported(IsIncludingDeletedRows());
    if (IsIncludingDeletedRows()) {
        AppendSavingStatus(u"\r\n Looking for deleted rows ...");
        if (!CInterface2K().FindDeletedRows(container)) {
            if (!container->m_strWorkFolderError.empty())
                SetSaveError(ferrox::Utf8ToUtf16(container->m_strWorkFolderError));
            else if (!IsSavingStopped())
                SetSaveError(u"the deleted rows could not be read from " + container->m_strFilePath);
            return false;
        }
    }
    switch (GetSaveOutput()) {
    case ESaveOutput::kOutputFolder: {
        // The manager itself, not ExportRecovery: that one starts a save anew and would forget
        // a Stop pressed while the thread was held at its first report.
        CSqlScriptManager manager;
        written = manager.SaveDatabase(container);
        if (written) written = WriteRecoveryReport(*container, container->m_strDestinationFolder, &error);
        else error = CSqlScriptManager::DescribeOutcome(manager.GetOutcome());
        if (!written && manager.GetOutcome().bStopped) SetStopReport(StopReport(manager.GetOutcome()));
        break;
    }
    case ESaveOutput::kSqlite: {
        AppendSavingStatus(u"\r\n Writing the SQLite database ...");
        const std::u16string path = DatabasePath(*container);
        CSqliteOutput output(container);
        output.SetReport([container] { return DesktopReport(*container); });
        written = output.Write(path, &error);
        if (written) container->m_strDestinationFolder = path;
        break;
    }
    case ESaveOutput::kCsv: {
        AppendSavingStatus(u"\r\n Writing the CSV files ...");
        std::u16string folder;
        written = CCsvOutput(container).Write(container->m_strDestinationFolder, &folder, &error);
        if (written) container->m_strDestinationFolder = folder;
        if (written) written = WriteRecoveryReport(*container, folder, &error);
        break;
    }
    }
    if (!written && !IsSavingStopped()) SetSaveError(ferrox::Utf8ToUtf16(error));
    return written;
}
}  // namespace

void SetSaveOutput(ESaveOutput output) { g_eSaveOutput = output; }
void SetIncludeDeletedRows(bool include) { g_bIncludeDeletedRows = include; }
bool IsIncludingDeletedRows() { return g_bIncludeDeletedRows.load(); }
ESaveOutput GetSaveOutput() { return g_eSaveOutput; }

std::u16string GetSaveError() {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_strSaveError;
}

std::u16string GetStopReport() {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_strStopReport;
}

void SetExportForTesting(std::function<bool(CSqlDataContainer*)> exportFn) { ExportOverride() = std::move(exportFn); }

STSavedReport GetSavedReport() {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_savedReport;
}

bool RunExport(CSqlDataContainer* container) {
    SetSaveError({});
    SetStopReport({});
    SetSavedReport({});
    const bool written = ExportOverride() ? ExportOverride()(container) : WriteChosenOutput(container);
    // Whatever ended the export without a stop, the saved view must not claim a save.
    if (!written && !IsSavingStopped() && GetSaveError().empty())
        SetSaveError(u"the save failed for a reason it did not name");
    return written;
}

namespace {
std::mutex g_hookMutex;
std::function<void(uint64_t, uint64_t)> g_rowsHook;

// After each chunk of rows a writer reports: while the user is asked whether to stop, the
// writers wait here, as the script steps wait at their reports.
void HoldWriterAtGate() {
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_rowsHook) {
            const STSaveProgress progress = g_saveMeter.Get();
            g_rowsHook(progress.nStoreBytesDone, progress.nStoreBytes);
        }
    }
    g_gateSave.WaitIfPaused();
}
}  // namespace

void SetRowsHookForTesting(std::function<void(uint64_t, uint64_t)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_rowsHook = std::move(hook);
}

void BeginSaveMeasure(const CSqlDataContainer* container) {
    g_saveMeter.Begin(container ? CSaveMeter::RecordStoreBytes(names::BuildExportPlan(container)) : 0);
    g_saveMeter.SetObserver(&HoldWriterAtGate);
}

void EndSaveMeasure() { g_saveMeter.SetObserver(nullptr); }

STSaveMeasure GetSaveMeasure() {
    const STSaveProgress progress = g_saveMeter.Get();
    STSaveMeasure m;
    m.nBytesToRead = progress.nStoreBytes;
    m.nBytesRead = std::min(progress.nStoreBytesDone, m.nBytesToRead);
    return m;
}

bool IsSavingStopped() { return g_bSavingStopped.load(); }
void SetSavingStopped(bool stopped) {
    g_bSavingStopped = stopped;
    // A save that looks for deleted rows first is in the engine then: the stop must reach it.
    if (stopped) CInterface2K().SetStopParsing();
}

std::u16string GetSavingStatus() { return g_strSavingStatus.Get(); }
void SetSavingStatus(const std::u16string& text) { g_strSavingStatus.Set(text); }
void AppendSavingStatus(const std::u16string& text) { g_strSavingStatus.Append(text); }

}  // namespace tarnwick
