#include "OstrelTarnwickSQLDoc.h"

#include <memory>

#include "MainFrame.h"
#include "OstrelTarnwickSQLApp.h"
#include "WizardView.h"
#include "WorkCleanup.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

namespace {
// Below this many tables the files go too quickly for a progress dialog to be worth showing.
constexpr int kTablesForProgress = 25;
}

COstrelTarnwickSQLDoc::~COstrelTarnwickSQLDoc() { DeleteContainer(); }

void COstrelTarnwickSQLDoc::DeleteContainer() {
    std::unique_ptr<CSqlDataContainer> c(m_pContainer);
    m_pContainer = nullptr;
    m_losses.Clear();
    if (!c) return;
    int tables = 0;
    for (CSqlObject* o = c->m_pObjectList ? c->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (dynamic_cast<CSqlTable*>(o)) ++tables;
    // The files go on the cleanup's thread: a large recovery's hundreds of thousands of
    // files would hold the window for many seconds here.
    tarnwick::CWorkCleanup::Get().Discard(std::move(c));
    CMainFrame* frame = m_pApp ? m_pApp->GetFrame() : nullptr;
    if (frame) frame->ShowCleanupProgress(tables >= kTablesForProgress);
}

void COstrelTarnwickSQLDoc::SetFilePath(const QString& text) {
    DeleteContainer();
    m_files = tarnwick::SplitFileList(text);
    m_backup = {};
    m_pContainer = new CSqlDataContainer();
    if (!m_files.isEmpty()) m_pContainer->m_strFilePath = m_files.first().toStdU16String();
    for (qsizetype i = 1; i < m_files.size(); ++i) m_pContainer->m_secondaryFilePaths.push_back(m_files[i].toStdU16String());
}

void COstrelTarnwickSQLDoc::SetBackup(tarnwick::STBackupRequest request) {
    SetFilePath(tarnwick::JoinFileList(request.files));
    // The backup's other files are its own, never secondary data files.
    m_pContainer->m_secondaryFilePaths.clear();
    m_backup = std::move(request);
}

QString COstrelTarnwickSQLDoc::GetFilePath() const {
    return m_pContainer ? QString::fromStdU16String(m_pContainer->m_strFilePath) : QString();
}

void COstrelTarnwickSQLDoc::UpdateAllViews() {
    if (!m_pApp) return;
    for (int i = 0; i < tarnwick::kViewCount; ++i)
        if (CWizardView* v = m_pApp->GetView(i)) v->OnUpdate();
}
