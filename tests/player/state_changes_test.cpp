// Every command that changes what the state files hold is seen by the
// autosave: the state's version goes up and the changed file's new bytes
// are there to write. And a track that opens in the background takes effect
// only once it is open.

#include "player_fixture.h"

#include "storage/file_io.h"

#include <functional>

namespace pelmo::testing {
namespace {

// Two groups of tests on when a change counts. The table runs one command per row on a player
// whose pending writes were taken beforehand, then takes the changed state, carries out its writes
// and reads the files back, so it checks the bytes on disk and not only the version. The second
// group holds an open pending until completeOpen, and gives ticks and commands in between. There
// the caption and title come at once, the mark and total time wait for the open, and a failed open
// drops the commands that were waiting.
struct StateChangeCase {
    const char* name;
    // The list before, in PlayerFixture::fill's form, and the current entry.
    const char* marks;
    std::int32_t playIndex;
    // Gets the fixture besides the player, for rows that must run the clock or need the test's
    // folder.
    std::function<void(PlayerFixture&, Player&, FakeMediaPlayer&, FakeView&)> change;
    // What the written file must now hold: a line of the list or the settings.
    const char* listHolds;
    const char* settingsHold;
};

// Table test whose helper picks one file out of the pending writes, so that the list and the
// settings can be checked apart.
class StateChanges : public PlayerFixture, public ::testing::WithParamInterface<StateChangeCase> {
protected:
    // Runs the writes the autosave would run now; gives what they wrote.
    std::string written(const std::vector<Player::FileWrite>& writes, const std::string& path)
    {
        for (const Player::FileWrite& w : writes)
            if (w.path == path) {
                // Taking the changed state writes nothing by itself. The file holds the new bytes
                // only after this call, so the read must come after it.
                w.write();
                return readFile(path);
            }
        // No pending write names this path.
        return {};
    }
};

TEST_P(StateChanges, TheAutosaveSeesTheChange)
{
    const StateChangeCase& c = GetParam();
    fill(c.marks);
    player.setPlayIndex(c.playIndex);
    // Deleting and moving act on the selection, not on the current entry, so the rows need both on
    // the same entry. With -1 there is none to select.
    if (c.playIndex >= 0)
        player.playlist().select(c.playIndex);
    (void)player.takeChangedState();
    // The set-up has raised the version and left writes of its own. Those were taken just above,
    // so what is found later comes from the row's command.
    const std::uint64_t before = player.stateVersion();

    c.change(*this, player, media, view);

    // Only a rise is asked for, not a rise by one, as a command may change several things.
    EXPECT_GT(player.stateVersion(), before);
    const std::vector<Player::FileWrite> writes = player.takeChangedState();
    const std::string list = written(writes, player.autoPlaylistPath());
    const std::string settings = written(writes, player.settingsPath());
    EXPECT_FALSE(writes.empty()) << "something to write";
    EXPECT_NE(list.find(c.listHolds), std::string::npos) << list;
    EXPECT_NE(settings.find(c.settingsHold), std::string::npos) << settings;
    // Taking hands the writes over: a second take with no change in between has nothing left.
    EXPECT_TRUE(player.takeChangedState().empty()) << "taken once";
}

// When an entry is moved, the current entry goes with it: a moved down from 0 gives the order b, a
// and PlayIndex=1, and c moved up from 2 gives c, b and also PlayIndex=1.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, StateChanges,
    ::testing::Values(
        StateChangeCase{"NextFromTheFirstEntry", "Abc", 0,
                        [](auto&, Player& p, auto&, auto&) { p.next(); }, "[T]b", "PlayIndex=1\r\n"},
        StateChangeCase{"AutoAdvanceFromTheFirstEntry", "abc", 0,
                        [](PlayerFixture& f, Player& p, auto&, auto&) {
                            // Starting a is a change too. Its writes are taken away at once, so
                            // that those left at the end come from the advance to b.
                            p.playEntry();
                            (void)p.takeChangedState();
                            // Time enough for a to end and b to start, but not for c, as
                            // PlayIndex=1 shows.
                            f.runTicks(400);
                        },
                        "[T]b", "PlayIndex=1\r\n"},
        StateChangeCase{"PreviousFromTheSecondEntry", "aBc", 1,
                        [](auto&, Player& p, auto&, auto&) { p.previous(); }, "[T]a", "PlayIndex=0\r\n"},
        StateChangeCase{"DeletingTheCurrentEntry", "abc", 0,
                        [](auto&, Player& p, auto&, auto&) { p.deleteSelected(); }, "[F]b\r\n[F]c\r\n", ""},
        StateChangeCase{"MovingDown", "abc", 0, [](auto&, Player& p, auto&, auto&) { p.moveDown(); },
                        "[F]b\r\n[F]a\r\n", "PlayIndex=1\r\n"},
        StateChangeCase{"MovingUp", "abc", 2, [](auto&, Player& p, auto&, auto&) { p.moveUp(); },
                        "[F]c\r\n[F]b\r\n", "PlayIndex=1\r\n"},
        StateChangeCase{"UnmarkingAll", "ABc", 0, [](auto&, Player& p, auto&, auto&) { p.unmarkAll(); },
                        "[F]a\r\n[F]b\r\n", ""},
        StateChangeCase{"AMarkByTheUser", "abc", 0,
                        [](auto&, Player& p, auto&, auto&) {
                            // This changes the playlist directly, so the player has to be told by
                            // the call after it.
                            p.playlist().setPlayed(2, true);
                            p.markToggledByUser();
                        },
                        "[T]c", ""},
        StateChangeCase{"Clearing", "abc", 0,
                        [](auto&, Player& p, auto&, auto&) { p.clearList(); },
                        "", ""},
        StateChangeCase{"RemovingMissingFiles", "abc", 0, [](auto&, Player& p, auto&, auto&) { p.removeMissing(); },
                        "", ""},
        StateChangeCase{"RandomOrder", "abc", 0, [](auto&, Player& p, auto&, auto&) { p.toggleRandomOrder(); },
                        "", "Random=1\r\n"},
        StateChangeCase{"AddingAFile", "a", 0,
                        [](PlayerFixture& f, Player& p, auto&, auto&) {
                            const std::string song = f.dir.file("new.wav");
                            writeFileSafely(song, "x");
                            p.addFile(song);
                        },
                        "new.wav\r\n", ""},
        StateChangeCase{"AddingAFolder", "a", 0,
                        [](PlayerFixture& f, Player& p, auto&, auto&) { p.addFolder(f.dir.path()); },
                        "", "Directory=/"}),
    [](const ::testing::TestParamInfo<StateChangeCase>& info) { return std::string(info.param.name); });

// With slowOpens set, playEntry only begins the open and completeOpen ends it. The list is filled
// with three unplayed entries.
class SlowOpen : public PlayerFixture {
protected:
    void SetUp() override
    {
        fill("abc");
        media.slowOpens = true;
    }
};

TEST_F(SlowOpen, ItsEffectsComeOnceTheFileIsOpen)
{
    // 65000 ms is shown as 01:05, a text that must be absent before the open ends and present
    // after it.
    media.lengths["b"] = 65000;
    player.setPlayIndex(1);
    player.playEntry();
    EXPECT_EQ(view.caption, "PelmoPlayer ... b") << "caption and title come at once";
    EXPECT_EQ(view.title, " b");
    EXPECT_FALSE(player.playlist().played(1)) << "not marked before it opens";
    EXPECT_EQ(view.totalTime.find("01:05"), std::string::npos);
    // Nothing plays during the open, and a tick must not take that for the end of the track.
    runTicks(4);
    EXPECT_EQ(player.playIndex(), 1) << "no tick moves on while it opens";
    EXPECT_TRUE(tickErrors.empty());

    media.completeOpen();
    EXPECT_TRUE(player.playlist().played(1));
    EXPECT_EQ(view.totalTime, " TotalTime... 01:05");
    EXPECT_EQ(view.counter, " 1/3");
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(player.playlist().selection(), 1);
}

// Commands given while the file opens take effect in order once it is
// open, as if the open had been done at once.
TEST_F(SlowOpen, AStopMeanwhileLeavesItOpenMarkedAndStoppedAtZero)
{
    media.lengths["a"] = 65000;
    player.setPlayIndex(0);
    player.playEntry();
    // Held back until the file is open: a is first played, with its mark and total time, and then
    // stopped at 0.
    player.stop();
    media.completeOpen();
    EXPECT_EQ(marks(), "Abc") << "every effect of playing it is done";
    EXPECT_TRUE(media.isOpen());
    EXPECT_EQ(media.mode(), Mode::Stopped);
    EXPECT_EQ(media.position(), 0);
    EXPECT_EQ(view.totalTime, " TotalTime... 01:05");
    EXPECT_EQ(view.elapsed, " Time............. 00:00");
    EXPECT_EQ(view.seekPosition, 0);
    // Were the stop taken for the end of the track, these ticks would open b.
    runTicks(4);
    EXPECT_EQ(media.opened, std::vector<std::string>{"a"}) << "a stop ends the run";
}

TEST_F(SlowOpen, APauseMeanwhileLeavesItPaused)
{
    player.setPlayIndex(0);
    player.playEntry();
    // Accepted without an error although no file is open yet; it takes effect after the open.
    EXPECT_EQ(failureOf([&] { player.pause(); }), "");
    media.completeOpen();
    EXPECT_EQ(media.mode(), Mode::Paused);
    EXPECT_EQ(marks(), "Abc");
    EXPECT_EQ(player.playlist().selection(), 0);
    // pause is a toggle, so a second call resumes.
    player.pause();
    EXPECT_EQ(media.mode(), Mode::Playing);
}

TEST_F(SlowOpen, AFailedOpenDropsWhatWasGivenMeanwhile)
{
    media.openFailures["a"] = "Could not determine type of stream.";
    player.setPlayIndex(0);
    player.playEntry();
    // If this were still carried out after the failed open, it would add a second error to the one
    // expected below.
    player.pause();
    media.completeOpen();
    EXPECT_EQ(tickErrors, std::vector<std::string>{"Could not determine type of stream."});
    EXPECT_EQ(media.mode(), Mode::NotReady);
    EXPECT_EQ(failureOf([&] { player.pause(); }), "MCI デバイスがありません") << "as after any failed open";
}

TEST_F(SlowOpen, NextReplacesItAndOnlyTheNewOneIsMarked)
{
    player.setPlayIndex(0);
    player.playEntry();
    // The open of a is given up for that of b, so the one completeOpen below ends b's. a stays in
    // the opened files, which record an open when it begins, but gets no mark.
    player.next();
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    media.completeOpen();
    EXPECT_EQ(marks(), "aBc");
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SlowOpen, AnEntryRemovedMeanwhileIsNotMarkedInAnotherPlace)
{
    player.setPlayIndex(1);
    player.playlist().select(1);
    player.playEntry();
    // c moves up into place 1, where b was when its open began. A mark set by that index would
    // give aC.
    player.deleteSelected();
    media.completeOpen();
    EXPECT_EQ(marks(), "ac") << "no other entry takes its mark";
    EXPECT_EQ(media.mode(), Mode::Playing);
}

TEST_F(SlowOpen, AFailureComesWhenTheOpenEnds)
{
    media.openFailures["a"] = "Could not determine type of stream.";
    player.setPlayIndex(0);
    player.playEntry();
    // The failure is told here, through the tick errors, and not by playEntry. The entry stays
    // unmarked.
    media.completeOpen();
    EXPECT_EQ(tickErrors, std::vector<std::string>{"Could not determine type of stream."});
    EXPECT_EQ(marks(), "abc");
    EXPECT_FALSE(player.opening());
}

} // namespace
} // namespace pelmo::testing
