#pragma once
// The one running instance per user: a lock file and, beside it, a local socket on which a
// second start asks the running one to come to the front instead of starting a window of
// its own. Both live in the user's runtime folder (private to the user).
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace tarnwick {

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    CSingleInstance();
    ~CSingleInstance() override;

    // True when this process is now the instance; else another one holds the lock.
    bool Acquire();
    // A second start: asks the running instance to show its window. False when it did not
    // answer (it is ending, or hangs).
    bool AskRunningToShow() const;
    void Release();

signals:
    void showRequested();

private:
    void OnConnection();
    QString m_strLockPath;
    QString m_strSocketPath;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer* m_pServer = nullptr;
};

}  // namespace tarnwick
