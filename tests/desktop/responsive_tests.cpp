// The window keeps answering while files are thrown away: a discarded recovery's work files go
// on a thread of their own, an exit hands what is left to a detached step and frees the lock at
// once, and a second start brings the running window to the front.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "SaveBackend.h"
#include "SingleInstance.h"
#include "WorkCleanup.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SqliteOutput.h"
#include "workarea/FileManager.h"

using namespace tarnwick;

namespace {
constexpr int kWait = 30000;
// As many files as a recovery of ten thousand tables with long values leaves.
constexpr int kTables = 10000;

bool Touch(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A container of `tables` tables, each with a record store file and a long-value file in `folder`.
std::unique_ptr<CSqlDataContainer> ContainerWithFiles(const QString& folder, int tables, QStringList* files) {
    auto c = std::make_unique<CSqlDataContainer>();
    for (int i = 0; i < tables; ++i) {
        auto* t = new CSqlTable();
        t->SetName(u"T" + QString::number(i).toStdU16String());
        t->SetObjType(u"U ");
        const QString store = QDir(folder).filePath(QString("T%1.rs").arg(i));
        const QString values = store + ".lv";
        if (!Touch(store) || !Touch(values)) return nullptr;
        t->m_strRecordStorePath = store.toStdU16String();
        t->AddLongValueFile(values.toStdU16String());
        AddTail(c->m_pObjectList, static_cast<CSqlObject*>(t));
        *files << store << values;
    }
    return c;
}

int CountExisting(const QStringList& files) {
    int n = 0;
    for (const QString& f : files) n += QFileInfo::exists(f) ? 1 : 0;
    return n;
}

// A cleanup program that waits (30 s at most) until GATE exists, then runs the real one.
bool WriteGatedCleanup(const QString& path, const QString& gate) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QString script = QStringLiteral(
        "#!/bin/sh\n"
        "n=0\n"
        "while [ ! -e '%1' ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
        "exec '%2' \"$@\"\n").arg(gate, QStringLiteral(TARNWICK_PROGRAM));
    f.write(script.toUtf8());
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

}  // namespace

class CDesktopResponsiveTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
        // The work folder of these tests is a folder of their own.
        QVERIFY(m_tmpRoot.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmpRoot.path()));
        std::string folder;
        QVERIFY(CFileManager::PrepareWorkFolder(&folder, nullptr));
        m_strWorkFolder = QString::fromStdString(folder);
        COstrelTarnwickSQLApp::SetCleanupProgramForTesting(TARNWICK_PROGRAM);
    }
    void cleanupTestCase() { qputenv("TMPDIR", m_oldTmp); }
    void init() {
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
    }
    void cleanup() {
        CWorkCleanup::Get().HoldForTesting(false);
        QVERIFY(QTest::qWaitFor([] { return !CWorkCleanup::Get().IsBusy(); }, kWait));
        if (m_pApp) QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running");
    }

    // A timer of the window keeps firing while twenty thousand files are removed; the dialog
    // and the status bar follow the removal and go when it is done.
    void discardingALargeRecoveryKeepsTheWindowAnswering() {
        QTemporaryDir folder;
        QStringList files;
        std::unique_ptr<CSqlDataContainer> c = ContainerWithFiles(folder.path(), kTables, &files);
        QVERIFY(c);
        m_pApp->GetDocument()->m_pContainer = c.release();
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        // Held, the cleanup removes nothing: the choice of another file returns all the same.
        CWorkCleanup::Get().HoldForTesting(true);
        m_pApp->GetDocument()->SetFilePath(QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf");
        QCOMPARE(CountExisting(files), files.size());
        CMainFrame* frame = m_pApp->GetFrame();
        QCOMPARE(frame->statusBar()->currentMessage(), QString("Removing the work files of the previous recovery ..."));
        QProgressBar* bar = frame->GetDeleteTempFilesDialog()->GetProgress();
        QCOMPARE(bar->maximum(), files.size());
        QVERIFY(frame->GetDeleteTempFilesDialog()->isVisible());
        QTRY_VERIFY(ticks >= 5);
        const int ticksBefore = ticks;
        CWorkCleanup::Get().HoldForTesting(false);
        QTRY_COMPARE_WITH_TIMEOUT(CountExisting(files), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(frame->GetDeleteTempFilesDialog()->isHidden(), kWait);
        QVERIFY(ticks > ticksBefore);
        QCOMPARE(bar->value(), files.size());
        QCOMPARE(frame->statusBar()->currentMessage(), QString("Ready"));
    }

    // Exit does not wait for the files: it ends with the lock free, and a detached step of the
    // program removes what was left in the work folder.
    void exitLeavesTheFilesToADetachedStep() {
        QStringList files;
        std::unique_ptr<CSqlDataContainer> c = ContainerWithFiles(m_strWorkFolder, kTables, &files);
        QVERIFY(c);
        // The detached step is started through a stand-in that waits for a gate file, so that
        // the files are counted before any of them can go, however fast the step is.
        QTemporaryDir gateFolder;
        const QString gate = QDir(gateFolder.path()).filePath("open");
        const QString standIn = QDir(gateFolder.path()).filePath("gated-cleanup");
        QVERIFY(WriteGatedCleanup(standIn, gate));
        COstrelTarnwickSQLApp::SetCleanupProgramForTesting(standIn);
        m_pApp.reset();
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(true));
        app.GetDocument()->m_pContainer = c.release();
        CWorkCleanup::Get().HoldForTesting(true);
        QElapsedTimer clock;
        clock.start();
        app.ExitInstance();
        qInfo("exit with %lld files left: %lld ms", qlonglong(files.size()), qlonglong(clock.elapsed()));
        CWorkCleanup::Get().HoldForTesting(false);
        COstrelTarnwickSQLApp::SetCleanupProgramForTesting(TARNWICK_PROGRAM);
        QCOMPARE(CountExisting(files), files.size());  // nothing was removed before the exit returned
        CSingleInstance next;
        QVERIFY(next.Acquire());
        next.Release();
        QVERIFY(Touch(gate));
        QTRY_COMPARE_WITH_TIMEOUT(CountExisting(files), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_strWorkFolder).entryList({"removal-*.list"}, QDir::Files).isEmpty(), kWait);
    }

    // The detached step removes only files of the work folder, whatever its list names; a list
    // outside the work folder is refused.
    void detachedStepRemovesOnlyWorkFiles() {
        QTemporaryDir elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath("keep.txt");
        const QString inside = QDir(m_strWorkFolder).filePath("ABC-1.rs");
        const QString below = QDir(m_strWorkFolder).filePath("sub");
        QVERIFY(Touch(outside) && Touch(inside) && QDir().mkpath(below));
        const QString belowFile = QDir(below).filePath("x");
        QVERIFY(Touch(belowFile));
        const QString list = QDir(m_strWorkFolder).filePath("removal-1-1.list");
        const QByteArray text = (QStringList{outside, inside, m_strWorkFolder + "../keep", belowFile}.join('\n') + '\n').toUtf8();
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        const QString foreign = QDir(elsewhere.path()).filePath("removal-1-2.list");
        QVERIFY(QFile::copy(list, foreign));
        QCOMPARE(QProcess::execute(TARNWICK_PROGRAM, {"--remove-work-files", foreign}), 1);
        QVERIFY(QFileInfo::exists(inside));
        QCOMPARE(QProcess::execute(TARNWICK_PROGRAM, {"--remove-work-files", list}), 0);
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(!QFileInfo::exists(list));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(belowFile));
        QDir(below).removeRecursively();
    }

    // A list a detached step did not finish is taken up by the next start.
    void nextStartTakesUpALeftList() {
        const QString file = QDir(m_strWorkFolder).filePath("DEF-2.rs");
        const QString list = QDir(m_strWorkFolder).filePath("removal-1-3.list");
        QVERIFY(Touch(file));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((file + '\n').toUtf8());
        f.close();
        m_pApp.reset();
        COstrelTarnwickSQLApp app;
        QVERIFY(app.InitInstance(true));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file) && !QFileInfo::exists(list), kWait);
    }

    // A second start gives no window and no message of its own: the running window comes
    // to the front.
    void secondStartBringsTheRunningWindowToTheFront() {
        m_pApp.reset();
        COstrelTarnwickSQLApp first;
        QVERIFY(first.InitInstance(true));
        {
            COstrelTarnwickSQLApp second;
            QVERIFY(!second.InitInstance(true));
            QVERIFY(second.GetFrame() == nullptr);
        }
        QTRY_COMPARE(first.GetActivationCountForTesting(), 1);
        QVERIFY(MessageLogForTesting().texts.isEmpty());
        QVERIFY(first.GetFrame()->isVisible());
    }

    // The saving bar's measure: the bytes of the tables' record stores written out of their
    // total, by each output; it never passes the total.
    void saveMeasureCountsTheRowsWrittenOfTheirTotal() {
        QTemporaryDir folder;
        CSqlDataContainer c;
        c.m_strFilePath = u"measure.mdf";
        auto value = [](int r, int) { return desktoptest::Int32(r); };
        CSqlTable* a = desktoptest::AddTable(&c, u"A", {{u"n", 56}}, 300000, folder.path(), value);
        CSqlTable* b = desktoptest::AddTable(&c, u"B", {{u"n", 56}}, 10, folder.path(), value);
        const uint64_t sizeA = QFileInfo(QString::fromStdU16String(a->m_strRecordStorePath)).size();
        const uint64_t sizeB = QFileInfo(QString::fromStdU16String(b->m_strRecordStorePath)).size();
        const std::u16string destination = folder.path().toStdU16String();
        const std::vector<std::function<bool()>> outputs = {
            [&] {
                std::u16string written;
                std::string error;
                return CCsvOutput(&c).Write(destination, &written, &error);
            },
            [&] {
                std::string error;
                return CSqliteOutput(&c).Write(destination + u"/measure.db", &error);
            },
            [&] {
                std::u16string written;
                std::string error;
                c.m_strDestinationFolder = destination;
                return ExportRecovery(&c, destination, &written, &error);
            }};
        for (const auto& output : outputs) {
            BeginSaveMeasure(&c);
            QCOMPARE(GetSaveMeasure().nBytesToRead, sizeA + sizeB);
            QCOMPARE(GetSaveMeasure().nBytesRead, uint64_t(0));
            QVERIFY(output());
            QCOMPARE(GetSaveMeasure().nBytesRead, sizeA + sizeB);
        }
    }

private:
    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
    desktoptest::CPrivateProfile m_profile;
    QTemporaryDir m_tmpRoot;
    QByteArray m_oldTmp;
    QString m_strWorkFolder;
};

QTEST_MAIN(CDesktopResponsiveTest)
#include "responsive_tests.moc"
