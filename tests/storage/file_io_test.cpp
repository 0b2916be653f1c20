/*
 * Checks how whole files are read and how they are replaced, by looking at the bytes, modes and
 * directory entries left on disk. Each test works in a folder of its own and compares errors by
 * their exact message, path included. Cases that need another user or a file-size limit run
 * through failureInChild, which forks: the limit and the dropped rights end with the child, while
 * what it did to the files stays for the parent to inspect. For that reason the checks on content
 * and on leftover files stand after the call, not inside the lambda.
 */
#include "storage/file_io.h"

#include "as_nobody.h"
#include "root_only.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace pelmo::testing {
namespace {

namespace fs = std::filesystem;

// The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops
// the file type. When stat fails, the zeroed struct makes the result 0.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Counts the direct entries of the folder, folders and dot files included, without descending. A
// temporary file left beside its target therefore raises the count from 1 to 2.
std::size_t filesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReadFile, WholeContentOrCannotOpen)
{
    TempDir dir;
    const std::string big(300000, 'x');
    EXPECT_EQ(readFile(dir.write("big", big)), big);
    EXPECT_EQ(readFile(dir.write("empty", "")), "");
    try {
        (void)readFile(dir.file("missing"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + dir.file("missing") + " は開けません");
    }
    // Opening a folder for reading can succeed on Linux and fail only at the read, so this needs a
    // case apart from the missing file.
    EXPECT_THROW((void)readFile(dir.path()), Error) << "a folder";
}

TEST(ReadFile, AFileBeyondItsLimitIsUnreadableWithoutBeingRead)
{
    TempDir dir;
    // Sparse: four gigabytes on no disk, as a damaged or hostile list may be.
    const std::string huge = dir.write("huge.pml", "");
    // Growing the file by resize gives it a size of 4 GiB without writing data. The size alone has
    // to bring the refusal, with the same message as for a file that cannot be opened.
    fs::resize_file(huge, std::uint64_t{4} << 30);
    try {
        (void)readFile(huge);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + huge + " は開けません");
    }
    // One byte more than the limit: it fails with kLyricsFileLimit and passes when the limit is
    // raised by that one byte, so the limit itself is still an allowed size.
    const std::string lyrics = dir.write("song.txt", std::string(kLyricsFileLimit + 1, 'x'));
    EXPECT_THROW((void)readFile(lyrics, kLyricsFileLimit), Error);
    EXPECT_EQ(readFile(lyrics, kLyricsFileLimit + 1).size(), kLyricsFileLimit + 1) << "up to the limit is read";
}

TEST(ReadFile, UnreadableFile)
{
    // Root is needed because the child changes its group and user to 65534, which an ordinary user
    // may not do.
    PELMO_ROOT_ONLY();
    TempDir dir;
    // The folder is opened to everyone so that the failure comes from the file's own mode, 0600
    // below, and not from a folder the child cannot enter.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string path = dir.write("secret", "x");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(failureInChild([&] { (void)readFile(path); }, {.asNobody = true}),
              "ファイル " + path + " は開けません");
}

TEST(WriteFileSafely, CreatesReplacesAndKeepsPermissions)
{
    TempDir dir;
    const std::string path = dir.file("out");
    writeFileSafely(path, "first");
    EXPECT_EQ(readAll(path), "first");
    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the new file must have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0666 & ~mask);

    ::chmod(path.c_str(), 0640);
    writeFileSafely(path, "second");
    EXPECT_EQ(readAll(path), "second");
    // A temporary file that takes the target's place brings its own mode along, so the old mode
    // has to be carried over. 0640 differs from what a new file gets under the common mask of 022.
    EXPECT_EQ(modeOf(path), 0640U);
    writeFileSafely(path, "");
    EXPECT_EQ(fs::file_size(path), 0U);
    EXPECT_EQ(filesIn(dir.path()), 1U) << "no temporary file left";
}

TEST(WriteFileSafely, FollowsSymbolicLinks)
{
    TempDir dir;
    const std::string target = dir.write("target", "old");
    fs::create_symlink(target, dir.file("link"));
    writeFileSafely(dir.file("link"), "new");
    // Replacing the name that was passed in would turn the link into a regular file and leave the
    // target old. The new content has to land where the link points.
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(readAll(target), "new");
}

