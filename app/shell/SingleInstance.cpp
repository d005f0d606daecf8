#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "Settings.h"

namespace tarnwick {

namespace {
const QByteArray kShowRequest = "show\n";
constexpr int kAnswerMs = 1000;
}  // namespace

CSingleInstance::CSingleInstance() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    m_strLockPath = QDir(dir).filePath(QString(kSingleInstanceName) + ".lock");
    m_strSocketPath = QDir(dir).filePath(QString(kSingleInstanceName) + ".socket");
}

CSingleInstance::~CSingleInstance() { Release(); }

bool CSingleInstance::Acquire() {
    // A lock left by a crashed instance is stale and taken over.
    m_pLock = std::make_unique<QLockFile>(m_strLockPath);
    m_pLock->setStaleLockTime(0);
    if (!m_pLock->tryLock(0)) {
        m_pLock.reset();
        return false;
    }
    // Holding the lock, a socket file still there is a crashed instance's.
    QLocalServer::removeServer(m_strSocketPath);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    // Without the socket the program still runs; a second start then only says that it runs.
    m_pServer->listen(m_strSocketPath);
    return true;
}

bool CSingleInstance::AskRunningToShow() const {
    QLocalSocket socket;
    socket.connectToServer(m_strSocketPath);
    if (!socket.waitForConnected(kAnswerMs)) return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    return sent;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            if (socket->canReadLine() && socket->readLine() == kShowRequest) emit showRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

void CSingleInstance::Release() {
    if (m_pServer) {
        m_pServer->close();
        delete m_pServer;
        m_pServer = nullptr;
    }
    m_pLock.reset();
}

}  // namespace tarnwick
