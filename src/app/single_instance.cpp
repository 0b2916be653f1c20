#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdint>

namespace pelmo {

namespace {

constexpr int kAnswerTimeoutMs = 5000;
// The message: every file followed by a NUL byte, then one more NUL byte.
// The answer: "OK\n" once the files are taken.
constexpr char kEnd = '\0';

// A socket path short enough for the system, and the same for every start
// with this state folder: the user's runtime folder and a hash of the folder.
QString serverNameFor(const std::string& stateFolder)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : stateFolder)
        hash = (hash ^ c) * 1099511628211ULL;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/PelmoPlayer-%1.socket").arg(hash, 16, 16, QLatin1Char('0'));
}

} // namespace

SingleInstance::SingleInstance(const std::string& stateFolder, QObject* parent)
    : QObject(parent), lock_(QFile::decodeName(QByteArray::fromStdString(stateFolder + "/PelmoPlayer.lock"))),
      serverName_(serverNameFor(stateFolder))
{
    // Held for the program's whole life: only a process that is gone frees it.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::claim()
{
    if (lock_.tryLock(0))
        return true;
    // A lock that cannot even be made (a read-only folder) protects nothing.
    return lock_.error() != QLockFile::LockFailedError;
}

bool SingleInstance::handOver(const Files& files)
{
    QByteArray message;
    for (const std::string& file : files) {
        message.append(file.data(), static_cast<qsizetype>(file.size()));
        message.append(kEnd);
    }
    message.append(kEnd);
    // The first program may still be starting: its socket comes a little later.
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            answer += socket.readAll();
        return answer.startsWith("OK");
    }
    return false;
}

void SingleInstance::listen(std::function<void(const Files&)> apply)
{
    // We hold the lock: a socket left behind is a crashed program's.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_))
        return;
    connect(server_, &QLocalServer::newConnection, this, [this, apply] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, apply] {
                *buffer += socket->readAll();
                // Complete when it ends in the empty name: two NULs, or one alone.
                const bool complete = buffer->endsWith(QByteArray(2, kEnd)) || *buffer == QByteArray(1, kEnd);
                if (!complete)
                    return;
                Files files;
                for (const QByteArray& name : buffer->chopped(1).split(kEnd))
                    if (!name.isEmpty())
                        files.push_back(name.toStdString());
                buffer->clear();
                socket->write("OK\n");
                socket->flush();
                // Not inside the socket's own signal: what the files lead
                // to may close the socket or run for a while.
                QMetaObject::invokeMethod(this, [apply, files] { apply(files); }, Qt::QueuedConnection);
            });
        }
    });
}

} // namespace pelmo
