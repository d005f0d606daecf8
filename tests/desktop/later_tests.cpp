// The wizard on a real file of a SQL Server 2008-or-later server: the boot page picks the third
// format choice, the preview shows the 2008 date type as ISO text, and the export writes it.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "CommandIds.h"
#include "DataView.h"
#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "RecordListModel.h"
#include "SaveBackend.h"
#include "pages/ByteOrder.h"
#include "SavedStatusView.h"
#include "SavingView.h"
#include "Settings.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

#include <sqlite3.h>

#include <QDir>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::cmd;

namespace {
constexpr int kWait = 30000;
const char* kClassifieds = "852__mnmpradeep__Flea-Market__Classifieds.mdf";

QString ReadUtf16(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}
}  // namespace

class CDesktopLaterTest : public QObject {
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
    void cleanup() { QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running"); }

    void thirdChoiceLooksLikeTheOthers() {
        QRadioButton* later = First()->GetSql2008();
        QCOMPARE(later->text(), QString("SQL 2008 or later"));
        QCOMPARE(later->font(), First()->GetSql2005()->font());
        QCOMPARE(later->palette().color(QPalette::WindowText), First()->GetSql2005()->palette().color(QPalette::WindowText));
        QCOMPARE(later->geometry().top(), First()->GetSql2005()->geometry().top() + 30);
        // One choice at a time across all three.
        later->setChecked(true);
        QVERIFY(!First()->GetSql2000()->isChecked());
        QVERIFY(!First()->GetSql2005()->isChecked());
    }

    void recoverPreviewAndSaveA2016File() {
        const QString path = QString(TARNWICK_REALDATA_DIR) + "/" + kClassifieds;
        if (!QFileInfo::exists(path)) QSKIP("real database files are not present");
        First()->GetSql2000()->setChecked(true);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        // dbi_version 852: the boot page chooses the third format without asking.
        QVERIFY(First()->GetSql2008()->isChecked());
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QCOMPARE(Active(), int(kViewRepairing));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        QCOMPARE(CPregressStatus::GetState(), 1);
        QCOMPARE(CPregressStatus::GetTableCount(), 8);
        QCOMPARE(CPregressStatus::GetRecordsCount(), 97);

        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QVERIFY(root);
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        QVERIFY2(names.contains("Payment"), qPrintable(names.join(",")));
        // The server's own objects (negative ids) are not user tables.
        QVERIFY2(!names.contains("trace_xe_action_map"), qPrintable(names.join(",")));
        QCOMPARE(names.size(), 8);

        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QApplication::processEvents();
        const auto items = tree->findItems("Payment", Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        tree->setCurrentItem(items.first());
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 6, kWait);
        QCOMPARE(model->columnCount(), 5);
        QCOMPARE(model->GetHeadings().at(2), QString("ExpiryDate"));
        // The counts, then the table's one index: its clustered primary key.
        QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(),
                 QString("No of Rows:\t6\nNo of Columns:\t5\nIndexes:\n"
                         "  PK__Payment__3214EC0763A9D363: PRIMARY KEY CLUSTERED (Id)"));
        // Its date column in ISO 8601, as Tools > Option can set the preview's dates.
        SetPreviewDatesIso(true);
        m_pApp->GetDocument()->UpdateAllViews();
        QStringList dates;
        for (int r = 0; r < model->rowCount(); ++r) dates << model->GetCellText(r, 2);
        SetPreviewDatesIso(false);
        QVERIFY2(dates.contains("2017-02-20"), qPrintable(dates.join(",")));

        QTemporaryDir tmp;
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->setText(tmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        const QString out = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
        QVERIFY(QFileInfo(out).isDir());
        const QString schema = ReadUtf16(out + "/Schema.sql");
        QVERIFY2(schema.contains("[ExpiryDate] [date] NULL"), qPrintable(schema.left(400)));
        const QString payment = ReadUtf16(out + "/Payment.bcp");
        QVERIFY2(payment.contains("\t2017-02-20\t"), qPrintable(payment.left(200)));
        QCOMPARE(payment.count("\r\n"), 6);
        // Nothing was lost or guessed: no report beside the scripts.
        QVERIFY(!QFileInfo::exists(out + "/Recovery report.txt"));
    }

    // A copy that lost a page of its column catalog: the tables come back under rebuilt
    // columns, the Summary pane says so, and the saved folder holds the recovery report.
    void saveOfADamagedFileWritesTheRecoveryReport() {
        const QString original = QString(TARNWICK_REALDATA_DIR) + "/" + kClassifieds;
        if (!QFileInfo::exists(original)) QSKIP("real database files are not present");
        QTemporaryDir work;
        const QString path = work.path() + "/Damaged.mdf";
        QFile in(original);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        int zeroed = 0;
        for (qsizetype p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.constData()) + p * 8192;
            // The syscolpars page that holds Payment's columns (object 41, a system unit).
            if (page[1] != 1 || ferrox::LoadU16(page + 6) >= 256 || ferrox::LoadU32(page + 24) != 41) continue;
            if (!QByteArray(reinterpret_cast<const char*>(page), 8192).contains(QByteArray("E\0x\0p\0i\0r\0y\0D", 13)))
                continue;
            std::fill_n(bytes.data() + p * 8192, 8192, '\0');
            ++zeroed;
        }
        QCOMPARE(zeroed, 1);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        const auto items = tree->findItems("Payment", Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        tree->setCurrentItem(items.first());
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        const QString summary = m_pApp->GetFrame()->GetSummaryEdit()->toPlainText();
        QVERIFY2(summary.contains("Lost or guessed:\n  - its column definitions are lost; its columns were rebuilt"),
                 qPrintable(summary));

        QTemporaryDir tmp;
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetOutputFolderChoice()->setChecked(true);
        Saving()->GetDestinationField()->setText(tmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        const QString folder = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
        QFile report(folder + "/Recovery report.txt");
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY2(text.contains("Payment") && text.contains("rebuilt with their types"), qPrintable(text.left(800)));
        QVERIFY2(text.contains("Recovered with losses or guesses:"), qPrintable(text.left(800)));

        // Saved as CSV files, the folder holds the same account beside them.
        m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QTemporaryDir csvTmp;
        Saving()->GetCsvChoice()->setChecked(true);
        Saving()->GetDestinationField()->setText(csvTmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        const QString csvFolder =
            static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
        QFile csvReport(csvFolder + "/Recovery report.txt");
        QVERIFY(csvReport.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csvReport.readAll()).contains("Recovered with losses or guesses:"));
    }

    // Save offers the output folder (the default), a SQLite database and CSV files; each choice
    // writes only its own output into the destination, and the saved view names it.
    void saveWritesTheChosenOutput() {
        const QString path = QString(TARNWICK_REALDATA_DIR) + "/" + kClassifieds;
        if (!QFileInfo::exists(path)) QSKIP("real database files are not present");
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QVERIFY(Saving()->GetOutputFolderChoice()->isChecked());

        struct STChoice {
            QRadioButton* pButton;
            const char* suffix;  // of what the saved view names
        };
        const STChoice choices[] = {{Saving()->GetSqliteChoice(), ".db"}, {Saving()->GetCsvChoice(), ""}};
        for (const STChoice& choice : choices) {
            QTemporaryDir tmp;
            choice.pButton->setChecked(true);
            Saving()->GetDestinationField()->setText(tmp.path());
            m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
            QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
            const QString out = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus))->GetOutputFolder();
            QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QFileInfo(out).fileName()});
            QVERIFY2(QFileInfo(out).fileName().startsWith("Recovered " + QString(kClassifieds)), qPrintable(out));
            QVERIFY2(out.endsWith(choice.suffix), qPrintable(out));
            if (QFileInfo(out).isDir()) {
                QFile csv(out + "/Payment.csv");
                QVERIFY(csv.open(QIODevice::ReadOnly));
                const QByteArray bytes = csv.readAll();
                QVERIFY2(bytes.startsWith("Id,"), bytes.left(80).constData());
                QCOMPARE(bytes.count("\r\n"), 7);
            } else {
                sqlite3* raw = nullptr;
                QCOMPARE(sqlite3_open_v2(out.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
                std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
                sqlite3_stmt* statement = nullptr;
                QCOMPARE(sqlite3_prepare_v2(raw, "SELECT count(*) FROM Payment", -1, &statement, nullptr), SQLITE_OK);
                QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
                QCOMPARE(sqlite3_column_int(statement, 0), 6);
                sqlite3_finalize(statement);
            }
            m_pApp->GetFrame()->OnCommand(ID_SHIFT_BACK);
            QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        }
        QVERIFY(MessageLogForTesting().texts.isEmpty());

        // A table whose rows cannot be read fails the database: the reason is shown, the wizard
        // goes back to Save, and nothing is left in the destination.
        CSqlDataContainer* container = m_pApp->GetDocument()->m_pContainer;
        auto* payment = dynamic_cast<CSqlTable*>(container->m_pObjectList->SearchNode(u"Payment"));
        QVERIFY(payment);
        QVERIFY(QFile::remove(QString::fromStdU16String(payment->m_strRecordStorePath)));
        QTemporaryDir tmp;
        Saving()->GetSqliteChoice()->setChecked(true);
        Saving()->GetDestinationField()->setText(tmp.path());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QVERIFY2(MessageLogForTesting().texts.first().contains("the rows of table [dbo].[Payment] cannot be read"),
                 qPrintable(MessageLogForTesting().texts.first()));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        MessageLogForTesting().texts.clear();
    }

