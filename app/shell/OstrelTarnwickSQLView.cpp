#include "OstrelTarnwickSQLView.h"

#include <QDragEnterEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

#include "TextColours.h"
#include "BootPageProbe.h"
#include "CommandIds.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "Settings.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"
#include "InputChoice.h"
#include "MainFrame.h"
#include "util/RecoveryInput.h"
#include "api/Interface2K.h"
#include "kit/KitArtwork.h"

using namespace tarnwick::cmd;
using tarnwick::kit::CKitWizardButton;

namespace {
const QColor kTextColor(4, 88, 182);
const QString* s_pDialogAnswer = nullptr;
constexpr int kMaxDroppedPath = 512;
constexpr int kMaxDroppedFiles = 64;
// How often the first view looks whether the backup being opened is open.
constexpr int kOpeningPollMs = 20;

void Colour(QWidget* w) {
    QPalette pal = w->palette();
    const QColor text = tarnwick::ReadableText(pal, kTextColor);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(false);
    w->setAttribute(Qt::WA_TranslucentBackground);
}
}  // namespace

void COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(const QString* answer) { s_pDialogAnswer = answer; }

COstrelTarnwickSQLView::COstrelTarnwickSQLView(COstrelTarnwickSQLApp* app, QWidget* parent)
    : CWizardView(app, tarnwick::kViewFirst, parent) {
    setObjectName("COstrelTarnwickSQLView");
    setAcceptDrops(true);
    const QFont& font = app->GetUIFont();
    m_pFileName = new QLineEdit(this);
    m_pFileName->setObjectName("FileName32778");
    m_pFileName->setFont(font);
    m_pSql2000 = new QRadioButton("SQL 2000", this);
    m_pSql2000->setObjectName("Sql2000_32789");
    m_pSql2005 = new QRadioButton("SQL 2005", this);
    m_pSql2005->setObjectName("Sql2005_32790");
    m_pSql2008 = new QRadioButton("SQL 2008 or later", this);
    m_pSql2008->setObjectName("Sql2008_32791");
    m_pSql2000->setChecked(true);
    m_pSelect = new CKitWizardButton("Se&lect file", tarnwick::kit::kButtonSelect, ID_FILE_SELECT, this);
    // The button's face is light in every theme: its caption keeps the blue that reads on it.
    m_pSelect->SetTextColor(kTextColor);
    m_pRecover = new CKitWizardButton("&Recover", tarnwick::kit::kButtonRecover, ID_FILE_RECOVER, this);
    m_pHint = new QLabel("Please select the corrupt file using [Select file] button and click on [Recover] button.", this);
    m_pHint->setObjectName("Hint32779");
    m_pHint->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(m_pSql2000), static_cast<QWidget*>(m_pSql2005),
                       static_cast<QWidget*>(m_pSql2008), static_cast<QWidget*>(m_pSelect), static_cast<QWidget*>(m_pRecover), static_cast<QWidget*>(m_pHint)})
        w->setFont(font);
    Colour(m_pSql2000);
    Colour(m_pSql2005);
    Colour(m_pSql2008);
    Colour(m_pHint);
    RouteClicks(m_pSelect, ID_FILE_SELECT);
    RouteClicks(m_pRecover, ID_FILE_RECOVER);
    setTabOrder(m_pFileName, m_pSql2000);
    setTabOrder(m_pSql2000, m_pSelect);
    setTabOrder(m_pSelect, m_pRecover);
    SetDefaultButton(m_pRecover);
    m_pFileName->setFocus();
    m_openingTimer.setInterval(kOpeningPollMs);
    connect(&m_openingTimer, &QTimer::timeout, this, [this] { OnOpeningTick(); });
}

void COstrelTarnwickSQLView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::FirstViewLayout(cx, cy);
    m_pSelect->setGeometry(l.rcSelect);
    m_pRecover->setGeometry(l.rcRecover);
    m_pHint->setGeometry(l.rcHint);
    m_pFileName->setGeometry(l.rcFileName);
    m_pSql2000->setGeometry(l.rcSql2000);
    m_pSql2005->setGeometry(l.rcSql2005);
    m_pSql2008->setGeometry(l.rcSql2008);
}

bool COstrelTarnwickSQLView::HandlesCommand(uint32_t id) const {
    return id == ID_FILE_SELECT || id == ID_FILE_RECOVER;
}

