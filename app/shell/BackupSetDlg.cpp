#include "BackupSetDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bk = ferrox::backup;

std::function<int(CBackupSetDlg&)> CBackupSetDlg::s_answer;

namespace {

enum EColumn { kSet, kKind, kDatabase, kStarted, kSize, kColumns };

// "differential over set 1": what a recovery of the set reads.
QString KindText(const bk::CBackupReader& reader, size_t set) {
    const bk::STBackupSet& s = reader.GetSets()[set];
    QString kind = bk::BackupKindName(s.kind);
    if (s.kind == bk::EBackupKind::Differential) {
        const int base = reader.GetBaseOf(set);
        kind += base >= 0 ? QString(" over set %1").arg(base + 1) : QString(" (its full backup is not among the files)");
    }
    if (s.bEncrypted) kind += ", encrypted";
    if (s.media.size() > 1) kind += QString(", %1 stripes").arg(s.media.size());
    return kind;
}

// The pages the set holds: "184 KB", "7.1 MB", "2.3 GB".
QString SizeText(uint64_t bytes) {
    constexpr double kKilo = 1024.0;
    if (bytes < uint64_t(kKilo * kKilo)) return QLocale().toString(qulonglong((bytes + 1023) / 1024)) + " KB";
    const bool giga = bytes >= uint64_t(kKilo * kKilo * kKilo);
    return QLocale().toString(double(bytes) / (giga ? kKilo * kKilo * kKilo : kKilo * kKilo), 'f', 1) + (giga ? " GB" : " MB");
}

QTreeWidgetItem* SetItem(const bk::CBackupReader& reader, size_t set) {
    const bk::STBackupSet& s = reader.GetSets()[set];
    auto* item = new QTreeWidgetItem;
    item->setText(kSet, QString::number(set + 1));
    item->setText(kKind, KindText(reader, set));
    item->setText(kDatabase, QString::fromStdU16String(s.strDatabase));
    item->setText(kStarted, QString::fromStdString(s.strStart));
    item->setText(kSize, SizeText(s.nDataBytes));
    item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(kSet, Qt::UserRole, int(set));
    // A log backup holds log records: there are no rows to recover from it.
    if (s.kind == bk::EBackupKind::Log) {
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        for (int c = 0; c < kColumns; ++c) item->setToolTip(c, "A log backup holds log records, not the database's pages.");
    }
    return item;
}

}  // namespace

CBackupSetDlg::CBackupSetDlg(const bk::CBackupReader& reader, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Backup Sets");
    setObjectName("BackupSetDialog");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString("The backup holds %1 backup sets. Choose the one to recover; a differential "
                                     "backup is laid over its full backup.")
                                 .arg(reader.GetSets().size()),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("BackupSetList");
    m_pList->setRootIsDecorated(false);
    m_pList->setHeaderLabels({"Set", "Kind", "Database", "Started", "Size"});
    for (size_t i = 0; i < reader.GetSets().size(); ++i) m_pList->addTopLevelItem(SetItem(reader, i));
    if (QTreeWidgetItem* chosen = m_pList->topLevelItem(reader.GetDefaultSet())) m_pList->setCurrentItem(chosen);
    for (int c = 0; c < kColumns; ++c) m_pList->resizeColumnToContents(c);
    layout->addWidget(m_pList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("&Recover");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // Recover needs a set to recover.
    const auto follow = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(GetChosenSet() >= 0); };
    connect(m_pList, &QTreeWidget::currentItemChanged, this, follow);
    follow();
    int width = 2 * m_pList->frameWidth() + 24;
    for (int c = 0; c < kColumns; ++c) width += m_pList->columnWidth(c);
    resize(std::max(480, width + layout->contentsMargins().left() + layout->contentsMargins().right()), 300);
}

int CBackupSetDlg::GetChosenSet() const {
    const QTreeWidgetItem* item = m_pList->currentItem();
    return item && (item->flags() & Qt::ItemIsEnabled) ? item->data(kSet, Qt::UserRole).toInt() : -1;
}

int CBackupSetDlg::exec() {
    if (!s_answer) return QDialog::exec();
    show();
    QApplication::processEvents();
    const int answer = s_answer(*this);
    hide();
    return answer;
}
