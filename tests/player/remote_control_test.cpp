// What remote controls and the desktop ask of the player: play as media keys
// mean it, what could happen now, lists and folders named from outside.

#include "player_fixture.h"

#include "base/paths.h"

#include <filesystem>

namespace pelmo::testing {
namespace {

// Drives the player over a fake media player and judges remote commands by what they leave behind:
// the files opened, the mode, the marks and the current entry. A remote Play changes nothing while
// a track plays, resumes a paused one unless the current entry was moved, and otherwise starts the
// selected entry or, with none selected, the automatic choice. The queries on what could happen
// now are checked against such states. Lists from outside come in two steps, read and then put in
// place, so a failed read leaves the old list standing.
class RemoteControl : public PlayerFixture {};

TEST_F(RemoteControl, PlayResumesAPausedTrackWhereItWas)
{
    fill("ab");
    player.playlist().select(0);
    player.play();
    // Far enough in that a resume, at 30000, can be told from a second start, which would stand at
    // 0.
    media.advance(30000);
    player.pause();
    ASSERT_EQ(media.mode(), Mode::Paused);

    player.playRemote();
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.position(), 30000) << "resumed, not started again";
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a"}));
}

// A remote Next or Previous while nothing plays leaves it so: the current
// entry and the selection move where the command would start, nothing is
// opened or marked, and a remote Play then starts that entry. While a
// track plays they are the commands.
class RemoteSteps : public PlayerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(RemoteSteps, WhilePausedOrStoppedOnlyMoveTheCurrentEntry)
{
    const bool paused = GetParam();
    fill("abcd");
    // playEntry plays b although it is marked already, so the marks stay aBcd and a letter that
    // turns upper case later is the work of the remote commands.
    player.setPlayIndex(1);
    player.playEntry();
    media.advance(5000);
    if (paused)
        player.pause();
    else
        player.stop();
    // Kept because the moves below must leave either mode, paused or stopped, as it is.
    const Mode mode = media.mode();

    player.nextRemote();
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_EQ(player.playlist().selection(), 2);
    player.nextRemote();
    EXPECT_EQ(player.playIndex(), 3);
    player.previousRemote();
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_EQ(media.mode(), mode) << "it remains as it was";
    EXPECT_EQ(media.opened, std::vector<std::string>{"b"}) << "nothing opened";
    EXPECT_EQ(marks(), "aBcd") << "nothing marked";

    // The moves went 1, 2, 3 and back to 2, so Play opens c. This holds in the paused run too:
    // once the current entry has moved, Play no longer resumes b.
    player.playRemote();
    EXPECT_EQ(media.opened, (std::vector<std::string>{"b", "c"})) << "Play starts the entry moved to";
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(marks(), "aBCd");

