/*
 * Checks how playlists are read and written in two formats: the own one, with a played mark before
 * each path, and M3U, with bare paths. The first tests parse bytes or classify paths directly; the
 * fixture tests go through the player and a folder on disk, then compare entries, saved bytes and
 * what the view and the media device were given. The own format has to give back what it was
 * given, even damaged or missing paths, while reading M3U drops lines that name no existing file
 * and loses the marks. Saved bytes are held against golden files, so a change of either format
 * shows there.
 */
#include "as_nobody.h"
#include "root_only.h"
#include "player_fixture.h"

#include "storage/file_io.h"
#include "storage/line_file.h"
#include "storage/playlist_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#ifndef PELMO_GOLDEN_DIR
#error "PELMO_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace pelmo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The folder comes from the build as a macro; the #error above stops a build that does not set it.
const std::string kGolden = PELMO_GOLDEN_DIR;

// Parses without touching a file. A plain literal ends at its first NUL when it becomes a
// string_view, so input with a NUL has to be passed with the s suffix.
std::vector<Entry> own(std::string_view bytes) { return parseOwnFormat(std::string(bytes)).entries(); }

// The six-line case, joined by a given break.
std::string sixLines(const std::string& brk)
{
    return "[T]/p/one.mp3" + brk + "[F]/p/two.wav" + brk + "/p/bare.mid" + brk + "" + brk + "[t]/p/five.mp3" + brk + "[T]";
}

// A line without a mark is an unplayed entry, and an empty line is an entry with an empty path.
// The mark is case-sensitive, so `[t]` stays in the path, and a lone `[T]` is a played entry with
// an empty path.
const std::vector<Entry> kSixEntries{{"/p/one.mp3", true}, {"/p/two.wav", false}, {"/p/bare.mid", false},
                                     {"", false},          {"[t]/p/five.mp3", false}, {"", true}};

TEST(OwnFormat, SixLinesWithEveryBreak)
{
    for (const std::string brk : {"\r\n", "\r", "\n"}) {
        EXPECT_EQ(own(sixLines(brk)), kSixEntries) << "break " << fs::path(brk);
        // A break ends a line and does not start a new one, so the final break must not add a
        // seventh entry.
        EXPECT_EQ(own(sixLines(brk) + brk), kSixEntries) << "with a final break";
    }
}

TEST(OwnFormat, NulByteOrderMarkAndEmptyFile)
{
    EXPECT_EQ(own("[T]a\r\n[F]b\0[T]c\r\n[T]d"s),
              (std::vector<Entry>{{"a", true}, {"b\0[T]c"s, false}, {"d", true}}))
        << "a NUL is a byte of its line; what follows it is kept";
    // The own format does not skip a byte order mark. The first line then does not begin with
    // `[T]`, so mark and tag both stay in the path and the entry is unplayed; the second line is
    // read as usual.
    EXPECT_EQ(own("\xef\xbb\xbf[T]a\r\n[T]b"), (std::vector<Entry>{{"\xef\xbb\xbf[T]a", false}, {"b", true}}));
    EXPECT_TRUE(own("").empty());
    EXPECT_EQ(own("[T] spaced \r\n"), (std::vector<Entry>{{" spaced ", true}}));
}

// The comparison is case-sensitive and looks at the end of the path: `.PML` and a folder named
// `x.pml` both give M3u, which is also the answer for unknown or absent extensions.
TEST(FormatChoice, ExactlyDotPmlIsOwn)
{
    EXPECT_EQ(formatForPath("/x/list.pml"), PlaylistFormat::Own);
    for (const char* p : {"/x/list.PML", "/x/list.m3u", "/x/list.txt", "/x/list", "/x.pml/list", "/x/list.m3u8"})
        EXPECT_EQ(formatForPath(p), PlaylistFormat::M3u) << p;
}

class PlaylistFiles : public PlayerFixture {
protected:
    void setEntries(std::vector<Entry> entries) { player.playlist().replace(std::move(entries)); }
};

