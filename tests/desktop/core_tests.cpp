// The wizard's transition table, the view switch, the worker primitives, the layout formulas
// against the real controls, and what survives a restart.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QAbstractButton>
#include <QListWidget>
#include <QComboBox>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QLockFile>
#include <QStandardPaths>
#include <QToolBar>
#include <QtTest>
#include <thread>

#include "BootPageProbe.h"
#include "CommandIds.h"
#include "DataView.h"
#include "DesktopSuite.h"
#include "DirectoryManager.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "RecoveryLosses.h"
#include "RegManager.h"
#include "Settings.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "WizardTransitions.h"
#include "WizardView.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "kit/KitCustomizeSheet.h"
#include "kit/KitTreeCtrl.h"
#include "kit/KitWizardButton.h"
#include "RecordListModel.h"
#include "records/RecordStore.h"
#include "RecordListModel.h"
#include "records/RecordStore.h"

using namespace tarnwick;
using namespace tarnwick::cmd;

class CDesktopCoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
    }
    void init() { desktoptest::ResetProgramState(); }

    void transitionTable_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("back");
        QTest::newRow("first") << int(kViewFirst) << int(kViewRepairing) << int(kViewFirst);
        QTest::newRow("repairing") << int(kViewRepairing) << int(kViewPreview) << int(kViewFirst);
        QTest::newRow("preview") << int(kViewPreview) << int(kViewSaving) << int(kViewFirst);
        QTest::newRow("saving") << int(kViewSaving) << int(kViewSavingProgress) << int(kViewPreview);
        QTest::newRow("saving progress") << int(kViewSavingProgress) << int(kViewSavedStatus) << int(kViewSaving);
        QTest::newRow("saved status") << int(kViewSavedStatus) << int(kViewSavedStatus) << int(kViewSaving);
    }
    void transitionTable() {
        QFETCH(int, from);
        QFETCH(int, next);
        QFETCH(int, back);
        QCOMPARE(ShiftTarget(from, ID_SHIFT_NEXT), next);
        QCOMPARE(ShiftTarget(from, ID_SHIFT_BACK), back);
        QCOMPARE(ShiftTarget(from, ID_STOP), from);
    }

    // Under the counts: every index with its keys in key order, then the table's foreign keys.
    void summaryListsIndexesAndForeignKeys() {
        CSqlDataContainer container;
        auto addTable = [&](const char16_t* name, uint32_t id, std::initializer_list<const char16_t*> columns) {
            auto* table = new CSqlTable;
            table->SetName(name);
            table->SetId(id);
            table->SetObjType(u"U ");
            uint32_t colId = 0;
            for (const char16_t* columnName : columns) {
                auto* column = new CSqlColumn;
                column->SetColName(columnName);
                column->SetColId(++colId);
                AddTail(table->m_pColumnList, column);
            }
            AddTail(container.m_pObjectList, table);
            return table;
        };
        CSqlTable* orders = addTable(u"Orders", 100, {u"Branch", u"OrderNo"});
        CSqlTable* lines = addTable(u"Lines", 101, {u"LineId", u"OrderNo", u"Branch", u"Note"});
        lines->SetRecords(3);
        lines->GetIndexList() = {
            STSqlIndex{u"PK_Lines", 1, STSqlIndex::kPrimaryKey | STSqlIndex::kUnique, 0, true, {{1, false}}, {}},
            STSqlIndex{u"IX_Lines", 2, 0, 0, false, {{3, true}, {2, false}}, {4}}};
        auto* key = new CSqlObjectKeys;
        key->SetName(u"FK_Lines_Orders");
        key->SetObjType(u"F ");
        key->SetObjIdFKey(lines->GetId());
        key->GetFKeyColId() = {3, 2};
        key->SetObjIdPKey(orders->GetId());
        key->GetPKeyColId() = {1, 2};
        AddTail(container.m_pObjectList, key);
        QCOMPARE(CDataView::SummaryText(lines, &container),
                 QString("No of Rows:\t3\r\nNo of Columns:\t4\r\nIndexes:\r\n"
                         "  PK_Lines: PRIMARY KEY CLUSTERED (LineId)\r\n"
                         "  IX_Lines: NONCLUSTERED (Branch DESC, OrderNo) INCLUDE (Note)\r\n"
                         "Foreign keys:\r\n  FK_Lines_Orders: (Branch, OrderNo) -> Orders (Branch, OrderNo)"));
        QCOMPARE(CDataView::SummaryText(orders, &container), QString("No of Rows:\t0\r\nNo of Columns:\t2"));
        // Each fallback that rebuilt the table is named among its losses, one line each.
        orders->AddFallback("its column definitions are lost; its columns were rebuilt");
        orders->AddFallback("its sysschobjs row is lost; its name was read from an index");
        QCOMPARE(CDataView::SummaryText(orders, &container),
                 QString("No of Rows:\t0\r\nNo of Columns:\t2\r\nLost or guessed:\r\n"
                         "  - its column definitions are lost; its columns were rebuilt\r\n"
                         "  - its sysschobjs row is lost; its name was read from an index"));
    }

    // The status line after a recovery says what kind of loss there is, and where to look.
    void lossesGiveTheStatusLineOfTheirKind() {
        const struct {
            const char* strCase;
            int nLostRows;     // of the catalog's 10 rows of table A
            bool bFallback;    // table B was rebuilt by a fallback
            bool bFileGuess;   // a module's text form was guessed
            const char* strLine;
            int nTablesMarked;
        } cases[] = {
            {"nothing", 0, false, false, "", 0},
            {"rows lost", 3, true, false, "Recovered with losses: 1 table lost rows — see Summary", 2},
            {"a fallback", 0, true, true, "Recovered with losses or guesses in 1 table — see Summary", 1},
            {"the whole file", 0, false, true,
             "Recovered with losses or guesses of the whole file — see the Summary of Tables", 0},
        };
        for (const auto& c : cases) {
            CSqlDataContainer container;
            for (const char16_t* name : {u"A", u"B"}) {
                auto* table = new CSqlTable;
                table->SetName(name);
                table->SetObjType(u"U ");
                table->m_strRecordStorePath = u"/nowhere/decoded.rs";  // the data phase reached it
                table->SetCatalogRecords(10);
                table->SetRecords(name == std::u16string(u"A") ? 10 - c.nLostRows : 10);
                if (c.bFallback && name == std::u16string(u"B")) table->AddFallback("its columns were rebuilt");
                AddTail(container.m_pObjectList, table);
            }
            if (c.bFileGuess) container.m_guessedTextModules.push_back(5);
            tarnwick::CRecoveryLosses losses;
            losses.Collect(container, false, nullptr);
            QCOMPARE(losses.GetStatusLine(), QString(c.strLine));
            QCOMPARE(losses.GetTablesWithLosses(), c.nTablesMarked);
            QCOMPARE(losses.IsEmpty(), QString(c.strLine).isEmpty());
            QCOMPARE(int(losses.GetFileLines().size()), c.bFileGuess ? 1 : 0);
        }
    }

    void shiftViewExchangesIdsAndKeepsEnds() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        QCOMPARE(app.GetView(kViewFirst)->GetChildId(), AFX_IDW_PANE_FIRST);
        QCOMPARE(app.GetView(kViewSaving)->GetChildId(), 4004u);
        QCOMPARE(app.ShiftView(ID_SHIFT_BACK), app.GetView(kViewFirst));
        QCOMPARE(app.GetActiveViewPosition(), int(kViewFirst));
        // Walk forward to the end: the visible view always carries the main pane id.
        for (int expected = kViewRepairing; expected <= kViewSavedStatus; ++expected) {
            CWizardView* before = app.GetActiveView();
            QCOMPARE(app.ShiftView(ID_SHIFT_NEXT), before);
            QCOMPARE(app.GetActiveViewPosition(), expected);
            QCOMPARE(app.GetActiveView()->GetChildId(), AFX_IDW_PANE_FIRST);
            QVERIFY(app.GetActiveView()->isVisible());
            QVERIFY(!before->isVisible());
            app.GetActiveView()->StopTimer();
        }
        app.ShiftView(ID_SHIFT_NEXT);
        QCOMPARE(app.GetActiveViewPosition(), int(kViewSavedStatus));
        // Every id handed out at creation is still held by exactly one view.
        QSet<uint32_t> ids;
        for (int i = 0; i < kViewCount; ++i) ids.insert(app.GetView(i)->GetChildId());
        QCOMPARE(ids, (QSet<uint32_t>{AFX_IDW_PANE_FIRST, 4002, 4003, 4004, 4005, 4006}));
    }

    void layoutOfEveryViewAtTwoSizes() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        CMainFrame* frame = app.GetFrame();
        QSet<int> widths;
        // The second size is odd in both directions, so every division by 8, 6 and 4 rounds.
        for (QSize size : {QSize(1024, 768), QSize(1311, 997)}) {
            frame->resize(size);
            for (int v = 0; v < kViewCount; ++v) {
                while (app.GetActiveViewPosition() != v) app.ShiftView(v > app.GetActiveViewPosition() ? ID_SHIFT_NEXT : ID_SHIFT_BACK);
                app.GetActiveView()->StopTimer();
                QApplication::processEvents();
                CheckLayout(app.GetActiveView());
                widths.insert(app.GetActiveView()->width());
            }
            while (app.GetActiveViewPosition() != kViewFirst) app.ShiftView(ID_SHIFT_BACK);
        }
        QVERIFY2(widths.size() >= 2, "the views did not follow the frame's size");
    }

    // The texts, fonts and colours of the views' controls.
    void viewTextsFontsAndColours() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        const QColor blue(4, 88, 182), navy(0, 50, 150);
        struct STExpect {
            int nView;
            QString strName;
            QString strText;
            QColor clrText;  // invalid: the default colour
            bool bUIFont;
        };
        const STExpect table[] = {
            {kViewFirst, "Hint32779", "Please select the corrupt file using [Select file] button and click on [Recover] button.", blue, true},
            {kViewFirst, "Sql2000_32789", "SQL 2000", blue, true},
            {kViewFirst, "Sql2005_32790", "SQL 2005", blue, true},
            {kViewFirst, "WizardButton32771", "Se&lect file", {}, true},
            {kViewFirst, "WizardButton32772", "&Recover", {}, true},
            {kViewRepairing, "WizardButton32781", "Stop", {}, true},
            {kViewRepairing, "Group32779", "Progress", navy, false},
            {kViewRepairing, "CounterLabel0", "Tables", navy, true},
            {kViewRepairing, "CounterLabel1", "Records", navy, true},
            {kViewRepairing, "CounterLabel2", "Views", navy, true},
            {kViewRepairing, "CounterLabel3", "Stored Procedures", navy, true},
            {kViewRepairing, "CounterLabel4", "Rules", navy, true},
            {kViewRepairing, "CounterLabel5", "Triggers", navy, true},
            {kViewRepairing, "CounterLabel6", "Defaults", navy, true},
            {kViewRepairing, "CounterLabel7", "User Functions", navy, true},
            {kViewRepairing, "Counter0", "0", navy, false},
            {kViewPreview, "WizardButton4008", "&Back", {}, true},
            {kViewPreview, "WizardButton32777", "Go to &Save", {}, true},
            {kViewSaving, "Label32779", "Destination directory path:", navy, true},
            {kViewSaving, "Browse32785", "Browse...", {}, true},
            {kViewSaving, "WizardButton4008", "&Back", {}, true},
            {kViewSaving, "WizardButton32777", "&Save", {}, true},
            {kViewSavingProgress, "WizardButton32781", "Stop", {}, true},
            {kViewSavedStatus, "WizardButton4008", "&Back", {}, true},
            {kViewSavedStatus, "WizardButton32788", "&Open", {}, true},
        };
        QCOMPARE(app.GetUIFont().family(), QString("Verdana"));
        QCOMPARE(app.GetUIFont().pointSize(), 10);
        for (const STExpect& e : table) {
            QWidget* w = app.GetView(e.nView)->findChild<QWidget*>(e.strName);
            QVERIFY2(w, qPrintable(e.strName));
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
            if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
            QCOMPARE(text, e.strText);
            QCOMPARE(w->font() == app.GetUIFont(), e.bUIFont);
            if (e.clrText.isValid()) QCOMPARE(w->palette().color(QPalette::WindowText), e.clrText);
        }
        auto* select = app.GetView(kViewFirst)->findChild<kit::CKitWizardButton*>("WizardButton32771");
        QCOMPARE(select->GetTextColor(), blue);
    }

    // A command is enabled where a handler exists: the active view's, or the frame's.
    void commandsFollowTheActiveView() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        auto* bars = app.GetFrame()->GetCommandBars();
        const uint32_t ids[] = {ID_FILE_SELECT, ID_FILE_RECOVER, ID_FILE_SAVE_RECOVERED, ID_PANE_TABLES, ID_PANE_SUMMARY};
        const bool expected[kViewCount][5] = {
            {true, true, false, false, false},   // first view
            {false, false, false, false, false}, // repairing progress
            {false, false, true, true, true},    // record preview
            {false, false, true, false, false},  // saving
            {false, false, false, false, false}, // saving progress
            {false, false, false, false, false}, // saved status
        };
        for (int v = 0; v < kViewCount; ++v) {
            while (app.GetActiveViewPosition() != v) app.ShiftView(ID_SHIFT_NEXT);
            app.GetActiveView()->StopTimer();
            for (int i = 0; i < 5; ++i)
                QVERIFY2(bars->GetAction(ids[i])->isEnabled() == expected[v][i],
                         qPrintable(QString("view %1, command %2").arg(v + 1).arg(ids[i])));
            for (uint32_t frameCommand : {ID_TOOLS_OPTION, ID_HELP, ID_APP_ABOUT, ID_CUSTOMIZE, ID_APP_EXIT})
                QVERIFY(bars->GetAction(frameCommand)->isEnabled());
        }
        // The pane toggles carry a check mark while their pane is open.
        while (app.GetActiveViewPosition() != kViewPreview) app.ShiftView(ID_SHIFT_BACK);
        app.GetFrame()->UpdateCommandUI();
        QVERIFY(bars->GetAction(ID_PANE_TABLES)->isChecked());
        app.GetFrame()->OnCommand(ID_PANE_TABLES);
        QVERIFY(app.GetFrame()->GetDockingPaneManager()->IsPaneClosed(ID_PANE_TABLES));
        QVERIFY(!bars->GetAction(ID_PANE_TABLES)->isChecked());
        QVERIFY(bars->GetAction(ID_PANE_SUMMARY)->isChecked());
        app.GetFrame()->OnCommand(ID_PANE_TABLES);
        QVERIFY(!app.GetFrame()->GetDockingPaneManager()->IsPaneClosed(ID_PANE_TABLES));
    }

    void autoResetEventReleasesOneWaiterPerSignal() {
        CAutoResetEvent ev;
        std::atomic<int> passed{0};
        std::thread a([&] { ev.Wait(); ++passed; });
        std::thread b([&] { ev.Wait(); ++passed; });
        ev.Signal();
        QTRY_COMPARE(passed.load(), 1);
        QTest::qWait(50);
        QCOMPARE(passed.load(), 1);
        ev.Signal();
        a.join();
        b.join();
        QCOMPARE(passed.load(), 2);
        QVERIFY(!ev.WaitFor(0));
    }

    void workerGateHoldsAtNextPoll() {
        CWorkerGate gate;
        std::atomic<int> polls{0};
        std::atomic<bool> stop{false};
        gate.Pause();
        std::thread worker([&] {
            while (!stop) {
                gate.WaitIfPaused();
                ++polls;
            }
        });
        QTRY_COMPARE(gate.GetHoldCount(), 1);
        QCOMPARE(polls.load(), 0);
        stop = true;
        gate.Resume();
        worker.join();
        QCOMPARE(polls.load(), 1);
    }

    void saveLocationRoundTrip() {
        CRegManager reg("/start/dir");
        // The default lies under the user's home, not in the folder the program was started in.
        const QString home = QDir::homePath() == "/" ? QString("/start/dir") : QDir::homePath();
        QCOMPARE(reg.GetSaveLocation(), home + "/Recovered/");
        // Long paths come back whole.
        const QString longPath = "/data/" + QString(300, 'x') + "/out";
        reg.SetSaveLocation(longPath);
        QCOMPARE(CRegManager("/elsewhere").GetSaveLocation(), longPath);
        reg.SetSaveLocation("");
        QCOMPARE(reg.GetSaveLocation(), home + "/Recovered/");
    }

    void createNestedDirs() {
        QTemporaryDir tmp;
        const QString deep = tmp.filePath("a/b/c");
        QVERIFY(CDirectoryManager().CreateNestedDirs(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QVERIFY(CDirectoryManager().CreateNestedDirs(tmp.filePath("x/y/")));
        QVERIFY(QFileInfo(tmp.filePath("x/y")).isDir());
        QVERIFY(!CDirectoryManager().CreateNestedDirs("relative"));
    }

    void shortcutsAndToolbarSurviveRestart() {
        {
            COstrelTarnwickSQLApp app;
            QVERIFY(app.InitInstance(false));
            auto* bars = app.GetFrame()->GetCommandBars();
            kit::CKitCustomizeSheet sheet(bars);
            QVERIFY(sheet.SelectCommand(ID_FILE_RECOVER));
            sheet.GetNewKeyEdit()->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_R));
            sheet.Assign();
            // A key taken by another command moves to the new one.
            QVERIFY(sheet.SelectCommand(ID_TOOLS_OPTION));
            sheet.GetNewKeyEdit()->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_L));
            sheet.Assign();
            bars->ShowTextBelowIcons(false);
            app.GetFrame()->SaveFrameState();
        }
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        auto* bars = app.GetFrame()->GetCommandBars();
        QCOMPARE(bars->GetShortcuts(ID_FILE_RECOVER), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_R)});
        QCOMPARE(bars->GetShortcuts(ID_TOOLS_OPTION), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_L)});
        QVERIFY(bars->GetShortcuts(ID_FILE_SELECT).isEmpty());
        QVERIFY(!bars->IsTextBelowIcons());
        QCOMPARE(bars->GetToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(bars->GetToolBar()->iconSize(), QSize(32, 32));
    }

    void customizeSheetEditsEveryCommand() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        CMainFrame* frame = app.GetFrame();
        auto* bars = frame->GetCommandBars();
        kit::CKitCustomizeSheet sheet(bars);
        auto* tabs = sheet.findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("&Keyboard"));
        QCOMPARE(tabs->tabText(1), QString("&Options"));
        QStringList categories;
        for (int i = 0; i < sheet.GetCategoryBox()->count(); ++i) categories << sheet.GetCategoryBox()->itemText(i);
        QCOMPARE(categories, (QStringList{"File", "Tools", "View", "Help", "All Commands"}));
        // Every command the program offers takes a key of its own, and that key runs it.
        const QList<uint32_t> offered = {ID_FILE_SELECT, ID_FILE_RECOVER, ID_FILE_SAVE_RECOVERED, ID_APP_EXIT,
                                         ID_TOOLS_OPTION, ID_VIEW_TOOLBAR, ID_CUSTOMIZE, ID_VIEW_STATUS_BAR,
                                         ID_PANE_TABLES, ID_PANE_SUMMARY, ID_HELP, ID_APP_ABOUT, ID_FILE_NEW,
                                         ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT};
        QCOMPARE(sheet.GetCommandList()->count(), 4);  // File: Select, Recover, Save, Exit
        sheet.GetCategoryBox()->setCurrentText("All Commands");
        QCOMPARE(sheet.GetCommandList()->count(), offered.size());
        QVERIFY(!sheet.SelectCommand(ID_LIVE_UPDATE));  // not offered
        for (int i = 0; i < offered.size(); ++i) {
            QVERIFY2(sheet.SelectCommand(offered[i]), qPrintable(QString::number(offered[i])));
            const QKeySequence key(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_A + i));
            sheet.GetNewKeyEdit()->setKeySequence(key);
            sheet.Assign();
            QVERIFY(bars->GetShortcuts(offered[i]).contains(key));
            QVERIFY(sheet.GetKeyList()->findItems(key.toString(QKeySequence::NativeText), Qt::MatchExactly).size() == 1);
        }
        QCOMPARE(bars->GetShortcuts(ID_FILE_SELECT),
                 (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)}));
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QVERIFY(!frame->statusBar()->isHidden());
        QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_A + offered.indexOf(ID_VIEW_STATUS_BAR))));
        QVERIFY(frame->statusBar()->isHidden());
        // Remove takes the selected key away; Reset All brings back the accelerator table.
        QVERIFY(sheet.SelectCommand(ID_FILE_SELECT));
        sheet.GetKeyList()->setCurrentRow(0);
        sheet.RemoveSelectedKey();
        QCOMPARE(bars->GetShortcuts(ID_FILE_SELECT), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)});
        sheet.ResetAll();
        QCOMPARE(bars->GetShortcuts(ID_FILE_SELECT), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_L)});
        QVERIFY(bars->GetShortcuts(ID_FILE_RECOVER).isEmpty());
        QCOMPARE(bars->GetShortcuts(ID_HELP), QList<QKeySequence>{QKeySequence(Qt::Key_F1)});
        // The options page switches the toolbar's texts and tips.
        QCheckBox* textBelow = nullptr;
        QCheckBox* tips = nullptr;
        for (QCheckBox* box : sheet.findChildren<QCheckBox*>()) {
            if (box->text().contains("text below")) textBelow = box;
            if (box->text().contains("Tips")) tips = box;
        }
        QVERIFY(textBelow && tips);
        QVERIFY(textBelow->isChecked());
        QCOMPARE(bars->GetToolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        textBelow->setChecked(false);
        QCOMPARE(bars->GetToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(bars->GetAction(ID_FILE_SELECT)->toolTip(), QString("Select"));
        tips->setChecked(false);
        QVERIFY(!bars->IsShowToolTips());
        QCOMPARE(bars->GetAction(ID_FILE_SELECT)->toolTip().trimmed(), QString());
    }

    void tableTreeHasTheClassicStyles() {
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        auto* tree = qobject_cast<kit::CKitTreeCtrl*>(app.GetFrame()->GetTableTree());
        QVERIFY(tree);
        for (uint32_t style : {kit::kTreeHasButtons, kit::kTreeHasLines, kit::kTreeLinesAtRoot, kit::kTreeShowSelAlways,
                               kit::kTreeTrackSelect, kit::kTreeSingleExpand})
            QVERIFY2(tree->HasStyle(style), qPrintable(QString::number(style, 16)));
        QCOMPARE(tree->iconSize(), QSize(16, 16));
        QVERIFY(tree->rootIsDecorated());
        // An unfocused tree shows its selection in the focused colours.
        const QPalette pal = tree->palette();
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::HighlightedText),
                 pal.color(QPalette::Active, QPalette::HighlightedText));

        tree->resize(200, 300);
        auto* root = new QTreeWidgetItem(tree, QStringList("Tables"));
        auto* a = new QTreeWidgetItem(root, QStringList("a"));
        auto* b = new QTreeWidgetItem(root, QStringList("b"));
        new QTreeWidgetItem(a, QStringList("a1"));
        new QTreeWidgetItem(b, QStringList("b1"));
        root->setExpanded(true);
        tree->show();
        QApplication::processEvents();
        // Single expand: opening one item closes its open sibling; selecting an item opens it.
        a->setExpanded(true);
        b->setExpanded(true);
        QVERIFY(b->isExpanded() && !a->isExpanded());
        QVERIFY(root->isExpanded());
        tree->setCurrentItem(a);
        QVERIFY(a->isExpanded() && !b->isExpanded());
        // A click on a button toggles its item.
        const QRect button = tree->ButtonRect(a);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, button.center());
        QVERIFY(!a->isExpanded());
        // Hot tracking follows the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(tree->visualItemRect(b).center()), tree->viewport()->mapToGlobal(QPointF(tree->visualItemRect(b).center())),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QCOMPARE(tree->GetHotItem(), b);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tree, &leave);
        QVERIFY(tree->GetHotItem() == nullptr);
        // Lines: the dotted line from "a" down to "b" runs through the gap between their rows.
        const QImage image = tree->viewport()->grab().toImage();
        const QRect ra = tree->visualItemRect(a), rb = tree->visualItemRect(b);
        const int x = ra.left() - tree->indentation() + tree->indentation() / 2;
        int dark = 0;
        for (int y = ra.bottom() - 2; y <= rb.top() + 2; ++y) dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        QVERIFY2(dark > 0, "no line between the items");
        int elbow = 0;
        const int cy = rb.top() + rb.height() / 2;
        for (int xx = x + 2; xx < rb.left(); ++xx) elbow += qGray(image.pixel(xx, cy)) < 200 ? 1 : 0;
        QVERIFY2(elbow > 0, "no line to the item");
    }

    void toolbarPlaceSurvivesRestart() {
        {
            COstrelTarnwickSQLApp app;
            QVERIFY(app.InitInstance(false));
            QToolBar* tb = app.GetFrame()->GetCommandBars()->GetToolBar();
            app.GetFrame()->addToolBar(Qt::LeftToolBarArea, tb);
            app.GetFrame()->OnCommand(ID_VIEW_STATUS_BAR);
            app.GetFrame()->SaveFrameState();
        }
        {
            COstrelTarnwickSQLApp app;
            QVERIFY(app.InitInstance(false));
            QToolBar* tb = app.GetFrame()->GetCommandBars()->GetToolBar();
            QCOMPARE(app.GetFrame()->toolBarArea(tb), Qt::LeftToolBarArea);
            app.GetFrame()->OnCommand(ID_VIEW_TOOLBAR);
            QVERIFY(tb->isHidden());
            app.GetFrame()->SaveFrameState();
        }
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(false));
        QVERIFY(app.GetFrame()->GetCommandBars()->GetToolBar()->isHidden());
        QVERIFY(!app.GetFrame()->GetCommandBars()->GetAction(ID_VIEW_TOOLBAR)->isChecked());
    }

    // The lock is the program's, not the process's: a running program keeps a second start
    // out (its window comes to the front, no message), and once it is gone (even killed) the
    // next start works.
    void secondInstanceAgainstRunningProgram() {
        QTemporaryDir runtime, config;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(config.path());
        program.start(TARNWICK_PROGRAM, {});
        QVERIFY(program.waitForStarted());
        const QString lock = QDir(runtime.path()).filePath(QString(kSingleInstanceName) + ".lock");
        const QString socket = QDir(runtime.path()).filePath(QString(kSingleInstanceName) + ".socket");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock) && QFileInfo::exists(socket), 20000);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        {
            COstrelTarnwickSQLApp second;
            QVERIFY(!second.InitInstance(true));
            QVERIFY(second.GetFrame() == nullptr);
        }
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());
        {
            COstrelTarnwickSQLApp next;
            QVERIFY(next.InitInstance(true));
        }
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    // An instance that holds the lock but does not answer (it is ending) is named; once it is
    // gone the next start works.
    void secondInstanceShowsMessageAndExits() {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QLockFile held(QDir(dir).filePath(QString(kSingleInstanceName) + ".lock"));
        QVERIFY(held.tryLock(0));
        {
            COstrelTarnwickSQLApp second;
            QVERIFY(!second.InitInstance(true));
            QVERIFY(second.GetFrame() == nullptr);
        }
        QCOMPARE(MessageLogForTesting().texts,
                 QStringList{"Another Instance of 'Tarnwick for SQL Database' is Running"});
        held.unlock();
        COstrelTarnwickSQLApp third;
        QVERIFY(third.InitInstance(true));
    }

    void bootPageVersionOfRealFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("version");
        QTest::newRow("2000") << "539__ahaoouba__sqldata__pubs.mdf" << 539;
        QTest::newRow("2005") << "611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf" << 611;
    }
    void bootPageVersionOfRealFiles() {
        QFETCH(QString, file);
        QFETCH(int, version);
        const QString path = QString(TARNWICK_REALDATA_DIR) + "/" + file;
        if (!QFileInfo::exists(path)) QSKIP("real database files are not present");
        const auto v = ReadDbiVersion(QFile::encodeName(path).toStdString());
        QVERIFY(v.has_value());
        QCOMPARE(int(*v), version);
        QVERIFY(!ReadDbiVersion("/nonexistent/file").has_value());
    }

    // The record list keeps one offset per block of rows: every row, in any order, is found by
    // reading past the rows before it in its block; long values come from the long-value file.
    void recordListFindsEveryRowThroughItsBlock() {
        QTemporaryDir dir;
        const std::u16string store = (dir.path() + "/store").toStdU16String();
        constexpr int kRows = int(2 * preview::CRecordListModel::kRowsPerBlock) + 300;
        std::vector<uint64_t> offsets;
        {
            CRecordStoreWriter writer;
            QVERIFY(writer.Open(store));
            uint64_t at = 0;
            for (int r = 0; r < kRows; ++r) {
                offsets.push_back(at);
                const uint32_t id = static_cast<uint32_t>(r);
                writer.AppendValue(reinterpret_cast<const uint8_t*>(&id), 4);  // little-endian, as stored
                // Rows of different lengths, so that no offset can be computed from the row number.
                const std::string name = "row " + std::string(static_cast<size_t>(r % 7), '*') + std::to_string(r);
                writer.AppendValue(reinterpret_cast<const uint8_t*>(name.data()), name.size());
                const std::string note = "long " + std::to_string(r);
                writer.AppendLongValue(reinterpret_cast<const uint8_t*>(note.data()), note.size());
                at += 3 * ferrox::store::kLengthWordSize + 4 + name.size() + ferrox::store::kLocationSize;
            }
            QVERIFY(writer.Close());
        }
        preview::CRecordListModel model;
        model.BeginLoad(store, {{"ID", 56}, {"Name", 167}, {"Note", 35}});
        for (uint64_t offset : offsets) model.AddRow(offset);
        model.EndLoad();
        QTRY_COMPARE(model.rowCount(), kRows);
        const int rows[] = {0, 1, 1023, 1024, 1025, 2047, 2048, kRows - 1, 5, 1500, 1499, 1501, 700};
        for (int r : rows) {
            QCOMPARE(model.GetCellText(r, 0), QString::number(r));
            QCOMPARE(model.GetCellText(r, 1), QString::fromStdString("row " + std::string(size_t(r % 7), '*') +
                                                                      std::to_string(r)));
            QCOMPARE(model.GetCellText(r, 2), QString("long %1").arg(r));
        }
        QCOMPARE(model.GetCellText(kRows, 0), QString());
    }

