#include "as_nobody.h"
#include "root_only.h"
#include "player_fixture.h"

#include "storage/file_io.h"

#include "base/text_encoding.h"
#include "lyrics/lyrics_text.h"

namespace pelmo::testing {
namespace {

using namespace std::string_literals;

// "春の歌" / "二行目" in CP932.
const std::string kSjisLines = "\x8f\x74\x82\xcc\x89\xcc\r\n\x93\xf1\x8d\x73\x96\xda";

TEST(LyricsText, LineBreaksAndNul)
{
    EXPECT_EQ(decodeLyrics("a\r\nb\rc\nd").text, "a\nb\nc\nd");
    EXPECT_EQ(decodeLyrics("a\n\rb").text, "a\n\nb");
    EXPECT_EQ(decodeLyrics("a\r\n\0b"s).text, "a\n");
    EXPECT_EQ(encodeLyrics("a\nb\n\nc", TextEncoding::Utf8), "a\r\nb\r\n\r\nc");
}

TEST(LyricsText, Utf8StaysUtf8AndShiftJisRoundTrips)
{
    const LyricsText utf8 = decodeLyrics("春の歌\r\n");
    EXPECT_EQ(utf8.text, "春の歌\n");
    EXPECT_EQ(utf8.encoding, TextEncoding::Utf8);

    const LyricsText sjis = decodeLyrics(kSjisLines);
    EXPECT_EQ(sjis.text, "春の歌\n二行目");
    EXPECT_EQ(sjis.encoding, TextEncoding::Cp932);
    EXPECT_EQ(encodeLyrics(sjis.text, sjis.encoding), kSjisLines);
    // A character CP932 cannot hold: the whole text goes out as UTF-8.
    EXPECT_EQ(encodeLyrics(sjis.text + "🎵", sjis.encoding), "春の歌\r\n二行目🎵");
}

TEST(LyricsText, Utf8Validation)
{
    EXPECT_TRUE(isValidUtf8("plain ascii"));
    EXPECT_TRUE(isValidUtf8("春🎵"));
    EXPECT_FALSE(isValidUtf8("\x82\xa0"));
    EXPECT_FALSE(isValidUtf8("\xe6\x98"));        // cut short
    EXPECT_FALSE(isValidUtf8("\xc0\xaf"));        // overlong
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));    // surrogate
}

class Lyrics : public PlayerFixture {
protected:
    void start(const std::string& path)
    {
        player.playlist().add(path);
        player.setPlayIndex(player.playlist().count() - 1);
        player.playEntry();
    }
};

struct StepCase {
    const char* name;
    const char* song;                 // the entry started
    std::vector<const char*> files;   // lyrics files present
    const char* lyricsFile;           // LyricsFile afterwards, relative to the folder
    const char* text;                 // the editor afterwards
    bool enabled;
};