TEST_F(PlaylistFiles, WritersMatchGoldenFiles)
{
    // The same five entries stand in LongListsAreTheGoldenLinesRepeated and belong to the golden
    // files, so the three change together. They hold a repeated path, an empty one, and one that
    // looks as if it began with a mark.
    setEntries({{"/music/a.mp3", true}, {"/music/b.wav", false}, {"", false}, {"[F]odd.mid", true},
                {"/music/a.mp3", false}});
    player.savePlaylist(dir.file("out.pml"), PlaylistFormat::Own);
    player.savePlaylist(dir.file("out.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(readAll(dir.file("out.pml")), readAll(kGolden + "/own.pml"));
    EXPECT_EQ(readAll(dir.file("out.m3u")), readAll(kGolden + "/list.m3u"));

    setEntries({});
    player.savePlaylist(dir.file("empty.pml"), PlaylistFormat::Own);
    player.savePlaylist(dir.file("empty.m3u"), PlaylistFormat::M3u);
    // Neither writer adds a header or a closing line, so an empty list is a file of 0 bytes.
    EXPECT_EQ(fs::file_size(dir.file("empty.pml")), 0U);
    EXPECT_EQ(fs::file_size(dir.file("empty.m3u")), 0U);
}

// The writers stream through the file's buffer: a list many buffers long
// is, byte for byte, the golden lines over and over.
TEST_F(PlaylistFiles, LongListsAreTheGoldenLinesRepeated)
{
    // Repeating the golden bytes is a valid expectation because each entry is written on its own,
    // with nothing before the first or after the last. 120000 rounds of five entries make 600000
    // lines.
    const std::vector<Entry> golden{{"/music/a.mp3", true}, {"/music/b.wav", false}, {"", false},
                                    {"[F]odd.mid", true}, {"/music/a.mp3", false}};
    constexpr int kRepeats = 120000;
    std::vector<Entry> entries;
    for (int i = 0; i < kRepeats; ++i)
        entries.insert(entries.end(), golden.begin(), golden.end());
    setEntries(std::move(entries));
    player.savePlaylist(dir.file("long.pml"), PlaylistFormat::Own);
    player.savePlaylist(dir.file("long.m3u"), PlaylistFormat::M3u);
    for (const auto& [written, goldenFile] : {std::pair{"long.pml", "own.pml"}, std::pair{"long.m3u", "list.m3u"}}) {
        const std::string once = readAll(kGolden + "/" + goldenFile);
        std::string expected;
        expected.reserve(once.size() * kRepeats);
        for (int i = 0; i < kRepeats; ++i)
            expected += once;
        const std::string bytes = readAll(dir.file(written));
        // Guards the test itself: with a shorter list the output could fit in few buffers and the
        // comparison below would prove little.
        EXPECT_GT(bytes.size(), std::size_t{2} << 20) << written << " spans several buffers";
        EXPECT_TRUE(bytes == expected) << written << ": " << bytes.size() << " bytes for " << expected.size();
    }
}

TEST_F(PlaylistFiles, OwnFormatRoundTripKeepsEverything)
{
    // `[T]x` is unplayed, so it is saved behind a mark of its own, and reading may strip just that
    // one. The repeated path, the missing file and the bytes that are not UTF-8 must come back
    // too.
    const std::vector<Entry> entries{{"/m/a.mp3", true}, {"/m/a.mp3", true}, {"", false}, {"[T]x", false},
                                     {"[F]y", true},     {"/gone.wav", false}, {"\xff\xfe.mid", true}};
    setEntries(entries);
    player.savePlaylist(dir.file("l.pml"), PlaylistFormat::Own);
    // Emptied first, so that a load which did nothing could not pass with the entries still in
    // memory.
    setEntries({});
    player.loadPlaylist(dir.file("l.pml"), PlaylistFormat::Own);
    EXPECT_EQ(player.playlist().entries(), entries);
}

// A power cut can leave a block of zeros in the list file, on a line's
// start or across lines. Nothing after it is lost, and the list goes back
// to its file as it came, byte for byte, also after another round.
TEST_F(PlaylistFiles, AListWithAZeroFilledBlockRoundTripsByteForByte)
{
    std::string list;
    for (int i = 0; i < 500; ++i)
        list += (i % 3 == 0 ? "[T]" : "[F]") + std::string("/music/song ") + std::to_string(i) + ".mp3\r\n";
    // 100 % 3 is 1, so this line carries `[F]`; searching for it with `[T]` would find nothing.
    const std::size_t lineStart = list.find("[F]/music/song 100.mp3");
    // Five bytes into the path, so the line keeps its mark and the zeros begin inside the name. In
    // the other case they cover the mark as well, and the save must not put one in front of the
    // line.
    const std::size_t midLine = list.find("/music/song 300.mp3") + 5;
    ASSERT_NE(lineStart, std::string::npos);
    for (const std::size_t at : {lineStart, midLine}) {
        std::string damaged = list;
        // Overwrites, so the length stays the same. The list has 11890 bytes and the later block
        // ends at 11194, which leaves the last lines whole for the check on song 499.
        std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), 4096, '\0');
        dir.write("PelmoPlayer.pml", damaged);
        // The second round reads what the first one saved, so a change that shows only when the
        // player's own output is read again is caught as well.
        for (int round = 0; round < 2; ++round) {
            player.restoreState();
            ASSERT_GT(player.playlist().count(), 0);
            EXPECT_EQ(player.playlist().path(player.playlist().count() - 1), "/music/song 499.mp3") << at;
            player.saveState();
            EXPECT_EQ(readAll(player.autoPlaylistPath()), damaged) << "block at " << at << ", round " << round;
        }
    }
}