    player.nextRemote();
    EXPECT_EQ(media.opened, (std::vector<std::string>{"b", "c", "d"})) << "while playing, Next plays";
    EXPECT_EQ(marks(), "aBCD");
}

INSTANTIATE_TEST_SUITE_P(States, RemoteSteps, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Paused" : "Stopped"; });

TEST_F(RemoteControl, PlayWhilePlayingChangesNothing)
{
    fill("ab");
    player.playlist().select(1);
    player.play();
    media.advance(12000);

    player.playRemote();
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.position(), 12000);
    EXPECT_EQ(media.opened, (std::vector<std::string>{"b"}));
}

// One row: the list in fill's form, where an upper-case letter is a played entry, and the entry a
// remote Play must start. The same column gives the expected answer of canPlay.
struct StartCase {
    const char* marks;
    std::int32_t playIndex;
    const char* started; // "" when nothing starts
};

class RemoteStart : public PlayerFixture, public ::testing::WithParamInterface<StartCase> {};

// Right after start, with nothing selected and nothing open: the entry the
// automatic run would start from the current one.
TEST_P(RemoteStart, NothingSelectedStartsTheAutomaticRunsChoice)
{
    fill(GetParam().marks);
    player.setPlayIndex(GetParam().playIndex);
    ASSERT_EQ(player.playlist().selection(), -1);
    // canPlay has to foretell the playRemote below: true exactly when the row names an entry to
    // start.
    EXPECT_EQ(player.canPlay(), *GetParam().started != '\0');

    player.playRemote();
    const std::vector<std::string> expected =
        *GetParam().started ? std::vector<std::string>{GetParam().started} : std::vector<std::string>{};
    EXPECT_EQ(media.opened, expected);
    if (!expected.empty()) {
        EXPECT_EQ(media.mode(), Mode::Playing);
        // The current entry must follow the start. In the row "abC" with 2, c is played, the
        // search wraps, and the index goes from 2 to 0.
        EXPECT_EQ(player.playlist().path(player.playIndex()), GetParam().started);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RemoteStart,
                         ::testing::Values(StartCase{"abc", -1, "a"},  // no current entry: the top
                                           StartCase{"Abc", -1, "b"},  // the first unplayed
                                           StartCase{"abC", 2, "a"},   // wraps to the top
                                           StartCase{"aBc", 1, "c"},   // from the current entry on
                                           StartCase{"abc", 1, "b"},   // the current entry itself
                                           StartCase{"abc", 7, "a"},   // beyond the list: the top
                                           StartCase{"ABC", 0, ""},    // every entry played
                                           StartCase{"", -1, ""}));    // an empty list

TEST_F(RemoteControl, NothingSelectedInRandomOrderStartsAnUnplayedEntry)
{
    // Only b is unplayed, so the random draw has one possible result and the test does not depend
    // on a seed.
    fill("AbC");
    player.setRandomOrder(true);
    EXPECT_TRUE(player.canPlay());
    player.playRemote();
    EXPECT_EQ(media.opened, (std::vector<std::string>{"b"}));

    player.stop();
    // Back to the state right after start, with nothing selected and nothing open. With a
    // selection left, Play would act as the Play button instead of asking for the automatic
    // choice.
    player.playlist().selectFromView(-1);
    media.close();
    EXPECT_FALSE(player.canPlay()) << "every entry is played now";
    player.playRemote();
    EXPECT_EQ(media.opened.size(), 1U);
}

TEST_F(RemoteControl, WithASelectionPlayIsThePlayButton)
{
    fill("abc");
    player.playlist().select(2);
    player.playRemote();
    // For abc the automatic choice from the top would be a, so opening c shows that the selection
    // comes first.
    EXPECT_EQ(media.opened, (std::vector<std::string>{"c"}));
    EXPECT_EQ(player.playIndex(), 2);
}

TEST_F(RemoteControl, WhatCouldHappenNow)
{
    EXPECT_FALSE(player.canPlay());
    EXPECT_FALSE(player.canGoNext());
    EXPECT_FALSE(player.canGoPrevious());
    EXPECT_FALSE(player.canPause());
    EXPECT_FALSE(player.canSeek());

    fill("aBc");
    EXPECT_TRUE(player.canGoNext()) << "Next starts at the top";
    player.setPlayIndex(0);
    player.playEntry();
    EXPECT_TRUE(player.canPause());
    EXPECT_TRUE(player.canSeek());
    EXPECT_FALSE(player.canGoPrevious());
    EXPECT_TRUE(player.canGoNext()) << "c is unplayed";

    // b is played, so Next passes it and goes from 0 to 2. From here on all three entries are
    // marked.
    player.next();
    ASSERT_EQ(player.playIndex(), 2);
    EXPECT_FALSE(player.canGoNext()) << "in list order nothing follows the last entry";
    EXPECT_TRUE(player.canGoPrevious());
    // The two orders say no for different reasons: list order looks only behind the current entry,
    // random order looks for an unplayed entry anywhere in the list.
    player.setRandomOrder(true);
    EXPECT_FALSE(player.canGoNext()) << "every entry is played";
    // b stands before the current entry 2, so unmarking it gives random order something to draw,
    // though nothing follows in list order.
    player.playlist().setPlayed(1, false);
    EXPECT_TRUE(player.canGoNext());

    // A stop keeps the file open, which is why a seek is still possible while a pause is not.
    player.stop();
    EXPECT_FALSE(player.canPause());
    EXPECT_TRUE(player.canSeek());
    EXPECT_TRUE(player.canPlay());
    // The open now stays pending until it is completed, so the answers below are those given in
    // between.
    media.slowOpens = true;
    player.playEntry();
    EXPECT_FALSE(player.canSeek()) << "while the file opens";
    EXPECT_TRUE(player.canPause()) << "a pause is taken in order once it is open";
}

TEST_F(RemoteControl, EverySeekIsCounted)
{
    fill("a");
    player.setPlayIndex(0);
    player.playEntry();
    const std::uint64_t before = player.seekCount();
    player.seekTo(5000);
    player.seekBarMoved(1000);
    player.seekBarScrolled();
    // Three calls make two seeks: seekTo is one, and the two calls of the seek bar together are
    // the other.
    EXPECT_EQ(player.seekCount(), before + 2);
    player.stop();
    EXPECT_EQ(player.seekCount(), before + 2) << "a stop is no seek";
}

class HandedOver : public PlayerFixture {
protected:
    // Writes the bytes into the test's own folder and gives the full path, ready to be handed to
    // the player.
    std::string list(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }
};

// The clear question before a list with entries is replaced is the
// session's (Asking tests).
TEST_F(HandedOver, AListReadReplacesTheListWithItsMarks)
{
    fill("aBcD");
    std::shared_ptr<Playlist> read;
    // [T] before a path means played and [F] unplayed, so /y comes in marked and the counter ends
    // at 1/2.
    player.readHandedOverList(list("other.pml", "[F]/x\r\n[T]/y\r\n"),
                              [&](std::shared_ptr<Playlist> entries, bool) { read = std::move(entries); });
    // The callback has run by the time the read returns. What it gave is held only here until
    // replaceList puts it into the player.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(marks(), "aBcD") << "reading changes nothing";
    player.replaceList(*read);
    ASSERT_EQ(player.playlist().count(), 2);
    EXPECT_EQ(player.playlist().path(0), "/x");
    EXPECT_TRUE(player.playlist().played(1));
    EXPECT_EQ(view.counter, " 1/2");
}

TEST_F(HandedOver, AFileThatCannotBeReadFailsAndKeepsTheList)
{
    fill("ab");
    const std::string missing = dir.file("missing.m3u");
    // Stays false because the failure comes out of the call itself and the callback is not run, so
    // a caller that replaces the list there keeps the old one.
    bool taken = false;
    EXPECT_EQ(failureOf([&] { player.readHandedOverList(missing, [&](auto, bool) { taken = true; }); }),
              "ファイル " + missing + " は開けません");
    EXPECT_FALSE(taken);
    EXPECT_EQ(marks(), "ab");
}

TEST_F(HandedOver, M3u8IsReadAsM3u)
{
    // The name holds a two-byte UTF-8 character. The list names the file without its folder, so
    // the entry equals song only if those bytes survive and the list's own folder is put in front.
    const std::string song = dir.write("s\xc3\xa9.wav", "x");
    const std::string m3u8 = list("list.m3u8", "#EXTM3U\n#EXTINF:1,song\n" + std::string(fileNameOf(song)) + "\n");
    player.readHandedOverList(m3u8, [&](std::shared_ptr<Playlist> entries, bool) { player.replaceList(*entries); });
    ASSERT_EQ(player.playlist().count(), 1);
    EXPECT_EQ(player.playlist().path(0), song);
    EXPECT_FALSE(player.playlist().played(0));
}

TEST_F(HandedOver, AFolderAddsItsMediaFilesAsTheAddFolderCommand)
{
    std::filesystem::create_directory(dir.file("music"));
    const std::string song = dir.write("music/a.mp3", "x");
    dir.write("music/notes.txt", "x");
    // Set beforehand to show that adding a folder by path does not overwrite the remembered one.
    player.setLastFolder("/kept");
    player.addFolderByPath(dir.file("music"));
    ASSERT_EQ(player.playlist().count(), 1);
    EXPECT_EQ(player.playlist().path(0), song);
    EXPECT_EQ(player.playlist().selection(), 0);
    EXPECT_EQ(view.counter, " 0/1");
    EXPECT_EQ(player.lastFolder(), "/kept");

    const std::string gone = dir.file("gone");
    EXPECT_EQ(failureOf([&] { player.addFolderByPath(gone); }), "ファイル " + gone + " は開けません");
}

} // namespace
} // namespace pelmo::testing
