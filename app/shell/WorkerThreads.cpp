#include "WorkerThreads.h"

#include "BootPageProbe.h"
#include "DataViewer.h"
#include "SaveBackend.h"
#include "InputChoice.h"
#include "RecoveryLosses.h"
#include "WizardFlags.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "export/ExportNames.h"
#include "platform/TextCodec.h"
#include "util/RecoveryInput.h"

namespace tarnwick {

CWorkerThread::CWorkerThread(std::function<int()> body) {
    m_thread = std::thread([this, body = std::move(body)] {
        m_nExitCode = body();
        m_bDone = true;
    });
}

CWorkerThread::~CWorkerThread() {
    if (m_thread.joinable()) m_thread.join();
}

CWorkerThread* CWorkerRegistry::Start(std::function<int()> body) {
    Reap();
    m_threads.push_back(std::make_unique<CWorkerThread>(std::move(body)));
    return m_threads.back().get();
}

void CWorkerRegistry::Reap() {
    m_threads.remove_if([](const std::unique_ptr<CWorkerThread>& t) { return t->IsDone(); });
}

bool CWorkerRegistry::AllDone() const {
    for (const auto& t : m_threads)
        if (!t->IsDone()) return false;
    return true;
}

CWorkerRegistry& CWorkerRegistry::Get() {
    static CWorkerRegistry registry;
    return registry;
}

namespace {
std::function<bool(CSqlDataContainer*)>& RecoveryOverride() {
    static std::function<bool(CSqlDataContainer*)> fn;
    return fn;
}

// The first view's message for a recovery whose rows could not all be written to the work folder.
std::string WorkFolderFailureMessage(const std::string& path, const std::string& why) {
    return "The recovery of \"" + path + "\" failed, so nothing of it can be previewed or saved: " + why + ".";
}

// Without its boot page a backup's database does not say which server wrote it; the user's choice
// of the format was read, and another may find the catalog.
std::string NoBootPageInBackupMessage(const std::string& path, const std::string& why) {
    return BackupRefusedMessage(path, why + "; choose the version of the server that wrote the database (SQL 2000, "
                                            "SQL 2005, SQL 2008 or later) and click [Recover] again");
}

// Places the pages of the backup's set and binds them to the container's name, so every reader
// of the recovery reads the backup; the format follows the backup's boot page when it can be
// read, as it follows a data file's when one is chosen. False with the first view's message set.
bool BindBackup(CSqlDataContainer* container, const STBackupRequest& backup) {
    g_strRecoveryStatus.Set(u"Reading the backup ...");
    const std::string path = ferrox::Utf16ToUtf8(container->m_strFilePath);
    STBackupInput input;
    std::string why;
    if (!SelectBackupSet(backup.pReader, backup.nSet, path, &input, &why)) {
        g_strRecoveryError.Set(ferrox::Utf8ToUtf16(BackupRefusedMessage(path, why)));
        return false;
    }
    container->SetPageSource(input.pSource);
    if (const std::optional<uint16_t> version = ReadDbiVersion(path)) {
        switch (FormatOfVersion(*version)) {
        case EFileFormat::kSql2000: CInterface2K::SetFileVersion(false); break;
        case EFileFormat::kSql2005: CInterface2K::SetFileVersion(true); break;
        case EFileFormat::kSql2008: CInterface2K::SetFileVersion2008(); break;
        case EFileFormat::kOther: break;  // the first view's choice stands
        }
    }
    g_strRecoveryStatus.Set(u"Analyzing Tables ...");
    return true;
}

}  // namespace

void SetRecoveryForTesting(std::function<bool(CSqlDataContainer*)> parseFn) { RecoveryOverride() = std::move(parseFn); }

int RepairThreadProc(CSqlDataContainer* container, CRecoveryLosses* losses, const STBackupRequest& backup) {
    // Before the view can take a Stop: one pressed before the engine is entered still counts.
    CInterface2K::PrepareRun();
    g_bRecovering = true;
    g_bRecoveryStopped = false;
    g_strRecoveryStatus.Set(u"Analyzing Tables ...");
    g_strRecoveryError.Clear();
    if (losses) losses->Clear();
    // A stand-in for the engine has no file whose pages could be looked at.
    const bool realEngine = !RecoveryOverride();
    if (container && backup.pReader && !BindBackup(container, backup)) {
        g_bRecovering = false;
        return 0;
    }
    if (g_bRecoveryStopped.load()) {
        // Stopped while the backup's pages were placed: the engine is not entered.
    } else if (container && !realEngine) {
        RecoveryOverride()(container);
    } else if (container) {
        const std::string path = ferrox::Utf16ToUtf8(container->m_strFilePath);
        const std::optional<std::string> noBootPage = WhyNoBootPage(path);
        CInterface2K engine;
        engine.ParseFile(container);
        // Rows that never reached the work folder are missing from every table: no preview.
        if (!container->m_strWorkFolderError.empty() && !g_bRecoveryStopped.load())
            g_strRecoveryError.Set(ferrox::Utf8ToUtf16(WorkFolderFailureMessage(path, container->m_strWorkFolderError)));
        // An empty preview with Save enabled would hide why nothing came back.
        else if (noBootPage && !g_bRecoveryStopped.load() && names::BuildExportPlan(container).empty())
            g_strRecoveryError.Set(ferrox::Utf8ToUtf16(backup.pReader ? NoBootPageInBackupMessage(path, *noBootPage)
                                                                      : NotADataFileMessage(path, *noBootPage)));
    }
    if (container && losses && !g_bRecoveryStopped.load() && g_strRecoveryError.Get().empty()) {
        g_strRecoveryStatus.Set(u"Looking for lost pages ...");
        losses->Collect(*container, realEngine, [] { return g_bRecoveryStopped.load(); });
    }
    const bool stopped = g_bRecoveryStopped.load() || !container;
    g_bRecovering = false;
    if (stopped) return 1;
    g_strRecoveryStatus.Clear();
    return 0;
}

int SaveThreadProc(CSqlDataContainer* container) {
    g_bSaving = true;
    SetSavingStopped(false);
    // The search for deleted rows runs in the engine: a Stop from now on must reach it.
    if (IsIncludingDeletedRows()) CInterface2K::PrepareRun();
    SetSavingStatus(u" Saving Tables ...");
    if (container && container->m_pSaveProgressWnd) {
        container->m_pSaveProgressWnd->SetRange(0, 4);
        container->m_pSaveProgressWnd->SetPos(0);
    }
    BeginSaveMeasure(container);
    const bool saved = container && RunExport(container);
    EndSaveMeasure();
    const bool stopped = IsSavingStopped() || !container;
    g_bSaving = false;
    if (stopped) return 1;
    if (!saved) return 2;
    SetSavingStatus(std::u16string());
    return 0;
}

int RecordLoadThreadProc(std::unique_ptr<RecordLoadRequest> request) {
    g_evLoadRecords.Wait();
    // A newer request exists, or Back / Go to Save asked every waiting request to give up.
    if (request->nRequest != g_nLoadRequest.load() || g_bLoadsCancelled.load()) {
        g_evLoadRecords.Signal();
        --g_nLoadThreads;
        return 0;
    }
    g_bStopLoading = false;
    g_bLoadingRecords = true;
    CDataViewer viewer;
    viewer.LoadRecords(request->pTable, request->pList, request->pContainer);
    g_bLoadingRecords = false;
    g_evLoadRecords.Signal();
    --g_nLoadThreads;
    return 0;
}

}  // namespace tarnwick
