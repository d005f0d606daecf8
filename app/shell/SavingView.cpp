#include "SavingView.h"

#include <QFileDialog>
#include <QFileInfo>

#include "TextColours.h"
#include "CommandIds.h"
#include "DirectoryManager.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "RegManager.h"
#include "SaveBackend.h"
#include "SavingProgressView.h"
#include "ViewLayouts.h"
#include "WorkerThreads.h"
#include "catalog/SqlDataContainer.h"
#include "kit/KitArtwork.h"

using namespace tarnwick::cmd;

CSavingView::CSavingView(COstrelTarnwickSQLApp* app, QWidget* parent) : CWizardView(app, tarnwick::kViewSaving, parent) {
    setObjectName("CSavingView");
    const QFont& font = app->GetUIFont();
    m_pField = new QLineEdit(this);
    m_pField->setObjectName("Destination32778");
    m_pBrowse = new QPushButton("Browse...", this);
    m_pBrowse->setObjectName("Browse32785");
    m_pBack = new tarnwick::kit::CKitWizardButton("&Back", tarnwick::kit::kButtonBack, ID_SHIFT_BACK, this);
    m_pSave = new tarnwick::kit::CKitWizardButton("&Save", tarnwick::kit::kButtonSave, ID_FILE_SAVE_RECOVERED, this);
    m_pLabel = new QLabel("Destination directory path:", this);
    m_pLabel->setObjectName("Label32779");
    m_pOutputFolder = new QRadioButton("Output folder: scripts, data files and commit.bat", this);
    m_pOutputFolder->setObjectName("OutputFolder");
    m_pOutputFolder->setChecked(true);
    m_pSqlite = new QRadioButton("SQLite database: one file with every table", this);
    m_pSqlite->setObjectName("SqliteDatabase");
    m_pCsv = new QRadioButton("CSV files: one file per table", this);
    m_pCsv->setObjectName("CsvFiles");
    m_pDeletedRows = new QCheckBox("Include deleted rows", this);
    m_pDeletedRows->setObjectName("IncludeDeletedRows");
    m_pDeletedRows->setToolTip("Also save the deleted rows the file still holds, as tables NAME_deleted");
    QPalette pal = m_pLabel->palette();
    pal.setColor(QPalette::WindowText, tarnwick::ReadableText(pal, QColor(0, 50, 150)));
    m_pLabel->setPalette(pal);
    for (QWidget* w : {static_cast<QWidget*>(m_pField), static_cast<QWidget*>(m_pBrowse),
                       static_cast<QWidget*>(m_pBack), static_cast<QWidget*>(m_pSave), static_cast<QWidget*>(m_pLabel),
                       static_cast<QWidget*>(m_pOutputFolder), static_cast<QWidget*>(m_pSqlite),
                       static_cast<QWidget*>(m_pCsv), static_cast<QWidget*>(m_pDeletedRows)})
        w->setFont(font);
    RouteClicks(m_pBrowse, ID_BROWSE);
    RouteClicks(m_pBack, ID_SHIFT_BACK);
    RouteClicks(m_pSave, ID_FILE_SAVE_RECOVERED);
    SetDefaultButton(m_pSave);
}

void CSavingView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::SavingLayout(cx, cy);
    m_pBack->setGeometry(l.rcBack);
    m_pSave->setGeometry(l.rcSave);
    m_pLabel->setGeometry(l.rcLabel);
    m_pField->setGeometry(l.rcField);
    m_pBrowse->setGeometry(l.rcBrowse);
    m_pOutputFolder->setGeometry(l.rcOutputFolder);
    m_pSqlite->setGeometry(l.rcSqlite);
    m_pCsv->setGeometry(l.rcCsv);
    // The line under the choice of output, spaced as its lines are.
    m_pDeletedRows->setGeometry(l.rcCsv.translated(0, l.rcCsv.top() - l.rcSqlite.top()));
}

bool CSavingView::HandlesCommand(uint32_t id) const {
    return id == ID_BROWSE || id == ID_SHIFT_BACK || id == ID_FILE_SAVE_RECOVERED;
}

void CSavingView::OnCommand(uint32_t id) {
    if (id == ID_BROWSE) OnBrowse();
    if (id == ID_SHIFT_BACK) App()->ShiftView(ID_SHIFT_BACK);
    if (id == ID_FILE_SAVE_RECOVERED) OnSave();
}

void CSavingView::OnUpdate() {
    if (App()->GetActiveView() != this) return;
    m_pField->setText(CRegManager(App()->GetStartDirectory()).GetSaveLocation());
}

void CSavingView::RememberDestination() {
    if (!m_strStarted.isEmpty()) CRegManager(App()->GetStartDirectory()).SetSaveLocation(m_strStarted);
}

void CSavingView::OnBrowse() {
    const QString dir = QFileDialog::getExistingDirectory(this, "Select the destination folder", m_pField->text());
    if (!dir.isEmpty()) m_pField->setText(dir);
}

void CSavingView::OnSave() {
    const QString path = m_pField->text();
    if (path.isEmpty()) {
        tarnwick::ShowInformation(this, "Please set the destination directory path to save the repaired file.");
        return;
    }
    if (!CDirectoryManager::EnsureFolder(this, path)) return;
    if (!QFileInfo(path).isDir()) {
        tarnwick::ShowError(this,
                                  "Given path is not valid.\r\nPlease select the valid directory path to save the repaired file.");
        return;
    }
    CSqlDataContainer* container = App()->GetDocument()->m_pContainer;
    if (!container) return;
    auto* progressView = static_cast<CSavingProgressView*>(App()->GetView(tarnwick::kViewSavingProgress));
    container->m_strDestinationFolder = path.toStdU16String();
    m_strStarted = path;
    tarnwick::SetSaveOutput(m_pSqlite->isChecked() ? tarnwick::ESaveOutput::kSqlite
                            : m_pCsv->isChecked()  ? tarnwick::ESaveOutput::kCsv
                                                   : tarnwick::ESaveOutput::kOutputFolder);
    tarnwick::SetIncludeDeletedRows(m_pDeletedRows->isChecked());
    container->m_pSaveProgressWnd = progressView->GetProgressWindow();
    App()->ShiftView(ID_SHIFT_NEXT);
    m_pSaveThread = tarnwick::CWorkerRegistry::Get().Start([container] { return tarnwick::SaveThreadProc(container); });
}