TEST(WriteFileSafely, ReadOnlyTargetStaysUnchanged)
{
    PELMO_ROOT_ONLY();
    TempDir dir;
    // With the folder open to user 65534, a temporary file could be created and renamed over the
    // target. The refusal must therefore come from the target's mode, 0644 and owned by root.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string path = dir.write("ro", "old");
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(failureInChild([&] { writeFileSafely(path, "new"); }, {.asNobody = true}),
              "ファイル " + path + " を作成できません");
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(filesIn(dir.path()), 1U);
}

TEST(WriteFileSafely, FolderThatCannotTakeFiles)
{
    TempDir dir;
    // The folder `sub` does not exist, so there is no place for the file. Below, the target exists
    // but is itself a folder; both give the message for a file that cannot be created.
    const std::string path = dir.file("sub/x");
    EXPECT_EQ(failureInChild([&] { writeFileSafely(path, "x"); }), "ファイル " + path + " を作成できません");
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(failureInChild([&] { writeFileSafely(dir.file("folder"), "x"); }),
              "ファイル " + dir.file("folder") + " を作成できません");
}

TEST(WriteFileSafely, ShortWriteLeavesOldFile)
{
    TempDir dir;
    const std::string path = dir.write("list", "old content");
    // The limit lets 4096 of the 100000 bytes through. failureInChild ignores SIGXFSZ, so the
    // write reports an error instead of the signal ending the child.
    EXPECT_EQ(failureInChild([&] { writeFileSafely(path, std::string(100000, 'n')); }, {.fileSizeLimit = 4096}),
              "ストリームへの書き込みエラー");
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(filesIn(dir.path()), 1U) << "the temporary file is removed";
}

// A file is written in pieces through a buffer (of 1 MiB): pieces below,
// at and beyond its size, and runs that fill it many times over, reach the
// file as they were given, in order.
TEST(SafeFile, PiecesOfEverySizeReachTheFileInOrder)
{
    // Has to match the buffer size of the writer, or the cases below no longer meet its edges. In
    // the fifth case the first two pieces fill one buffer exactly, and all seven add up to four
    // buffers and 2 bytes. In the last, 97 does not divide 1048576, so a piece straddles the
    // buffer's end.
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    const std::vector<std::pair<const char*, std::vector<std::size_t>>> cases{
        {"none", {}},
        {"empty pieces only", {0, 0, 0}},
        {"one byte", {1}},
        {"three million pieces of one byte", std::vector<std::size_t>(3 * kBuffer, 1)},
        {"around the buffer's size", {kBuffer - 1, 1, kBuffer, kBuffer + 1, 0, kBuffer - 2, 3}},
        {"one piece of several buffers between small ones", {5, 3 * kBuffer + 7, 11, 0, 2 * kBuffer}},
        {"pieces that fill the buffer unevenly", std::vector<std::size_t>(40000, 97)},
    };
    TempDir dir;
    for (const auto& [name, sizes] : cases) {
        const std::string path = dir.write("list", "old content");
        std::string expected;
        {
            SafeFile file(path);
            for (std::size_t size : sizes) {
                std::string piece(size, '\0');
                // Each byte depends on its position in the whole file, not in its piece. The
                // pattern repeats after 23 bytes, and a buffer of 1 MiB leaves a remainder of 6,
                // so a buffer lost, doubled or swapped shifts the letters and shows.
                for (std::size_t i = 0; i < size; ++i)
                    piece[i] = static_cast<char>('a' + (expected.size() + i) % 23);
                file.write(piece);
                expected += piece;
            }
            EXPECT_EQ(readAll(path), "old content") << name << ": the target is untouched until the commit";
            file.commit();
        }
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not megabytes of
        // text.
        EXPECT_TRUE(readAll(path) == expected) << name << ": " << readAll(path).size() << " bytes for "
                                               << expected.size();
        EXPECT_EQ(filesIn(dir.path()), 1U) << name;
    }
}

