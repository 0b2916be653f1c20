#include "storage/file_io.h"

#include "core/error.h"
#include "core/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Where a write to `path` lands: the target of a symbolic link, else the path.
std::string writeTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return path;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string readFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw cannotOpenError(path);
    std::string bytes;
    if (st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw cannotOpenError(path);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void writeFileSafely(const std::string& path, std::string_view bytes)
{
    const std::string target = writeTarget(path);

    // An existing target must be writable by us, as an in-place write would need.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        Fd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (probe.get() < 0)
            throw cannotCreateError(path);
    }

    // The folder part as a path of its own: "." for a bare name, "/" for the root.
    std::string folder = target.find('/') == std::string::npos ? "." : std::string(folderOf(target));
    std::string temp = folder + "/." + std::string(fileNameOf(target)) + ".XXXXXX";
    if (folder.empty())
        folder = "/";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw cannotCreateError(path);

    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const auto fail = [&](Error error) {
        fd.reset();
        ::unlink(temp.c_str());
        throw error;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        fail(writeError());
    if (::fchmod(fd.get(), mode) != 0)
        fail(cannotCreateError(path));
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Only root can give the file back to its owner; the content matters more.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
    }
    fd.reset();
    if (::rename(temp.c_str(), target.c_str()) != 0)
        fail(cannotCreateError(path));

    // Make the rename itself durable.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace pelmo
