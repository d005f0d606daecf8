// The wizard driven end to end without a user: recoveries of real and hand-made databases,
// the record preview, saving, Stop, closing while work runs and the validation messages.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QMimeData>
#include <QTimer>
#include <QScopeGuard>
#include <QUrl>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "BackupSetDlg.h"
#include "CommandIds.h"
#include "BootPageProbe.h"
#include "DataView.h"
#include "DataViewer.h"
#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "Dialogs.h"
#include "HyperLink.h"
#include "MainFrame.h"
#include "QtProgressWindow.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "RecoveryLosses.h"
#include "RegManager.h"
#include "RepairingProgressView.h"
#include "SaveBackend.h"
#include "SavedStatusView.h"
#include "SavingProgressView.h"
#include "SavingView.h"
#include "ShellOpen.h"
#include "Settings.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"
#include "api/PregressStatus.h"
#include "kit/KitCommandBars.h"
#include "kit/KitCustomizeSheet.h"
#include "pages/PageFormat.h"

using namespace tarnwick;
using namespace tarnwick::cmd;
using namespace desktoptest;
using namespace std::chrono_literals;

namespace {
constexpr int kWait = 30000;
const char* k2000Pubs = "539__ahaoouba__sqldata__pubs.mdf";
const char* kAdventureWorks = "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf";
const char* k2005Pubs = "611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf";
const QString kChooseAgain = "\r\nPlease select the SQL Server database file using [Select file] and click [Recover].";

// Reports progress until the user stops it, as the engine's loops do.
bool SlowRecovery(CSqlDataContainer* c) {
    c->m_pProgressWnd->SetRange(0, 100);
    for (int k = 0; !g_bRecoveryStopped; ++k) {
        c->m_pProgressWnd->SetPos(k % 100);
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
bool SlowExport(CSqlDataContainer* c) {
    for (int k = 0; !IsSavingStopped(); ++k) {
        c->m_pSaveProgressWnd->SetPos(k % 4);
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
}  // namespace

class CDesktopFlowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
    }
    void init() {
        ShellOpenLogForTesting() = STShellOpenLog{true, {}};
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
    }
    void cleanup() { QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running"); }

    void wholeWizard_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("is2005");
        QTest::addColumn<QString>("table");       // looked at row by row
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("firstCell");   // a value of its first column
        QTest::addColumn<QString>("other");       // selected next
        QTest::addColumn<int>("otherRows");
        QTest::addColumn<QList<int>>("counters"); // tables, views, procedures at the end
        const QString writer = TARNWICK_WIZARD_DB_DIR;
        const QString real = TARNWICK_REALDATA_DIR;
        // The writer's 2000 database is also pictured in a dark palette and at the window's
        // minimum size.
        for (const char* tag : {"writer 2000", "writer 2000 dark", "writer 2000 minimum", "writer 2000 dark minimum"})
            QTest::newRow(tag) << writer + "/wizard2000.mdf" << false << "Customers" << 120 << 7 << "120"
                               << "Orders" << 300 << QList<int>{3, 1, 1};
        QTest::newRow("writer 2005") << writer + "/wizard2005.mdf" << true << "Customers" << 120 << 7 << "120"
                                     << "Orders" << 300 << QList<int>{3, 1, 1};
        QTest::newRow("real 539 pubs") << real + "/" + k2000Pubs << false << "authors" << 23 << 9 << "172-32-1176"
                                       << "titles" << 18 << QList<int>{11, 3, 4};
        QTest::newRow("real 611 pubs") << real + "/" + k2005Pubs << true << "authors" << 23 << 9 << "172-32-1176"
                                       << "titles" << 18 << QList<int>{13, 1, 11};
    }
    // Select, recover with the counters shown while the engine works, browse the preview, save
    // to a nested folder, look at the saved status, and go Back from every view.
    void wholeWizard() {
        QFETCH(QString, path);
        QFETCH(bool, is2005);
        QFETCH(QString, table);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, firstCell);
        QFETCH(QString, other);
        QFETCH(int, otherRows);
        QFETCH(QList<int>, counters);
        if (path.startsWith(TARNWICK_REALDATA_DIR) && !QFileInfo::exists(path))
            QSKIP("the real database files of ../shared/realdata are not present");
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // The pictures come from the database every build writes: in the light palette at
        // 1024 by 768 into the screenshot folder, the other variants into folders of their own.
        auto restore = qScopeGuard([this] { EndShots(); });
        QString shots;
        QVERIFY(BeginShots("writer 2000", &shots));
        ShellOpenLogForTesting() = STShellOpenLog{true, {}};

        // Select chooses the file, and its boot page the format, whatever was selected before.
        First()->GetSql2000()->setChecked(is2005);
        First()->GetSql2005()->setChecked(!is2005);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        QCOMPARE(First()->GetFileNameField()->text(), path);
        QCOMPARE(First()->GetSql2005()->isChecked(), is2005);
        Shot(shots, "1-first-view");

        // Hold the engine at its next report once most tables have been decoded: the counters
        // shown are those the engine has reached, and stay still while they are read.
        auto* repairing = static_cast<CRepairingProgressView*>(m_pApp->GetView(kViewRepairing));
        const int holds = g_gateRepair.GetHoldCount();
        QProgressBar* bar = repairing->GetProgressBar();
        // The bar only ever goes forward, to its end.
        QList<int> barValues;
        const auto barTrace = connect(bar, &QProgressBar::valueChanged, bar, [&barValues](int v) { barValues << v; });
        std::atomic<bool> paused{false};
        CQtProgressWindow::SetReportHookForTesting([&paused](int32_t pos, int32_t upper) {
            if (!paused && CPregressStatus::GetState() == 1 && pos == upper - 1) {
                g_gateRepair.Pause();
                paused = true;
            }
        });
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QCOMPARE(Active(), int(kViewRepairing));
        QTRY_VERIFY_WITH_TIMEOUT(g_gateRepair.GetHoldCount() > holds, kWait);
        CQtProgressWindow::SetReportHookForTesting({});
        QTRY_COMPARE_WITH_TIMEOUT(repairing->GetStatusLine()->text(), QString("Recovering Data ..."), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(repairing->GetCounterValue(1)->text(), QString::number(CPregressStatus::GetRecordsCount()), kWait);
        QVERIFY(CPregressStatus::GetRecordsCount() > 0);
        QCOMPARE(repairing->GetCounterValue(0)->text(), QString::number(counters[0]));
        QCOMPARE(repairing->GetCounterValue(2)->text(), QString::number(counters[1]));
        QCOMPARE(repairing->GetCounterValue(3)->text(), QString::number(counters[2]));
        // The bar stands at the pages read of the pages to read, past the catalog's share.
        const int64_t toRead = CPregressStatus::GetPagesToRead();
        QVERIFY(toRead > 0);
        QVERIFY(CPregressStatus::GetPagesRead() > 0 && CPregressStatus::GetPagesRead() <= toRead);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 50 + int(950 * (double(CPregressStatus::GetPagesRead()) / double(toRead))), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_pApp->GetFrame()->statusBar()->currentMessage().startsWith("Recovering data: page "), kWait);
        Shot(shots, "2-repairing");
        g_gateRepair.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        disconnect(barTrace);
        QVERIFY(!barValues.isEmpty());
        QCOMPARE(barValues.last(), bar->maximum());
        for (int i = 1; i < barValues.size(); ++i) QVERIFY2(barValues[i - 1] <= barValues[i], qPrintable(QString::number(i)));
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        QCOMPARE(CPregressStatus::GetState(), 1);

        // The tree lists the user tables; the first one is selected and loaded.
        CDataView* preview = Preview();
        auto* model = preview->GetRecordModel();
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QVERIFY(root);
        QCOMPARE(root->text(0), QString("Tables"));
        QVERIFY(root->isExpanded());
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        QVERIFY2(names.contains(table) && names.contains(other), qPrintable(names.join(",")));
        QVERIFY(!names.contains("dtproperties"));
        QCOMPARE(tree->currentItem(), root->child(0));
        WaitForLoads();
        QVERIFY(model->columnCount() > 0);
        // The counts come first; the table's indexes and keys follow them.
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().startsWith(
            QString("No of Rows:\t%1\nNo of Columns:\t%2").arg(model->rowCount()).arg(model->columnCount())));

        // Selecting tables shows each one's summary and rows.
        SelectTable(table);
        WaitForLoads();
        QCOMPARE(model->rowCount(), rows);
        QCOMPARE(model->columnCount(), columns);
        const QString summary = m_pApp->GetFrame()->GetSummaryEdit()->toPlainText();
        QVERIFY2(summary.startsWith(QString("No of Rows:\t%1\nNo of Columns:\t%2").arg(rows).arg(columns)),
                 qPrintable(summary));
        // pubs' authors: its clustered primary key and a composite index, keys in key order.
        if (table == "authors")
            QCOMPARE(summary, QString("No of Rows:\t23\nNo of Columns:\t9\nIndexes:\n"
                                      "  UPKCL_auidind: PRIMARY KEY CLUSTERED (au_id)\n"
                                      "  aunmind: NONCLUSTERED (au_lname, au_fname)"));
        QStringList firstColumn;
        for (int r = 0; r < rows; ++r) firstColumn << model->GetCellText(r, 0);
        QVERIFY2(firstColumn.contains(firstCell), qPrintable(firstColumn.join(",")));
        QVERIFY(!firstColumn.contains(QString()));
        Shot(shots, "3-record-preview");
        SelectTable(other);
        WaitForLoads();
        QCOMPARE(model->rowCount(), otherRows);
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().startsWith(QString("No of Rows:\t%1\n").arg(otherRows)));
        // The root shows no rows and takes the headings away; its Summary speaks for the file,
        // which lost nothing. A table brings the headings back.
        tree->setCurrentItem(root);
        QCOMPARE(model->columnCount(), 0);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(model->IsHeaderless());
        QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(),
                 QString("File:\t%1\nTables:\t%2").arg(QFileInfo(path).fileName()).arg(root->childCount()));
        QVERIFY(!root->data(0, CDataViewer::kLossRole).isValid());
        QCOMPARE(m_pApp->GetFrame()->statusBar()->currentMessage(), QString("Ready"));
        SelectTable(table);
        WaitForLoads();
        QVERIFY(!model->IsHeaderless());
        QCOMPARE(model->rowCount(), rows);

        // Save to a folder three levels below an existing one.
        QTemporaryDir tmp;
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QCOMPARE(Saving()->GetDestinationField()->text(), CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation());
        Shot(shots, "4-saving");
        const QString dest = tmp.filePath("a/b/c");
        Saving()->GetDestinationField()->setText(dest);
        MessageLogForTesting().texts.clear();
        // The save thread is held at its report after the first step, so the texts so far show.
        auto* savingProgress = static_cast<CSavingProgressView*>(m_pApp->GetView(kViewSavingProgress));
        QProgressBar* saveBar = savingProgress->GetProgressBar();
        QList<int> saveValues;
        const auto saveTrace = connect(saveBar, &QProgressBar::valueChanged, saveBar, [&saveValues](int v) { saveValues << v; });
        const int saveHolds = g_gateSave.GetHoldCount();
        CQtProgressWindow::SetReportHookForTesting([](int32_t pos, int32_t upper) {
            if (pos == 1 && upper == 4) g_gateSave.Pause();
        });
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QCOMPARE(Active(), int(kViewSavingProgress));
        QTRY_VERIFY_WITH_TIMEOUT(g_gateSave.GetHoldCount() > saveHolds, kWait);
        CQtProgressWindow::SetReportHookForTesting({});
        // After the first of the four script steps, before any row: a quarter of the scripts' share.
        QTRY_COMPARE_WITH_TIMEOUT(saveBar->value(), 12, kWait);
        QCOMPARE(saveBar->maximum(), 1000);
        QCOMPARE(m_pApp->GetFrame()->statusBar()->currentMessage(), QString("Saving: writing the scripts ..."));
        QTRY_VERIFY_WITH_TIMEOUT(savingProgress->GetStepTexts()->toPlainText().startsWith(" Saving Tables ..."), kWait);
        QVERIFY(QFileInfo(dest).isDir());
        Shot(shots, "5-saving-progress");
        // Then held at every report of rows written: the bar stands at the scripts' share and the
        // rows written of their total, the status bar gives the megabytes, and it is not full.
        SetRowsHookForTesting([](uint64_t, uint64_t) { g_gateSave.Pause(); });
        auto unhook = qScopeGuard([] { SetRowsHookForTesting({}); });
        int points = 0;
        for (int held = g_gateSave.GetHoldCount(); Active() != int(kViewSavedStatus); QTest::qWait(2)) {
            if (g_gateSave.GetHoldCount() == held) {
                g_gateSave.Resume();
                continue;
            }
            held = g_gateSave.GetHoldCount();
            const auto expected = [] {
                const STSaveMeasure m = GetSaveMeasure();
                return std::min(50 + int(950 * (double(m.nBytesRead) / double(m.nBytesToRead))), 999);
            };
            QTRY_COMPARE_WITH_TIMEOUT(saveBar->value(), expected(), kWait);
            QVERIFY(GetSaveMeasure().nBytesRead > 0);
            QTRY_VERIFY_WITH_TIMEOUT(m_pApp->GetFrame()->statusBar()->currentMessage().endsWith(" of recovered rows written out"), kWait);
            ++points;
            held = g_gateSave.GetHoldCount();
            g_gateSave.Resume();
        }
        QVERIFY2(points >= 2, qPrintable(QString::number(points)));
        disconnect(saveTrace);
        QCOMPARE(saveValues.last(), saveBar->maximum());
        QCOMPARE(saveValues.count(saveBar->maximum()), 1);  // full once, at the end
        for (int i = 1; i < saveValues.size(); ++i) QVERIFY(saveValues[i - 1] <= saveValues[i]);
        auto* saved = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus));
        const QString out = saved->GetOutputFolder();
        QVERIFY2(out.startsWith(dest + "/Recovered " + QFileInfo(path).fileName()), qPrintable(out));
        QVERIFY(QFileInfo(out).isDir());
        for (const QString& script : {QString("Schema.sql"), QString("commit.bat"), table + ".bcp", other + ".bcp"})
            QVERIFY2(QFileInfo::exists(out + "/" + script), qPrintable(script));
        m_pApp->GetFrame()->repaint();
        QApplication::processEvents();
        CHyperLink* link = saved->GetLink();
        QCOMPARE(link->GetText(), out);
        QCOMPARE(link->GetTarget(), out);
        QCOMPARE(link->size(), link->SizeForText());
        // The folder is called a folder; a recovery that lost nothing names no losses.
        QCOMPARE(saved->GetCaption(), QString("Saved to the folder:"));
        QVERIFY(saved->GetLossCaption().isEmpty());
        QVERIFY(saved->GetReportLink()->isHidden());
        QVERIFY(!QFileInfo::exists(out + "/Recovery report.txt"));
        Shot(shots, "6-saved-status");
        // The link opens the output folder, and so does Open.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
        m_pApp->GetFrame()->OnCommand(ID_OPEN_FOLDER);
        QCOMPARE(ShellOpenLogForTesting().requests, (QStringList{"open " + out, "explore " + out}));

        // Back from every view returns along the table.
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QCOMPARE(Active(), int(kViewSaving));
        QCOMPARE(Saving()->GetDestinationField()->text(), CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation());
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QCOMPARE(Active(), int(kViewPreview));
        WaitForLoads();
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(0));  // the tree is filled again
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QVERIFY(!preview->GetBackButton()->isEnabled());
        QCOMPARE(Active(), int(kViewPreview));  // the switch waits for the timer
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        QCOMPARE(First()->GetFileNameField()->text(), path);
        QVERIFY(m_pApp->GetFrame()->GetDockingPaneManager()->IsPaneClosed(ID_PANE_TABLES));
        QVERIFY(m_pApp->GetFrame()->GetDockingPaneManager()->IsPaneClosed(ID_PANE_SUMMARY));
        QCOMPARE(tree->topLevelItemCount(), 0);
        // The folders that were not there were asked for, once, and nothing else was said.
        QCOMPARE(MessageLogForTesting().texts, QStringList{"Create " + dest + "?"});
    }

    void lossesReachTheWindow_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("zeroed");  // tables two of whose data pages are zeroed in a copy
        for (const char* tag : {"writer damaged", "writer damaged dark", "writer damaged minimum", "writer damaged dark minimum"})
            QTest::newRow(tag) << QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000-damaged.mdf" << QStringList();
        QTest::newRow("real AdventureWorksLT") << QString(TARNWICK_REALDATA_DIR) + "/" + kAdventureWorks
                                               << QStringList{"Customer", "ProductDescription"};
    }
    // What a damaged file lost reaches the window: a mark on each table that lost anything and on
    // the root, the table's loss lines in its Summary, a line in the status bar, and on the saved
    // view the count of losses with a link to the report. The same file intact shows none of them.
    void lossesReachTheWindow() {
        QFETCH(QString, source);
        QFETCH(QStringList, zeroed);
        if (!QFileInfo::exists(source)) QSKIP("the real database files of ../shared/realdata are not present");
        auto restore = qScopeGuard([this] { EndShots(); });
        QString shots;
        QVERIFY(BeginShots("writer damaged", &shots));
        ShellOpenLogForTesting() = STShellOpenLog{true, {}};
        QString path = source;
        if (!zeroed.isEmpty()) {
            path = m_tmp.filePath("damaged copy.mdf");
            QFile::remove(path);
            QVERIFY(QFile::copy(source, path));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            RecoverFile(path);
            ExpectNoLosses();
            QList<uint32_t> pages;
            for (CSqlObject* o = m_pApp->GetDocument()->m_pContainer->m_pObjectList->m_pHead; o; o = o->m_pNext)
                if (auto* t = dynamic_cast<CSqlTable*>(o); t && zeroed.contains(QString::fromStdU16String(t->GetName()))) {
                    QVERIFY(t->GetPageList().GetSize() >= 3);
                    pages << t->GetPageList().GetAt(1).nPage << t->GetPageList().GetAt(2).nPage;  // of the one file
                }
            QCOMPARE(pages.size(), 2 * zeroed.size());
            QVERIFY(ZeroPages(path, pages));
            m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
            QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
            First()->ChooseFile(path);  // a new recovery of the file as it is now
        }
        RecoverFile(path);
        const CRecoveryLosses& losses = m_pApp->GetDocument()->m_losses;
        QVERIFY(!losses.IsEmpty());
        // The tables that lost rows, by the catalog's count and the rows that came back.
        QStringList lost;
        for (CSqlObject* o = m_pApp->GetDocument()->m_pContainer->m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U " && t->GetRecords() < t->GetCatalogRecords())
                lost << QString::fromStdU16String(t->GetName());
        for (const QString& name : zeroed.isEmpty() ? QStringList{"Customers", "Orders"} : zeroed)
            QVERIFY2(lost.contains(name), qPrintable(lost.join(",")));
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->data(0, CDataViewer::kLossRole).toInt(), int(losses.GetLines().size()));
        QCOMPARE(m_pApp->GetFrame()->statusBar()->currentMessage(),
                 QString("Recovered with losses: %1 %2 lost rows — see Summary").arg(lost.size()).arg(lost.size() == 1 ? "table" : "tables"));
        for (const QString& name : lost) {
            const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(items.size(), 1);
            QVERIFY2(items.first()->data(0, CDataViewer::kLossRole).toInt() > 0, qPrintable(name));
            SelectTable(name);
            WaitForLoads();
            const QString summary = m_pApp->GetFrame()->GetSummaryEdit()->toPlainText();
            QVERIFY2(summary.contains("\nLost or guessed:\n  - ") && summary.contains(" rows in the catalog did not come back"),
                     qPrintable(summary));
            // The status line stays while the tables are looked at.
            QVERIFY(m_pApp->GetFrame()->statusBar()->currentMessage().startsWith("Recovered with losses: "));
        }
        SelectTable(lost.first());
        WaitForLoads();
        Shot(shots, "3b-damaged-preview");
        tree->setCurrentItem(root);
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().contains(
            QString("\nMarked:\t%1 of them lost or guessed something").arg(losses.GetTablesWithLosses())));
        Shot(shots, "3c-damaged-root");

        const QString destination = m_tmp.filePath("losses");
        QVERIFY(QDir().mkpath(destination));
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->setText(destination);
        Saving()->OnSave();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        auto* saved = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus));
        const QString report = saved->GetOutputFolder() + "/Recovery report.txt";
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const qsizetype list = text.indexOf("\nRecovered with losses or guesses:\n");
        QVERIFY(list > 0);
        const int named = int(text.mid(list).trimmed().split('\n').size()) - 1;
        QCOMPARE(saved->GetLossCaption(), QString("%1 losses or guesses of the recovery are named in its report:").arg(named));
        QVERIFY(saved->GetReportLink()->isVisibleTo(saved));
        QCOMPARE(saved->GetReportLink()->GetTarget(), report);
        m_pApp->GetFrame()->repaint();
        QApplication::processEvents();
        Shot(shots, "6b-saved-with-losses");
        CHyperLink* link = saved->GetReportLink();
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
        QCOMPARE(ShellOpenLogForTesting().requests, QStringList{"open " + report});
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    void backupSetsAndSummary_data() {
        QTest::addColumn<int>("unused");
        for (const char* tag : {"writer backup", "writer backup dark", "writer backup minimum", "writer backup dark minimum"})
            QTest::newRow(tag) << 0;
    }
    // The pictures of a backup: the sets offered for a full backup with a differential in a
    // second file, and the Summary of the root and of a table of the set recovered.
    void backupSetsAndSummary() {
        auto restore = qScopeGuard([this] {
            EndShots();
            CBackupSetDlg::SetAnswerForTesting({});
        });
        QString shots;
        QVERIFY(BeginShots("writer backup", &shots));
        const QString files = "\"" + QString(TARNWICK_WIZARD_DB_DIR) + "/wizardsets.bak\" \"" +
                              QString(TARNWICK_WIZARD_DB_DIR) + "/wizardsets-diff.bak\"";
        CBackupSetDlg::SetAnswerForTesting([shots](CBackupSetDlg& dlg) {
            dlg.GetList()->setCurrentItem(dlg.GetList()->topLevelItem(2));
            QApplication::processEvents();
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                dlg.grab().save(QDir(shots).filePath("1b-backup-sets.png"));
            }
            return int(QDialog::Accepted);
        });
        First()->GetFileNameField()->setText(files);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        SelectTable("Orders");
        WaitForLoads();
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().contains("Source:\tbackup: file 1 wizardsets.bak"));
        Shot(shots, "3d-backup-table");
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().contains(
            "\nSource:\tbackup set 3 (differential) laid over full backup set 2 of database wizardsets"));
        Shot(shots, "3e-backup-root");
        // One stripe of a striped backup: what it lacks is marked and listed as the whole file's losses.
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        First()->GetSql2008()->setChecked(true);
        RecoverFile(QString(TARNWICK_WIZARD_DB_DIR) + "/wizardstriped.bak.1");
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(tree->topLevelItem(0)->data(0, CDataViewer::kLossRole).toInt() > 0);
        QVERIFY(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().contains("\nLost or guessed:\n  - the backup lacks "));
        Shot(shots, "3f-backup-stripe-lacks");
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    // Stop on the real engine and the real export: No lets the work finish, Yes ends it.
    void stopRealRecoveryAndSaving_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("writer 2000") << QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf";
        QTest::newRow("writer 2005") << QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2005.mdf";
    }
    void stopRealRecoveryAndSaving() {
        QFETCH(QString, path);
        auto* repairing = static_cast<CRepairingProgressView*>(m_pApp->GetView(kViewRepairing));
        for (bool yes : {false, true}) {
            g_gateRepair.Pause();  // held at the engine's first report
            const int holds = g_gateRepair.GetHoldCount();
            StartRecoveryOf(path);
            QTRY_VERIFY_WITH_TIMEOUT(g_gateRepair.GetHoldCount() > holds, kWait);
            CDlgConformation::SetAutoAnswerForTesting([yes] { return int(yes ? QDialog::Accepted : QDialog::Rejected); });
            repairing->OnStop();
            QCOMPARE(repairing->GetStopButton()->isEnabled(), !yes);
            QTRY_COMPARE_WITH_TIMEOUT(Active(), int(yes ? kViewFirst : kViewPreview), kWait);
            if (!yes) {
                QCOMPARE(m_pApp->GetFrame()->GetTableTree()->topLevelItem(0)->childCount(), 3);
                m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
                QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
            }
        }
        QCOMPARE(First()->GetFileNameField()->text(), path);

        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        CRegManager(m_pApp->GetStartDirectory()).SetSaveLocation(m_tmp.path());
        auto* view = static_cast<CSavingProgressView*>(m_pApp->GetView(kViewSavingProgress));
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        for (bool yes : {false, true}) {
            Saving()->GetDestinationField()->setText(m_tmp.filePath(yes ? "stopped" : "finished"));
            g_gateSave.Pause();
            const int holds = g_gateSave.GetHoldCount();
            Saving()->OnSave();
            QTRY_VERIFY_WITH_TIMEOUT(g_gateSave.GetHoldCount() > holds, kWait);
            CDlgConformation::SetAutoAnswerForTesting([yes] { return int(yes ? QDialog::Accepted : QDialog::Rejected); });
            view->OnStop();
            QCOMPARE(view->GetStopButton()->isEnabled(), !yes);
            QTRY_COMPARE_WITH_TIMEOUT(Active(), int(yes ? kViewSaving : kViewSavedStatus), kWait);
            if (!yes) {
                const QString out = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
                QVERIFY2(out.startsWith(m_tmp.filePath("finished")), qPrintable(out));
                QVERIFY(QFileInfo::exists(out + "/Customers.bcp"));
                m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
                QCOMPARE(Active(), int(kViewSaving));
            }
        }
        // The folder typed for the stopped save stays in the field, but only the one of the save
        // that finished is remembered.
        QCOMPARE(Saving()->GetDestinationField()->text(), m_tmp.filePath("stopped"));
        QCOMPARE(CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation(), m_tmp.filePath("finished"));
        // Besides asking for each folder not there yet, the stopped save alone spoke: it says so
        // and what it left.
        QStringList texts = MessageLogForTesting().texts;
        texts.removeIf([](const QString& t) { return t.startsWith("Create ") && t.endsWith("?"); });
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith("Saving was stopped. "), qPrintable(texts[0]));
        MessageLogForTesting().texts.clear();
    }

    void validationMessagesOfFirstView() {
        QTemporaryDir tmp;
        const QString empty;
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&empty);
        First()->GetFileNameField()->clear();
        First()->OnRecover();  // the dialog opens and is cancelled: nothing happens
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        const QString fifo = tmp.filePath("pipe.mdf");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(tmp.filePath("gone.mdf"), tmp.filePath("dangling.mdf")));
        const struct {
            QString strPath;
            QString strMessage;
        } cases[] = {
            {tmp.filePath("missing.mdf"), "No such file: \"" + tmp.filePath("missing.mdf") + "\"." + kChooseAgain},
            {tmp.filePath("dangling.mdf"), "No such file: \"" + tmp.filePath("dangling.mdf") + "\"." + kChooseAgain},
            {tmp.filePath("missing.mdf/x.mdf"), "No such file: \"" + tmp.filePath("missing.mdf/x.mdf") + "\"." + kChooseAgain},
            {tmp.path(), "\"" + tmp.path() + "\" is a folder, not a database file." + kChooseAgain},
            {fifo, "\"" + fifo + "\" is not a file but a device, a pipe or a socket." + kChooseAgain},
        };
        for (const auto& c : cases) {
            MessageLogForTesting().texts.clear();
            MessageLogForTesting().icons.clear();
            First()->GetFileNameField()->setText(c.strPath);
            First()->OnRecover();
            QCOMPARE(MessageLogForTesting().texts, QStringList{c.strMessage});
            QCOMPARE(MessageLogForTesting().icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        }
        // A file this user may not read says so (the view's test of it needs a user other than root).
        QCOMPARE(QString::fromStdString(OpenFailureMessage("/srv/locked.mdf", EACCES)),
                 QString("You may not read \"/srv/locked.mdf\": its permissions, or those of a folder above it, do not "
                         "let this user open it.\r\nAsk for read access to it, or recover a copy you may read."));
        QCOMPARE(Active(), int(kViewFirst));
        QVERIFY(CWorkerRegistry::Get().AllDone());
    }

    // A new recovery replaces the old one, and the old one's files go with it, off the window's
    // thread; many of them are removed under the "Deleting Temp Files ..." dialog, which goes
    // once they are gone.
    void replacingTheRecoveryRemovesItsFiles() {
        const QString folder = m_tmp.path();
        SetRecoveryForTesting([folder](CSqlDataContainer* c) {
            for (int i = 0; i < 30; ++i)
                AddTable(c, u"T" + QString::number(i).toStdU16String(), {{u"a", 56}}, 2, folder,
                         [](int r, int) { return Int32(r); });
            return true;
        });
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        QStringList files;
        for (CSqlObject* o = m_pApp->GetDocument()->m_pContainer->m_pObjectList->m_pHead; o; o = o->m_pNext)
            files << QString::fromStdU16String(static_cast<CSqlTable*>(o)->m_strRecordStorePath);
        QCOMPARE(files.size(), 30);
        for (const QString& f : files) QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        // Back keeps the recovery; choosing a file throws it away.
        for (const QString& f : files) QVERIFY(QFileInfo::exists(f));
        const QString other = QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf";
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&other);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        for (const QString& f : files) QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(f), qPrintable(f), kWait);
        CDeleteTempFilesDlg* dlg = m_pApp->GetFrame()->GetDeleteTempFilesDialog();
        QCOMPARE(dlg->GetProgress()->maximum(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->isHidden(), kWait);
        QCOMPARE(dlg->GetProgress()->value(), 30);
        QCOMPARE(m_pApp->GetDocument()->GetFilePath(), other);
    }

    void dropChoosesTheFileAndItsFormat_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("is2005");
        QTest::newRow("2000") << QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf" << false;
        QTest::newRow("2005") << QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2005.mdf" << true;
    }
    void dropChoosesTheFileAndItsFormat() {
        QFETCH(QString, path);
        QFETCH(bool, is2005);
        First()->GetSql2000()->setChecked(is2005);
        First()->GetSql2005()->setChecked(!is2005);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile("/elsewhere/second.mdf")});
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(First(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(First(), &drop);
        // Files dropped together are taken together, as the chooser takes them; the first
        // names the recovery and gives the format.
        QCOMPARE(First()->GetFileNameField()->text(), "\"" + path + "\" \"/elsewhere/second.mdf\"");
        QCOMPARE(m_pApp->GetDocument()->GetFilePath(), path);
        QCOMPARE(m_pApp->GetDocument()->GetFiles(), (QStringList{path, "/elsewhere/second.mdf"}));
        QCOMPARE(First()->GetSql2005()->isChecked(), is2005);
        QCOMPARE(Active(), int(kViewFirst));  // a drop chooses; Recover starts
    }

    void bootPageVersionDecidesOrAsks() {
        // A file whose boot page cannot be read keeps the user's choice.
        SetRecoveryForTesting([](CSqlDataContainer*) { return true; });
        First()->GetSql2005()->setChecked(true);
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QVERIFY(First()->GetSql2005()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        // An unknown version is named before anything starts; No leaves the wizard where it is.
        const QString real = QString(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
        if (!QFileInfo::exists(real)) QSKIP("real database files are not present");
        const QString later = m_tmp.filePath("unknown-version.mdf");
        QFile::remove(later);
        QVERIFY(QFile::copy(real, later));
        QVERIFY(PatchDbiVersion(later, 640));
        MessageLogForTesting().bAnswerYes = false;
        First()->GetFileNameField()->setText(later);
        First()->OnRecover();
        QCOMPARE(Active(), int(kViewFirst));
        QCOMPARE(MessageLogForTesting().texts.size(), 1);
        QVERIFY(MessageLogForTesting().texts.first().contains("(640)"));
        MessageLogForTesting().bAnswerYes = true;
        First()->OnRecover();
        QCOMPARE(Active(), int(kViewRepairing));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
    }

    // Ctrl+S goes to Save from the preview and saves on the saving view, also with the keys an
    // earlier build stored, which gave it to the document's save of no effect.
    void ctrlSSaves() {
        auto settings = CreateProfileSettings();
        settings->setValue(QString("CommandBars/Shortcuts/%1").arg(ID_FILE_SAVE), QStringList{"Ctrl+S"});
        settings->setValue(QString("CommandBars/Shortcuts/%1").arg(ID_FILE_SAVE_RECOVERED), QStringList());
        settings->sync();
        QVERIFY(desktoptest::StopProgram(m_pApp, kWait));
        m_pApp = std::make_unique<COstrelTarnwickSQLApp>();
        QVERIFY(m_pApp->InitInstance(false));
        auto* bars = m_pApp->GetFrame()->GetCommandBars();
        QCOMPARE(bars->FindCommandByKey(QKeySequence(Qt::CTRL | Qt::Key_S)), ID_FILE_SAVE_RECOVERED);
        RecoverHandMade();
        WaitForLoads();
        CMainFrame* frame = m_pApp->GetFrame();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_S));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QVERIFY(QDir().mkpath(m_tmp.filePath("keyed")));
        Saving()->GetDestinationField()->setText(m_tmp.filePath("keyed"));
        QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_S));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    // Only what worked is remembered: a file that turned out to be no data file does not join
    // the recent files, a recovered one does.
    void onlyRecoveredFilesAreRemembered() {
        const QString refused = m_tmp.filePath("zeros.mdf");
        QFile zeros(refused);
        QVERIFY(zeros.open(QIODevice::WriteOnly));
        zeros.write(QByteArray(12 * 8192, '\0'));
        zeros.close();
        First()->GetFileNameField()->setText(refused);
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(CWorkerRegistry::Get().AllDone(), kWait);
        QVERIFY(!GetRecentFiles().contains(refused));
        QVERIFY(CreateProfileSettings()->value(kLastFileKey).toString() != refused);
        const QString good = QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf";
        RecoverFile(good);
        QCOMPARE(GetRecentFiles().value(0), good);
        QCOMPARE(CreateProfileSettings()->value(kLastFileKey).toString(), good);
    }

    // Narrowed to its smallest, the preview with its panes fits an 800-pixel screen; widened
    // again, the panes get back the width the narrowing took.
    void previewFitsSmallScreensAndPanesGrowBack() {
        RecoverHandMade();
        WaitForLoads();
        CMainFrame* frame = m_pApp->GetFrame();
        frame->resize(1024, 768);
        QApplication::processEvents();
        QWidget* pane = frame->GetDockingPaneManager()->FindPane(ID_PANE_TABLES);
        const int wide = pane->width();
        frame->resize(300, 300);
        QApplication::processEvents();
        QVERIFY2(frame->width() <= 800, qPrintable(QString::number(frame->width())));
        QVERIFY(pane->width() <= wide);
        frame->resize(1024, 768);
        QTRY_COMPARE_WITH_TIMEOUT(pane->width(), wide, kWait);
    }

    void validationMessagesOfSavingView() {
        RecoverHandMade();
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->clear();
        Saving()->OnSave();
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Saving()->GetDestinationField()->setText(tmp.filePath("file/below"));
        Saving()->OnSave();
        Saving()->GetDestinationField()->setText(tmp.filePath("file"));
        Saving()->OnSave();
        QCOMPARE(MessageLogForTesting().texts,
                 (QStringList{"Please set the destination directory path to save the repaired file.",
                              "Create " + tmp.filePath("file/below") + "?",
                              "The destination folder \"" + tmp.filePath("file/below") +
                                  "\" could not be created: Not a directory.",
                              "Given path is not valid.\r\nPlease select the valid directory path to save the repaired file."}));
        QCOMPARE(Active(), int(kViewSaving));
    }

    void previewTextsOfHandMadeTables() {
        RecoverHandMade();
        QTreeWidgetItem* root = m_pApp->GetFrame()->GetTableTree()->topLevelItem(0);
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        QCOMPARE(names, (QStringList{"Values", "Rec_Table##0", "Rec_Table##1", "NoColumns", "Big"}));
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        auto* model = Preview()->GetRecordModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, kWait);  // exactly the rows, no empty item
        QCOMPARE(model->GetCellText(0, 0), QString("7"));
        QCOMPARE(model->GetCellText(0, 1), QString("NULL"));
        QCOMPARE(model->GetCellText(0, 2), QString("True"));   // 0x0A masked to bit 3
        QCOMPARE(model->GetCellText(1, 2), QString("False"));  // 0x02 masked to bit 3
        QCOMPARE(model->GetCellText(2, 1), QString("a b c"));  // line break and tab become blanks
        // A nameless table is found by its tree item, not by a name it lacks: its rows show.
        SelectTable("Rec_Table##0");
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model->columnCount(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, kWait);
        SelectTable("NoColumns");
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(), QString("No of Rows:\t0\nNo of Columns:\t0"));
        QCOMPARE(model->rowCount(), 0);
    }

    void quickSelectionChangesLoadOnlyTheNewest() {
        RecoverHandMade();
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        g_gateLoad.Pause();
        SelectTable("Big");
        QTRY_VERIFY_WITH_TIMEOUT(g_gateLoad.GetHoldCount() > 0, kWait);
        SelectTable("NoColumns");
        SelectTable("Values");
        g_gateLoad.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QApplication::processEvents();
        QCOMPARE(Preview()->GetRecordModel()->GetHeadings(), (QStringList{"id", "text", "flag"}));
        QCOMPARE(Preview()->GetRecordModel()->rowCount(), 3);
    }

    void backDuringLoadEndsOnFirstView() {
        RecoverHandMade();
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        g_gateLoad.Pause();
        SelectTable("Big");
        QTRY_VERIFY_WITH_TIMEOUT(g_bLoadingRecords && g_gateLoad.GetHoldCount() > 0, kWait);
        Preview()->OnBack();
        QVERIFY(!Preview()->GetBackButton()->isEnabled() && !Preview()->GetGoToSaveButton()->isEnabled());
        // A selection change after Back, and its queued request, cannot undo it.
        SelectTable("Values");
        g_gateLoad.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        QCOMPARE(g_nLoadThreads.load(), 0);
        QVERIFY(!g_bLoadingRecords);
        // The preview works again when it is shown again.
        m_pApp->ShiftView(ID_SHIFT_NEXT);
        m_pApp->GetActiveView()->StopTimer();
        m_pApp->ShiftView(ID_SHIFT_NEXT);
        QCOMPARE(Active(), int(kViewPreview));
        QTRY_COMPARE_WITH_TIMEOUT(Preview()->GetRecordModel()->rowCount(), 3, kWait);
    }

    void goToSaveStopsARunningLoad() {
        RecoverHandMade();
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        g_gateLoad.Pause();
        SelectTable("Big");
        QTRY_VERIFY_WITH_TIMEOUT(g_bLoadingRecords && g_gateLoad.GetHoldCount() > 0, kWait);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QCOMPARE(Active(), int(kViewPreview));
        g_gateLoad.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QVERIFY(Preview()->GetRecordModel()->rowCount() < 200000);
    }

    void stopRecoveryNoThenYes() {
        SetRecoveryForTesting(SlowRecovery);
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(g_bRecovering, kWait);
        auto* view = static_cast<CRepairingProgressView*>(m_pApp->GetView(kViewRepairing));
        // While the dialog is open the worker is held at its next report.
        bool heldWhileAsking = false;
        CDlgConformation::SetAutoAnswerForTesting([&] {
            heldWhileAsking = QTest::qWaitFor([] { return g_gateRepair.GetHoldCount() > 0; }, kWait);
            return int(QDialog::Rejected);
        });
        view->OnStop();
        QVERIFY(heldWhileAsking);
        QVERIFY(view->GetStopButton()->isEnabled());
        QTest::qWait(1200);
        QVERIFY(g_bRecovering);
        QCOMPARE(Active(), int(kViewRepairing));
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        view->OnStop();
        QVERIFY(!view->GetStopButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        QCOMPARE(First()->GetFileNameField()->text(), QCoreApplication::applicationFilePath());
    }

    void stopSavingNoThenYes() {
        RecoverHandMade();
        SetExportForTesting(SlowExport);
        CRegManager(m_pApp->GetStartDirectory()).SetSaveLocation(m_tmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->setText(m_tmp.filePath("typed"));
        Saving()->OnSave();
        QCOMPARE(Active(), int(kViewSavingProgress));
        QTRY_VERIFY_WITH_TIMEOUT(g_bSaving, kWait);
        auto* view = static_cast<CSavingProgressView*>(m_pApp->GetView(kViewSavingProgress));
        QTRY_COMPARE_WITH_TIMEOUT(view->GetStepTexts()->toPlainText(), QString(" Saving Tables ..."), kWait);
        view->OnStop();
        QVERIFY(view->GetStopButton()->isEnabled());
        QVERIFY(g_bSaving);
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        view->OnStop();
        QVERIFY(!view->GetStopButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        // The folder typed for this save comes back: the destination is remembered.
        QCOMPARE(Saving()->GetDestinationField()->text(), m_tmp.filePath("typed"));
    }

    void closeWhileRecoveringYesClosesWithoutSecondQuestion() {
        SetRecoveryForTesting(SlowRecovery);
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(g_bRecovering, kWait);
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        m_pApp->GetFrame()->close();
        QVERIFY(m_pApp->GetFrame()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_pApp->GetFrame()->isVisible(), kWait);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    void closeWhileRecoveringNoThenCloseLaterAsksNothing() {
        std::atomic<bool> finish{false};
        SetRecoveryForTesting([&](CSqlDataContainer* c) {
            while (!finish) {
                c->m_pProgressWnd->SetPos(1);
                std::this_thread::sleep_for(1ms);
            }
            return true;
        });
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(g_bRecovering, kWait);
        m_pApp->GetFrame()->close();  // Confirm answers No
        QVERIFY(m_pApp->GetFrame()->isVisible());
        QVERIFY(g_bRecovering);
        finish = true;
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        m_pApp->GetFrame()->close();
        QVERIFY(!m_pApp->GetFrame()->isVisible());
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    void closeWhileSavingAndWhileLoading() {
        RecoverHandMade();
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        g_gateLoad.Pause();
        SelectTable("Big");
        QTRY_VERIFY_WITH_TIMEOUT(g_bLoadingRecords && g_gateLoad.GetHoldCount() > 0, kWait);
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        m_pApp->GetFrame()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_pApp->GetFrame()->isVisible(), kWait);

        cleanup();
        init();
        RecoverHandMade();
        SetExportForTesting(SlowExport);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->setText(m_tmp.path());
        Saving()->OnSave();
        QTRY_VERIFY_WITH_TIMEOUT(g_bSaving, kWait);
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        m_pApp->GetFrame()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_pApp->GetFrame()->isVisible(), kWait);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

    void closeWhenIdleAsks() {
        MessageLogForTesting().bAnswerYes = false;
        m_pApp->GetFrame()->close();
        QVERIFY(m_pApp->GetFrame()->isVisible());
        QCOMPARE(MessageLogForTesting().texts, QStringList{"Close Tarnwick for SQL Database?"});
        MessageLogForTesting().bAnswerYes = true;
        m_pApp->GetFrame()->close();
        QVERIFY(!m_pApp->GetFrame()->isVisible());
    }

    void optionDialogStoresTheLocationAndUpdatesTheSavingView() {
        RecoverHandMade();
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        const QString defaultLocation = CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation();
        auto answer = [](const QString& text, QString* shown) {
            QTimer::singleShot(0, [text, shown] {
                auto* dlg = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                *shown = dlg->GetLocationEdit()->text();
                dlg->GetLocationEdit()->setText(text);
                dlg->Apply();
                if (dlg->isVisible()) dlg->reject();  // Apply refused: the user gives up
            });
        };
        QString shown;
        MessageLogForTesting().bAnswerYes = false;
        answer(m_tmp.filePath("not/made"), &shown);
        m_pApp->GetFrame()->OnCommand(ID_TOOLS_OPTION);
        // A folder that is not there is asked for; No leaves it unmade and unstored.
        QCOMPARE(MessageLogForTesting().texts, QStringList{"Create " + m_tmp.filePath("not/made") + "?"});
        QVERIFY(!QFileInfo::exists(m_tmp.filePath("not")));
        QCOMPARE(CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation(), defaultLocation);
        MessageLogForTesting() = STMessageLog{true, true, {}, {}};
        answer(m_tmp.filePath("elsewhere"), &shown);
        m_pApp->GetFrame()->OnCommand(ID_TOOLS_OPTION);
        QCOMPARE(shown, defaultLocation);
        QVERIFY(QFileInfo(m_tmp.filePath("elsewhere")).isDir());
        QCOMPARE(Saving()->GetDestinationField()->text(), m_tmp.filePath("elsewhere"));
        // An empty location is stored as it is and reads back as the default.
        answer(QString(), &shown);
        m_pApp->GetFrame()->OnCommand(ID_TOOLS_OPTION);
        QCOMPARE(shown, m_tmp.filePath("elsewhere"));
        QCOMPARE(Saving()->GetDestinationField()->text(), defaultLocation);
    }

    void helpOpensTheManualAndExitTheHomePage() {
        m_pApp->GetFrame()->OnCommand(ID_HELP);
        QCOMPARE(ShellOpenLogForTesting().requests.size(), 1);
        QVERIFY2(ShellOpenLogForTesting().requests.first().endsWith("/Tarnwick for SQL Database.html"),
                 qPrintable(ShellOpenLogForTesting().requests.first()));
        ShellOpenLogForTesting().requests.clear();
        // No home page is set: closing opens nothing.
        m_pApp->GetFrame()->close();
        QVERIFY(!m_pApp->GetFrame()->isVisible());
        QVERIFY(ShellOpenLogForTesting().requests.isEmpty());
        cleanup();
        init();
        CreateProfileSettings()->setValue(kHomePageKey, "https://example.org/tarnwick");
        m_pApp->GetFrame()->close();
        QCOMPARE(ShellOpenLogForTesting().requests, QStringList{"open https://example.org/tarnwick"});
    }

    void screenshotsOfDialogs() {
        const QString dir = TARNWICK_SCREENSHOT_DIR;
        COptionDlg option(m_pApp->GetStartDirectory(), m_pApp->GetFrame());
        CDlgConformation confirm(m_pApp->GetFrame(), "Stop the recovery?");
        CAboutDlg about(m_pApp->GetFrame());
        kit::CKitCustomizeSheet customize(m_pApp->GetFrame()->GetCommandBars(), m_pApp->GetFrame());
        auto texts = [](QDialog* d) {
            QStringList out{d->windowTitle()};
            for (QLabel* l : d->findChildren<QLabel*>()) out << l->text();
            return out;
        };
        QCOMPARE(texts(&option), (QStringList{"Option", "Recovered file save location:", "Dates in the record preview:"}));
        QCOMPARE(texts(&confirm), (QStringList{"Confirm", "Stop the recovery?", "Click \"Yes\" to stop, or \"No\" to go on."}));
        QCOMPARE(texts(&about), (QStringList{"About Tarnwick for SQL Database", "Tarnwick for SQL Database", "Version 7.08.01"}));
        int n = 7;
        for (QDialog* d : {static_cast<QDialog*>(&option), static_cast<QDialog*>(&confirm), static_cast<QDialog*>(&about),
                           static_cast<QDialog*>(&customize)}) {
            d->show();
            QApplication::processEvents();
            QDir().mkpath(dir);
            QVERIFY(d->grab().save(QDir(dir).filePath(QString("%1-%2.png").arg(n++).arg(d->objectName()))));
            d->hide();
        }
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    COstrelTarnwickSQLView* First() const { return static_cast<COstrelTarnwickSQLView*>(m_pApp->GetView(kViewFirst)); }
    CDataView* Preview() const { return static_cast<CDataView*>(m_pApp->GetView(kViewPreview)); }
    CSavingView* Saving() const { return static_cast<CSavingView*>(m_pApp->GetView(kViewSaving)); }

    // Where the pictures of a data row tagged "<base>", "<base> dark", "<base> minimum" or
    // "<base> dark minimum" go: the light ones at 1024 by 768 into the screenshot folder, the
    // others into folders of their own; none for rows of other tags. A dark row starts the
    // program again in a dark palette, as a dark theme is the desktop's before it starts.
    bool BeginShots(const QString& base, QString* folder) {
        const QString tag = QTest::currentDataTag();
        const bool dark = tag.contains("dark");
        m_bMinimumShots = tag.contains("minimum");
        m_lightPalette = QApplication::palette();
        if (dark) {
            if (!desktoptest::StopProgram(m_pApp, kWait)) return false;
            QApplication::setPalette(desktoptest::DarkPalette());
            m_pApp = desktoptest::StartProgram();
            if (!m_pApp) return false;
        }
        folder->clear();
        if (tag == base) *folder = desktoptest::ScreenshotDir();
        else if (tag.startsWith(base))
            *folder = desktoptest::ScreenshotDir() + "/" + (dark ? "dark" : "light") + "-" +
                      (m_bMinimumShots ? "minimum" : "1024x768");
        return true;
    }
    void EndShots() {
        QApplication::setPalette(m_lightPalette);
        m_bMinimumShots = false;
    }

    void Shot(const QString& dir, const QString& name) {
        if (dir.isEmpty()) return;
        CMainFrame* frame = m_pApp->GetFrame();
        // As small as the window goes: the frame keeps the size its layout needs.
        if (m_bMinimumShots) frame->resize(1, 1);
        QApplication::processEvents();
        QDir().mkpath(dir);
        const QPixmap shot = frame->grab();
        if (m_bMinimumShots)
            QCOMPARE(shot.size(), frame->minimumSizeHint().expandedTo(frame->minimumSize()));
        else
            QCOMPARE(shot.size(), QSize(1024, 768));
        QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
        if (m_bMinimumShots) frame->resize(1024, 768);
    }

    static void WaitForLoads() {
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QApplication::processEvents();
    }

    // Rewrites the version in the boot page's first record of a copy.
    static bool PatchDbiVersion(const QString& path, uint16_t version) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) return false;
        const qint64 boot = qint64(ferrox::page::kBootPageNumber) * ferrox::page::kPageSize;
        if (!file.seek(boot + ferrox::page::SlotEntryPos(0))) return false;
        const QByteArray slot = file.read(2);
        if (slot.size() != 2) return false;
        const int record = uint8_t(slot[0]) | uint8_t(slot[1]) << 8;
        const char bytes[2] = {char(version & 0xFF), char(version >> 8)};
        return file.seek(boot + record + ferrox::page::kBootDbiVersion) && file.write(bytes, 2) == 2;
    }

    // Recovers the file through the first view's field, up to the preview with its first table loaded.
    void RecoverFile(const QString& path) {
        First()->GetFileNameField()->setText(path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
    }

    // Nothing in the window speaks of a loss: no mark, no loss line, the status bar idle.
    void ExpectNoLosses() {
        QVERIFY(m_pApp->GetDocument()->m_losses.IsEmpty());
        QCOMPARE(m_pApp->GetFrame()->statusBar()->currentMessage(), QString("Ready"));
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        for (QTreeWidgetItem* item : tree->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive)) {
            QVERIFY2(!item->data(0, CDataViewer::kLossRole).isValid(), qPrintable(item->text(0)));
            tree->setCurrentItem(item);
            WaitForLoads();
            QVERIFY2(!m_pApp->GetFrame()->GetSummaryEdit()->toPlainText().contains("Lost or guessed"), qPrintable(item->text(0)));
        }
    }

    static bool ZeroPages(const QString& path, const QList<uint32_t>& pages) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) return false;
        const QByteArray zeros(int(ferrox::page::kPageSize), '\0');
        for (uint32_t page : pages)
            if (!file.seek(qint64(page) * ferrox::page::kPageSize) || file.write(zeros) != zeros.size()) return false;
        return true;
    }

    void SelectTable(const QString& name) {
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        tree->setCurrentItem(items.first());
    }

    void StartRecoveryOf(const QString& path) {
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QCOMPARE(Active(), int(kViewRepairing));
    }

    // A recovery that produces a catalog of hand-made tables.
    void RecoverHandMade() {
        const QString folder = m_tmp.path();
        SetRecoveryForTesting([folder](CSqlDataContainer* c) {
            AddTable(c, u"Values", {{u"id", 56}, {u"text", 167}, {u"flag", 104, 3}}, 3, folder, [](int r, int k) {
                if (k == 0) return Int32(7 + r);
                if (k == 1) return r == 0 ? std::vector<uint8_t>{} : Ansi(r == 2 ? "a\r\nb\tc" : "x");
                return std::vector<uint8_t>{uint8_t(r == 0 ? 0x0A : 0x02)};
            });
            AddTable(c, u"", {{u"a", 56}}, 1, folder, [](int, int) { return Int32(1); });
            AddTable(c, u"", {{u"a", 56}}, 1, folder, [](int, int) { return Int32(1); });
            AddTable(c, u"dtproperties", {{u"a", 56}}, 1, folder, [](int, int) { return Int32(1); });
            AddTable(c, u"sysobjects", {{u"a", 56}}, 1, folder, [](int, int) { return Int32(1); }, u"S ");
            AddTable(c, u"NoColumns", {}, 0, folder, [](int, int) { return Int32(1); })->SetRecords(5);
            AddTable(c, u"Big", {{u"n", 56}, {u"s", 167}}, 200000, folder,
                     [](int r, int k) { return k == 0 ? Int32(r) : Ansi("row"); });
            return true;
        });
        StartRecoveryOf(QCoreApplication::applicationFilePath());
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
    }

    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
    bool m_bMinimumShots = false;
    QPalette m_lightPalette;
    QTemporaryDir m_tmp;
    desktoptest::CPrivateProfile m_profile;
};

QTEST_MAIN(CDesktopFlowTest)
#include "flow_tests.moc"
