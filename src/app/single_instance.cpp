#include "app/single_instance.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace pelmo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAnswerTimeout = std::chrono::seconds(5);
// The message: every file followed by a NUL byte, then one more NUL byte.
// The answer: "OK\n" once the files are taken.
constexpr char kEnd = '\0';
// A sender has its answer within kAnswerTimeout or gives up: a connection
// still open after that is closed, and no more than this many are kept
// open at once (idle ones would use up the program's file descriptors).
constexpr int kMaxConnections = 16;

// The same name for every start with this state folder, short enough for a
// socket's path.
std::string nameFor(const std::string& stateFolder)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : stateFolder)
        hash = (hash ^ c) * 1099511628211ULL;
    char name[40];
    std::snprintf(name, sizeof name, "PelmoPlayer-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// A folder this user owns and nobody else may enter.
bool isPrivateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// `folder` made (its parent must exist) or found as this user's alone.
bool makePrivateFolder(const std::string& folder)
{
    struct stat st {};
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return isPrivateFolder(st) || ::chmod(folder.c_str(), 0700) == 0;
}

// A folder of this user's home that no other user can take: the cache
// folder, when the home and the cache folder are the user's own.
std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    struct stat st {};
    if (!home || home[0] != '/' || ::stat(home, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 022) != 0)
        return {};
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string caches = cache && cache[0] == '/' ? cache : std::string(home) + "/.cache";
    // The cache folder is the user's to set up: made if missing, never changed.
    if ((::mkdir(caches.c_str(), 0700) != 0 && errno != EEXIST) || ::lstat(caches.c_str(), &st) != 0
        || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        return {};
    const std::string folder = caches + "/PelmoPlayer";
    return makePrivateFolder(folder) ? folder : std::string();
}

// True when the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Makes the socket's sends and receives give up at `deadline`.
void setDeadline(int fd, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    const long long micros = std::max<long long>(left.count(), 1000);
    const timeval limit{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Opens `path` (made with `mode` if it is missing) and takes its lock; -1
// when it cannot be opened or another process holds it (`busy`). A file
// unlinked by its last holder between the open and the lock is opened anew,
// so that a holder may remove its lock file as it ends.
int takeLock(const std::string& path, int access, mode_t mode, bool& busy)
{
    busy = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), access | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

} // namespace

SingleInstance::SingleInstance(const std::string& stateFolder, QObject* parent)
    : QObject(parent), stateFolder_(stateFolder), name_(nameFor(stateFolder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // The lock files go while they are still held: a start that opened one
    // meanwhile finds it unlinked once it has the lock, and opens it anew.
    if (stateLockFd_ >= 0) {
        ::unlink((stateFolder_ + "/PelmoPlayer.lock").c_str());
        ::close(std::exchange(stateLockFd_, -1));
    }
    if (lockFd_ >= 0) {
        delete std::exchange(server_, nullptr);
        ::unlink((folder_ + "/" + name_ + ".lock").c_str());
        ::close(std::exchange(lockFd_, -1));
    }
}

std::string SingleInstance::privateFolder(std::string& problem)
{
    struct stat st {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && isPrivateFolder(st))
        return runtime;
    // No runtime folder (su, cron, some remote logins), or one that is not
    // this user's alone: a folder in the home, which no other user can take
    // first, if the socket's path fits there.
    if (std::string folder = homeFolder(); !folder.empty() && folder.size() + 40 < sizeof(sockaddr_un::sun_path))
        return folder;
    // Else /tmp, which is shared: the folder must be this user's own.
    const std::string folder = "/tmp/PelmoPlayer-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "フォルダ " + folder + " を作成できません";
        return {};
    }
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        problem = "フォルダ " + folder + " は別のユーザーのものです";
        return {};
    }
    if (!isPrivateFolder(st) && ::chmod(folder.c_str(), 0700) != 0) {
        problem = "フォルダ " + folder + " を作成できません";
        return {};
    }
    return folder;
}

SingleInstance::Claim SingleInstance::claim()
{
    folder_ = privateFolder(problem_);
    if (folder_.empty())
        return Claim::Failed;
    const std::string lockPath = folder_ + "/" + name_ + ".lock";
    bool busy = false;
    lockFd_ = takeLock(lockPath, O_RDWR, 0600, busy);
    if (lockFd_ < 0) {
        if (busy)
            return Claim::Running;
        problem_ = "ファイル " + lockPath + " を作成できません";
        return Claim::Failed;
    }
    // The state folder's own lock keeps other users' players (and this
    // user's under another runtime folder) off the same files. The kernel
    // releases it when its holder ends, however it ends: whatever the file
    // holds (empty, damaged, written on another machine) is no matter. Read
    // access is enough to take it, so other users meet it too; a lock that
    // cannot be made at all (a read-only folder) is no matter either: the
    // one above keeps this user's starts apart.
    const std::string statePath = stateFolder_ + "/PelmoPlayer.lock";
    stateLockFd_ = takeLock(statePath, O_RDONLY, 0644, busy);
    if (busy) {
        problem_ = "別の PelmoPlayer がフォルダ " + stateFolder_ + " を使っています (" + statePath + ")";
        return Claim::Failed;
    }
    return Claim::Held;
}

bool SingleInstance::handOver(const Files& files)
{
    std::string message;
    for (const std::string& file : files) {
        message += file;
        message += kEnd;
    }
    message += kEnd;
    const std::string path = folder_ + "/" + name_ + ".socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        problem_ = "ソケット " + path + " を開けません";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    problem_ = "動いている PelmoPlayer が応答しません";
    // The first program may still be starting: its socket comes a little later.
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    while (Clock::now() < deadline) {
        const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.get() < 0)
            return false;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // The paths go only to a program of this user.
        if (!peerIsThisUser(socket.get())) {
            problem_ = "ソケット " + path + " は別のユーザーのものです";
            return false;
        }
        setDeadline(socket.get(), deadline);
        for (std::size_t sent = 0; sent < message.size();) {
            const ssize_t n = ::send(socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        std::string answer;
        char buffer[64];
        while (answer.find('\n') == std::string::npos) {
            const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (answer.rfind("OK", 0) != 0)
            return false;
        problem_.clear();
        return true;
    }
    return false;
}

namespace {

// One sender's connection: its bytes until the message is complete, then
// the answer. It ends when the sender closes it or its time is over.
class HandOverConnection final : public QObject {
public:
    // The files reach `apply` in `owner`'s event loop.
    HandOverConnection(int fd, std::function<void(const SingleInstance::Files&)> apply, QObject* owner,
                       QObject* parent)
        : QObject(parent), fd_(fd), apply_(std::move(apply)), owner_(owner),
          reading_(fd, QSocketNotifier::Read, this)
    {
        connect(&reading_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kAnswerTimeout, this, [this] { end(); });
    }
    HandOverConnection(const HandOverConnection&) = delete;
    HandOverConnection& operator=(const HandOverConnection&) = delete;
    ~HandOverConnection() override { ::close(fd_); }

private:
    void read()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                end();
                return;
            }
            buffer_.append(chunk, n);
        }
        // Complete when it ends in the empty name: two NULs, or one alone.
        const bool complete = buffer_.endsWith(QByteArray(2, kEnd)) || buffer_ == QByteArray(1, kEnd);
        if (!complete)
            return;
        SingleInstance::Files files;
        for (const QByteArray& name : buffer_.chopped(1).split(kEnd))
            if (!name.isEmpty())
                files.push_back(name.toStdString());
        buffer_.clear();
        // Not inside the socket's own notification: what the files lead to
        // may end this connection or run for a while. Queued before the
        // answer, so that whatever comes after the sender has its answer (a
        // signal that ends the program) comes after the files too.
        QMetaObject::invokeMethod(owner_, [apply = apply_, files] { apply(files); }, Qt::QueuedConnection);
        // Three bytes on a fresh local socket: the send buffer takes them.
        static constexpr char kAnswer[] = "OK\n";
        while (::send(fd_, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
        }
    }

    void end()
    {
        reading_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    std::function<void(const SingleInstance::Files&)> apply_;
    QObject* owner_;
    QSocketNotifier reading_;
    QByteArray buffer_;
};

// The listening socket: takes each connection of this user's programs, up
// to kMaxConnections at once; it removes its socket file as it goes.
class HandOverServer final : public QObject {
public:
    HandOverServer(int fd, std::string path, std::function<void(const SingleInstance::Files&)> apply,
                   QObject* parent)
        : QObject(parent), fd_(fd), path_(std::move(path)), apply_(std::move(apply)),
          accepting_(fd, QSocketNotifier::Read, this)
    {
        connect(&accepting_, &QSocketNotifier::activated, this, [this] { accept(); });
    }
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;
    ~HandOverServer() override
    {
        ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    void accept()
    {
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            if (connections_ >= kMaxConnections || !peerIsThisUser(fd)) {
                ::close(fd);
                continue;
            }
            ++connections_;
            auto* connection = new HandOverConnection(fd, apply_, parent(), this);
            connect(connection, &QObject::destroyed, this, [this] { --connections_; });
        }
    }

    int fd_;
    std::string path_;
    std::function<void(const SingleInstance::Files&)> apply_;
    QSocketNotifier accepting_;
    // Connections of senders open now.
    int connections_ = 0;
};

} // namespace

void SingleInstance::listen(std::function<void(const Files&)> apply)
{
    const std::string path = folder_ + "/" + name_ + ".socket";
    const auto fail = [&path](int error) {
        std::fprintf(stderr, "PelmoPlayer: ソケット %s を開けません (%s)\n", path.c_str(), std::strerror(error));
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        fail(ENAMETOOLONG);
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fail(errno);
        return;
    }
    // We hold the lock: a socket left behind is a crashed program's. The
    // folder is this user's alone; the socket is too.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        fail(error);
        return;
    }
    server_ = new HandOverServer(fd, path, std::move(apply), this);
}

} // namespace pelmo
