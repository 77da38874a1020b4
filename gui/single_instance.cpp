#include "gui/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace qvr {

namespace {

// How long a start waits for a running QVR that accepted the connection to
// take the request. A window busy with a dialog still answers at once: its
// event loop runs.
constexpr int kAnswerWaitMs = 10000;
constexpr int kConnectWaitMs = 2000;
constexpr int kLockWaitMs = 10000;
constexpr char kAccepted = 'A';
// A request is a few paths; anything far bigger is no request.
constexpr qint64 kRequestLimit = 4 << 20;

} // namespace

TSingleInstance::TSingleInstance(const QString& socketPath, QObject* parent) : QObject(parent), fPath(socketPath) {}

TSingleInstance::~TSingleInstance()
{
    if (fServer)
        fServer->close(); // removes the socket file
}

QString TSingleInstance::DefaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/qvr-%1").arg(::getuid());
    QDir().mkpath(folder);
    return folder + QStringLiteral("/qvr.socket");
}

TSingleInstance::TStart TSingleInstance::Start(const TStartRequest& request, QString* problem)
{
    // Two starts at the same moment: the lock lets one of them become the
    // first before the other looks.
    QLockFile lock(fPath + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        *problem = QStringLiteral("cannot lock %1.lock; running without taking files from later starts").arg(fPath);
        return Alone;
    }
    QLocalSocket socket;
    socket.connectToServer(fPath);
    if (socket.waitForConnected(kConnectWaitMs))
        return HandOver(socket, request, problem) ? HandedOver : Alone;
    // Nobody listens: a socket file left by a QVR that ended without
    // removing it (a crash, kill -9) is taken over.
    QLocalServer::removeServer(fPath);
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!fServer->listen(fPath)) {
        *problem = QStringLiteral("cannot listen on %1: %2").arg(fPath, fServer->errorString());
        delete fServer;
        fServer = nullptr;
        return Alone;
    }
    connect(fServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return First;
}

bool TSingleInstance::HandOver(QLocalSocket& socket, const TStartRequest& request, QString* problem)
{
    {
        QDataStream out(&socket);
        out << request.Encode();
    }
    socket.flush();
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerWaitMs)) {
            *problem = QStringLiteral("the running QVR did not answer");
            return false;
        }
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    if (answer != kAccepted) {
        *problem = QStringLiteral("the running QVR did not take the files");
        return false;
    }
    return true;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        if (socket->bytesAvailable() > 0)
            ReadRequest(socket);
    }
}

void TSingleInstance::ReadRequest(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kRequestLimit) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.startTransaction();
    QByteArray bytes;
    in >> bytes;
    if (!in.commitTransaction())
        return; // not all there yet
    const std::optional<TStartRequest> request = TStartRequest::Decode(bytes);
    if (!request) {
        socket->abort();
        return;
    }
    socket->putChar(kAccepted);
    socket->flush();
    socket->disconnectFromServer();
    // The other start is answered first; the window then deals with the
    // files, which may show a dialog.
    QMetaObject::invokeMethod(this, [this, request = *request] { emit Received(request); }, Qt::QueuedConnection);
}

} // namespace qvr