    // Two schemas holding a table of one name: the tree groups the tables under their schema,
    // and each item previews its own table's rows, with the schema named in the Summary pane.
    void tablesOfOneNameInTwoSchemasShowTheirOwnRows() {
        QTemporaryDir folder;
        const QString path = folder.path();
        SetRecoveryForTesting([path](CSqlDataContainer* c) {
            desktoptest::AddTable(c, u"Orders", {{u"n", 56}}, 1, path, [](int, int) { return desktoptest::Int32(1); })
                ->SetOwnerName(u"dbo");
            desktoptest::AddTable(c, u"Orders", {{u"n", 56}}, 3, path, [](int r, int) { return desktoptest::Int32(10 + r); })
                ->SetOwnerName(u"Sales");
            return true;
        });
        First()->GetFileNameField()->setText(QCoreApplication::applicationFilePath());
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTreeWidgetItem* root = m_pApp->GetFrame()->GetTableTree()->topLevelItem(0);
        QCOMPARE(root->childCount(), 2);
        const struct {
            int nGroup;
            const char* schema;
            int nRows;
            const char* summary;
        } cases[] = {{0, "dbo", 1, "No of Rows:\t1\nNo of Columns:\t1"},
                     {1, "Sales", 3, "No of Rows:\t3\nNo of Columns:\t1\nSchema:\tSales"}};
        for (const auto& c : cases) {
            QTreeWidgetItem* group = root->child(c.nGroup);
            QCOMPARE(group->text(0), QString(c.schema));
            QCOMPARE(group->childCount(), 1);
            QCOMPARE(group->child(0)->text(0), QString("Orders"));
            m_pApp->GetFrame()->GetTableTree()->setCurrentItem(group->child(0));
            QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(Preview()->GetRecordModel()->rowCount(), c.nRows, kWait);
            QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(), QString(c.summary));
        }
    }

    void summaryPaneNamesACompressedTable() {
        QTemporaryDir folder;
        const QString path = folder.path();
        SetRecoveryForTesting([path](CSqlDataContainer* c) {
            desktoptest::AddTable(c, u"Plain", {{u"n", 56}}, 2, path, [](int r, int) { return desktoptest::Int32(r); });
            desktoptest::AddTable(c, u"Packed", {{u"n", 56}}, 3, path, [](int r, int) { return desktoptest::Int32(r); })
                ->SetCompression(CSqlTable::kPageCompression);
            CSqlTable* segments =
                desktoptest::AddTable(c, u"Segments", {{u"n", 56}}, 0, path, [](int, int) { return desktoptest::Int32(0); });
            segments->SetCompression(CSqlTable::kColumnstore);
            segments->SetCatalogRecords(7);
            CSqlTable* mended =
                desktoptest::AddTable(c, u"Mended", {{u"n", 56}}, 5, path, [](int r, int) { return desktoptest::Int32(r); });
            mended->SetPagesFoundByHeader(2);
            mended->NoteChecksumFailedPage(5);
            return true;
        });
        First()->GetFileNameField()->setText(QCoreApplication::applicationFilePath());
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        const struct {
            const char* table;
            const char* summary;
        } cases[] = {{"Plain", "No of Rows:\t2\nNo of Columns:\t1"},
                     {"Packed", "No of Rows:\t3\nNo of Columns:\t1\nCompressed:\tpage compression"},
                     {"Segments", "No of Rows:\t0\nNo of Columns:\t1\nCompressed:\tcolumnstore\nLost or guessed:\n  - it is "
                                  "stored as a columnstore, whose column segments are not decoded\n  - 7 of the 7 rows in "
                                  "the catalog did not come back"},
                     {"Mended", "No of Rows:\t5\nNo of Columns:\t1\nLost or guessed:\n  - its allocation chain is broken; 2 data "
                                "pages were found by their headers\n  - 5 rows come from 1 pages whose checksum fails"}};
        for (const auto& c : cases) {
            const auto items = tree->findItems(c.table, Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY2(!items.isEmpty(), c.table);
            tree->setCurrentItem(items.first());
            QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
            QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(), QString(c.summary));
        }
    }

    // A database of several files: the .mdf is opened, its secondary files are found beside it,
    // and the Summary pane says where the pages came from.
    void aPrimaryFileIsRecoveredWithTheFilesBesideIt() {
        RecoverThreeFiles(true, 253, "No of Rows:\t250\nNo of Columns:\t2\nSource:\tdata files: file 1 "
                                     "wizardfiles.mdf, file 3 wizardfiles_archive.ndf, file 4 wizardfiles_blobs.ndf");
    }

    // Without one of them, the pane names it and what the table lost with it.
    void aMissingSecondaryFileIsNamedWithWhatItTook() {
        RecoverThreeFiles(false, 3, "No of Rows:\t0\nNo of Columns:\t2\nLost or guessed:\n  - 1 of its pages lie outside "
                                    "the file or cannot be read\n  - 250 of the 250 rows in the catalog did not come back\n"
                                    "Source:\tdata files: file 1 wizardfiles.mdf, "
                                    "file 3 wizardfiles_archive.ndf (missing), file 4 wizardfiles_blobs.ndf\nLost with "
                                    "file 3:\t250 rows on 1 page (not found beside the primary file (looked for "
                                    "wizardfiles_archive.ndf))");
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    COstrelTarnwickSQLView* First() const { return static_cast<COstrelTarnwickSQLView*>(m_pApp->GetView(kViewFirst)); }
    CDataView* Preview() const { return static_cast<CDataView*>(m_pApp->GetView(kViewPreview)); }
    CSavingView* Saving() const { return static_cast<CSavingView*>(m_pApp->GetView(kViewSaving)); }

    void RecoverThreeFiles(bool withArchive, int records, const char* summary) {
        QTemporaryDir folder;
        const QString dir = QString(TARNWICK_WIZARD_DB_DIR);
        for (const char* name : {"wizardfiles.mdf", "wizardfiles_archive.ndf", "wizardfiles_blobs.ndf"})
            if (withArchive || QString(name) != "wizardfiles_archive.ndf")
                QVERIFY(QFile::copy(dir + "/" + name, folder.filePath(name)));
        const QString path = folder.filePath("wizardfiles.mdf");
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(&path);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SELECT);
        COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
        QVERIFY(First()->GetSql2005()->isChecked());
        m_pApp->GetFrame()->OnCommand(ID_FILE_RECOVER);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QCOMPARE(CPregressStatus::GetRecordsCount(), records);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        const auto items = tree->findItems("OldOrders", Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!items.isEmpty());
        tree->setCurrentItem(items.first());
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Preview()->GetRecordModel()->rowCount(), withArchive ? 250 : 0, kWait);
        QCOMPARE(m_pApp->GetFrame()->GetSummaryEdit()->toPlainText(), QString(summary));
    }

    desktoptest::CPrivateProfile m_profile;
    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
};

QTEST_MAIN(CDesktopLaterTest)
#include "later_tests.moc"
