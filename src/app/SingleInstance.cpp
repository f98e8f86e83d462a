/*
 * Passes a command-line item from one process to another over a local socket and waits for a
 * one-byte answer. The sending side, handOff, blocks at each step and needs no running event loop.
 * The receiving side is driven by signals once listen has claimed the name: accept filters the
 * peers, and read gathers bytes until a message is whole, answers it and passes the item to the
 * callback.
 */
#include "app/SingleInstance.h"

#include "platform/ipc/InstanceMessage.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace zb {

namespace {

// The peer's user id from the kernel; none when it cannot be told.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    const auto fd = socket->socketDescriptor();
    // A failed query counts as a foreign user, so accept drops the peer.
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

} // namespace

QString SingleInstance::defaultSocketName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath("zembrolite.socket");
    return QDir(QDir::tempPath()).filePath(QString("zembrolite-%1.socket").arg(getuid()));
}

SingleInstance::SingleInstance(QString socketName, std::function<void(const QString&)> received,
                               QObject* parent)
    : QObject(parent), socketName_(std::move(socketName)), received_(std::move(received)),
      server_(new QLocalServer(this)) {
    // Only the owner may connect to the socket file.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    server_->close();
}

// Each of the three waits gets the full timeout, so with the default of 1500 ms a call can block
// for about 4500 ms.
bool SingleInstance::handOff(const QString& socketName, const QString& item, int timeoutMilliseconds) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    socket.write(ipc::encode({item}));
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    // The running program answers with one byte once it has taken the message.
    if (!socket.waitForReadyRead(timeoutMilliseconds)) return false;
    return socket.read(1) == "1";
}

bool SingleInstance::listen() {
    if (server_->listen(socketName_)) return true;
    // Nobody answers on an existing socket: a program that ended without removing it.
    QLocalSocket probe;
    probe.connectToServer(socketName_);
    // An answer means a live listener owns the name. Removing its socket file would leave it
    // running but unreachable, so this must return before removeServer.
    if (probe.waitForConnected(300)) return false;
    QLocalServer::removeServer(socketName_);
    return server_->listen(socketName_);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Connected ahead of the user check so that a refused socket is freed too when abort
        // disconnects it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        // A peer that never completes its message is dropped.
        QTimer::singleShot(3000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that arrived before the connection above raise no new signal by themselves.
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    // A partial message is kept on its own socket, so simultaneous peers never mix their bytes.
    QByteArray bytes = socket->property("zbReceived").toByteArray();
    bytes += socket->readAll();
    if (bytes.size() > ipc::maxInstanceMessage + 64) {
        socket->abort();
        return;
    }
    if (ipc::needsMore(bytes)) {
        socket->setProperty("zbReceived", bytes);
        return;
    }
    const auto message = ipc::decode(bytes);
    socket->setProperty("zbReceived", QByteArray());
    if (!message) {
        socket->abort();
        return;
    }
    // Answered before the callback runs, so slow work there cannot make the sender time out.
    socket->write("1");
    socket->flush();
    socket->disconnectFromServer();
    if (received_) received_(message->item);
}

} // namespace zb
