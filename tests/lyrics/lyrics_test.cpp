/*
 * Checks how lyrics files become the editor's text and how a save turns that text back into bytes,
 * first on the decode and encode functions alone, then through the player with a fake device and
 * view. Decoding gives text with "\n" breaks plus the encoding it found, and encoding takes both
 * back, so a test must hand on the encoding it got. In the player tests the lyrics step runs when
 * an entry starts, and the player's lock decides whether it may replace the text and the file
 * name. The closing tables hold the byte-for-byte rule and the rule that a save reads back as
 * shown or is refused.
 */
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

// CR LF counts as one break, while a lone CR or LF is a break of its own. So "\n\r" gives two
// breaks, and encoding writes each "\n" as CR LF.
TEST(LyricsText, LineBreaksAndNul)
{
    EXPECT_EQ(decodeLyrics("a\r\nb\rc\nd").text, "a\nb\nc\nd");
    EXPECT_EQ(decodeLyrics("a\n\rb").text, "a\n\nb");
    // The s suffix keeps the full length of the literal; without it both sides would end at the
    // NUL and the "b" after it would go untested.
    EXPECT_EQ(decodeLyrics("a\r\n\0b"s).text, "a\n\0b"s) << "a NUL is text like any other";
    EXPECT_EQ(encodeLyrics("a\nb\n\nc", TextEncoding::Utf8), "a\r\nb\r\n\r\nc");
}

// The encoding found at decoding decides the bytes of a later save, but it is a preference: text
// that does not fit CP932 falls back to UTF-8.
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

// The first failing case starts with a continuation byte, which cannot open a UTF-8 sequence. Such
// bytes are ordinary in CP932, so strict validation is what tells the two encodings apart.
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
    // Plays a file as a new last entry, so a second call leaves the earlier rows in place. Errors
    // from playEntry pass through, which the failure tests rely on.
    void start(const std::string& path)
    {
        player.playlist().add(path);
        // The new entry is at count - 1: the first start plays row 0, the second row 1.
        player.setPlayIndex(player.playlist().count() - 1);
        player.playEntry();
    }
};

struct StepCase {
    const char* name;
    const char* song;                 // the entry started
    std::vector<const char*> files;   // lyrics files present
    // Must not be null, as the test looks at its first character to tell a name from none.
    const char* lyricsFile;           // LyricsFile afterwards, relative to the folder ("" for none)
    const char* text;                 // the editor afterwards
    bool enabled;
};

class LyricsStep : public Lyrics, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LyricsStep, FindsTheFileBesideTheMp3)
{
    const StepCase& c = GetParam();
    // Each file's content names the file, so the editor's text shows which one was read when
    // several are present.
    for (const char* f : c.files)
        dir.write(f, std::string("text of ") + f);
    start(dir.file(c.song));
    EXPECT_EQ(player.lyricsFile(), *c.lyricsFile ? dir.file(c.lyricsFile) : "");
    EXPECT_EQ(view.lyrics, c.text);
    EXPECT_EQ(view.lyricsEnabled, c.enabled);
    EXPECT_FALSE(player.lyricsLock());
}