TEST_F(PlaylistFiles, M3uKeepsExistingFilesOnlyAndResolvesRelativeLines)
{
    const std::string a = dir.write("a.mp3", "x");
    fs::create_directory(dir.file("sub"));
    const std::string b = dir.write("sub/b.wav", "x");
    // Of these lines the comments, the blank one, the missing file and the folder `sub` give no
    // entry. The relative line is resolved against the list's folder, and the path that comes
    // twice is kept twice.
    dir.write("list.m3u", "#EXTM3U\r\n#EXTINF:1,a\r\n" + a + "\r\n\r\n" + dir.file("gone.mp3")
                              + "\r\nsub/b.wav\r\nsub\r\n" + a + "\r\n");
    player.loadPlaylist(dir.file("list.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{a, false}, {dir.path() + "/sub/b.wav", false}, {a, false}}));

    dir.write("bom.m3u8", "\xEF\xBB\xBF" + a + "\n" + b + "\n");
    player.loadPlaylist(dir.file("bom.m3u8"), PlaylistFormat::M3u);
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{a, false}, {b, false}}))
        << "a byte order mark before the first line is not part of its path";

    // The marks do not survive M3U: `a` goes out played and comes back unplayed, and the missing
    // file is not in the list that is read back.
    setEntries({{a, true}, {dir.file("gone.mp3"), true}, {b, false}});
    player.savePlaylist(dir.file("out.m3u"), PlaylistFormat::M3u);
    player.loadPlaylist(dir.file("out.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{a, false}, {b, false}}));

    // A name that itself begins with the mark survives as the first line.
    const std::string marked = dir.write("\xEF\xBB\xBFmarked.mp3", "x");
    // Works against the case above: simply cutting the mark from the first line would leave
    // `marked.mp3`, which does not exist, and the entry would be lost.
    setEntries({{"\xEF\xBB\xBFmarked.mp3", false}, {a, false}});
    player.savePlaylist(dir.file("marked.m3u"), PlaylistFormat::M3u);
    player.loadPlaylist(dir.file("marked.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{marked, false}, {a, false}}));
}

// A relative entry names a file in the folder of the file last chosen in a
// file dialog; the process's working folder stays where it was.
TEST_F(PlaylistFiles, RelativeEntriesAreTakenInTheFolderOfTheLastChosenFile)
{
    // Compared again after playing, since changing the process's folder would also make relative
    // entries work, but would affect everything else that uses relative paths.
    const std::string startFolder = fs::current_path();
    fs::create_directory(dir.file("lists"));
    fs::create_directory(dir.file("elsewhere"));
    const std::string song = dir.write("lists/a.wav", "x");
    dir.write("lists/l.pml", "[F]a.wav\r\n[T]gone.wav\r\n[F]" + song + "\r\n");

    player.openList(dir.file("lists/l.pml"));
    EXPECT_EQ(player.currentFolder(), dir.file("lists"));
    player.removeMissing();
    // `a.wav` is looked up in `lists` and found, yet the entry keeps its relative spelling;
    // resolving it does not rewrite the list.
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{"a.wav", false}, {song, false}}));
    player.setPlayIndex(0);
    player.playEntry();
    EXPECT_EQ(media.opened, std::vector<std::string>{song}) << "the device is handed the whole path";
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_TRUE(player.playlist().played(0)) << "the entry is marked as it starts";
    EXPECT_EQ(view.caption, "PelmoPlayer ... a.wav");
    EXPECT_EQ(fs::current_path(), startFolder);

    // Every file dialog moves it: the save dialog, then the add-file dialog.
    player.saveList(dir.file("elsewhere/copy.pml"));
    EXPECT_EQ(player.currentFolder(), dir.file("elsewhere"));
    player.addFile(song);
    EXPECT_EQ(player.currentFolder(), dir.file("lists"));
    // The folder is now `elsewhere`, where no `a.wav` exists. removeMissing therefore drops the
    // relative entry it kept before, and the two absolute ones stay: the one from the list and the
    // one just added.
    player.saveList(dir.file("elsewhere/copy2.pml"));
    player.removeMissing();
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{song, false}, {song, false}}))
        << "a.wav is not in the folder of the last chosen file";
}

