#include "Dialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "DirectoryManager.h"
#include "PreviewConversion.h"
#include "RegManager.h"
#include "Settings.h"
#include "kit/KitArtwork.h"

QPoint DialogUnitsToPixels(const QFont& font, int x, int y) {
    const QFontMetrics fm(font);
    const int baseX = std::max(1, fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    const int baseY = std::max(1, fm.height());
    return QPoint(x * baseX / 4, y * baseY / 8);
}

namespace {
QRect DuRect(const QFont& f, int x, int y, int w, int h) {
    const QPoint p = DialogUnitsToPixels(f, x, y);
    const QPoint s = DialogUnitsToPixels(f, w, h);
    return QRect(p, QSize(s.x(), s.y()));
}
QFont Arial14() {
    QFont f("Arial");
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
}  // namespace

COptionDlg::COptionDlg(const QString& startDirectory, QWidget* parent)
    : QDialog(parent), m_strStartDirectory(startDirectory) {
    setWindowTitle("Option");
    setObjectName("OptionDialog");
    const QFont f = font();
    setFixedSize(DuRect(f, 0, 0, 282, 128).size());
    auto* label = new QLabel("Recovered file save location:", this);
    label->setGeometry(DuRect(f, 7, 21, 200, 10));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName("Edit1001");
    m_pEdit->setGeometry(DuRect(f, 7, 33, 222, 15));
    // The edit opens on the location the saving view would show.
    m_pEdit->setText(CRegManager(startDirectory).GetSaveLocation());
    auto* browse = new QPushButton("Browse...", this);
    browse->setObjectName("Button1002");
    browse->setGeometry(DuRect(f, 232, 33, 45, 15));
    // The data files keep their own forms of dates whatever is chosen here.
    auto* dates = new QLabel("Dates in the record preview:", this);
    dates->setGeometry(DuRect(f, 7, 56, 200, 10));
    using tarnwick::preview::EDateStyle;
    m_pLocaleDates = new QRadioButton("As the system shows them (" + tarnwick::preview::SampleDateText(EDateStyle::kLocale) + ")", this);
    m_pLocaleDates->setObjectName("LocaleDates");
    m_pLocaleDates->setGeometry(DuRect(f, 7, 67, 270, 11));
    m_pIsoDates = new QRadioButton("ISO 8601 (" + tarnwick::preview::SampleDateText(EDateStyle::kIso) + ")", this);
    m_pIsoDates->setObjectName("IsoDates");
    m_pIsoDates->setGeometry(DuRect(f, 7, 79, 270, 11));
    (tarnwick::IsPreviewDatesIso() ? m_pIsoDates : m_pLocaleDates)->setChecked(true);
    auto* apply = new QPushButton("Apply", this);
    apply->setObjectName("Button1000");
    apply->setGeometry(DuRect(f, 161, 107, 50, 14));
    apply->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(DuRect(f, 225, 107, 50, 14));
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void COptionDlg::Browse() {
    const QString dir = QFileDialog::getExistingDirectory(this, "Select the destination folder", m_pEdit->text());
    if (!dir.isEmpty()) m_pEdit->setText(dir);
}

void COptionDlg::Apply() {
    // A location typed that is not there is made once the user agrees; a refusal keeps the dialog.
    if (!m_pEdit->text().isEmpty() && !CDirectoryManager::EnsureFolder(this, m_pEdit->text())) return;
    CRegManager(m_strStartDirectory).SetSaveLocation(m_pEdit->text());
    tarnwick::SetPreviewDatesIso(m_pIsoDates->isChecked());
    emit applied();
    accept();
}

std::function<int()> CDlgConformation::s_autoAnswer;
int CDlgConformation::s_nShown = 0;

CDlgConformation::CDlgConformation(QWidget* parent, const QString& question) : QDialog(parent) {
    setWindowTitle("Confirm");
    setObjectName("ConfirmDialog");
    const QFont f = font();
    setFixedSize(DuRect(f, 0, 0, 265, 111).size());
    auto* asked = new QLabel(question, this);
    asked->setObjectName("Static1003");
    asked->setFont(Arial14());
    asked->setGeometry(DuRect(f, 56, 34, 200, 14));
    auto* hint = new QLabel("Click \"Yes\" to stop, or \"No\" to go on.", this);
    hint->setObjectName("Static1004");
    hint->setFont(Arial14());
    hint->setWordWrap(true);
    hint->setGeometry(DuRect(f, 55, 58, 205, 26));
    auto* yes = new QPushButton("Yes", this);
    yes->setDefault(true);
    yes->setGeometry(DuRect(f, 144, 90, 50, 14));
    auto* no = new QPushButton("No", this);
    no->setGeometry(DuRect(f, 208, 90, 50, 14));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

int CDlgConformation::exec() {
    ++s_nShown;
    if (s_autoAnswer) return s_autoAnswer();
    return QDialog::exec();
}

void CDlgConformation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, tarnwick::kit::CKitArtwork::ConfirmPicture(size()));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Tarnwick for SQL Database");
    setObjectName("AboutDialog");
    const QFont f = font();
    setFixedSize(DuRect(f, 0, 0, 232, 226).size());
    auto* name = new QLabel("Tarnwick for SQL Database", this);
    name->setGeometry(DuRect(f, 19, 162, 200, 10));
    auto* version = new QLabel("Version 7.08.01", this);
    version->setGeometry(DuRect(f, 19, 172, 200, 10));
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setGeometry(DuRect(f, 92, 205, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, tarnwick::kit::CKitArtwork::AboutPicture(size()));
}

CDeleteTempFilesDlg::CDeleteTempFilesDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("DeleteTempFilesDialog");
    setModal(false);
    const QFont f = font();
    setFixedSize(DuRect(f, 0, 0, 202, 58).size());
    setStyleSheet("QDialog { background: rgb(191,214,245); } QLabel { color: rgb(191,214,245); }");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(191, 214, 245));
    setPalette(pal);
    auto* label = new QLabel("Deleting Temp Files ...", this);
    label->setStyleSheet("color: rgb(0,50,150);");
    label->setGeometry(DuRect(f, 10, 8, 180, 10));
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("Progress1007");
    m_pProgress->setGeometry(DuRect(f, 10, 26, 182, 12));
}
