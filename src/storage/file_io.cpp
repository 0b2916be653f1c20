#include "storage/file_io.h"

#include "base/error.h"
#include "base/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <memory>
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

int openRegularFile(const std::string& path)
{
    // Non-blocking, so that a FIFO or a device cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

std::string readFile(const std::string& path, std::size_t limit)
{
    Fd fd(openRegularFile(path));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > limit)
        throw cannotOpenError(path);
    std::string bytes;
    if (st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw cannotOpenError(path);
        if (n == 0)
            break;
        // A file that grows while it is read is held to the limit too.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            throw cannotOpenError(path);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

SafeFile::SafeFile(const std::string& path, NoTemporaryFile fallback) : path_(path), target_(writeTarget(path))
{
    // An existing target must be a regular file writable by us, as an
    // in-place write would need; nothing here may block on a FIFO or device.
    struct stat old {};
    exists_ = ::stat(target_.c_str(), &old) == 0;
    if (exists_) {
        if (!S_ISREG(old.st_mode))
            throw cannotCreateError(path_);
        Fd probe(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (probe.get() < 0)
            throw cannotCreateError(path_);
        mode_ = old.st_mode & 07777;
        uid_ = old.st_uid;
        gid_ = old.st_gid;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
    // The folder part as a path of its own: "." for a bare name, "/" for the root.
    folder_ = target_.find('/') == std::string::npos ? "." : std::string(folderOf(target_));
    temp_ = folder_ + "/." + std::string(fileNameOf(target_)) + ".XXXXXX";
    if (folder_.empty())
        folder_ = "/";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES && exists_ && fallback == NoTemporaryFile::RewritesInPlace) {
        // A writable file in a folder we may not write (lyrics beside songs
        // in a read-only music folder): no temporary file can be made, so
        // the file is rewritten in place, truncated first, then synced. A
        // crash in between leaves it short; there is no safer way here.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        inPlace_ = true;
    }
    if (fd_ < 0)
        throw cannotCreateError(path_);
}

SafeFile::~SafeFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        if (!inPlace_)
            ::unlink(temp_.c_str());
    }
}

void SafeFile::send(std::string_view bytes)
{
    if (!writeAll(fd_, bytes))
        throw writeError();
    // The disk starts on these bytes now, while the rest is being made:
    // the sync at the commit then waits for little more than the last
    // piece. It only starts the writing; the commit's sync is what makes
    // the file safe.
    ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    sent_ += bytes.size();
}

void SafeFile::flush()
{
    if (used_ == 0)
        return;
    send(std::string_view(buffer_.get(), used_));
    used_ = 0;
}

void SafeFile::writeBeyondBuffer(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (capacity_ < kBufferLimit && used_ + bytes.size() <= kBufferLimit) {
        const std::size_t capacity = std::min(kBufferLimit, std::max({used_ + bytes.size(), 2 * capacity_, std::size_t{4096}}));
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ > 0)
            std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
        write(bytes);
        return;
    }
    flush();
    if (bytes.size() >= capacity_) {
        send(bytes);
        return;
    }
    write(bytes);
}

void SafeFile::commit()
{
    flush();
    if (::fsync(fd_) != 0)
        throw writeError();
    if (inPlace_) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (::fchmod(fd_, mode_) != 0)
        throw cannotCreateError(path_);
    if (exists_ && (uid_ != ::geteuid() || gid_ != ::getegid())) {
        // Only root can give the file back to its owner; the content matters more.
        if (::fchown(fd_, uid_, gid_) != 0) {
        }
    }
    ::close(fd_);
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        throw cannotCreateError(path_);
    }
    // Make the rename itself durable.
    Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

void writeFileSafely(const std::string& path, std::string_view bytes, NoTemporaryFile fallback)
{
    SafeFile file(path, fallback);
    file.write(bytes);
    file.commit();
}

bool isTemporaryNameOf(std::string_view name, std::string_view target)
{
    constexpr std::size_t kSuffix = 6;
    if (name.size() != target.size() + 2 + kSuffix || name[0] != '.' || name.substr(1, target.size()) != target
        || name[1 + target.size()] != '.')
        return false;
    for (char c : name.substr(name.size() - kSuffix))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

int removeLeftoverTemporaryFiles(const std::string& folder, std::string_view name)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isTemporaryNameOf(entry->d_name, name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace pelmo
