#pragma once
// The application object: start-up (one instance), the UI font, the document, the frame and
// the six wizard views, and the switch between views.
#include <QFont>
#include <QObject>
#include <QString>
#include <memory>

#include "WizardTransitions.h"

class CMainFrame;
class COstrelTarnwickSQLDoc;
class CWizardView;
namespace tarnwick {
class CSingleInstance;
}

class COstrelTarnwickSQLApp : public QObject {
    Q_OBJECT
public:
    COstrelTarnwickSQLApp();
    ~COstrelTarnwickSQLApp() override;

    // False ends the process at once (a second instance, or a frame that could not be made).
    bool InitInstance(bool checkSingleInstance = true);
    // Tears down what InitInstance made; the frame's close normally does it.
    void ExitInstance();

    CWizardView* ShiftView(uint32_t directionId);
    CWizardView* GetView(int position) const;
    CWizardView* GetActiveView() const;
    int GetActiveViewPosition() const { return m_nActive; }

    COstrelTarnwickSQLDoc* GetDocument() const { return m_pDoc.get(); }
    CMainFrame* GetFrame() const { return m_pFrame; }
    const QFont& GetUIFont() const { return m_fontUI; }
    QString GetStartDirectory() const { return m_strStartDirectory; }
    // What a second start says before it exits.
    static QString AnotherInstanceMessage();

    static COstrelTarnwickSQLApp* Get();
    // Brings the frame to the front, as a second start asks.
    void ActivateFrame();
    // Tests: how many times the frame was brought to the front.
    int GetActivationCountForTesting() const { return m_nActivations; }
    // The program the exit hands the remaining work files to; tests name the built program.
    static void SetCleanupProgramForTesting(const QString& program);

private:
    QString m_strStartDirectory;
    QFont m_fontUI;
    std::unique_ptr<tarnwick::CSingleInstance> m_pInstance;
    int m_nActivations = 0;
    std::unique_ptr<COstrelTarnwickSQLDoc> m_pDoc;
    CMainFrame* m_pFrame = nullptr;
    CWizardView* m_pViews[tarnwick::kViewCount] = {};
    int m_nActive = tarnwick::kViewFirst;
};