// The write comes up short in the middle of a file written in pieces, after
// several buffers have gone to the temporary file: the old file stays, the
// temporary file goes, and the failure is the short write's.
TEST(SafeFile, AShortWriteInTheMiddleOfAStreamedFileLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.write("PelmoPlayer.pml", "[T]/old/list.mp3\r\n");
    // Small pieces gather in the buffer, while a piece of 3 MiB is larger than the buffer. The
    // limit of 5 MiB is crossed well into the small pieces, or within the second large one, before
    // the 8 MiB are reached.
    for (const std::size_t pieceSize : {std::size_t{40}, std::size_t{3} << 20}) {
        EXPECT_EQ(failureInChild(
                      [&] {
                          // The error unwinds through `file` before failureInChild catches it. The
                          // child then leaves by _exit, so the temporary file has to be gone by
                          // the end of that unwinding.
                          SafeFile file(path);
                          const std::string piece(pieceSize, 'x');
                          for (std::size_t written = 0; written < (std::size_t{8} << 20); written += piece.size())
                              file.write(piece);
                          file.commit();
                      },
                      {.fileSizeLimit = 5 << 20}),
                  "ストリームへの書き込みエラー")
            << "pieces of " << pieceSize;
        EXPECT_EQ(readAll(path), "[T]/old/list.mp3\r\n");
        EXPECT_EQ(filesIn(dir.path()), 1U) << "the temporary file is removed";
    }
}

// A writable file in a folder that cannot take a temporary file: a state
// file is only ever replaced whole, so its write fails and leaves it as it
// was; a file the user saves there is rewritten in place.
TEST(WriteFileSafely, AWritableFileInAFolderThatIsNotIsReplacedWholeOrWrittenInPlaceOnlyWhenAllowed)
{
    PELMO_ROOT_ONLY();
    TempDir dir;
    // Mode 0755: user 65534 can enter the folder and list it but create nothing there, while the
    // files below are writable to it with 0666.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string path = dir.write("PelmoPlayer.pml", "old list, longer than the new");
    ::chmod(path.c_str(), 0666);
    EXPECT_EQ(failureInChild([&] { writeFileSafely(path, "new"); }, {.asNobody = true}),
              "ファイル " + path + " を作成できません");
    EXPECT_EQ(failureInChild(
                  [&] {
                      SafeFile file(path);
                      file.write("new");
                      file.commit();
                  },
                  {.asNobody = true}),
              "ファイル " + path + " を作成できません");
    EXPECT_EQ(readAll(path), "old list, longer than the new") << "never truncated";

    const std::string lyrics = dir.write("song.txt", "old lyrics, longer than the new");
    ::chmod(lyrics.c_str(), 0666);
    // With this argument the missing temporary file is no error. The new text is shorter than the
    // old, so the file must also be cut to 3 bytes, or the tail of the old lyrics would remain.
    EXPECT_EQ(failureInChild([&] { writeFileSafely(lyrics, "new", NoTemporaryFile::RewritesInPlace); },
                             {.asNobody = true}),
              "");
    EXPECT_EQ(readAll(lyrics), "new");
    EXPECT_EQ(filesIn(dir.path()), 2U);
    struct stat st {};
    ASSERT_EQ(::stat(lyrics.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666U) << "the file itself is kept";
}

TEST(LeftoverTemporaryFiles, OnlyOurOwnPatternGoes)
{
    TempDir dir;
    // The names that go are a dot, the file's name, another dot and six letters or digits. The
    // others each miss one point: too short, a foreign character, too long, no leading dot,
    // another file's name, or no dot before the six.
    const char* ours[] = {".PelmoPlayer.pml.a1B2c3", ".PelmoPlayer.pml.ZZZZZZ"};
    const char* others[] = {"PelmoPlayer.pml", ".PelmoPlayer.pml.abc", ".PelmoPlayer.pml.a1B2c!",
                            ".PelmoPlayer.pml.a1B2c3d", "PelmoPlayer.pml.a1B2c3", ".PelmoPlayer.ini.a1B2c3",
                            ".PelmoPlayer.pmlXa1B2c3"};
    for (const char* name : ours)
        dir.write(name, "x");
    for (const char* name : others)
        dir.write(name, "x");
    // `Folder` has six letters, so the name fits the pattern and only the entry's type keeps it
    // from being removed or counted.
    fs::create_directory(dir.file(".PelmoPlayer.pml.Folder"));
    EXPECT_EQ(removeLeftoverTemporaryFiles(dir.path(), "PelmoPlayer.pml"), 2);
    for (const char* name : ours)
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const char* name : others)
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_TRUE(fs::is_directory(dir.file(".PelmoPlayer.pml.Folder"))) << "only regular files";
}

} // namespace
} // namespace pelmo::testing