void COstrelTarnwickSQLView::OnCommand(uint32_t id) {
    if (id == ID_FILE_SELECT) OnSelect();
    if (id == ID_FILE_RECOVER) OnRecover();
}

void COstrelTarnwickSQLView::OnUpdate() { m_pFileName->setText(App()->GetDocument()->GetFileText()); }

void COstrelTarnwickSQLView::OnShowView() {
    for (QWidget* w : {static_cast<QWidget*>(m_pFileName), static_cast<QWidget*>(m_pSql2000),
                       static_cast<QWidget*>(m_pSql2005), static_cast<QWidget*>(m_pSql2008)})
        w->show();
}

void COstrelTarnwickSQLView::OnHideView() {
    for (QWidget* w : {static_cast<QWidget*>(m_pFileName), static_cast<QWidget*>(m_pSql2000),
                       static_cast<QWidget*>(m_pSql2005), static_cast<QWidget*>(m_pSql2008)})
        w->hide();
}

bool COstrelTarnwickSQLView::OnSelect() {
    if (IsOpeningBackup()) return false;
    QString path;
    if (s_pDialogAnswer) {
        path = *s_pDialogAnswer;
    } else {
        QFileDialog dlg(this, "Select File to Recover");
        PrepareFileDialog(dlg, m_pFileName->text());
        if (dlg.exec() == QDialog::Accepted) path = tarnwick::JoinFileList(dlg.selectedFiles());
    }
    if (path.isEmpty()) return false;
    ChooseFile(path);
    return true;
}

void COstrelTarnwickSQLView::PrepareFileDialog(QFileDialog& dlg, const QString& currentPath) {
    // Where the user was last; a path typed wrong or gone starts at home, not in the
    // program's own folder.
    const QFileInfo current(tarnwick::SplitFileList(currentPath).value(0));
    const QString folder = !currentPath.isEmpty() && current.absoluteDir().exists() ? current.absolutePath() : QDir::homePath();
    dlg.setDirectory(folder);
    dlg.setNameFilters({"SQL Server data files and backups (*.mdf *.ndf *.bak)", "All files (*)"});
    dlg.setDefaultSuffix("mdf");
    // The stripes of a backup, or a full backup and its differential, are chosen together.
    dlg.setFileMode(QFileDialog::ExistingFiles);
}

void COstrelTarnwickSQLView::ChooseFile(const QString& path) {
    if (IsOpeningBackup()) return;
    App()->GetDocument()->SetFilePath(path);
    App()->GetDocument()->UpdateAllViews();
    ApplyFileVersion(App()->GetDocument()->GetFilePath(), false);
}

bool COstrelTarnwickSQLView::ApplyFileVersion(const QString& path, bool askOnUnknown) {
    // A backup's first bytes are no data file's: its boot page is read once its set is placed.
    if (tarnwick::IsBackupFile(QFile::encodeName(path).toStdString())) return true;
    const auto version = tarnwick::ReadDbiVersion(QFile::encodeName(path).toStdString());
    if (!version) return true;  // unreadable boot page: the user's choice stands
    switch (tarnwick::FormatOfVersion(*version)) {
    case tarnwick::EFileFormat::kSql2000: m_pSql2000->setChecked(true); return true;
    case tarnwick::EFileFormat::kSql2005: m_pSql2005->setChecked(true); return true;
    case tarnwick::EFileFormat::kSql2008: m_pSql2008->setChecked(true); return true;
    case tarnwick::EFileFormat::kOther: break;
    }
    if (!askOnUnknown) return true;
    const char* chosen = m_pSql2008->isChecked() ? "SQL 2008 or later" : m_pSql2005->isChecked() ? "SQL 2005" : "SQL 2000";
    return tarnwick::AskYesNo(this, QString("The file was written by a database version (%1) that is none of SQL Server "
                                            "2000, SQL Server 2005 and SQL Server 2008 or later.\r\nThe recovery may "
                                            "find little in it. Recover it as %2 anyway?")
                                        .arg(*version)
                                        .arg(chosen));
}

