#include "SaveBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "WizardFlags.h"
#include "api/ProgressWindow.h"
#include "catalog/SqlDataContainer.h"

#if defined(TARNWICK_HAVE_EXPORT)
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#else
// Until the export library is part of the build the program keeps the flags itself and a
// stand-in export creates the output folder and walks the progress positions.
std::atomic<bool> g_bSavingStopped{false};
tarnwick::CGuardedString g_strSavingStatus;
#endif

namespace tarnwick {

namespace {
std::function<bool(CSqlDataContainer*)>& ExportOverride() {
    static std::function<bool(CSqlDataContainer*)> fn;
    return fn;
}

#if !defined(TARNWICK_HAVE_EXPORT)
bool StandInExport(CSqlDataContainer* c) {
    const QString dest = QString::fromStdU16String(c->m_strDestinationFolder);
    const QString name = QFileInfo(QString::fromStdU16String(c->m_strFilePath)).fileName();
    QString base = QDir(dest).filePath("Recovered " + name + " " +
                                       QDateTime::currentDateTime().toString("dd-MM-yyyy hh-mm-ss"));
    QString folder = base;
    for (int n = 1; QFileInfo::exists(folder); ++n) folder = base + "_" + QString::number(n);
    if (!QDir().mkpath(folder)) return false;
    c->m_strDestinationFolder = folder.toStdU16String();
    static const char16_t* kSteps[] = {u"Done \r\n Saving Column Properties...", u"Done \r\n Saving Database Properties...",
                                       u"Done \r\n Saving User Data Types...", u"Done \r\n Saving Data..."};
    for (int step = 0; step < 4; ++step) {
        if (g_bSavingStopped) return false;
        AppendSavingStatus(kSteps[step]);
        if (c->m_pSaveProgressWnd) c->m_pSaveProgressWnd->SetPos(step + 1);
    }
    AppendSavingStatus(u"Done ");
    return true;
}
#endif
}  // namespace

void SetExportForTesting(std::function<bool(CSqlDataContainer*)> exportFn) { ExportOverride() = std::move(exportFn); }

bool RunExport(CSqlDataContainer* container) {
    if (ExportOverride()) return ExportOverride()(container);
#if defined(TARNWICK_HAVE_EXPORT)
    CSqlScriptManager manager;
    return manager.SaveDatabase(container);
#else
    return StandInExport(container);
#endif
}

bool IsSavingStopped() { return g_bSavingStopped.load(); }
void SetSavingStopped(bool stopped) { g_bSavingStopped = stopped; }

#if defined(TARNWICK_HAVE_EXPORT)
std::u16string GetSavingStatus() { return g_strSavingStatus.Get(); }
void SetSavingStatus(const std::u16string& text) { g_strSavingStatus.Set(text); }
void AppendSavingStatus(const std::u16string& text) { g_strSavingStatus.Append(text); }
#else
std::u16string GetSavingStatus() { return g_strSavingStatus.Get(); }
void SetSavingStatus(const std::u16string& text) { g_strSavingStatus.Set(text); }
void AppendSavingStatus(const std::u16string& text) { g_strSavingStatus.Append(text); }
#endif

}  // namespace tarnwick