// A lower-case .txt is preferred to .TXT, whatever the case of the song's own extension. The last
// argument names each test after its row; the names must be unique and made of letters and digits,
// or the test library rejects them.
INSTANTIATE_TEST_SUITE_P(
    Table, LyricsStep,
    ::testing::Values(StepCase{"Txt", "song.mp3", {"song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"UpperTxt", "song.mp3", {"song.TXT"}, "song.TXT", "text of song.TXT", true},
                      StepCase{"UpperMp3LowerTxt", "song.MP3", {"song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"BothTxtWins", "song.mp3", {"song.TXT", "song.txt"}, "song.txt", "text of song.txt", true},
                      StepCase{"Neither", "song.mp3", {}, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these entries has a .txt beside it, so unchanged lyrics prove that the step was skipped
// rather than that it found nothing. "b.Mp3" shows that mixed case does not count as an MP3 here.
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

// b.txt exists and would be loaded without the lock. The lock must hold the file name as well as
// the text, or a later save would put A's lyrics into b.txt.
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
    // Typing takes two steps here: the text changes, then lyricsEdited tells the player, which
    // sets the lock.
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

// Both files decode to "same\n", so the second start leaves the editor's text alone and the
// replacement count stays at 1. The file name must still move to b.txt, or a save would go to the
// previous song's file.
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

// An MP3 without a lyrics file leaves no save target: a file named like
// the song less its extension ("song.") is someone else's, and neither it
// nor the previous song's lyrics file is written by a save.
TEST_F(Lyrics, SaveWritesOnlyTheLyricsFileOfTheLastSongThatHadOne)
{
    // With no lyrics file yet, a save does nothing and raises no error.
    view.lyrics = "text";
    player.saveLyrics();
    EXPECT_EQ(player.lyricsFile(), "");

    dir.write("a.txt", "A");
    start(dir.file("a.mp3"));
    dir.write("nolyrics.", "someone else's file");
    start(dir.file("nolyrics.mp3"));
    EXPECT_EQ(player.lyricsFile(), "");
    EXPECT_FALSE(view.lyricsEnabled);
    player.saveLyrics();
    // This text differs from what both files hold, so a write to either would show below.
    view.lyrics = "typed";
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("nolyrics.")), "someone else's file");
    EXPECT_EQ(readAll(dir.file("a.txt")), "A");
}

TEST_F(Lyrics, ShiftJisFileIsShownAndSavedBackByteForByte)
{
    dir.write("s.txt", kSjisLines);
    start(dir.file("s.mp3"));
    EXPECT_EQ(view.lyrics, "春の歌\n二行目");
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("s.txt")), kSjisLines);
    // One character outside CP932 turns the whole file into UTF-8; the two encodings are not
    // mixed.
    view.lyrics += "🎵";
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("s.txt")), "春の歌\r\n二行目🎵");
}

// The FF byte can be kept only in CP932 and "é" cannot be written there, so neither encoding gives
// the text back. In the editor the kept byte appears as U+10FFFF.
TEST_F(Lyrics, ASaveThatWouldReadBackOtherwiseWritesNothingAndSaysSo)
{
    const std::string bytes = "\x8F\x74\xFF";  // 春, then a byte CP932 cannot decode
    dir.write("s.txt", bytes);
    start(dir.file("s.mp3"));
    view.lyrics += "é";
    player.lyricsEdited();
    EXPECT_EQ(failureOf([&] { player.saveLyrics(); }),
              "ファイル " + dir.file("s.txt") + " に歌詞を保存できません (表示どおりに書ける文字コードがありません)");
    EXPECT_EQ(readAll(dir.file("s.txt")), bytes);
    EXPECT_EQ(view.lyrics, "春\U0010FFFFé") << "the editor keeps the text";
    EXPECT_TRUE(player.lyricsLock());
}

TEST_F(Lyrics, ANulAndWhatFollowsItAreShownAndSaved)
{
    const std::string bytes = "one\r\n\0\0two"s;
    dir.write("n.txt", bytes);
    start(dir.file("n.mp3"));
    EXPECT_EQ(view.lyrics, "one\n\0\0two"s);
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("n.txt")), bytes);
    view.lyrics += "\0three"s;
    player.saveLyrics();
    EXPECT_EQ(readAll(dir.file("n.txt")), bytes + "\0three"s);
}

