// What the program says when things go wrong: a save that could not write its output ends on
// the file and the system's reason, never on "File saved to the location"; a stopped save says
// what it left; a file that is no SQL Server data file ends on a message on the first view;
// Enter in a path field acts once; a folder or manual the desktop cannot open is named.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeySequenceEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "CommandIds.h"
#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "Dialogs.h"
#include "HyperLink.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "OstrelTarnwickSQLView.h"
#include "RegManager.h"
#include "SavedStatusView.h"
#include "SavingProgressView.h"
#include "SavingView.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TextColours.h"
#include "TinyMount.h"
#include "WorkFolderTrap.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"
#include "kit/KitCommandBars.h"
#include "kit/KitCustomizeSheet.h"
#include "kit/KitWizardButton.h"
#include "catalog/SqlDataContainer.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::cmd;

namespace {
constexpr int kWait = 30000;

// Root reads every file whatever its mode. For the length of this object the calling thread,
// and only it, gives up the two capabilities that let it (Linux keeps them per thread), so a
// file of mode 000 refuses it as it refuses any other user.
class CNoReadOverride {
public:
    CNoReadOverride() {
        if (::geteuid() != 0) {
            m_bBound = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            m_strWhy = std::string("cannot read this thread's capabilities: ") + std::strerror(errno);
            return;
        }
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &m_header, lowered) != 0) {
            m_strWhy = std::string("cannot lower this thread's capabilities: ") + std::strerror(errno);
            return;
        }
        m_bLowered = m_bBound = true;
    }
    ~CNoReadOverride() {
        if (m_bLowered) ::syscall(SYS_capset, &m_header, m_saved);
    }
    CNoReadOverride(const CNoReadOverride&) = delete;
    CNoReadOverride& operator=(const CNoReadOverride&) = delete;
    bool IsBound() const { return m_bBound; }
    const std::string& Why() const { return m_strWhy; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_bLowered = false;
    bool m_bBound = false;
    std::string m_strWhy;
};
const QString kChooseAgain = "\r\nPlease select the SQL Server database file using [Select file] and click [Recover].";

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
}  // namespace

class CDesktopTruthTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
    }
    void init() {
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
        ShellOpenLogForTesting() = STShellOpenLog{true, {}, false};
    }
    void cleanup() {
        SetRecoveryForTesting({});
        QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running");
    }

    void saveThatCannotWriteEndsOnItsReason_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("folderLeft");
        QTest::newRow("read-only file system") << "ro" << "Read-only file system" << false;
        QTest::newRow("full file system") << "full" << "No space left on device" << true;
        QTest::newRow("folder under a regular file") << "file" << "Not a directory" << false;
    }
    // The export is the real one: nothing stands in for the file system's answer.
    void saveThatCannotWriteEndsOnItsReason() {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        QFETCH(bool, folderLeft);
        QTemporaryDir tmp;
        const QString destination = where == "file" ? tmp.filePath("plain/out") : tmp.filePath("mount");
        std::unique_ptr<testmount::CTinyMount> mount;
        if (where == "file") {
            WriteBytes(tmp.filePath("plain"), "a file, not a folder");
        } else {
            QVERIFY(QDir().mkdir(destination));
            mount = std::make_unique<testmount::CTinyMount>(QFile::encodeName(destination).toStdString(), "64k", where == "ro");
            if (!mount->IsMounted()) QSKIP(mount->Why().c_str());
        }
        RecoverRows(tmp.path(), 6000);  // about 80 KB of data file: more than the full file system holds
        Save(destination);
        // Below a regular file the folder is asked for first, and cannot be made.
        const int messages = where == "file" ? 2 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), messages, kWait);
        if (where == "file") QCOMPARE(MessageLogForTesting().texts.first(), "Create " + destination + "?");
        const QString message = MessageLogForTesting().texts.last();
        QCOMPARE(MessageLogForTesting().icons.last(), QMessageBox::Critical);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.contains(destination), qPrintable(message));
        QCOMPARE(Active(), int(kViewSaving));
        if (where != "file") QVERIFY2(message.startsWith("The recovered database was not saved: cannot write "), qPrintable(message));
        const QStringList left = QDir(destination).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(left.size(), folderLeft ? 1 : 0);
        // A destination that failed is not offered again.
        QVERIFY(CRegManager(m_pApp->GetStartDirectory()).GetSaveLocation() != destination);
        if (folderLeft) {
            const QString marker = ReadText(destination + "/" + left.first() + "/INCOMPLETE.txt");
            QVERIFY2(marker.contains(reason), qPrintable(marker));
            QVERIFY2(marker.contains("Missing or incomplete:\n"), qPrintable(marker));
            QVERIFY2(message.contains("INCOMPLETE.txt"), qPrintable(message));
        }
    }

    void stoppedSaveSaysWhatItLeft() {
        QTemporaryDir tmp;
        RecoverRows(tmp.path(), 3);
        g_gateSave.Pause();  // held at the export's first report
        const int holds = g_gateSave.GetHoldCount();
        Save(tmp.filePath("out"));
        QTRY_VERIFY_WITH_TIMEOUT(g_gateSave.GetHoldCount() > holds, kWait);
        MessageLogForTesting().texts.clear();  // the question whether to make the folder
        CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Accepted); });
        static_cast<CSavingProgressView*>(m_pApp->GetView(kViewSavingProgress))->OnStop();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QCOMPARE(MessageLogForTesting().texts.size(), 1);
        const QString message = MessageLogForTesting().texts.first();
        const QStringList left = QDir(tmp.filePath("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(left.size(), 1);
        const QString folder = tmp.filePath("out/" + left.first());
        QVERIFY2(message.startsWith("Saving was stopped. "), qPrintable(message));
        QVERIFY2(message.contains(" in " + folder + "."), qPrintable(message));
        QVERIFY2(message.contains("INCOMPLETE.txt"), qPrintable(message));
        const QString marker = ReadText(folder + "/INCOMPLETE.txt");
        QVERIFY2(marker.contains("Reason: the save was stopped."), qPrintable(marker));
        QVERIFY2(marker.contains("  T.bcp\n"), qPrintable(marker));  // the data file is among the missing
    }

    void fileThatIsNoDataFileEndsOnTheFirstView_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("0 bytes") << QByteArray() << "the file is empty (0 bytes)";
        QTest::newRow("text") << QByteArray("CREATE TABLE t (a int)\r\nGO\r\n").repeated(4000)
                              << "it is a text file, not database pages";
        QTest::newRow("too short") << QByteArray(4096, '\0') << "the file is too short (4096 bytes";
        QTest::newRow("no boot page") << QByteArray(12 * 8192, '\0') << "page 9 is not a boot page";
    }
    // The real engine runs: only what it does with such a file counts.
    void fileThatIsNoDataFileEndsOnTheFirstView() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("given.mdf");
        WriteBytes(path, content);
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewFirst), kWait);
        const QString message = MessageLogForTesting().texts.first();
        QVERIFY2(message.startsWith("Nothing was recovered from \"" + path + "\": it is not a SQL Server data file"),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QTRY_VERIFY_WITH_TIMEOUT(CWorkerRegistry::Get().AllDone(), kWait);
        QCOMPARE(Active(), int(kViewFirst));
    }

    void unreadableFileNamesTheSystemsReason() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("locked.mdf");
        WriteBytes(path, QByteArray(12 * 8192, '\0'));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // The file is opened on this thread, when Recover is pressed: as root, this thread alone
        // gives up reading past a file's mode while it does.
        const CNoReadOverride bound;
        if (!bound.IsBound()) QSKIP(bound.Why().c_str());
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QCOMPARE(MessageLogForTesting().texts.size(), 1);
        QVERIFY2(MessageLogForTesting().texts.first().startsWith("You may not read \"" + path + "\": "),
                 qPrintable(MessageLogForTesting().texts.first()));
        QCOMPARE(Active(), int(kViewFirst));
    }

    void workFolderThatCannotBeWrittenEndsOnTheFirstView_data() {
        QTest::addColumn<int>("trap");
        QTest::newRow("full") << int(testmount::EWorkFolderTrap::kFull);
        QTest::newRow("read-only") << int(testmount::EWorkFolderTrap::kReadOnly);
        QTest::newRow("read-only work folder") << int(testmount::EWorkFolderTrap::kReadOnlyWithFolder);
    }
    // The real engine on a writer-made database: rows that could not reach the work folder are
    // never previewed as if they were all there.
    void workFolderThatCannotBeWrittenEndsOnTheFirstView() {
        QFETCH(int, trap);
        QTemporaryDir tmp;
        const testmount::CWorkFolderTrap folder(QFile::encodeName(tmp.path()).toStdString(),
                                                testmount::EWorkFolderTrap(trap), "64k");
        if (!folder.IsReady()) QSKIP(folder.Why().c_str());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(folder.Path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        const QString path = QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2000.mdf";
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(MessageLogForTesting().texts.size(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(CWorkerRegistry::Get().AllDone(), kWait);
        const QString message = MessageLogForTesting().texts.first();
        QVERIFY2(message.startsWith("The recovery of \"" + path + "\" failed"), qPrintable(message));
        QVERIFY2(message.contains(QString::fromStdString(folder.WorkFolder())), qPrintable(message));
        QVERIFY2(message.contains(QString::fromStdString(folder.Reason())), qPrintable(message));
        QCOMPARE(Active(), int(kViewFirst));
    }

    // The field's own Enter and the view's default button once answered the same key.
    void enterInAPathFieldActsOnce() {
        QTemporaryDir tmp;
        First()->GetFileNameField()->setText(tmp.filePath("missing.mdf"));
        QTest::keyClick(First()->GetFileNameField(), Qt::Key_Return);
        QCOMPARE(MessageLogForTesting().texts, QStringList{"No such file: \"" + tmp.filePath("missing.mdf") + "\"." + kChooseAgain});
        QCOMPARE(Active(), int(kViewFirst));

        MessageLogForTesting().texts.clear();
        RecoverRows(tmp.path(), 1);
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        WriteBytes(tmp.filePath("plain"), "x");
        Saving()->GetDestinationField()->setText(tmp.filePath("plain/out"));
        QTest::keyClick(Saving()->GetDestinationField(), Qt::Key_Enter);
        // One question, one answer: the folder is asked for once and cannot be made.
        QCOMPARE(MessageLogForTesting().texts.size(), 2);
        QCOMPARE(MessageLogForTesting().texts.first(), "Create " + tmp.filePath("plain/out") + "?");
        QVERIFY2(MessageLogForTesting().texts.last().contains("could not be created: Not a directory"),
                 qPrintable(MessageLogForTesting().texts.last()));
        QCOMPARE(Active(), int(kViewSaving));
    }

    // A desktop without a file opener: the user is told where the folder and the manual are.
    void openerFailuresNameThePath() {
        QTemporaryDir tmp;
        RecoverRows(tmp.path(), 1);
        QVERIFY(QDir().mkpath(tmp.filePath("out")));
        Save(tmp.filePath("out"));
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        auto* saved = static_cast<CSavedStatusView*>(m_pApp->GetView(kViewSavedStatus));
        const QString out = saved->GetOutputFolder();
        QVERIFY(QFileInfo(out).isDir());
        QVERIFY(!QFileInfo::exists(out + "/INCOMPLETE.txt"));  // a finished save leaves no marker
        m_pApp->GetFrame()->repaint();
        QApplication::processEvents();
        ShellOpenLogForTesting().bFail = true;
        CHyperLink* link = saved->GetLink();
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
        m_pApp->GetFrame()->OnCommand(ID_OPEN_FOLDER);
        m_pApp->GetFrame()->OnCommand(ID_HELP);
        const QStringList texts = MessageLogForTesting().texts;
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0], CannotOpenMessage(out));
        QCOMPARE(texts[1], CannotOpenMessage(out));
        QVERIFY2(texts[2].startsWith("The help file could not be opened. \""), qPrintable(texts[2]));
        QVERIFY2(texts[2].contains("Tarnwick for SQL Database.html\" could not be opened"), qPrintable(texts[2]));
        QVERIFY2(CannotOpenMessage(out).contains("\"" + out + "\""), qPrintable(CannotOpenMessage(out)));
    }

    void summaryPaneIsReadOnlyAndBreaksBetweenWords() {
        QPlainTextEdit* summary = m_pApp->GetFrame()->GetSummaryEdit();
        // One name longer than the pane is wide: it overflows whole rather than being cut.
        const QString text = "Schema:\tSales\nNote:\tnumbered consignments awaiting customs_clearance_of_the_overnight_freight "
                             "and more";
        summary->setPlainText(text);
        summary->setFocus();
        QTest::keyClicks(summary, "typed");
        QTest::keyClick(summary, Qt::Key_Backspace);
        QCOMPARE(summary->toPlainText(), text);
        summary->resize(QFontMetrics(summary->font()).horizontalAdvance("consignments awaiting") + 30, 300);
        summary->show();
        QApplication::processEvents();
        const QTextBlock note = summary->document()->lastBlock();
        QTextLayout* layout = note.layout();
        QVERIFY(layout && layout->lineCount() > 1);
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QChar last = note.text().at(line.textStart() + line.textLength() - 1);
            QVERIFY2(last == ' ' || last == '\t', qPrintable(note.text().mid(line.textStart(), line.textLength())));
        }
    }

    void fileChooserStartsWhereTheFileIs() {
        QTemporaryDir tmp;
        const struct {
            QString strCurrent;
            QString strFolder;
        } cases[] = {
            {tmp.filePath("typed.mdf"), tmp.path()},  // the file need not exist, its folder does
            {tmp.filePath("gone/typed.mdf"), QDir::homePath()},
            {QString(), QDir::homePath()},
            {"\"" + tmp.filePath("a.bak") + "\" \"/elsewhere/b.bak\"", tmp.path()},  // several: the first one's
        };
        for (const auto& c : cases) {
            QFileDialog dlg;
            COstrelTarnwickSQLView::PrepareFileDialog(dlg, c.strCurrent);
            QCOMPARE(dlg.directory().absolutePath(), QDir(c.strFolder).absolutePath());
            QCOMPARE(dlg.nameFilters(), (QStringList{"SQL Server data files and backups (*.mdf *.ndf *.bak)", "All files (*)"}));
            // A backup's stripes, or a full backup and its differential, are chosen together.
            QCOMPARE(dlg.fileMode(), QFileDialog::ExistingFiles);
        }
    }

    void labelsReadOnTheTheme_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(0, 0, 0);
        QTest::newRow("dark") << QColor(32, 32, 36) << QColor(230, 230, 230);
    }
    // The program's blue labels on a dark window colour cannot be read.
    void labelsReadOnTheTheme() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        const QPalette before = QApplication::palette();
        QPalette theme = before;
        theme.setColor(QPalette::Window, window);
        theme.setColor(QPalette::WindowText, text);
        theme.setColor(QPalette::ButtonText, text);
        QVERIFY(desktoptest::StopProgram(m_pApp, kWait));
        QApplication::setPalette(theme);
        m_pApp = desktoptest::StartProgram();
        QApplication::setPalette(before);
        QVERIFY(m_pApp);
        const struct {
            int nView;
            const char* strName;
        } labels[] = {{kViewFirst, "Hint32779"},      {kViewFirst, "Sql2000_32789"}, {kViewFirst, "Sql2008_32791"},
                      {kViewRepairing, "CounterLabel0"}, {kViewRepairing, "Counter0"},    {kViewSaving, "Label32779"}};
        for (const auto& l : labels) {
            auto* w = m_pApp->GetView(l.nView)->findChild<QWidget*>(l.strName);
            QVERIFY2(w, l.strName);
            const double ratio = ContrastRatio(w->palette().color(QPalette::WindowText), window);
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: contrast %2").arg(l.strName).arg(ratio)));
        }
        // The wizard buttons draw a light face of their own in every theme: their captions
        // read on that face, not on the window.
        for (int v = 0; v < kViewCount; ++v)
            for (auto* button : m_pApp->GetView(v)->findChildren<kit::CKitWizardButton*>()) {
                const double ratio = ContrastRatio(button->GetTextColor(), QColor(226, 236, 250));
                QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: contrast %2").arg(button->text()).arg(ratio)));
            }
    }

    // At the smallest size the frame allows, and a little above it, every view's controls lie
    // inside it, apart from one another (a group holds its own), with room for their texts.
    void nothingOverlapsAtTheMinimumSize() {
        CMainFrame* frame = m_pApp->GetFrame();
        frame->show();
        frame->resize(100, 100);
        QApplication::processEvents();
        const QSize smallest = frame->size();
        QVERIFY2(smallest.width() > 100 && smallest.height() > 100, "the frame has no minimum size");
        for (const QSize grow : {QSize(0, 0), QSize(37, 0), QSize(0, 41), QSize(90, 70)}) {
            frame->resize(smallest + grow);
            for (int position : {kViewFirst, kViewRepairing, kViewPreview, kViewSaving, kViewSavingProgress, kViewSavedStatus}) {
                while (Active() != position) m_pApp->ShiftView(Active() < position ? ID_SHIFT_NEXT : ID_SHIFT_BACK);
                QApplication::processEvents();
                QWidget* view = m_pApp->GetView(position);
                const QString where = QString("%1 at %2x%3").arg(view->objectName()).arg(view->width()).arg(view->height());
                QList<QWidget*> controls;
                for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (!w->isHidden() && !w->isWindow()) controls.append(w);
                for (QWidget* a : controls) {
                    QVERIFY2(view->rect().contains(a->geometry()), qPrintable(where + ": " + a->objectName() + " is cut off"));
                    // The wizard buttons are drawn artwork of a fixed size; labels and choices follow the width.
                    if (qobject_cast<QLabel*>(a) || qobject_cast<QRadioButton*>(a))
                        QVERIFY2(a->sizeHint().width() <= a->width(),
                                 qPrintable(where + ": the text of " + a->objectName() + " does not fit"));
                    for (QWidget* b : controls) {
                        if (a == b || a->geometry().contains(b->geometry()) || b->geometry().contains(a->geometry())) continue;
                        QVERIFY2(!a->geometry().intersects(b->geometry()),
                                 qPrintable(where + ": " + a->objectName() + " overlaps " + b->objectName()));
                    }
                }
            }
            while (Active() != kViewFirst) m_pApp->ShiftView(ID_SHIFT_BACK);
        }
    }

    void lastFileAndWindowSurviveARestart() {
        QTemporaryDir tmp;
        RecoverRows(tmp.path(), 1);
        CMainFrame* frame = m_pApp->GetFrame();
        frame->setGeometry(QRect(QPoint(40, 30), QSize(900, 650)));
        QApplication::processEvents();
        const QRect placed = frame->geometry();
        frame->SaveFrameState();
        QVERIFY(desktoptest::StopProgram(m_pApp, kWait));
        // Started as a user starts it again: nothing cleared in between.
        m_pApp = std::make_unique<COstrelTarnwickSQLApp>();
        QVERIFY(m_pApp->InitInstance(false));
        QApplication::processEvents();
        QCOMPARE(First()->GetFileNameField()->text(), QCoreApplication::applicationFilePath());
        QCOMPARE(m_pApp->GetFrame()->geometry().size(), placed.size());
        const auto settings = CreateProfileSettings();
        QCOMPARE(settings->value(kLastFileKey).toString(), QCoreApplication::applicationFilePath());
        QVERIFY(!settings->value(kWindowGeometryKey).toByteArray().isEmpty());
    }

    // The destination of a save is offered again after a restart, and every recovered file is in
    // File > Recent Files, the latest first, at most eight; one chosen there is chosen as by
    // Select, on the first view only.
    void destinationAndRecentFilesSurviveARestart() {
        QTemporaryDir tmp;
        RecoverRows(tmp.path(), 1);
        const QString destination = tmp.filePath("kept");
        QVERIFY(QDir().mkpath(destination));
        Save(destination);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSavedStatus), kWait);
        QStringList files;
        for (int i = 0; i < 9; ++i) files << tmp.filePath(QString("db%1%2.mdf").arg(i).arg(i == 8 ? "&co" : ""));
        for (const QString& f : files) NoteRecoveredFile(f);
        QVERIFY(desktoptest::StopProgram(m_pApp, kWait));
        m_pApp = std::make_unique<COstrelTarnwickSQLApp>();
        QVERIFY(m_pApp->InitInstance(false));
        QApplication::processEvents();
        QMenu* recent = m_pApp->GetFrame()->GetRecentFilesMenu();
        emit recent->aboutToShow();
        QStringList texts;
        for (QAction* a : recent->actions()) texts << a->text();
        QCOMPARE(texts.size(), kMaxRecentFiles);
        QCOMPARE(texts.first(), "&1 " + tmp.filePath("db8&&co.mdf"));
        QCOMPARE(texts.last(), "&8 " + files[1]);
        QVERIFY(recent->isEnabled());
        recent->actions()[2]->trigger();
        QCOMPARE(First()->GetFileNameField()->text(), files[6]);
        QCOMPARE(m_pApp->GetDocument()->GetFilePath(), files[6]);
        RecoverRows(tmp.path(), 1);
        m_pApp->GetFrame()->UpdateCommandUI();
        QVERIFY(!recent->isEnabled());
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        QCOMPARE(Saving()->GetDestinationField()->text(), destination);
    }

    // Customize asks before it takes a key from the command that holds it; No leaves it there.
    void customizeAsksBeforeTakingAKey() {
        auto* bars = m_pApp->GetFrame()->GetCommandBars();
        kit::CKitCustomizeSheet sheet(bars, m_pApp->GetFrame());
        sheet.SetTakeOverQuestion([&sheet](const QString& q) { return AskYesNo(&sheet, q); });
        const QKeySequence key(Qt::CTRL | Qt::Key_L);
        for (bool yes : {false, true}) {
            MessageLogForTesting() = STMessageLog{true, yes, {}, {}};
            QVERIFY(sheet.SelectCommand(ID_TOOLS_OPTION));
            sheet.GetNewKeyEdit()->setKeySequence(key);
            sheet.Assign();
            QCOMPARE(MessageLogForTesting().texts,
                     QStringList{key.toString(QKeySequence::NativeText) + " is assigned to Select. Do you want to assign it to Option instead?"});
            QCOMPARE(bars->GetShortcuts(ID_FILE_SELECT).contains(key), !yes);
            QCOMPARE(bars->GetShortcuts(ID_TOOLS_OPTION).contains(key), yes);
        }
        // A free key is taken without a question.
        MessageLogForTesting() = STMessageLog{true, true, {}, {}};
        sheet.GetNewKeyEdit()->setKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
        sheet.Assign();
        QVERIFY(MessageLogForTesting().texts.isEmpty());
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    COstrelTarnwickSQLView* First() const { return static_cast<COstrelTarnwickSQLView*>(m_pApp->GetView(kViewFirst)); }
    CSavingView* Saving() const { return static_cast<CSavingView*>(m_pApp->GetView(kViewSaving)); }

    // A recovery of one table T of the given rows, through the preview.
    void RecoverRows(const QString& folder, int rows) {
        SetRecoveryForTesting([folder, rows](CSqlDataContainer* c) {
            desktoptest::AddTable(c, u"T", {{u"n", 56}}, rows, folder, [](int r, int) { return desktoptest::Int32(r); });
            return true;
        });
        First()->GetFileNameField()->setText(QCoreApplication::applicationFilePath());
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
    }
    void Save(const QString& destination) {
        m_pApp->GetFrame()->OnCommand(ID_FILE_SAVE_RECOVERED);
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewSaving), kWait);
        Saving()->GetDestinationField()->setText(destination);
        Saving()->OnSave();
    }

    desktoptest::CPrivateProfile m_profile;
    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
};

QTEST_MAIN(CDesktopTruthTest)
#include "truth_tests.moc"