class LyricsStep : public Lyrics, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LyricsStep, FindsTheFileBesideTheMp3)
{
    const StepCase& c = GetParam();
    for (const char* f : c.files)
        dir.write(f, std::string("text of ") + f);
    start(dir.file(c.song));
    EXPECT_EQ(player.lyricsFile(), dir.file(c.lyricsFile));
    EXPECT_EQ(view.lyrics, c.text);
    EXPECT_EQ(view.lyricsEnabled, c.enabled);
    EXPECT_FALSE(player.lyricsLock());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LyricsStep,
    ::testing::Values(StepCase{"Txt", "song.mp3", {"song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"UpperTxt", "song.mp3", {"song.TXT"}, "song.TXT", "text of song.TXT", true},
                      StepCase{"UpperMp3LowerTxt", "song.MP3", {"song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"BothTxtWins", "song.mp3", {"song.TXT", "song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"Neither", "song.mp3", {}, "song.", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lyrics, OtherEntriesKeepThePreviousLyrics)
{
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    dir.write("c.txt", "C");
    dir.write("d.txt", "D");
    start(dir.file("a.mp3"));
    for (const char* other : {"b.Mp3", "c.wav", "d.mid"}) {
        start(dir.file(other));
        EXPECT_EQ(view.lyrics, "A") << other;
        EXPECT_EQ(player.lyricsFile(), dir.file("a.txt")) << other;
    }
}

TEST_F(Lyrics, LockKeepsEverything)
{
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    start(dir.file("a.mp3"));
    player.toggleLyricsLock();
    start(dir.file("b.mp3"));
    EXPECT_EQ(view.lyrics, "A");
    EXPECT_EQ(player.lyricsFile(), dir.file("a.txt"));
    EXPECT_TRUE(player.lyricsLock());
    EXPECT_TRUE(view.lyricsLock);
}

TEST_F(Lyrics, EditingLocksAndSavingKeepsTheLock)
{
    dir.write("a.txt", "one\ntwo");
    dir.write("b.txt", "B");
    start(dir.file("a.mp3"));
    EXPECT_EQ(view.lyrics, "one\ntwo");
    view.lyrics = "one\ntwo\nthree";
    player.lyricsEdited();
    EXPECT_TRUE(player.lyricsLock());
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("a.txt")), "one\r\ntwo\r\nthree") << "CR LF between lines, none after";
    EXPECT_TRUE(player.lyricsLock());
    start(dir.file("b.mp3"));
    EXPECT_EQ(view.lyrics, "one\ntwo\nthree");
    EXPECT_EQ(player.lyricsFile(), dir.file("a.txt"));
}

TEST_F(Lyrics, EqualTextRaisesNoChangeAndEndsUnlocked)
{
    dir.write("a.txt", "same\r\n");
    dir.write("b.txt", "same\n");
    start(dir.file("a.mp3"));
    EXPECT_EQ(view.lyricsReplaced, 1);
    start(dir.file("b.mp3"));
    EXPECT_EQ(view.lyricsReplaced, 1);
    EXPECT_EQ(player.lyricsFile(), dir.file("b.txt"));
    EXPECT_FALSE(player.lyricsLock());
}

TEST_F(Lyrics, SaveWritesOnlyAnExistingLyricsFile)
{
    view.lyrics = "text";
    player.saveLyrics();
    EXPECT_EQ(player.lyricsFile(), "");

    start(dir.file("nolyrics.mp3"));
    view.lyrics = "typed";
    player.saveLyrics();
    EXPECT_FALSE(std::filesystem::exists(dir.file("nolyrics.")));
    dir.write("nolyrics.", "");
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("nolyrics.")), "typed");
}

TEST_F(Lyrics, ShiftJisFileIsShownAndSavedBackByteForByte)
{
    dir.write("s.txt", kSjisLines);
    start(dir.file("s.mp3"));
    EXPECT_EQ(view.lyrics, "春の歌\n二行目");
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("s.txt")), kSjisLines);
    view.lyrics += "🎵";
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("s.txt")), "春の歌\r\n二行目🎵");
}

TEST_F(Lyrics, FailedOpenNeverReachesTheLyricsStep)
{
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    start(dir.file("a.mp3"));
    media.openFailures[dir.file("b.mp3")] = "broken";
    EXPECT_EQ(failureOf([&] { start(dir.file("b.mp3")); }), "broken");
    EXPECT_EQ(view.lyrics, "A");
    EXPECT_EQ(player.lyricsFile(), dir.file("a.txt"));
}

TEST_F(Lyrics, UnreadableLyricsKeepEditorAndName)
{
    PELMO_ROOT_ONLY();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    ::chmod(dir.file("b.txt").c_str(), 0600);
    ::chmod(dir.file("a.txt").c_str(), 0666);
    start(dir.file("a.mp3"));
    const std::string failure = failureInChild(
        [&] {
            try {
                start(dir.file("b.mp3"));
            } catch (const Error&) {
                if (player.lyricsFile() != dir.file("a.txt") || view.lyrics != "A" || player.lyricsLock())
                    throw Error("the failed load changed the lyrics state");
                throw;
            }
        },
        {.asNobody = true});
    EXPECT_EQ(failure, "ファイル " + dir.file("b.txt") + " は開けません");
}

