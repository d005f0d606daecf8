// The program opens what the command line opens: a backup (its sets offered when it holds
// several, a differential laid over its full backup, stripes read together, refusals said on
// the first view with the command line's reason), and a database of several files from its
// primary file, or named by a secondary file. What it shows is checked against the command
// line's own summary of the same files.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "BackupSetDlg.h"
#include "CommandIds.h"
#include "DataView.h"
#include "DataViewer.h"
#include "DesktopSuite.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "RecordListModel.h"
#include "SavedStatusView.h"
#include "SavingView.h"
#include "WizardFlags.h"
#include "catalog/SqlTable.h"
#include "util/RecoveryInput.h"

#include <map>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::cmd;

namespace {
constexpr int kWait = 60000;
const QString kWriter = TARNWICK_WIZARD_DB_DIR;
const QString kRealBak = TARNWICK_REALBAK_DIR;

// A helper's failed check ends the test there, not only the helper.
#define CHECKED(call)                          \
    do {                                       \
        call;                                  \
        if (QTest::currentTestFailed()) return; \
    } while (false)

QString Writer(const char* name) { return kWriter + "/" + name; }

// What the set dialog showed: one line per set, its columns joined by " | ".
struct STSetDialogLog {
    QStringList rows;
    int nDefault = -1;
    bool bShown = false;
    int nShown = 0;
};

// What `tarnwick recover` of the same files prints on stdout.
QByteArray CommandLineOutput(const QStringList& files, int set, bool json) {
    QStringList args{"recover"};
    args << files;
    if (json) args << "--json";
    if (set) args << "--backup-set" << QString::number(set);
    QProcess cli;
    cli.start(TARNWICK_CLI, args);
    return cli.waitForFinished(kWait) ? cli.readAllStandardOutput() : QByteArray();
}

QJsonObject CommandLineSummary(const QStringList& files, int set = 0) {
    return QJsonDocument::fromJson(CommandLineOutput(files, set, true)).object();
}

// The command line's text report, from its "Source:" line to the last line indented below it.
QString CommandLineSourceLines(const QStringList& files, int set = 0) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(CommandLineOutput(files, set, false)).split('\n')) {
        if (line.startsWith("Source: ")) lines << "Source:\t" + line.mid(8);
        else if (!lines.isEmpty() && line.startsWith("  ")) lines << line;
        else if (!lines.isEmpty()) break;
    }
    return lines.join('\n');
}
}  // namespace

class CDesktopBackupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
        QVERIFY2(QFileInfo::exists(TARNWICK_CLI), TARNWICK_CLI);
        // The work files of a discarded recovery left at exit go to the program's own step.
        COstrelTarnwickSQLApp::SetCleanupProgramForTesting(TARNWICK_PROGRAM);
    }
    void init() {
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
    }
    void cleanup() {
        CBackupSetDlg::SetAnswerForTesting({});
        QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running");
    }

    // A compressed backup of two full sets: both are offered, the last one chosen; the other one
    // chosen gives its own rows. The format comes from the backup's boot page, whatever the
    // first view's choice.
    void theSetsOfABackupAreOfferedAndTheLastFullIsTaken() {
        const QString bak = Writer("wizardsets.bak");
        First()->GetSql2000()->setChecked(true);
        STSetDialogLog log;
        CHECKED(Recover(bak, &log, -1));
        QCOMPARE(log.rows, (QStringList{"1 | full | wizardsets | 2024-01-01 10:00:00 | 184 KB",
                                        "2 | full | wizardsets | 2024-01-01 10:20:00 | 184 KB"}));
        QCOMPARE(log.nDefault, 1);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        CHECKED(ExpectSameAsCommandLine({bak}));
        CHECKED(ExpectCell("Orders", 300, 7, 1, "first"));
        QCOMPARE(RootSummary(), "File:\twizardsets.bak\nTables:\t2\n" + CommandLineSourceLines({bak}));
        QVERIFY(RootSummary().contains("Source:\tbackup set 2 (full) of database wizardsets on server WRITER\\SQL, "
                                       "started 2024-01-01 10:20:00"));
        QVERIFY(m_pApp->GetDocument()->m_losses.IsEmpty());

        CHECKED(Back());
        CHECKED(Recover(bak, &log, 0));
        CHECKED(ExpectSameAsCommandLine({bak}, 1));
        CHECKED(ExpectCell("Orders", 100, 7, 1, "first"));
        QVERIFY(RootSummary().contains("Source:\tbackup set 1 (full)"));
    }

    // A differential in a file of its own, chosen before its full backup: the files are read in
    // the order they were written and the differential's pages lie over those of set 2.
    void aDifferentialIsLaidOverItsFullBackup() {
        const QStringList files{Writer("wizardsets-diff.bak"), Writer("wizardsets.bak")};
        STSetDialogLog log;
        CHECKED(Recover(JoinFileList(files), &log, 2));
        QCOMPARE(log.rows.size(), 3);
        QCOMPARE(log.rows[2], QString("3 | differential over set 2 | wizardsets | 2024-01-01 10:30:00 | 8 KB"));
        QCOMPARE(log.nDefault, 1);
        const QStringList written{files[1], files[0]};
        QCOMPARE(m_pApp->GetDocument()->GetFiles(), written);
        QCOMPARE(First()->GetFileNameField()->text(), JoinFileList(written));
        CHECKED(ExpectSameAsCommandLine(written, 3));
        CHECKED(ExpectCell("Orders", 300, 7, 1, "fixed"));
        QCOMPARE(RootSummary(), "File:\twizardsets.bak\nTables:\t2\n" + CommandLineSourceLines(written, 3) +
                                    "\nBackup files:\t" + written.join(", "));
        QVERIFY(RootSummary().contains("Source:\tbackup set 3 (differential) laid over full backup set 2"));
    }

    // The stripes of one backup chosen together give the database whole; one of them alone
    // names, as losses of the whole file, what the others held.
    void stripesAreReadTogether() {
        const QStringList stripes{Writer("wizardstriped.bak.1"), Writer("wizardstriped.bak.2")};
        STSetDialogLog log;
        CHECKED(Recover(JoinFileList(stripes), &log, -1));
        QVERIFY(!log.bShown);  // one set: nothing to choose
        CHECKED(ExpectSameAsCommandLine(stripes));
        QVERIFY(m_pApp->GetDocument()->m_losses.IsEmpty());
        QVERIFY(RootSummary().endsWith("\nBackup files:\t" + stripes.join(", ")));

        // This one lacks the boot page too: the format chosen on the first view is read, and
        // when it finds nothing the user is told to choose another.
        CHECKED(Back());
        First()->GetSql2000()->setChecked(true);
        First()->GetFileNameField()->setText(stripes[0]);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QCOMPARE(MessageLogForTesting().texts.first(),
                 "Nothing was recovered from the backup \"" + stripes[0] + "\": the boot page (page 9) cannot be read; "
                 "choose the version of the server that wrote the database (SQL 2000, SQL 2005, SQL 2008 or later) and "
                 "click [Recover] again.");
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        MessageLogForTesting().texts.clear();
        First()->GetSql2008()->setChecked(true);
        CHECKED(Recover(stripes[0], &log, -1));
        CHECKED(ExpectSameAsCommandLine({stripes[0]}));
        const CRecoveryLosses& losses = m_pApp->GetDocument()->m_losses;
        QVERIFY(!losses.IsEmpty());
        QVERIFY(losses.GetFileLines().size() >= 2);
        QCOMPARE(QString::fromStdString(losses.GetFileLines()[0]), QString("the backup lacks the boot page 1:9"));
        QTreeWidgetItem* root = m_pApp->GetFrame()->GetTableTree()->topLevelItem(0);
        QVERIFY(root->data(0, CDataViewer::kLossRole).toInt() > 0);
        QVERIFY2(RootSummary().contains("\nLost or guessed:\n  - the backup lacks the boot page 1:9\n  - the backup lacks "
                                        "extents the GAM page marks allocated, pages 1:8-1:15"),
                 qPrintable(RootSummary()));
        QVERIFY(RootSummary().contains("\nStriped:\tif the backup was striped over several files, select them all "
                                       "together: each holds a part of its pages\nSource:\tbackup set 1 (full)"));
        QVERIFY(m_pApp->GetFrame()->statusBar()->currentMessage().startsWith("Recovered with losses"));
    }

    void refusedBackupsSayWhyOnTheFirstView_data() {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("message");
        QTest::newRow("log only") << Writer("wizardlog.bak")
                                  << "Nothing was recovered from the backup \"" + Writer("wizardlog.bak") +
                                         "\": the backup holds no full or differential backup set, only log backups: "
                                         "they hold log records, not the database's pages.";
        QTest::newRow("encrypted") << Writer("wizardencrypted.bak")
                                   << "Nothing was recovered from the backup \"" + Writer("wizardencrypted.bak") +
                                          "\": the backup is encrypted: its pages cannot be read without the key.";
        QTest::newRow("transparent data encryption")
            << Writer("wizardtde.bak")
            << "Nothing was recovered from the backup \"" + Writer("wizardtde.bak") +
                   "\": the database is under transparent data encryption: its pages cannot be read without the "
                   "database encryption key.";
        QTest::newRow("a data file with a backup")
            << JoinFileList({Writer("wizardsets.bak"), Writer("wizard2005.mdf")})
            << "\"" + Writer("wizard2005.mdf") + "\" is not a backup: the files chosen with a backup must be its other "
                                                 "stripes, or a differential backup taken after it.";
    }
    // Each with the error icon, the wizard on the first view, and the file not offered again.
    void refusedBackupsSayWhyOnTheFirstView() {
        QFETCH(QString, files);
        QFETCH(QString, message);
        First()->GetFileNameField()->setText(files);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QCOMPARE(MessageLogForTesting().texts.first(), message);
        QCOMPARE(MessageLogForTesting().icons.first(), QMessageBox::Critical);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        QVERIFY(GetRecentFiles().isEmpty());
    }

    void realBackupsShowWhatTheCommandLineShows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("onlyLoss");  // TSQLV4's temporal table keeps no period
        QTest::newRow("706 tape format") << "706__UGR95__Base-de-datos__pubs.bak" << QString();
        QTest::newRow("852 compressed") << "852__JoeyCheung__Databases__TSQLV4.bak"
                                        << "its system-time period is not made again";
    }
    void realBackupsShowWhatTheCommandLineShows() {
        QFETCH(QString, name);
        QFETCH(QString, onlyLoss);
        const QString bak = kRealBak + "/" + name;
        if (!QFileInfo::exists(bak)) QSKIP("the real backups of ../shared/realbak are not present");
        CHECKED(Recover(bak, nullptr, -1));
        CHECKED(ExpectSameAsCommandLine({bak}));
        if (onlyLoss.isEmpty())
            QVERIFY(m_pApp->GetDocument()->m_losses.IsEmpty());
        else
            QVERIFY2(RootSummary().contains(onlyLoss), qPrintable(RootSummary()));
        // What was lost comes first in the root's Summary, then where the pages came from.
        const QString summary = RootSummary();
        QCOMPARE(summary.mid(summary.indexOf("Source:\t")), CommandLineSourceLines({bak}));
    }

    // A real backup without its first extent: its tables' rows come back, and what it lacked is
    // named in the tree, the root's Summary, the status line and the saved report.
    void aRealBackupThatLacksItsFirstExtentNamesIt() {
        const QString bak = kRealBak + "/957__HuyCoder25092003__QuanLyMyPham__Database.bak";
        if (!QFileInfo::exists(bak)) QSKIP("the real backups of ../shared/realbak are not present");
        CHECKED(Recover(bak, nullptr, -1));
        CHECKED(ExpectSameAsCommandLine({bak}));
        const QString lack = "the backup lacks the first extent (file header, PFS, GAM and SGAM pages) 1:0-1:7";
        QVERIFY(m_pApp->GetDocument()->m_losses.GetFileLines().front() == lack.toStdString());
        QVERIFY(m_pApp->GetFrame()->GetTableTree()->topLevelItem(0)->data(0, CDataViewer::kLossRole).toInt() > 0);
        QVERIFY2(RootSummary().contains("\nLost or guessed:\n  - " + lack + "\n"), qPrintable(RootSummary()));
        QVERIFY(m_pApp->GetFrame()->statusBar()->currentMessage().startsWith("Recovered with losses"));
        QTemporaryDir destination;
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        static_cast<CSavingView*>(m_pApp->GetView(kViewSaving))->GetDestinationField()->setText(destination.path());
        static_cast<CSavingView*>(m_pApp->GetView(kViewSaving))->OnSave();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        QFile report(static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder() +
                     "/Recovery report.txt");
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY2(text.contains("Source: backup set 1 (full) of database QuanLyMyPham on server DESKTOP-HITHCC3"), qPrintable(text));
        QVERIFY(text.contains(lack));
    }

    // A database of several files opened from its primary file shows every table of every file.
    void aPrimaryFileWithItsSecondaryFilesShowsEveryTable() {
        QTemporaryDir folder;
        CHECKED(CopyThreeFiles(folder, true));
        CHECKED(Recover(folder.filePath("wizardfiles.mdf"), nullptr, -1));
        CHECKED(ExpectSameAsCommandLine({folder.filePath("wizardfiles.mdf")}));
        QCOMPARE(TablesInTree(), (QStringList{"Current", "Docs", "OldOrders"}));
        QVERIFY(RootSummary().contains("\nSource:\tdata files\n  file 1 (wizardfiles"));
    }

    // A backup of a database of several files holds the pages of every file.
    void aBackupOfSeveralFilesShowsEveryTable() {
        const QString bak = Writer("wizardfiles.bak");
        CHECKED(Recover(bak, nullptr, -1));
        CHECKED(ExpectSameAsCommandLine({bak}));
        QCOMPARE(TablesInTree(), (QStringList{"Current", "Docs", "OldOrders"}));
        QVERIFY(m_pApp->GetDocument()->m_losses.IsEmpty());
        const QString summary = RootSummary();
        for (const char* file : {"\n  file 1 (wizardfiles, ", "\n  file 3 (wizardfiles_Archive, ", "\n  file 4 (wizardfiles_Blobs, "})
            QVERIFY2(summary.contains(file), qPrintable(summary));
        QCOMPARE(summary.section('\n', 2), CommandLineSourceLines({bak}));
    }

    // A secondary file chosen: the primary file beside it is offered (Yes recovers it, with the
    // secondary files); without one the user is told to choose the primary file.
    void aSecondaryFileNamesItsPrimaryFile() {
        QTemporaryDir folder;
        CHECKED(CopyThreeFiles(folder, true));
        const QString ndf = folder.filePath("wizardfiles_archive.ndf");
        const QString mdf = folder.filePath("wizardfiles.mdf");
        MessageLogForTesting().bAnswerYes = false;
        First()->GetFileNameField()->setText(ndf);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        const QString question = "\"" + ndf + "\" is a secondary data file (file 3) of a database. Its primary file, "
                                 "which lists the tables and every file of the database, is \"" + mdf +
                                 "\" beside it.\r\nRecover \"" + mdf + "\" with its secondary files?";
        QCOMPARE(MessageLogForTesting().texts, QStringList{question});
        QCOMPARE(Active(), int(kViewFirst));
        MessageLogForTesting() = STMessageLog{true, true, {}, {}};
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        QCOMPARE(m_pApp->GetDocument()->GetFilePath(), mdf);
        QCOMPARE(TablesInTree(), (QStringList{"Current", "Docs", "OldOrders"}));
        CHECKED(ExpectSameAsCommandLine({mdf, ndf}));

        CHECKED(Back());
        QVERIFY(QFile::remove(mdf));
        MessageLogForTesting() = STMessageLog{true, true, {}, {}};
        First()->GetFileNameField()->setText(ndf);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QCOMPARE(MessageLogForTesting().texts,
                 QStringList{"\"" + ndf + "\" is a secondary data file (file 3) of a database: its tables are listed in "
                             "the database's primary file (.mdf), and none lies beside it.\r\nPlease select the "
                             "primary file using [Select file]; the secondary files in its folder are read with it."});
        QCOMPARE(MessageLogForTesting().icons.first(), QMessageBox::Critical);
        QCOMPARE(Active(), int(kViewFirst));
    }

    // A file of another database chosen with a primary file is refused with the command line's reason.
    void aFileOfAnotherDatabaseIsRefused() {
        QTemporaryDir folder;
        CHECKED(CopyThreeFiles(folder, true));
        First()->GetFileNameField()->setText(JoinFileList({folder.filePath("wizardfiles.mdf"), Writer("wizard2005.mdf")}));
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QCOMPARE(MessageLogForTesting().texts,
                 QStringList{"The files chosen with \"" + folder.filePath("wizardfiles.mdf") +
                             "\" must be secondary files of its database: " + Writer("wizard2005.mdf") +
                             " is a primary data file (file id 1), not a secondary file."});
        QCOMPARE(Active(), int(kViewFirst));
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    COstrelTarnwickSQLView* First() const { return static_cast<COstrelTarnwickSQLView*>(m_pApp->GetView(kViewFirst)); }
    CDataView* Preview() const { return static_cast<CDataView*>(m_pApp->GetView(kViewPreview)); }
    QString RootSummary() {
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        tree->setCurrentItem(tree->topLevelItem(0));
        return m_pApp->GetFrame()->GetSummaryEdit()->toPlainText();
    }

    static void WaitForLoads() {
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QApplication::processEvents();
    }

    // Chooses the files as Select does and recovers them up to the preview; a set dialog, when
    // one shows, is logged and answered with the set of row `choose` (-1: the one chosen).
    void Recover(const QString& files, STSetDialogLog* log, int choose) {
        if (log) *log = {};
        CBackupSetDlg::SetAnswerForTesting([log, choose](CBackupSetDlg& dlg) {
            QTreeWidget* list = dlg.GetList();
            if (log) {
                log->bShown = true;
                ++log->nShown;
                log->nDefault = dlg.GetChosenSet();
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    QStringList columns;
                    for (int c = 0; c < list->columnCount(); ++c) columns << list->topLevelItem(i)->text(c);
                    log->rows << columns.join(" | ");
                }
            }
            if (choose >= 0) list->setCurrentItem(list->topLevelItem(choose));
            return int(QDialog::Accepted);
        });
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&files);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        // A backup is opened on a worker: the first view waits for it, and a second Recover
        // meanwhile starts nothing.
        QCOMPARE(First()->IsOpeningBackup(), IsBackupFile(QFile::encodeName(SplitFileList(files).first()).toStdString()));
        if (First()->IsOpeningBackup()) {
            QCOMPARE(m_pApp->GetFrame()->statusBar()->currentMessage(), QString("Opening the backup ..."));
            QVERIFY(!First()->GetFileNameField()->isEnabled());
            m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(Active() == int(kViewPreview), qPrintable(MessageLogForTesting().texts.join("; ")), kWait);
        WaitForLoads();
        if (log) QVERIFY(log->nShown <= 1);
        QVERIFY(First()->GetFileNameField()->isEnabled());
    }

    void Back() {
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
    }

    // The tables of the tree by schema and name ("HR.Employees"; a table of dbo by its name).
    std::map<QString, QTreeWidgetItem*> TableItems() const {
        std::map<QString, QTreeWidgetItem*> items;
        for (QTreeWidgetItem* item : m_pApp->GetFrame()->GetTableTree()->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->data(0, CDataViewer::kTableRole).isValid() && !item->text(0).startsWith("Deleted rows")) {
                const auto* table = reinterpret_cast<const CSqlTable*>(item->data(0, CDataViewer::kTableRole).value<quintptr>());
                items[QualifiedName(QString::fromStdU16String(table->GetOwnerName()), QString::fromStdU16String(table->GetName()))] = item;
            }
        return items;
    }
    static QString QualifiedName(const QString& schema, const QString& name) {
        return schema.isEmpty() || schema == "dbo" ? name : schema + "." + name;
    }
    QStringList TablesInTree() const {
        QStringList names;
        for (const auto& [name, item] : TableItems()) names << name;
        return names;
    }

    void SelectTable(const QString& name) {
        const auto items = TableItems();
        QVERIFY2(items.count(name) == 1, qPrintable(name + " among " + TablesInTree().join(", ")));
        m_pApp->GetFrame()->GetTableTree()->setCurrentItem(items.at(name));
        WaitForLoads();
    }

    void ExpectCell(const QString& table, int rows, int row, int column, const QString& text) {
        SelectTable(table);
        QTRY_COMPARE_WITH_TIMEOUT(Preview()->GetRecordModel()->rowCount(), rows, kWait);
        QCOMPARE(Preview()->GetRecordModel()->GetCellText(row, column), text);
    }

    // Every user table the command line recovers from the files is in the tree (and no other),
    // with its columns by name and as many rows as the command line decoded.
    void ExpectSameAsCommandLine(const QStringList& files, int set = 0) {
        const QJsonObject cli = CommandLineSummary(files, set);
        QVERIFY2(cli.contains("tables"), qPrintable(files.join(", ")));
        QStringList names;
        for (const QJsonValue& value : cli["tables"].toArray()) {
            const QJsonObject t = value.toObject();
            if (t["name"].toString() == "dtproperties") continue;
            const QString name = QualifiedName(t["schema"].toString(), t["name"].toString());
            names << name;
            CHECKED(SelectTable(name));
            auto* model = Preview()->GetRecordModel();
            const int rows = t["decoded_rows"].toInt();
            QTRY_VERIFY2_WITH_TIMEOUT(model->rowCount() == rows,
                                      qPrintable(QString("%1: %2 rows shown, %3 decoded by the command line")
                                                     .arg(name).arg(model->rowCount()).arg(rows)),
                                      kWait);
            QStringList columns, shown;
            for (const QJsonValue& c : t["columns"].toArray()) columns << c.toObject()["name"].toString();
            for (int c = 0; c < model->columnCount(); ++c) shown << model->GetColumnName(c);
            QCOMPARE(shown, columns);
        }
        names.sort();
        QCOMPARE(TablesInTree(), names);
    }

    static void CopyThreeFiles(const QTemporaryDir& folder, bool withPrimary) {
        for (const char* name : {"wizardfiles.mdf", "wizardfiles_archive.ndf", "wizardfiles_blobs.ndf"})
            if (withPrimary || QString(name) != "wizardfiles.mdf") QVERIFY(QFile::copy(Writer(name), folder.filePath(name)));
    }

    desktoptest::CPrivateProfile m_profile;
    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
};

QTEST_MAIN(CDesktopBackupTest)
#include "backup_tests.moc"
