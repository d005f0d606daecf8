#pragma once
// The set-up every desktop suite shares: a profile of its own for the run, and the program
// started afresh with the test hooks of the engine, the export and the dialogs in their
// neutral state.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Dialogs.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLView.h"
#include "SaveBackend.h"
#include "Settings.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"

namespace desktoptest {

// Settings and the instance lock live in folders of this run, never in the user's.
class CPrivateProfile {
public:
    bool IsValid() const { return m_profileDir.isValid() && m_runtimeDir.isValid(); }
    // True when the settings now open in the run's own folder.
    bool Install() {
        using namespace tarnwick;
        if (!IsValid()) return false;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profileDir.path());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        // The step that removes the work files at exit is the program's own: started as the test
        // binary, it would run the suite's set-up and leave its folders behind.
        COstrelTarnwickSQLApp::SetCleanupProgramForTesting(TARNWICK_PROGRAM);
        return CreateProfileSettings()->fileName().startsWith(m_profileDir.path());
    }

private:
    QTemporaryDir m_profileDir;
    QTemporaryDir m_runtimeDir;
};

// Wizard flags and settings cleared, messages logged instead of shown.
inline void ResetProgramState() {
    using namespace tarnwick;
    ResetWizardFlags();
    CreateProfileSettings()->clear();
    MessageLogForTesting() = STMessageLog{true, true, {}, {}};
}

// The program as a user starts it, with the real engine and export, every question declined and
// no file dialog answer; null when it does not start.
inline std::unique_ptr<COstrelTarnwickSQLApp> StartProgram() {
    using namespace tarnwick;
    ResetProgramState();
    SetRecoveryForTesting({});
    SetExportForTesting({});
    CDlgConformation::SetAutoAnswerForTesting([] { return int(QDialog::Rejected); });
    COstrelTarnwickSQLView::SetFileDialogAnswerForTesting(nullptr);
    auto app = std::make_unique<COstrelTarnwickSQLApp>();
    if (!app->InitInstance(false)) return nullptr;
    app->GetFrame()->resize(1024, 768);
    QApplication::processEvents();
    return app;
}

// A dark desktop theme, as a user's dark style sets it before the program starts.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230), button(60, 60, 64);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(70, 70, 74));
    p.setColor(QPalette::Mid, QColor(50, 50, 54));
    p.setColor(QPalette::Dark, QColor(25, 25, 28));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    return p;
}

// Where the pictures of the screenshot tests go: TARNWICK_SHOTS_DIR when set, else the build's
// screenshot folder.
inline QString ScreenshotDir() { return qEnvironmentVariable("TARNWICK_SHOTS_DIR", TARNWICK_SCREENSHOT_DIR); }

// Waits until the program's worker threads have ended, then closes the program; false, with
// the program left running, when they did not end in time.
inline bool StopProgram(std::unique_ptr<COstrelTarnwickSQLApp>& app, int nWaitMs) {
    using namespace tarnwick;
    if (!QTest::qWaitFor([] { return CWorkerRegistry::Get().AllDone(); }, nWaitMs)) return false;
    CWorkerRegistry::Get().Reap();
    app.reset();
    return true;
}

}  // namespace desktoptest
