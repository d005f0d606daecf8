#include "KitFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>

namespace tarnwick::kit {

CKitFrame::CKitFrame(QWidget* parent) : QMainWindow(parent) {
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

bool CKitFrame::CreateStatusBar() {
    m_pStatusBar = new CKitStatusBar(this);
    return m_pStatusBar != nullptr;
}

void CKitFrame::CreateCommandBars() { m_pCommandBars = new CKitCommandBars(this); }

void CKitFrame::InstallDockingPanes() { m_pPaneManager = new CKitDockingPaneManager(this); }

CKitStatusBar::CKitStatusBar(QMainWindow* frame) : QObject(frame), m_pFrame(frame) {
    QStatusBar* bar = frame->statusBar();
    bar->setObjectName("StatusBar59393");
    auto makeIndicator = [bar](const QString& text) {
        auto* l = new QLabel(text, bar);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance("SCRLX") + 6);
        bar->addPermanentWidget(l);
        return l;
    };
    m_pCaps = makeIndicator("CAP");
    m_pNum = makeIndicator("NUM");
    m_pScroll = makeIndicator("SCRL");
    SetLockState(Qt::Key_CapsLock, false);
    SetLockState(Qt::Key_NumLock, false);
    SetLockState(Qt::Key_ScrollLock, false);
    // A prompt ends when the pointer leaves its command: then the idle text returns.
    QObject::connect(bar, &QStatusBar::messageChanged, this, [this](const QString& m) {
        if (m.isEmpty()) ShowIdle();
    });
    ShowIdle();
    qApp->installEventFilter(this);
}

void CKitStatusBar::ShowIdle() { m_pFrame->statusBar()->showMessage(m_strActivity.isEmpty() ? QString("Ready") : m_strActivity); }

void CKitStatusBar::SetActivity(const QString& text) {
    if (text == m_strActivity) return;
    const bool idle = m_pFrame->statusBar()->currentMessage() == (m_strActivity.isEmpty() ? QString("Ready") : m_strActivity);
    m_strActivity = text;
    // A command prompt being shown stays; the activity follows when it ends.
    if (idle) ShowIdle();
}

QString CKitStatusBar::GetMessageText() const { return m_pFrame->statusBar()->currentMessage(); }

void CKitStatusBar::SetLockState(int key, bool on) {
    QLabel* l = key == Qt::Key_CapsLock ? m_pCaps : key == Qt::Key_NumLock ? m_pNum : m_pScroll;
    bool& state = key == Qt::Key_CapsLock ? m_bCaps : key == Qt::Key_NumLock ? m_bNum : m_bScroll;
    state = on;
    // An indicator that is off keeps its place but shows no text, as status bars do.
    l->setEnabled(on);
    l->setStyleSheet(on ? QString() : QString("color: transparent;"));
}

bool CKitStatusBar::GetLockState(int key) const {
    return key == Qt::Key_CapsLock ? m_bCaps : key == Qt::Key_NumLock ? m_bNum : m_bScroll;
}

bool CKitStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock) &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat() && watched == QApplication::focusWidget())
            SetLockState(key, !GetLockState(key));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarnwick::kit
