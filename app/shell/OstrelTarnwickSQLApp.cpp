#include "OstrelTarnwickSQLApp.h"

#include <QCoreApplication>
#include <QDir>

#include "CommandIds.h"
#include "Dialogs.h"
#include "DataView.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "RepairingProgressView.h"
#include "SavedStatusView.h"
#include "SavingProgressView.h"
#include "SavingView.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "WorkCleanup.h"

namespace {
COstrelTarnwickSQLApp* s_pApp = nullptr;

QString& CleanupProgram() {
    static QString program = QCoreApplication::applicationFilePath();
    return program;
}
}  // namespace

COstrelTarnwickSQLApp::COstrelTarnwickSQLApp() : m_strStartDirectory(QDir::currentPath()) { s_pApp = this; }

COstrelTarnwickSQLApp::~COstrelTarnwickSQLApp() {
    ExitInstance();
    if (s_pApp == this) s_pApp = nullptr;
}

COstrelTarnwickSQLApp* COstrelTarnwickSQLApp::Get() { return s_pApp; }

QString COstrelTarnwickSQLApp::AnotherInstanceMessage() {
    return QString("Another Instance of '") + tarnwick::kApplicationTitle + "' is Running";
}

bool COstrelTarnwickSQLApp::InitInstance(bool checkSingleInstance) {
    if (checkSingleInstance) {
        m_pInstance = std::make_unique<tarnwick::CSingleInstance>();
        if (!m_pInstance->Acquire()) {
            // The running window comes to the front; only one that does not answer is named.
            const bool shown = m_pInstance->AskRunningToShow();
            m_pInstance.reset();
            if (!shown) tarnwick::ShowInformation(nullptr, AnotherInstanceMessage());
            return false;
        }
        connect(m_pInstance.get(), &tarnwick::CSingleInstance::showRequested, this, &COstrelTarnwickSQLApp::ActivateFrame);
        // Files a detached cleanup of an earlier exit did not get to.
        tarnwick::CWorkCleanup::Get().ResumeLeftLists();
    }
    tarnwick::ApplyPreviewDateSetting();
    m_fontUI = QFont("Verdana");
    m_fontUI.setPointSize(10);
    m_pDoc = std::make_unique<COstrelTarnwickSQLDoc>(this);
    m_pFrame = new CMainFrame(this);
    if (!m_pFrame->Create()) {
        delete m_pFrame;
        m_pFrame = nullptr;
        return false;
    }
    QWidget* client = m_pFrame->GetClientArea();
    m_pViews[tarnwick::kViewFirst] = new COstrelTarnwickSQLView(this, client);
    m_pViews[tarnwick::kViewRepairing] = new CRepairingProgressView(this, client);
    m_pViews[tarnwick::kViewPreview] = new CDataView(this, client);
    m_pViews[tarnwick::kViewSaving] = new CSavingView(this, client);
    m_pViews[tarnwick::kViewSavingProgress] = new CSavingProgressView(this, client);
    m_pViews[tarnwick::kViewSavedStatus] = new CSavedStatusView(this, client);
    for (int i = 0; i < tarnwick::kViewCount; ++i) {
        m_pFrame->AddView(m_pViews[i]);
        m_pViews[i]->setVisible(i == tarnwick::kViewFirst);
    }
    m_nActive = tarnwick::kViewFirst;
    // The file of the last recovery is offered again; Recover still checks that it is there.
    const QString lastFile = tarnwick::CreateProfileSettings()->value(tarnwick::kLastFileKey).toString();
    if (!lastFile.isEmpty()) {
        m_pDoc->SetFilePath(lastFile);
        m_pDoc->UpdateAllViews();
    }
    m_pViews[m_nActive]->OnShowView();
    m_pFrame->UpdateCommandUI();
    m_pFrame->show();
    return true;
}

void COstrelTarnwickSQLApp::ExitInstance() {
    // The document goes first: its tables remove their files while the frame still shows
    // the progress of that.
    m_pDoc.reset();
    if (m_pFrame) {
        CMainFrame* frame = m_pFrame;
        m_pFrame = nullptr;
        for (CWizardView*& v : m_pViews) v = nullptr;
        delete frame;
    }
    // The exit does not wait for the files of a large recovery: what is left goes to a
    // detached step, and the lock is free at once for the next start.
    tarnwick::CWorkCleanup::Get().Shutdown(CleanupProgram().toStdString());
    m_pInstance.reset();
}

void COstrelTarnwickSQLApp::ActivateFrame() {
    if (!m_pFrame) return;
    ++m_nActivations;
    if (m_pFrame->isMinimized()) m_pFrame->showNormal();
    m_pFrame->show();
    m_pFrame->raise();
    m_pFrame->activateWindow();
}

void COstrelTarnwickSQLApp::SetCleanupProgramForTesting(const QString& program) { CleanupProgram() = program; }

CWizardView* COstrelTarnwickSQLApp::GetView(int position) const {
    return position >= 0 && position < tarnwick::kViewCount ? m_pViews[position] : nullptr;
}

CWizardView* COstrelTarnwickSQLApp::GetActiveView() const { return GetView(m_nActive); }

CWizardView* COstrelTarnwickSQLApp::ShiftView(uint32_t directionId) {
    CWizardView* a = GetActiveView();
    const int target = tarnwick::ShiftTarget(m_nActive, directionId);
    CWizardView* t = GetView(target);
    if (!a || !t) return a;
    if (a == t) {
        // Same view: nothing to exchange; it is repainted as after any switch.
        t->update();
        return a;
    }
    // The visible view always carries the frame's main pane id.
    const uint32_t id = t->GetChildId();
    t->SetChildId(a->GetChildId());
    a->SetChildId(id);
    a->hide();
    a->OnHideView();
    // The removal's dialog belongs to the first view, where the file was chosen; elsewhere it
    // would lie over the views' bars (the status bar still says what is removed).
    if (m_pFrame && target != tarnwick::kViewFirst) m_pFrame->GetDeleteTempFilesDialog()->hide();
    m_nActive = target;
    t->show();
    t->OnShowView();
    if (m_pFrame) m_pFrame->UpdateCommandUI();
    t->update();
    return a;
}
