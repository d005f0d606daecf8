// The deleted rows in the desktop program: "Include deleted rows" in the Save view looks for
// them and saves them, and the table tree then shows "Deleted rows (N)" under each table with
// some, whose preview gives their values and their source.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "CommandIds.h"
#include "DataView.h"
#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLView.h"
#include "RecordListModel.h"
#include "SaveBackend.h"
#include "SavedStatusView.h"
#include "SavingView.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"

using namespace tarnwick;
using namespace tarnwick::cmd;

namespace {
// Milliseconds for the QTRY macros. It is an upper limit, not a delay: they return as soon as
// their condition holds.
constexpr int kWait = 30000;
// Its Advr table holds one ghost record and 55 whole records in freed page space.
const char* kClassifieds = "852__mnmpradeep__Flea-Market__Classifieds.mdf";
}  // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function, so the profile
// is shared while the program is started anew each time.
class CDesktopDeletedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
    }
    void init() {
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
    }
    // Runs after a failed or skipped test too, so the deleted rows setting is switched off again
    // whichever way the test ended.
    void cleanup() {
        SetIncludeDeletedRows(false);
        QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running");
    }

    void saveWithDeletedRowsThenPreviewThem() {
        const QString path = QString(TARNWICK_REALDATA_DIR) + "/" + kClassifieds;
        if (!QFileInfo::exists(path)) QSKIP("real database files are not present");
        // The prepared answer is set for the select command alone and cleared right after it,
        // before the local path it points to goes away.
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        // The preview being active does not mean its records are there, so the test also waits
        // until the loading flag is clear and the load thread count is zero.
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        // A recovery does not look for them by itself.
        QVERIFY(tree->findItems("Deleted rows", Qt::MatchStartsWith | Qt::MatchRecursive).isEmpty());

        // The same command does two jobs: from the preview it leads to the Save view, and given
        // again there it runs the save.
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QCheckBox* include = Saving()->GetDeletedRowsChoice();
        QCOMPARE(include->text(), QString("Include deleted rows"));
        QVERIFY(!include->isChecked());
        QVERIFY(include->geometry().top() > Saving()->GetCsvChoice()->geometry().bottom());
        include->setChecked(true);
        // The folder is deleted when this object goes out of scope, so it must outlive the checks
        // on the saved files.
        QTemporaryDir tmp;
        Saving()->GetDestinationField()->setText(tmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        const QString out = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
        QVERIFY2(QFileInfo(out + "/Deleted rows/Advr.bcp").isFile(), qPrintable(out));
        QVERIFY(QFileInfo(out + "/Deleted rows/Schema.sql").isFile());

        // Back to the tables: the entries are there now.
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        // The size check comes before first(), which must not be called on an empty list.
        const auto advr = tree->findItems("Advr", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(advr.size(), 1);
        QCOMPARE(advr.first()->childCount(), 1);
        QTreeWidgetItem* deleted = advr.first()->child(0);
        // The total is the sum of the sources in the tooltip: 1 ghost record + 55 freed slots + 0
        // from freed pages = 56.
        QCOMPARE(deleted->text(0), QString("Deleted rows (56)"));
        QCOMPARE(deleted->toolTip(0), QString("1 ghost records, 55 freed slots, 0 from freed pages"));
        // A table without deleted rows has no entry.
        const auto payment = tree->findItems("Payment", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(payment.size(), 1);
        QCOMPARE(payment.first()->childCount(), 0);

        tree->setCurrentItem(deleted);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        // The idle check above would pass at once if loading had not begun yet, so the row count
        // is waited for as well.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 56, kWait);
        const int last = model->columnCount() - 1;
        QCOMPARE(model->GetHeadings().at(last), QString("recovered_from"));
        QStringList sources;
        for (int r = 0; r < model->rowCount(); ++r) sources << model->GetCellText(r, last);
        // 1 + 55 accounts for all 56 rows, so no row can carry any other source text.
        QCOMPARE(sources.count("ghost record"), 1);
        QCOMPARE(sources.count("freed slot"), 55);

        // Saved again without the box: the live rows only.
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDeletedRowsChoice()->setChecked(false);
        // A fresh folder keeps the first save's "Deleted rows" out of the check below.
        QTemporaryDir plain;
        Saving()->GetDestinationField()->setText(plain.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        const QString again = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
        // Finding the live table's file first shows that the save wrote something, so the missing
        // folder means more than an empty output.
        QVERIFY(QFileInfo(again + "/Advr.bcp").isFile());
        QVERIFY(!QFileInfo::exists(again + "/Deleted rows"));
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    // The cast is unchecked, so the view position and the class must agree.
    CDataView* Preview() const { return static_cast<CDataView*>(m_pApp->GetView(kViewPreview)); }
    CSavingView* Saving() const { return static_cast<CSavingView*>(m_pApp->GetView(kViewSaving)); }

    // Declared before m_pApp and therefore destroyed after it.
    desktoptest::CPrivateProfile m_profile;
    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
};

QTEST_MAIN(CDesktopDeletedTest)
#include "deleted_tests.moc"