TEST(M3uFileUris, LocalUrisGiveTheirDecodedPath)
{
    struct Case {
        std::string line;
        std::optional<std::string> path;
    };
    // Scheme and host ignore case, and the host must be empty or exactly localhost. Escapes become
    // raw bytes without regard to encoding, and broken ones such as `%zz` stay as text. A bare `#`
    // ends the path, while `%23` is a `#` within it. Escaped line breaks and NULs refuse the whole
    // URI, as neither could stand in a line of a list or in a C path.
    const std::vector<Case> cases{
        {"file:///music/a%20b.mp3", "/music/a b.mp3"},
        {"file://localhost/music/a.mp3", "/music/a.mp3"},
        {"FILE://LocalHost/m/a.mp3", "/m/a.mp3"},
        {"file:///%E6%AD%8C/%e6%ad%8c.mp3", "/\xe6\xad\x8c/\xe6\xad\x8c.mp3"},
        {"file:///latin/caf%E9.mp3", "/latin/caf\xe9.mp3"},
        {"file:///sj/%83%5C.mid", "/sj/\x83\\.mid"},
        {"file:///a%2Fb%25c.wav", "/a/b%c.wav"},
        {"file:///odd%zz%4.wav%", "/odd%zz%4.wav%"},
        {"file:///x/a.mp3#t=10", "/x/a.mp3"},
        {"file:///x/a%23b.mp3", "/x/a#b.mp3"},
        {"file:///", "/"},
        {"file://server/music/a.mp3", std::nullopt},
        {"file://localhost.example/a.mp3", std::nullopt},
        {"file:/music/a.mp3", std::nullopt},
        {"file://", std::nullopt},
        {"file:///a%0Ab.mp3", std::nullopt},
        {"file:///a%00b.mp3", std::nullopt},
        {"/music/a.mp3", std::nullopt},
        {"http://host/a.mp3", std::nullopt},
        {"#EXTINF:1,file:///a.mp3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localPathOfFileUri(c.line), c.path) << c.line;
}

TEST_F(PlaylistFiles, ListsFromOtherPlayersCrossOver)
{
    fs::create_directory(dir.file("a b"));
    const std::string spaced = dir.write("a b/c d.mp3", "x");
    // The name holds the single byte E9, which is not valid UTF-8, so the escape `%E9` must lead
    // to that byte and not to a two-byte character.
    const std::string latin = dir.write("caf\xe9.wav", "x");
    const std::string plain = dir.write("plain.mid", "x");
    const std::string uri = "file://" + dir.path();
    struct Case {
        const char* writer;
        std::string bytes;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases{
        {"URIs with escapes, LF",
         "#EXTM3U\n#EXTINF:3,c d\n" + uri + "/a%20b/c%20d.mp3\n" + uri + "/caf%E9.wav\n" + uri + "/gone.mp3\n",
         {{spaced, false}, {latin, false}}},
        {"localhost URIs, CR LF", "file://localhost" + dir.path() + "/plain.mid\r\n", {{plain, false}}},
        {"plain paths, relative and absolute", "#EXTM3U\r\nplain.mid\r\n" + spaced + "\r\n", {{plain, false}, {spaced, false}}},
        {"another host", "file://elsewhere" + dir.path() + "/plain.mid\n", {}},
    };
    for (const Case& c : cases) {
        dir.write("other.m3u", c.bytes);
        // An entry the dropped lists do not hold. For the list from another host the result must
        // be empty, which shows that the list was replaced and not merely left alone.
        setEntries({{"/kept.mp3", true}});
        player.fileDropped(dir.file("other.m3u"));
        EXPECT_EQ(player.playlist().entries(), c.entries) << c.writer;
    }

    // What we write opens again here, as it does in other players.
    setEntries({{spaced, true}, {latin, false}});
    player.savePlaylist(dir.file("ours.m3u"), PlaylistFormat::M3u);
    EXPECT_EQ(readAll(dir.file("ours.m3u")), spaced + "\r\n" + latin + "\r\n");
    player.fileDropped(dir.file("ours.m3u"));
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{spaced, false}, {latin, false}}));
}

