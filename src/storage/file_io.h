#pragma once
// Reading a file whole, and writing one safely: the bytes go to a temporary
// file in the same folder, which is flushed, synced and renamed over the
// target, so the target is either the old file or the whole new one.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace pelmo {

// Opens a regular file (or a link to one) for reading without blocking;
// -1 for anything else (missing, a folder, a FIFO, a device, no permission).
[[nodiscard]] int openRegularFile(const std::string& path);

// The largest files the player reads whole: a list or settings file of
// two million entries, and a lyrics file, whose every line the editor lays
// out at once (a line takes time that grows faster than its length: 16 KiB
// on one line 12 ms, 256 KiB 2.3 s). Larger ones are not what these files
// are: reading them would hold the window for seconds, so they fail as
// unreadable.
inline constexpr std::size_t kListFileLimit = std::size_t{128} << 20;
inline constexpr std::size_t kLyricsFileLimit = std::size_t{256} << 10;
inline constexpr std::size_t kLyricsLineLimit = std::size_t{8} << 10;

// Throws cannotOpenError(path) when the file cannot be read: missing, not a
// regular file, no permission, larger than `limit` bytes. The string has
// room for one more byte.
[[nodiscard]] std::string readFile(const std::string& path, std::size_t limit = kListFileLimit);

// What a write does when no temporary file can be made beside an existing,
// writable target (a folder the user may not write).
enum class NoTemporaryFile {
    // Fail: the file is only ever replaced whole (the state files).
    Fails,
    // Truncate the target and write it in place: only for a file the user
    // asked to save there (lyrics beside songs in a read-only folder, a
    // saved list). A crash in between leaves it short.
    RewritesInPlace,
};

// A file being written safely: bytes go through a buffer to a temporary file
// beside the target, which commit() syncs and renames over it. Without a
// commit the temporary file is removed and the target left alone.
class SafeFile {
public:
    // Throws cannotCreateError(path) when the target exists and is not a
    // writable regular file, or no temporary file can be made beside it
    // (unless `fallback` lets a writable target be rewritten in place).
    explicit SafeFile(const std::string& path, NoTemporaryFile fallback = NoTemporaryFile::Fails);
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile();

    // Throws writeError() when a write comes up short.
    void write(std::string_view bytes)
    {
        // A list is written in pieces of a few bytes, millions of them.
        if (capacity_ != 0 && bytes.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        writeBeyondBuffer(bytes);
    }
    // Throws writeError() or cannotCreateError(path).
    void commit();

private:
    // Bytes held before they go to the file in one write.
    static constexpr std::size_t kBufferLimit = std::size_t{1} << 20;

    void writeBeyondBuffer(std::string_view bytes);
    void flush();
    void send(std::string_view bytes);

    std::string path_;
    std::string target_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
    unsigned mode_ = 0;
    bool exists_ = false;
    bool inPlace_ = false;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    // The buffer grows with what is written, up to kBufferLimit: a small
    // file (most settings and lists) costs no more memory than its bytes.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    // Bytes handed to the file so far.
    std::size_t sent_ = 0;
};

// Throws cannotCreateError(path) when the target exists and is not writable,
// or the temporary file cannot be made (see NoTemporaryFile) or renamed;
// writeError() when a write comes up short. The target is unchanged after a
// failure and keeps its permissions after a success. A symbolic link is
// followed, not replaced.
void writeFileSafely(const std::string& path, std::string_view bytes,
                     NoTemporaryFile fallback = NoTemporaryFile::Fails);

// Removes what saves of `name` in `folder` left behind when they were killed:
// regular files named like SafeFile's temporary files ("." + name + "." and
// six letters or digits), and nothing else. Gives how many were removed.
int removeLeftoverTemporaryFiles(const std::string& folder, std::string_view name);

// True when `name` is one of SafeFile's temporary names for `target`.
[[nodiscard]] bool isTemporaryNameOf(std::string_view name, std::string_view target);

} // namespace pelmo