TEST_F(Lyrics, AFileTheEditorCouldNotShowInTimeIsUnreadable)
{
    dir.write("a.txt", "A");
    start(dir.file("a.mp3"));
    // A line beyond what the editor lays out at once, and a file beyond its size.
    dir.write("long.txt", "x\n" + std::string(kLyricsLineLimit + 1, 'x') + "\ny");
    EXPECT_EQ(failureOf([&] { start(dir.file("long.mp3")); }), "ファイル " + dir.file("long.txt") + " は開けません");
    std::string many;
    while (many.size() <= kLyricsFileLimit)
        many += "la la la\n";
    dir.write("huge.txt", many);
    EXPECT_EQ(failureOf([&] { start(dir.file("huge.mp3")); }), "ファイル " + dir.file("huge.txt") + " は開けません");
    EXPECT_EQ(view.lyrics, "A") << "the editor keeps what it showed";
    EXPECT_EQ(player.lyricsFile(), dir.file("a.txt"));

    dir.write("fits.txt", std::string(kLyricsLineLimit, 'x') + "\n" + std::string(kLyricsLineLimit, 'y'));
    EXPECT_EQ(failureOf([&] { start(dir.file("fits.mp3")); }), "");
    EXPECT_EQ(player.lyricsFile(), dir.file("fits.txt"));
}

TEST_F(Lyrics, LockToggle)
{
    player.toggleLyricsLock();
    EXPECT_TRUE(view.lyricsLock);
    player.toggleLyricsLock();
    EXPECT_FALSE(view.lyricsLock);
}

} // namespace
} // namespace pelmo::testing

namespace pelmo::testing {
namespace {

struct RoundTrip {
    const char* name;
    std::string bytes;
};

// Files the user did not edit are written back byte for byte (line breaks
// aside, which are CR LF by design).
TEST(LyricsExactly, DecodeThenEncodeGivesTheSameBytes)
{
    const RoundTrip cases[] = {
        {"no-break space", "a\xC2\xA0" "b\r\n"},
        {"line separator", "a\xE2\x80\xA8" "b\r\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF春の歌\r\n二行目"},
        {"Shift-JIS with one invalid byte", "\x8F\x74\x82\xCC\x89\xCC\xFF\r\n\x93\xF1"},
        {"Shift-JIS with a lead byte at the end", "\x8F\x74\x82"},
        {"Shift-JIS, NEC and IBM duplicates", "\xED\x40\xFA\x5C\x87\x90\x81\xE0"},
        {"bytes of no known encoding", "\xFF\xFE\xFD\x80\xA0"},
        {"UTF-8 with a private character of plane 16", "a\xF4\x8F\xBC\x80" "b"},
    };
    for (const RoundTrip& c : cases) {
        const LyricsText lyrics = decodeLyrics(c.bytes);
        EXPECT_EQ(encodeLyrics(lyrics.text, lyrics.encoding), c.bytes) << c.name;
    }
}

TEST(LyricsExactly, AnEditElsewhereKeepsInvalidBytes)
{
    const std::string bytes = "\x8F\x74\xFF\r\n\x93\xF1";  // 春, an invalid byte; 二
    LyricsText lyrics = decodeLyrics(bytes);
    EXPECT_EQ(lyrics.encoding, TextEncoding::Cp932);
    EXPECT_EQ(lyrics.text.substr(0, 3), "春");
    lyrics.text += "行";
    EXPECT_EQ(encodeLyrics(lyrics.text, lyrics.encoding), bytes + "\x8D\x73");
}

} // namespace
} // namespace pelmo::testing