void COstrelTarnwickSQLView::OnRecover() {
    if (IsOpeningBackup()) return;
    COstrelTarnwickSQLDoc* doc = App()->GetDocument();
    doc->SetFilePath(m_pFileName->text());
    if (doc->GetFilePath().isEmpty() && !OnSelect()) return;
    // What is wrong with a path is said as it is: missing, a folder, not to be read.
    for (const QString& file : doc->GetFiles())
        if (const auto why = tarnwick::WhyCannotOpen(QFile::encodeName(file).toStdString())) {
            tarnwick::ShowError(this, QString::fromLocal8Bit(why->c_str()));
            return;
        }
    // A backup is told by its first bytes, whatever its name.
    if (tarnwick::IsBackupFile(QFile::encodeName(doc->GetFilePath()).toStdString())) {
        if (tarnwick::CheckBackupFiles(this, doc->GetFiles())) StartOpeningBackup();
        return;
    }
    if (CheckDataFiles()) StartRecovery();
}

bool COstrelTarnwickSQLView::CheckDataFiles() {
    COstrelTarnwickSQLDoc* doc = App()->GetDocument();
    const QStringList files = tarnwick::ChooseDataFiles(this, doc->GetFiles());
    if (files.isEmpty()) return false;
    if (files != doc->GetFiles()) {
        doc->SetFilePath(tarnwick::JoinFileList(files));
        doc->UpdateAllViews();
    }
    const std::string path = QFile::encodeName(doc->GetFilePath()).toStdString();
    if (const auto why = tarnwick::WhyNoDataFile(path)) {
        tarnwick::ShowError(this, QString::fromStdString(tarnwick::NotADataFileMessage(path, *why)));
        return false;
    }
    return ApplyFileVersion(doc->GetFilePath(), true);
}

// The sets of a damaged backup are looked for far into it: the files are opened on a worker
// while the window goes on, and Select, Recover and other files wait for it.
void COstrelTarnwickSQLView::StartOpeningBackup() {
    auto opening = std::make_shared<STBackupOpening>();
    m_pOpening = opening;
    SetOpening(true);
    tarnwick::CWorkerRegistry::Get().Start([opening, files = App()->GetDocument()->GetFiles()] {
        opening->request = tarnwick::OpenBackup(files, &opening->strWhy);
        opening->bDone = true;
        return 0;
    });
    m_openingTimer.start();
}

void COstrelTarnwickSQLView::OnOpeningTick() {
    if (!m_pOpening || !m_pOpening->bDone.load()) return;
    m_openingTimer.stop();
    const std::shared_ptr<STBackupOpening> opening = std::move(m_pOpening);
    SetOpening(false);
    if (!tarnwick::ChooseBackupSet(this, &opening->request, opening->strWhy)) return;
    App()->GetDocument()->SetBackup(std::move(opening->request));
    App()->GetDocument()->UpdateAllViews();
    StartRecovery();
}

void COstrelTarnwickSQLView::SetOpening(bool opening) {
    for (QWidget* w : {static_cast<QWidget*>(m_pSelect), static_cast<QWidget*>(m_pRecover), static_cast<QWidget*>(m_pFileName)})
        w->setEnabled(!opening);
    static const QString kOpeningMessage = "Opening the backup ...";
    CMainFrame* frame = App()->GetFrame();
    if (!frame) return;
    if (opening) frame->GetStatusBar()->SetActivity(kOpeningMessage);
    else if (frame->GetStatusBar()->GetActivity() == kOpeningMessage) frame->GetStatusBar()->SetActivity(QString());
}

void COstrelTarnwickSQLView::StartRecovery() {
    COstrelTarnwickSQLDoc* doc = App()->GetDocument();
    App()->ShiftView(ID_SHIFT_NEXT);
    update();
    if (m_pSql2008->isChecked())
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(m_pSql2005->isChecked());
    CSqlDataContainer* container = doc->m_pContainer;
    tarnwick::CRecoveryLosses* losses = &doc->m_losses;
    m_pRepairThread = tarnwick::CWorkerRegistry::Get().Start([container, losses, backup = doc->m_backup] {
        return tarnwick::RepairThreadProc(container, losses, backup);
    });
}

void COstrelTarnwickSQLView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void COstrelTarnwickSQLView::dropEvent(QDropEvent* event) {
    // Several files dropped together are taken together, as the chooser takes them.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (const QString path = url.toLocalFile().left(kMaxDroppedPath); !path.isEmpty() && paths.size() < kMaxDroppedFiles)
            paths << path;
    if (paths.isEmpty()) return;
    ChooseFile(tarnwick::JoinFileList(paths));
    event->acceptProposedAction();
}