private:
    static QRect Geo(QWidget* view, const char* name) {
        QWidget* w = view->findChild<QWidget*>(name);
        return w ? w->geometry() : QRect(-1, -1, -1, -1);
    }
    static QRect Button(QWidget* view, uint32_t id) {
        return Geo(view, QString("WizardButton%1").arg(id).toLatin1().constData());
    }
    void CheckLayout(CWizardView* view) {
        const int cx = view->width(), cy = view->height();
        switch (view->GetPosition()) {
        case kViewFirst: {
            const auto l = layout::FirstViewLayout(cx, cy);
            QCOMPARE(Button(view, ID_FILE_SELECT), l.rcSelect);
            QCOMPARE(Button(view, ID_FILE_RECOVER), l.rcRecover);
            QCOMPARE(Geo(view, "FileName32778"), l.rcFileName);
            QCOMPARE(Geo(view, "Hint32779"), l.rcHint);
            QCOMPARE(Geo(view, "Sql2000_32789"), l.rcSql2000);
            QCOMPARE(Geo(view, "Sql2005_32790"), l.rcSql2005);
            const int m = (cy / 8) * 4;
            QCOMPARE(l.rcSelect, QRect(cx - 240, cy - 60, 114, 41));
            QCOMPARE(l.rcRecover, QRect(cx - 120, cy - 60, 114, 41));
            QCOMPARE(l.rcHint, QRect(180, m - 65, cx - 195, 30));
            QCOMPARE(l.rcFileName, QRect(180, m - 10, cx - 195, 20));
            QCOMPARE(l.rcSql2000, QRect(180, m + 20, 100, 30));
            QCOMPARE(l.rcSql2005, QRect(180, m + 50, 100, 30));
            QCOMPARE(Geo(view, "Sql2008_32791"), l.rcSql2008);
            // The third choice sits below the second, as far below it as that one is below the first.
            QCOMPARE(l.rcSql2008, QRect(180, m + 80, 150, 30));
            break;
        }
        case kViewRepairing: {
            const auto l = layout::RepairingLayout(cx, cy);
            QCOMPARE(Geo(view, "Progress32780"), l.rcProgress);
            QCOMPARE(Geo(view, "Status32779"), l.rcStatus);
            QCOMPARE(Button(view, ID_STOP), l.rcStop);
            QCOMPARE(Geo(view, "Group32779"), l.rcGroup);
            QCOMPARE(l.rcGroup, QRect(180, 4 * (cy / 8) - 10, cx / 4 + cx / 6 + cx / 8 + 40, 120));
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(Geo(view, QString("Counter%1").arg(i).toLatin1().constData()), l.rcValue[i]);
                QCOMPARE(Geo(view, QString("CounterLabel%1").arg(i).toLatin1().constData()), l.rcLabel[i]);
            }
            QCOMPARE(l.rcProgress, QRect(180, 3 * (cy / 8), cx - 360, 30));
            QCOMPARE(l.rcStatus, QRect(180, 3 * (cy / 8) - 20, cx / 2, 20));
            QCOMPARE(l.rcStop, QRect(cx - 93, cy - 60, 87, 41));
            QCOMPARE(l.rcLabel[3], QRect(cx / 4 + 200, 4 * (cy / 8) + 30, cx / 6, 20));
            QCOMPARE(l.rcLabel[6], QRect(200, 4 * (cy / 8) + 70, cx / 8, 20));
            QCOMPARE(l.rcValue[3], QRect(cx / 4 + cx / 6 + 200, 4 * (cy / 8) + 30, cx / 8, 20));
            break;
        }
        case kViewPreview: {
            const auto l = layout::PreviewLayout(cx, cy);
            QCOMPARE(Geo(view, "RecordList32783"), l.rcList);
            QCOMPARE(Button(view, ID_SHIFT_BACK), l.rcBack);
            QCOMPARE(Button(view, ID_FILE_SAVE_RECOVERED), l.rcGoToSave);
            QCOMPARE(l.rcList, QRect(0, 0, cx, cy - 53));
            QCOMPARE(l.rcBack, QRect(cx - 212, cy - 47, 100, 41));
            QCOMPARE(l.rcGoToSave, QRect(cx - 106, cy - 47, 100, 41));
            break;
        }
        case kViewSaving: {
            const auto l = layout::SavingLayout(cx, cy);
            QCOMPARE(Geo(view, "Destination32778"), l.rcField);
            QCOMPARE(Button(view, ID_SHIFT_BACK), l.rcBack);
            QCOMPARE(Button(view, ID_FILE_SAVE_RECOVERED), l.rcSave);
            QCOMPARE(Geo(view, "Label32779"), l.rcLabel);
            QCOMPARE(Geo(view, "Browse32785"), l.rcBrowse);
            const int m = (cy / 8) * 4;
            QCOMPARE(l.rcBack, QRect(cx - 186, cy - 60, 87, 41));
            QCOMPARE(l.rcSave, QRect(cx - 93, cy - 60, 87, 41));
            QCOMPARE(l.rcLabel, QRect(180, m - 30, cx - 285, 16));
            QCOMPARE(l.rcField, QRect(180, m - 10, cx - 285, 20));
            QCOMPARE(l.rcBrowse, QRect(cx - 100, m - 12, 80, 24));
            break;
        }
        case kViewSavingProgress: {
            const auto l = layout::SavingProgressLayout(cx, cy);
            QCOMPARE(Geo(view, "Progress32786"), l.rcProgress);
            QCOMPARE(Geo(view, "Steps32787"), l.rcSteps);
            QCOMPARE(Button(view, ID_STOP), l.rcStop);
            QCOMPARE(l.rcProgress, QRect(180, 3 * (cy / 8), cx - 360, 30));
            QCOMPARE(l.rcSteps, QRect(180, 4 * (cy / 8), cx - 360, 120));
            QCOMPARE(l.rcStop, QRect(cx - 93, cy - 60, 87, 41));
            break;
        }
        case kViewSavedStatus: {
            const auto l = layout::SavedStatusLayout(cx, cy);
            QCOMPARE(Button(view, ID_SHIFT_BACK), l.rcBack);
            QCOMPARE(Button(view, ID_OPEN_FOLDER), l.rcOpen);
            // The link sizes itself to its text; where it starts is the layout's.
            QCOMPARE(Geo(view, "HyperLink32779").topLeft(), l.rcLink.topLeft());
            QCOMPARE(l.rcBack, QRect(cx - 186, cy - 60, 87, 41));
            QCOMPARE(l.rcOpen, QRect(cx - 93, cy - 60, 87, 41));
            QCOMPARE(l.rcLink, QRect(200, 165, cx - 210, 30));
            break;
        }
        }
    }
    desktoptest::CPrivateProfile m_profile;
};

QTEST_MAIN(CDesktopCoreTest)
#include "core_tests.moc"