// The device's failure leaves playEntry before the lyrics are looked for. b.txt is present so that
// a step run too early would show "B".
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
    // Root ignores file modes, so the load runs as nobody. That user must be able to enter the
    // folder, and b.txt at 0600 is then the one file it cannot read.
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
                // The state is checked inside the lambda, where the failed load happens. A
                // mismatch throws another message, which fails the comparison below; otherwise the
                // original error goes on.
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
    // Stops at the first size above the limit, at most nine bytes over. The lines are short, so
    // the file's size alone is the reason for the refusal.
    while (many.size() <= kLyricsFileLimit)
        many += "la la la\n";
    dir.write("huge.txt", many);
    EXPECT_EQ(failureOf([&] { start(dir.file("huge.mp3")); }), "ファイル " + dir.file("huge.txt") + " は開けません");
    EXPECT_EQ(view.lyrics, "A") << "the editor keeps what it showed";
    EXPECT_EQ(player.lyricsFile(), dir.file("a.txt"));

    // Two lines of exactly the limit are accepted: the limit is inclusive and counts each line,
    // not their sum.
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
    // encodeLyrics gets just the text and the encoding, so the decoded text itself must carry
    // which undecodable byte or duplicate code was read. Some literals are split before "b"
    // because it is a hex digit and would otherwise join the escape.
    const RoundTrip cases[] = {
        {"no-break space", "a\xC2\xA0" "b\r\n"},
        {"line separator", "a\xE2\x80\xA8" "b\r\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF春の歌\r\n二行目"},
        {"Shift-JIS with one invalid byte", "\x8F\x74\x82\xCC\x89\xCC\xFF\r\n\x93\xF1"},
        {"Shift-JIS with a lead byte at the end", "\x8F\x74\x82"},
        {"Shift-JIS, NEC and IBM duplicates", "\xED\x40\xFA\x5C\x87\x90\x81\xE0"},
        {"bytes of no known encoding", "\xFF\xFE\xFD\x80\xA0"},
        {"UTF-8 with a private character of plane 16", "a\xF4\x8F\xBC\x80" "b"},
        {"UTF-8 with NUL bytes and text after them", "a\r\n\0b\0\0\r\nc"s},
        {"Shift-JIS with NUL bytes", "\x8F\x74\0\x82\0\x82\xCC"s},
    };
    for (const RoundTrip& c : cases) {
        const LyricsText lyrics = decodeLyrics(c.bytes);
        // encodeLyrics returns an optional, so a refusal compares unequal to the bytes and fails
        // the case too.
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

namespace pelmo::testing {
namespace {

using namespace std::string_literals;

// An edit of a file's text and what the save writes: bytes that read back as
// the edited text, or nothing at all when no encoding can give it back.
struct EditCase {
    const char* name;
    std::string file;
    std::size_t at;  // where the typing goes, in bytes of the shown text; npos: at the end
    std::string typed;
    std::optional<std::string> saved;
};

// CP932 is refused whenever its bytes would read back differently. A kept 82 followed by "m" (6D)
// would read as one character. "ﾃｩ" would be C3 A9, which is valid UTF-8 for "é", so it is saved
// as UTF-8. The wave dash and the full-width tilde share 81 60, which reads back as the tilde, so
// only the tilde may stay in CP932. A typed byte-order mark is written after another one, since
// reading takes the first as the file's mark.
const EditCase kEdits[] = {
    // A byte CP932 cannot decode is kept only in CP932, where "é", a
    // no-break space or an emoji cannot go.
    {"kept byte, then é", "\x8F\x74\xFF", std::string::npos, "é", std::nullopt},
    {"kept byte, then a no-break space", "\x8F\x74\xFF", std::string::npos, "\u00A0", std::nullopt},
    {"kept byte, then an emoji", "\x8F\x74\xFF", std::string::npos, "🎵", std::nullopt},
    {"kept byte, then a kanji", "\x8F\x74\xFF", std::string::npos, "行", "\x8F\x74\xFF\x8D\x73"},
    {"kept byte, then a NUL", "\x8F\x74\xFF", std::string::npos, "\0"s, "\x8F\x74\xFF\0"s},
    // A kept lead byte would take the next character in.
    {"kept lead byte, then m", "\x8F\x74\x82", std::string::npos, "m", std::nullopt},
    {"kept lead byte, then a kanji", "\x8F\x74\x82", std::string::npos, "行", std::nullopt},
    {"kept lead byte, typing before it", "\x8F\x74\x82", 0, "m", "m\x8F\x74\x82"},
    // Text CP932 cannot give back goes out as UTF-8.
    {"Shift-JIS, then é", "\x8F\x74", std::string::npos, "é", "春é"},
    {"Shift-JIS, then a no-break space", "\x8F\x74", std::string::npos, "\u00A0", "春\u00A0"},
    {"Shift-JIS, then a wave dash CP932 writes as a full-width tilde", "\x8F\x74", std::string::npos, "〜",
     "春〜"},
    {"Shift-JIS, then a yen sign CP932 writes as a backslash", "\x8F\x74", std::string::npos, "¥", "春¥"},
    {"Shift-JIS, then a full-width tilde", "\x8F\x74", std::string::npos, "～", "\x8F\x74\x81\x60"},
    {"half-width kana whose CP932 bytes are UTF-8", "\xC3", std::string::npos, "ｩ", "ﾃｩ"},
    // UTF-8: a NUL and a leading byte-order mark read back too.
    {"UTF-8, then a NUL and more", "a", std::string::npos, "\0b"s, "a\0b"s},
    {"UTF-8, a byte-order mark typed first", "a", 0, "\uFEFF", "\xEF\xBB\xBF\xEF\xBB\xBF" "a"},
    {"UTF-8 with a byte-order mark, then é", "\xEF\xBB\xBF" "a", std::string::npos, "é",
     "\xEF\xBB\xBF" "aé"},
};

TEST(LyricsSave, WritesWhatReadsBackAsTheEditedTextOrNothing)
{
    for (const EditCase& c : kEdits) {
        const LyricsText read = decodeLyrics(c.file);
        std::string edited = read.text;
        // insert throws for a position past the end, so npos is brought down to the text's size
        // and the typing is appended.
        edited.insert(std::min(c.at, edited.size()), c.typed);
        const std::optional<std::string> saved = encodeLyrics(edited, read.encoding);
        // Both sides are optionals: an expected refusal matches only a refusal, not an empty file.
        EXPECT_EQ(saved, c.saved) << c.name;
        if (saved) {
            EXPECT_EQ(decodeLyrics(*saved).text, edited) << c.name << ": reads back as shown";
        }
    }
}

} // namespace
} // namespace pelmo::testing
