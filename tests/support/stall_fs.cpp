// A file system of one file that hangs, as a file on a stalled network
// mount does: stall.wav (a WAVE file of one second of silence) is listed and
// stat() answers at once, but its open, or each of its reads, waits until a
// release file exists on the normal disk, or until the program is asked to
// end (SIGTERM, SIGINT, SIGHUP), which fails the waiting call with EIO.
//
//   stall_fs [--stall-in=open|read] [--stall-for=SECONDS] [--reached=PATH] RELEASE MOUNTPOINT
//
// --stall-in: where the file hangs (open by default). --stall-for: the
// stall also ends by itself that long after the first call began to wait,
// as a mount that comes back (by default only the release ends it).
// --reached: a file created once a call has begun to wait.
//
// Runs in the foreground and single-threaded: while a call waits, the whole
// file system waits with it. Mounted with auto_unmount, so that the mount
// goes away with the program even when it is killed.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kName[] = "/stall.wav";
constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBytesPerSample = 2;
constexpr std::uint32_t kDataBytes = kRate * kChannels * kBytesPerSample;
constexpr std::uint32_t kHeaderBytes = 44;
constexpr off_t kFileBytes = kHeaderBytes + kDataBytes;

const char* releasePath = nullptr;
const char* reachedPath = nullptr;
std::chrono::seconds stallFor{-1};
bool stallInRead = false;
std::string header;

void put(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
}

// The canonical 44-byte header of 16-bit PCM.
std::string waveHeader()
{
    std::string h = "RIFF";
    put(h, static_cast<std::uint32_t>(kFileBytes) - 8, 4);
    h += "WAVEfmt ";
    put(h, 16, 4);
    put(h, 1, 2);
    put(h, kChannels, 2);
    put(h, kRate, 4);
    put(h, kRate * kChannels * kBytesPerSample, 4);
    put(h, kChannels * kBytesPerSample, 2);
    put(h, 8 * kBytesPerSample, 2);
    h += "data";
    put(h, kDataBytes, 4);
    return h;
}

// Waits until the release file exists or the stall is over (0), or until
// the program is to end (-EIO).
int stall()
{
    if (reachedPath) {
        if (const int fd = ::open(reachedPath, O_WRONLY | O_CREAT, 0644); fd >= 0)
            ::close(fd);
    }
    fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
    // Over for every call at once, counted from the first that waited.
    static const auto over = std::chrono::steady_clock::now() + stallFor;
    for (;;) {
        if (::access(releasePath, F_OK) == 0)
            return 0;
        if (stallFor.count() >= 0 && std::chrono::steady_clock::now() >= over)
            return 0;
        if (fuse_session_exited(session))
            return -EIO;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int doGetattr(const char* path, struct stat* st, fuse_file_info*)
{
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kName) != 0)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = kFileBytes;
    return 0;
}

int doReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, kName + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int doOpen(const char* path, fuse_file_info* fi)
{
    if (std::strcmp(path, kName) != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    // Every read reaches this program: none is answered from the page cache.
    fi->direct_io = 1;
    return stallInRead ? 0 : stall();
}

int doRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    if (std::strcmp(path, kName) != 0)
        return -ENOENT;
    if (stallInRead) {
        if (const int stalled = stall(); stalled != 0)
            return stalled;
    }
    if (offset >= kFileBytes)
        return 0;
    size = std::min(size, static_cast<size_t>(kFileBytes - offset));
    // The header, then silence.
    std::memset(buffer, 0, size);
    if (offset < static_cast<off_t>(header.size()))
        header.copy(buffer, std::min(size, header.size() - static_cast<size_t>(offset)), static_cast<size_t>(offset));
    return static_cast<int>(size);
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--stall-in=open|read] [--stall-for=SECONDS] [--reached=PATH] RELEASE MOUNTPOINT\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--stall-in=open")
            stallInRead = false;
        else if (option == "--stall-in=read")
            stallInRead = true;
        else if (option.starts_with("--stall-for="))
            stallFor = std::chrono::seconds(std::atoi(argv[i] + std::strlen("--stall-for=")));
        else if (option.starts_with("--reached="))
            reachedPath = argv[i] + std::strlen("--reached=");
        else
            return usage(argv[0]);
    }
    if (argc - i != 2)
        return usage(argv[0]);
    releasePath = argv[i];
    header = waveHeader();

    fuse_operations operations{};
    operations.getattr = doGetattr;
    operations.open = doOpen;
    operations.read = doRead;
    operations.readdir = doReaddir;
    std::string foreground = "-f", single = "-s", o = "-o", options = "auto_unmount,fsname=stall_fs,subtype=stall";
    char* fuseArgs[] = {argv[0], foreground.data(), single.data(), o.data(), options.data(), argv[i + 1], nullptr};
    return fuse_main(6, fuseArgs, &operations, nullptr);
}
