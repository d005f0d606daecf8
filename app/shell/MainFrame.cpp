#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QTreeWidgetItemIterator>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "CommandIds.h"
#include "DataView.h"
#include "Dialogs.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "SaveBackend.h"
#include "ShellOpen.h"
#include "Settings.h"
#include "WizardFlags.h"
#include "WizardView.h"
#include "WorkCleanup.h"
#include "api/Interface2K.h"
#include "kit/KitArtwork.h"
#include "kit/KitCustomizeSheet.h"
#include "kit/KitTreeCtrl.h"

using namespace tarnwick::cmd;
using tarnwick::kit::CKitArtwork;
using tarnwick::kit::STCommandInfo;

namespace {

const char* kCommandBarsSection = "CommandBars";
const char* kLayoutSection = "NormalLayout";
const QString kCleanupMessage = "Removing the work files of the previous recovery ...";
// The panes' width at the first start, and the least the Tables pane is given for its names.
constexpr int kTablesPaneWidth = 200;

struct STMenuItem {
    uint32_t nId;  // 0: separator
    const char* pszText;
    const char* pszPrompt;
    const char* pszTooltip;
};

const STMenuItem kFileMenu[] = {
    {ID_FILE_SELECT, "Se&lect", "Select a File", "Select"},
    {ID_FILE_RECOVER, "&Recover", "Recover Selected File", "Recover"},
    {ID_FILE_SAVE_RECOVERED, "&Save", "Save recovered File", "Save"},
    {0, nullptr, nullptr, nullptr},
    {ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents", "Exit"},
};
const STMenuItem kToolsMenu[] = {{ID_TOOLS_OPTION, "&Option", "Saving Option", "Option"}};
const STMenuItem kHelpMenu[] = {
    {ID_HELP, "&Help", "Help", "Help"},
    {ID_APP_ABOUT, "&About Tarnwick for SQL Database...", "Display program information, version number and copyright", "About"},
};

}  // namespace

CMainFrame::CMainFrame(COstrelTarnwickSQLApp* app) : m_pApp(app) {
    setObjectName("MainFrame");
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMainFrame::~CMainFrame() {
    // Destroying the panes reports them hidden; nothing may refresh the half-destroyed frame.
    if (GetDockingPaneManager()) {
        for (uint32_t id : {ID_PANE_TABLES, ID_PANE_SUMMARY})
            if (auto* pane = GetDockingPaneManager()->FindPane(id)) disconnect(pane, nullptr, this, nullptr);
    }
    if (m_pTree) disconnect(m_pTree, nullptr, this, nullptr);
}

bool CMainFrame::Create() {
    if (!CreateStatusBar()) return false;
    CreateCommandBars();
    CreateCommands();
    connect(GetCommandBars(), &tarnwick::kit::CKitCommandBars::commandTriggered, this,
            [this](uint32_t id) { OnCommand(id); });

    m_pClient = new QWidget(this);
    m_pClient->setObjectName("ClientArea");
    m_pClientLayout = new QGridLayout(m_pClient);
    m_pClientLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_pClient);

    InstallDockingPanes();
    CreatePanes();
    GetDockingPaneManager()->FindPane(ID_PANE_TABLES)->installEventFilter(this);
    m_pDeleteDlg = new CDeleteTempFilesDlg(this);
    m_pDeleteDlg->hide();
    m_pCleanupTimer = new QTimer(this);
    m_pCleanupTimer->setInterval(100);
    connect(m_pCleanupTimer, &QTimer::timeout, this, &CMainFrame::OnCleanupTick);
    setWindowTitle(tarnwick::kApplicationTitle);
    setWindowIcon(CKitArtwork::ApplicationIcon());
    resize(1024, 768);  // the first start's size; the stored one replaces it
    LoadFrameState();

    // Commands follow the active view: refresh their state as the framework does when idle.
    auto* idle = new QTimer(this);
    idle->setInterval(250);
    connect(idle, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
    idle->start();
    return true;
}

void CMainFrame::CreateCommands() {
    auto* bars = GetCommandBars();
    QMenuBar* menuBar = bars->SetMenu("Menu Bar");
    auto addMenu = [&](const QString& title, const QString& category, const STMenuItem* items, size_t n) {
        QMenu* menu = menuBar->addMenu(title);
        for (size_t i = 0; i < n; ++i) {
            if (items[i].nId == 0) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(bars->AddCommand(
                {items[i].nId, items[i].pszText, items[i].pszPrompt, items[i].pszTooltip, category}));
        }
        return menu;
    };
    QMenu* file = addMenu("&File", "File", kFileMenu, 3);
    file->insertAction(nullptr, bars->AddCommand({ID_LIVE_UPDATE, "Live &Update", "Upadte Software Online", "Update", "File"}));
    m_pRecentMenu = file->addMenu("Recent &Files");
    m_pRecentMenu->setObjectName("RecentFilesMenu");
    connect(m_pRecentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentFilesMenu);
    FillRecentFilesMenu();
    file->addSeparator();
    file->addAction(bars->AddCommand({ID_APP_EXIT, "E&xit", "Quit the application", "Exit", "File"}));
    addMenu("&Tools", "Tools", kToolsMenu, 1);
    QMenu* view = menuBar->addMenu("&View");
    QMenu* toolbars = view->addMenu("&Toolbars");
    QAction* tb = bars->AddCommand({ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", "View"});
    tb->setCheckable(true);
    toolbars->addAction(tb);
    toolbars->addAction(bars->AddCommand({ID_CUSTOMIZE, "&Customize...", "", "Customize", "View"}));
    QAction* sb = bars->AddCommand({ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar", "View"});
    sb->setCheckable(true);
    view->addAction(sb);
    QAction* paneTables = bars->AddCommand({ID_PANE_TABLES, "Table N&ame Window", "", "Tables", "View"});
    paneTables->setCheckable(true);
    view->addAction(paneTables);
    QAction* paneSummary = bars->AddCommand({ID_PANE_SUMMARY, "Table S&ummary Window", "", "Summary", "View"});
    paneSummary->setCheckable(true);
    view->addAction(paneSummary);
    addMenu("&Help", "Help", kHelpMenu, 2);
    // Commands reached by keys only.
    bars->AddCommand({ID_FILE_NEW, "&New", "Create a new document", "New", ""});
    bars->AddCommand({ID_FILE_OPEN, "&Open...", "Open an existing document", "Open", ""});
    bars->AddCommand({ID_FILE_SAVE, "Save &Document", "Save the active document", "Save", ""});
    bars->AddCommand({ID_FILE_PRINT, "&Print...", "Print the active document", "Print", ""});

    bars->AddToolBar("Standard", {int(ID_FILE_SELECT), int(ID_FILE_RECOVER), int(ID_FILE_SAVE_RECOVERED), 0,
                                  int(ID_TOOLS_OPTION), int(ID_LIVE_UPDATE), 0, int(ID_HELP)});
    bars->SetIcons({ID_FILE_SELECT, ID_FILE_RECOVER, ID_FILE_SAVE_RECOVERED, ID_TOOLS_OPTION, ID_LIVE_UPDATE, ID_HELP},
                   {CKitArtwork::CommandIcon(tarnwick::kit::kIconSelect), CKitArtwork::CommandIcon(tarnwick::kit::kIconRecover),
                    CKitArtwork::CommandIcon(tarnwick::kit::kIconSave), CKitArtwork::CommandIcon(tarnwick::kit::kIconOption),
                    CKitArtwork::CommandIcon(tarnwick::kit::kIconLiveUpdate), CKitArtwork::CommandIcon(tarnwick::kit::kIconHelp)});
    bars->ShowTextBelowIcons(true);
    // Live Update is not offered: the command stays in the vocabulary but is hidden.
    bars->GetAction(ID_LIVE_UPDATE)->setVisible(false);

    // Accelerator table 128, but Ctrl+S saves as Save does: the document's own save, which
    // writes nothing, keeps no key. The texts "Ctrl+R" and "Ctrl+U" of the menus have no keys.
    using K = QKeySequence;
    bars->SetAccelerators({
        {ID_FILE_SELECT, {K(Qt::CTRL | Qt::Key_L)}},
        {ID_FILE_NEW, {K(Qt::CTRL | Qt::Key_N)}},
        {ID_FILE_OPEN, {K(Qt::CTRL | Qt::Key_O)}},
        {ID_FILE_PRINT, {K(Qt::CTRL | Qt::Key_P)}},
        {ID_FILE_SAVE_RECOVERED, {K(Qt::CTRL | Qt::Key_S)}},
        {ID_HELP, {K(Qt::Key_F1)}},
    });
}

void CMainFrame::CreatePanes() {
    auto* mgr = GetDockingPaneManager();
    auto* tables = mgr->CreatePane(ID_PANE_TABLES, "Tables", QSize(kTablesPaneWidth, 120), Qt::LeftDockWidgetArea);
    mgr->CreatePane(ID_PANE_SUMMARY, "Summary", QSize(kTablesPaneWidth, 120), Qt::LeftDockWidgetArea, tables);
    mgr->CloseAll();
    mgr->SetIcons({ID_PANE_TABLES, ID_PANE_SUMMARY}, {CKitArtwork::PaneIcon(0), CKitArtwork::PaneIcon(1)});
    connect(mgr, &tarnwick::kit::CKitDockingPaneManager::paneAboutToShow, this,
            [this](tarnwick::kit::CKitDockingPane* pane) { OnPaneAboutToShow(pane); });
    // Closing a pane with its own button is the same as the View menu toggle.
    for (uint32_t id : {ID_PANE_TABLES, ID_PANE_SUMMARY})
        connect(mgr->FindPane(id), &QDockWidget::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

QTreeWidget* CMainFrame::GetTableTree() {
    if (!m_pTree) {
        using namespace tarnwick::kit;
        m_pTree = new CKitTreeCtrl(kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot | kTreeShowSelAlways |
                                       kTreeTrackSelect | kTreeSingleExpand,
                                   this);
        m_pTree->setObjectName("TableTree32784");
        m_pTree->setIconSize(QSize(16, 16));
        m_pTree->setFrameShape(QFrame::NoFrame);
        // The tree lives in a pane, not in the view: its selection reaches the active view
        // as a notification routed through the frame.
        connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] {
            if (CWizardView* v = m_pApp->GetActiveView()) v->OnNotify(IDC_TABLE_TREE);
        });
    }
    return m_pTree;
}

QPlainTextEdit* CMainFrame::GetSummaryEdit() {
    if (!m_pSummary) {
        m_pSummary = new QPlainTextEdit(this);
        m_pSummary->setObjectName("SummaryEdit");
        m_pSummary->setFrameShape(QFrame::NoFrame);
        // It reports the table; typing there would change nothing the program knows. Long
        // names break between words, not inside them.
        m_pSummary->setReadOnly(true);
        m_pSummary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_pSummary->setWordWrapMode(QTextOption::WordWrap);
        m_pSummary->setTabStopDistance(QFontMetricsF(m_pSummary->font()).horizontalAdvance(' ') * 16);
    }
    return m_pSummary;
}

void CMainFrame::OnPaneAboutToShow(tarnwick::kit::CKitDockingPane* pane) {
    if (pane->IsValid()) return;
    // Pane windows keep a one-pixel frame around their control.
    auto* holder = new QFrame(pane);
    holder->setFrameStyle(QFrame::Box | QFrame::Plain);
    holder->setStyleSheet("QFrame#PaneHolder { border: 1px solid rgb(122,150,200); }");
    holder->setObjectName("PaneHolder");
    // Narrower, the table names and the summary are cut to a few letters: the frame's minimum
    // width grows by this while the panes show.
    holder->setMinimumWidth(160);
    auto* l = new QGridLayout(holder);
    l->setContentsMargins(1, 1, 1, 1);
    if (pane->GetId() == ID_PANE_TABLES) l->addWidget(GetTableTree());
    if (pane->GetId() == ID_PANE_SUMMARY) l->addWidget(GetSummaryEdit());
    pane->Attach(holder);
}

void CMainFrame::FitTablesPane() {
    auto* pane = GetDockingPaneManager()->FindPane(ID_PANE_TABLES);
    if (!pane || !m_pTree || pane->isFloating()) return;
    // The names with their indentation and icons, the frames around them and a scroll bar.
    int names = 0;
    const QFontMetrics fm(m_pTree->font());
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        names = std::max(names, (depth + 1) * m_pTree->indentation() + m_pTree->iconSize().width() + 8 +
                                    fm.horizontalAdvance((*it)->text(0)));
    }
    const int wanted = std::min(std::max(kTablesPaneWidth, names + m_pTree->frameWidth() * 2 + 24), width() / 3);
    // The first time, the Summary gets two fifths of the height: its loss lines need room.
    auto* summary = GetDockingPaneManager()->FindPane(ID_PANE_SUMMARY);
    if (!m_bPanesPlaced && summary && !summary->isFloating()) {
        m_bPanesPlaced = true;
        const int height = pane->height() + summary->height();
        resizeDocks({pane, summary}, {height * 3 / 5, height - height * 3 / 5}, Qt::Vertical);
    }
    if (pane->width() >= wanted) return;
    m_nPaneWidth = wanted;
    resizeDocks({pane}, {wanted}, Qt::Horizontal);
}

void CMainFrame::ShowCleanupProgress(bool withDialog) {
    const size_t pending = tarnwick::CWorkCleanup::Get().GetPendingFiles();
    m_nCleanupTotal = std::max<size_t>(pending, 1);
    m_pDeleteDlg->GetProgress()->setRange(0, int(std::min<size_t>(m_nCleanupTotal, INT32_MAX)));
    m_pDeleteDlg->GetProgress()->setValue(0);
    if (withDialog && m_pApp->GetActiveViewPosition() == tarnwick::kViewFirst) m_pDeleteDlg->show();
    GetStatusBar()->SetActivity(kCleanupMessage);
    m_pCleanupTimer->start();
    OnCleanupTick();
}

void CMainFrame::OnCleanupTick() {
    const tarnwick::CWorkCleanup& cleanup = tarnwick::CWorkCleanup::Get();
    const size_t pending = std::min(cleanup.GetPendingFiles(), m_nCleanupTotal);
    m_pDeleteDlg->GetProgress()->setValue(int(std::min<size_t>(m_nCleanupTotal - pending, INT32_MAX)));
    if (cleanup.IsBusy()) return;
    m_pCleanupTimer->stop();
    m_pDeleteDlg->hide();
    if (GetStatusBar()->GetActivity() == kCleanupMessage) GetStatusBar()->SetActivity(QString());
}

void CMainFrame::FillRecentFilesMenu() {
    m_pRecentMenu->clear();
    const QStringList files = tarnwick::GetRecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Ampersands of a path are no mnemonics.
        QString label = files[i];
        label.replace('&', "&&");
        QAction* a = m_pRecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(label));
        a->setData(files[i]);
        connect(a, &QAction::triggered, this, [this, path = files[i]] { OpenRecentFile(path); });
    }
    if (files.isEmpty()) m_pRecentMenu->addAction("(none)")->setEnabled(false);
}

void CMainFrame::OpenRecentFile(const QString& path) {
    if (m_pApp->GetActiveViewPosition() != tarnwick::kViewFirst) return;
    auto* first = static_cast<COstrelTarnwickSQLView*>(m_pApp->GetActiveView());
    first->ChooseFile(path);
}

void CMainFrame::AddView(CWizardView* view) { m_pClientLayout->addWidget(view, 0, 0); }

bool CMainFrame::HandlesFrameCommand(uint32_t id) const {
    switch (id) {
    case ID_TOOLS_OPTION: case ID_HELP: case ID_CUSTOMIZE: case ID_APP_ABOUT: case ID_APP_EXIT:
    case ID_VIEW_TOOLBAR: case ID_VIEW_STATUS_BAR: case ID_FILE_NEW: case ID_FILE_OPEN: case ID_FILE_SAVE:
        return true;
    default: return false;
    }
}

void CMainFrame::OnCommand(uint32_t id) {
    CWizardView* view = m_pApp->GetActiveView();
    if (view && view->HandlesCommand(id)) {
        view->OnCommand(id);
        UpdateCommandUI();
        return;
    }
    switch (id) {
    case ID_TOOLS_OPTION: OnOption(); break;
    case ID_HELP: OnHelp(); break;
    case ID_CUSTOMIZE: OnCustomize(); break;
    case ID_APP_ABOUT: OnAbout(); break;
    case ID_APP_EXIT: close(); break;
    case ID_VIEW_TOOLBAR: GetCommandBars()->GetToolBar()->setVisible(!GetCommandBars()->GetToolBar()->isVisible()); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    // New, Open and the document's Save leave the recovery as it is: the document holds no
    // file of its own.
    default: break;
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI() {
    auto* bars = GetCommandBars();
    if (!bars) return;
    CWizardView* view = m_pApp->GetActiveView();
    for (uint32_t id : bars->GetCommandIds()) {
        QAction* a = bars->GetAction(id);
        const bool enabled = (view && view->HandlesCommand(id)) || HandlesFrameCommand(id);
        if (a->isEnabled() != enabled) a->setEnabled(enabled);
    }
    // Only the first view chooses files; elsewhere the list is shown but not offered.
    if (m_pRecentMenu) m_pRecentMenu->setEnabled(m_pApp->GetActiveViewPosition() == tarnwick::kViewFirst);
    bars->GetAction(ID_VIEW_TOOLBAR)->setChecked(bars->GetToolBar() && !bars->GetToolBar()->isHidden());
    bars->GetAction(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    bars->GetAction(ID_PANE_TABLES)->setChecked(!GetDockingPaneManager()->IsPaneClosed(ID_PANE_TABLES));
    bars->GetAction(ID_PANE_SUMMARY)->setChecked(!GetDockingPaneManager()->IsPaneClosed(ID_PANE_SUMMARY));
}

void CMainFrame::OnHelp() {
    auto settings = tarnwick::CreateProfileSettings();
    // A configured manual first, then the one in the start directory, then the installed one.
    const QString name = "Tarnwick for SQL Database.html";
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList candidates = {settings->value(tarnwick::kHelpFileKey).toString(),
                              QDir(m_pApp->GetStartDirectory()).filePath(name), QDir(appDir).filePath(name),
                              QDir(appDir).filePath("../share/doc/Tarnwick/" + name)};
    candidates.removeAll(QString());
    QString path = candidates.first();
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c)) {
            path = c;
            break;
        }
    }
    if (!tarnwick::ShellOpen(path))
        tarnwick::ShowError(this, "The help file could not be opened. " + tarnwick::CannotOpenMessage(path));
}

void CMainFrame::OnOption() {
    COptionDlg dlg(m_pApp->GetStartDirectory(), this);
    connect(&dlg, &COptionDlg::applied, this, [this] { m_pApp->GetDocument()->UpdateAllViews(); });
    dlg.exec();
}

void CMainFrame::OnCustomize() {
    tarnwick::kit::CKitCustomizeSheet sheet(GetCommandBars(), this);
    sheet.SetTakeOverQuestion([&sheet](const QString& question) { return tarnwick::AskYesNo(&sheet, question); });
    sheet.exec();
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainFrame::SaveFrameState() {
    auto settings = tarnwick::CreateProfileSettings();
    GetCommandBars()->SaveOptions(*settings, kCommandBarsSection);
    GetCommandBars()->SaveBarState(*settings, kCommandBarsSection);
    GetCommandBars()->SaveShortcuts(*settings, kCommandBarsSection);
    GetDockingPaneManager()->SaveLayout(*settings, kLayoutSection);
    settings->setValue(tarnwick::kWindowGeometryKey, saveGeometry());
    settings->sync();
}

void CMainFrame::LoadFrameState() {
    auto settings = tarnwick::CreateProfileSettings();
    GetDockingPaneManager()->LoadLayout(*settings, kLayoutSection);
    GetCommandBars()->LoadOptions(*settings, kCommandBarsSection);
    GetCommandBars()->LoadBarState(*settings, kCommandBarsSection);
    GetCommandBars()->LoadShortcuts(*settings, kCommandBarsSection);
    // Keys stored by earlier builds gave Ctrl+S to the document's save, which does nothing.
    const QKeySequence save(Qt::CTRL | Qt::Key_S);
    if (GetCommandBars()->FindCommandByKey(save) == tarnwick::cmd::ID_FILE_SAVE)
        GetCommandBars()->SetShortcuts(tarnwick::cmd::ID_FILE_SAVE_RECOVERED,
                                       GetCommandBars()->GetShortcuts(tarnwick::cmd::ID_FILE_SAVE_RECOVERED) << save);
    // Restored here, before the frame is first shown, so it opens where it was left.
    restoreGeometry(settings->value(tarnwick::kWindowGeometryKey).toByteArray());
    // The panes come back where the user left them, but closed until the preview opens them.
    GetDockingPaneManager()->CloseAll();
}

bool CMainFrame::RequestClose() {
    SaveFrameState();
    // A load thread that has been started but not yet reached the loader counts as loading:
    // it is about to fill the list that closing would destroy.
    auto loading = [] { return g_bLoadingRecords.load() || g_nLoadThreads.load() > 0; };
    tarnwick::CWorkerGate* gate = &g_gateRepair;
    if (g_bSaving) gate = &g_gateSave;
    if (loading()) gate = &g_gateLoad;
    if (g_bRecovering || g_bSaving || loading()) {
        g_bAskBeforeClose = false;
        gate->Pause();
        CDlgConformation dlg(this, g_bSaving ? "Stop saving and close?" : loading() ? "Stop loading the rows and close?"
                                                                                : "Stop the recovery and close?");
        if (dlg.exec() == QDialog::Accepted) {
            CInterface2K().SetStopParsing();
            g_bRecoveryStopped = true;
            tarnwick::SetSavingStopped(true);
            g_bCloseRequested = true;
            gate->Resume();
            if (loading()) {
                if (auto* preview = qobject_cast<CDataView*>(m_pApp->GetView(tarnwick::kViewPreview))) preview->OnBack();
            }
        } else {
            gate->Resume();
        }
        // The view whose work ends sends the close again once its worker has finished.
        if (g_bRecovering || g_bSaving || loading()) return false;
    }
    if (g_bAskBeforeClose && !tarnwick::AskYesNo(this, QString("Close ") + tarnwick::kApplicationTitle + "?")) return false;
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    QWidget* pane = GetDockingPaneManager() ? GetDockingPaneManager()->FindPane(ID_PANE_TABLES) : nullptr;
    // A pane resized while the window keeps its width was resized by the user (or given its
    // width back): that is the width it should have. One resized with the window is not.
    if (pane && watched == pane && event->type() == QEvent::Resize && (m_nPaneWidth == 0 || width() == m_nFrameWidth))
        m_nPaneWidth = pane->width();
    return CKitFrame::eventFilter(watched, event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CKitFrame::resizeEvent(event);
    m_nFrameWidth = width();
    QWidget* pane = GetDockingPaneManager() ? GetDockingPaneManager()->FindPane(ID_PANE_TABLES) : nullptr;
    // A wider window gives all it gains to the view: the panes get back what a narrower one
    // took from them, or the table names stay cut.
    if (!pane || pane->isHidden() || event->size().width() <= event->oldSize().width() || pane->width() >= m_nPaneWidth)
        return;
    QTimer::singleShot(0, this, [this, pane] {
        resizeDocks({static_cast<QDockWidget*>(pane)}, {m_nPaneWidth}, Qt::Horizontal);
    });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_bClosing) {
        event->accept();
        return;
    }
    if (!RequestClose()) {
        event->ignore();
        return;
    }
    m_bClosing = true;
    event->accept();
    OpenHomePage();
    // The last window closing ends the message loop; the document and its container go when
    // the application object ends.
}

void CMainFrame::OpenHomePage() {
    auto settings = tarnwick::CreateProfileSettings();
    const QString page = settings->value(tarnwick::kHomePageKey).toString();
    if (!page.isEmpty()) tarnwick::ShellOpen(page);
}
