/*
 * Allows one running instance per user, using a lock file and a local socket in a per-user folder.
 * Acquire takes the lock. Listen then opens the socket so later instances can reach this one.
 * HandOff is the client side a second instance runs. OnNewConnection collects each connection's
 * bytes in a buffer of its own until ParseHandOffRecord yields a record, then replies with the
 * single byte "1" and emits ArgumentReceived. Release closes the server and unlocks; the
 * destructor calls it, so a dropped object frees both.
 */
#include "shell/gui/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QPointer>

#include "foundation/trace.h"
#include "shell/core/window_startup.h"

namespace slabkit {

QString InstanceRuntimeFolder() {
    // The runtime folder is used only when the variable is set and names an existing folder;
    // otherwise the per-user temp folder below is made.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime);
    // Without a runtime folder, a private folder per user under the temp folder.
    const QString folder = QDir::tempPath() + "/slabkit-" + QString::number(::getuid());
    QDir().mkpath(folder);
    // Owner-only rights are reapplied on every call, even when the folder already existed, so
    // other users cannot read or plant the lock and socket there.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

TSingleInstance::TSingleInstance(QString name, QObject* parent) : QObject(parent) {
    // An empty name falls back to the program's lock name, so only tests that pass a name stay
    // apart from the real instance.
    if (name.isEmpty()) name = QString::fromUtf8(kInstanceLockName);
    serverName_ = InstanceRuntimeFolder() + "/" + name;
    // UserAccessOption restricts the socket file to the same user, matching the owner-only folder.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::Acquire() {
    lock_ = std::make_unique<QLockFile>(serverName_ + ".lock");
    lock_->setStaleLockTime(0);  // a lock whose process is gone is stale
    // tryLock(0) returns at once instead of waiting for the holder; on failure lock_ is dropped so
    // Release never unlocks a lock this object does not hold.
    if (lock_->tryLock(0)) return true;
    lock_.reset();
    return false;
}

bool TSingleInstance::Listen() {
    // Listen must only follow a successful Acquire: removing the socket unconditionally would
    // otherwise delete a live instance's socket. Without the removal, a stale socket file makes
    // listen fail.
    QLocalServer::removeServer(serverName_);  // a socket left by a crashed run
    if (server_.listen(serverName_)) return true;
    Trace("single instance: cannot listen on " + serverName_.toStdString());
    return false;
}

void TSingleInstance::Release() {
    server_.close();
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Each connection gets its own buffer, shared with its lambda, so partial records from
        // different senders never mix; it lives as long as the connection's lambda.
        auto buffer = std::make_shared<std::string>();
        // deleteLater on disconnect frees the socket, which also drops its lambda and the buffer
        // it holds.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            const QByteArray chunk = socket->readAll();
            buffer->append(chunk.constData(), std::size_t(chunk.size()));
            std::size_t needed = 0;
            // The record is reparsed from all bytes gathered so far on every read; when no record
            // results, `needed` drives the abort test below.
            const auto text = ParseHandOffRecord(*buffer, &needed);
            if (text) {
                // The reply is written and flushed before the signal is emitted, so the waiting
                // sender is released even if the slot takes long.
                socket->write("1", 1);
                socket->flush();
                socket->disconnectFromServer();
                emit ArgumentReceived(*text);
            } else if (buffer->size() >= 4 && (needed == 0 || buffer->size() >= needed)) {
                socket->abort();  // malformed or oversized record
            }
        });
    }
}

bool TSingleInstance::HandOff(const std::string& argument, int timeoutMs) {
    // Arguments that do not qualify for a hand-off return false without touching the socket.
    if (!IsHandOffArgument(argument)) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    const std::string record = BuildHandOffRecord(argument);
    socket.write(record.data(), qint64(record.size()));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Synchronous like the copy-data message: wait until the running window took it.
    const bool answered = socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1";
    socket.disconnectFromServer();
    return answered;
}

}  // namespace slabkit