TEST_F(PlaylistFiles, UpperCasePmlIsWrittenAndReadAsM3u)
{
    const std::string a = dir.write("a.mp3", "x");
    setEntries({{a, true}});
    player.saveList(dir.file("L.PML"));
    // No `[T]` before the path, although the entry is played: the upper-case extension selects M3U
    // for writing.
    EXPECT_EQ(readAll(dir.file("L.PML")), a + "\r\n");

    dir.write("own.PML", "[T]" + a + "\r\n");
    player.openList(dir.file("own.PML"));
    // Read as M3U, `[T]` is part of the line, which then names no existing file and is dropped.
    EXPECT_EQ(player.playlist().count(), 0) << "its marked lines name no file";
    EXPECT_EQ(view.counter, " 0/0");
}

TEST_F(PlaylistFiles, OpeningReplacesTheListAndLeavesPlaybackAlone)
{
    // One letter per entry, with an upper-case letter for a played one; marks() gives the list
    // back in the same way.
    fill("abc");
    media.defaultLength = 60000;
    player.setPlayIndex(2);
    player.playEntry();
    dir.write("l.pml", "[T]x\r\n[F]y\r\n");
    player.openList(dir.file("l.pml"));
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{"x", true}, {"y", false}}));
    EXPECT_EQ(player.playlist().selection(), -1);
    // The index stays at 2 although the new list has two entries, 0 and 1. Code that uses the play
    // index must therefore allow for one beyond the end of the list.
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.fileName(), "c");
    EXPECT_EQ(view.counter, " 1/2");
}

TEST_F(PlaylistFiles, UnreadableListLeavesThePlaylistAsItWas)
{
    fill("aB");
    EXPECT_EQ(failureOf([&] { player.openList(dir.file("typo.pml")); }), "ファイル " + dir.file("typo.pml") + " は開けません");
    EXPECT_EQ(marks(), "aB");
    // A successful open would have set the counter to the played and total numbers, as ` 1/2`
    // above; after the failure it must not have been touched.
    EXPECT_EQ(view.counter, " /");

    // The name passes the test for the extension, so the failure comes from reading the folder and
    // is reported, unlike a dropped name that is ignored.
    fs::create_directory(dir.file("folder.m3u"));
    EXPECT_EQ(failureOf([&] { player.fileDropped(dir.file("folder.m3u")); }),
              "ファイル " + dir.file("folder.m3u") + " は開けません");
    EXPECT_EQ(marks(), "aB");
}

TEST_F(PlaylistFiles, DropLoadsOnlyPmlAndM3u)
{
    fill("a");
    dir.write("l.pml", "[T]x\r\n");
    dir.write("l.mp3", "[T]x\r\n");
    dir.write("l.M3U", "[T]x\r\n");
    fs::create_directory(dir.file("folder"));
    // A drop is stricter than opening: `l.M3U` is ignored here, while openList would read such a
    // name as M3U. Ignored drops raise no error and leave the list alone.
    for (const char* ignored : {"l.mp3", "l.M3U", "folder"}) {
        player.fileDropped(dir.file(ignored));
        EXPECT_EQ(marks(), "a") << ignored;
    }
    player.fileDropped(dir.file("l.pml"));
    EXPECT_EQ(marks(), "X");
    EXPECT_EQ(view.counter, " 1/1");

    const std::string song = dir.write("s.wav", "x");
    dir.write("l.m3u", song + "\r\n");
    player.fileDropped(dir.file("l.m3u"));
    EXPECT_EQ(player.playlist().entries(), (std::vector<Entry>{{song, false}}));
}

TEST_F(PlaylistFiles, LongDroppedPathIsTakenWhole)
{
    const std::string name = std::string(300, 'n') + ".pml";
    fs::create_directory(dir.file(std::string(200, 'd')));
    // Folder and file name have 200 and 204 bytes, each within the usual limit of 255 for one
    // name, while the path as a whole exceeds 254. The assertion below holds that fast.
    const std::string path = dir.write(std::string(200, 'd') + "/" + name.substr(0, 200) + ".pml", "[T]x\r\n");
    ASSERT_GT(path.size(), 254U);
    player.fileDropped(path);
    EXPECT_EQ(marks(), "X");
}

TEST_F(PlaylistFiles, SaveFailureLeavesFileAndPlaylist)
{
    PELMO_ROOT_ONLY();
    fill("aB");
    // The folder itself admits user 65534, so it is the existing file, owned by root, that makes
    // the save fail.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string path = dir.write("ro.pml", "old");
    EXPECT_EQ(failureInChild([&] { player.saveList(path); }, {.asNobody = true}),
              "ファイル " + path + " を作成できません");
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(marks(), "aB");
}

} // namespace
} // namespace pelmo::testing
