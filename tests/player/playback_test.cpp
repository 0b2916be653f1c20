/*
 * Checks the time texts and the path from a play command to the device and the display.
 * playEntry() works on the play index: it shows the name, opens the file, and only then shows the
 * length, marks the entry and plays. play() goes by the selection: with one it plays that entry
 * from the start, without one it resumes the loaded file. runTicks() moves the fake device on by
 * 500 ms per tick and lets the display follow.
 */
#include "player_fixture.h"

#include "media/time_text.h"

namespace pelmo::testing {
namespace {

struct TimeCase {
    std::int32_t ms;
    const char* text;
};

class TimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeText, MinutesAndTruncatedSeconds)
{
    EXPECT_EQ(timeText(kTotalTimePrefix, GetParam().ms), std::string(" TotalTime... ") + GetParam().text);
    EXPECT_EQ(timeText(kElapsedPrefix, GetParam().ms), std::string(" Time............. ") + GetParam().text);
}

// Seconds are cut off, not rounded: 1999 ms is 00:01 and 59999 ms is 00:59. There is no hour
// field, so the minutes may outgrow two digits: 6000000 ms is 6000 s, shown as 100:00.
INSTANTIATE_TEST_SUITE_P(Table, TimeText,
                         ::testing::Values(TimeCase{0, "00:00"}, TimeCase{1999, "00:01"},
                                           TimeCase{9999, "00:09"}, TimeCase{10000, "00:10"},
                                           TimeCase{59999, "00:59"}, TimeCase{60000, "01:00"},
                                           TimeCase{599999, "09:59"}, TimeCase{600000, "10:00"},
                                           TimeCase{3599999, "59:59"}, TimeCase{6000000, "100:00"}));

class Playback : public PlayerFixture {};

TEST_F(Playback, PlayingAnEntryShowsOpensMarksAndPlays)
{
    player.playlist().append({Entry{"/music/a.b.mp3", false}, Entry{"/music/noext", false}});
    // 754321 ms is 754 whole seconds, or 12:34, while the bar takes the milliseconds as they are.
    media.lengths["/music/a.b.mp3"] = 754321;
    player.setPlayIndex(0);
    player.playEntry();

    EXPECT_EQ(media.fileName(), "/music/a.b.mp3");
    EXPECT_EQ(view.caption, "PelmoPlayer ... /music/a.b.mp3");
    // The title drops the folder and only the last extension, so the inner dot stays.
    EXPECT_EQ(view.title, " a.b");
    EXPECT_EQ(view.totalTime, " TotalTime... 12:34");
    EXPECT_EQ(view.seekMax, 754321);
    EXPECT_EQ(view.seekPosition, 0);
    EXPECT_EQ(view.elapsed, " Time............. 00:00");
    EXPECT_TRUE(player.playlist().played(0));
    EXPECT_EQ(view.counter, " 1/2");
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(player.playlist().selection(), 0);

    player.setPlayIndex(1);
    player.playEntry();
    EXPECT_EQ(view.title, " noext");
    EXPECT_EQ(view.caption, "PelmoPlayer ... /music/noext");
}

TEST_F(Playback, DoubleClickOnEmptyListReportsIndexMinusOne)
{
    // Set to 3 to show that a double click replaces it: with nothing selected the play index
    // becomes -1, and reading the entry fails on that before anything is shown or opened.
    player.setPlayIndex(3);
    EXPECT_EQ(failureOf([&] { player.playDoubleClicked(); }), "リストのインデックスが範囲を超えています (-1)");
    EXPECT_EQ(player.playIndex(), -1);
    EXPECT_TRUE(media.opened.empty());
    EXPECT_EQ(view.caption, "PelmoPlayer Ver.1.01");
}

TEST_F(Playback, FailedOpenSilencesPreviousAndLeavesEntryUnmarked)
{
    fill("ab");
    media.lengths["a"] = 65000;
    media.openFailures["b"] = "Could not determine type of stream.";
    player.setPlayIndex(0);
    player.playEntry();
    // Four ticks put the bar at 2000, a value the failed open below has to leave standing.
    runTicks(4);
    player.playlist().select(1);
    EXPECT_EQ(player.trackLength(), 65000);

    // The name is shown before the file is opened, the length, bar and mark only afterwards. A
    // failing open therefore leaves b in the caption beside the total time of a, while
    // trackLength() drops to 0.
    EXPECT_EQ(failureOf([&] { player.play(); }), "Could not determine type of stream.");
    EXPECT_EQ(player.trackLength(), 0) << "remote controls get no length for a file that never opened";
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_FALSE(media.isOpen()) << "the previous track falls silent";
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    EXPECT_EQ(view.title, " b");
    EXPECT_EQ(view.totalTime, " TotalTime... 01:05") << "the previous track's values stay";
    EXPECT_EQ(view.seekMax, 65000);
    EXPECT_EQ(view.seekPosition, 2000);
    EXPECT_FALSE(player.playlist().played(1));
    EXPECT_EQ(view.counter, " 1/2");

    // No device: the commands fail, ticks change nothing.
    player.playlist().select(-1);
    const std::string noDevice = "MCI デバイスがありません";
    EXPECT_EQ(failureOf([&] { player.play(); }), noDevice);
    EXPECT_EQ(failureOf([&] { player.stop(); }), noDevice);
    EXPECT_EQ(failureOf([&] { player.pause(); }), noDevice);
    EXPECT_EQ(failureOf([&] { player.seekBarScrolled(); }), noDevice);
    player.tick();
    EXPECT_EQ(view.seekPosition, 2000);
}

TEST_F(Playback, BeforeAnyFileCommandsDoNothing)
{
    fill("a");
    // Nothing opened yet is a different state from an open that failed: here the commands return
    // quietly, there they report the missing device. An empty text from failureOf() means no error
    // was raised.
    EXPECT_EQ(failureOf([&] { player.play(); }), "");
    EXPECT_EQ(failureOf([&] { player.stop(); }), "");
    EXPECT_EQ(failureOf([&] { player.pause(); }), "");
    EXPECT_EQ(failureOf([&] { player.seekBarScrolled(); }), "");
    player.tick();
    EXPECT_TRUE(media.opened.empty());
    EXPECT_EQ(view.elapsed, " Time.............");
    EXPECT_EQ(view.seekMax, 100);
}

TEST_F(Playback, PlayWithSelectionRestartsThroughPlayingTheEntry)
{
    fill("ab");
    player.playlist().select(1);
    player.play();
    runTicks(3);
    player.pause();
    // b is still selected, so this is no resume: the file is opened a second time and starts at 0.
    player.play();
    EXPECT_EQ(media.opened, (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(media.position(), 0);
    EXPECT_EQ(media.mode(), Mode::Playing);
}

TEST_F(Playback, PlayWithoutSelectionResumesLoadedFileAfterClear)
{
    fill("a");
    media.lengths["a"] = 3000;
    player.setPlayIndex(0);
    player.playEntry();
    runTicks(2);
    player.pause();
    // Clearing also drops the selection, so play() resumes the loaded file instead of opening an
    // entry. It goes on from 1000 ms, and four ticks of 500 ms take it to its length of 3000 ms,
    // where it stops.
    player.clearList();
    player.play();
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.position(), 1000) << "resumes where it was";
    runTicks(4);
    EXPECT_EQ(media.mode(), Mode::Stopped);
    player.play();
    EXPECT_EQ(media.position(), 0) << "from the start at the end";
    EXPECT_EQ(media.opened.size(), 1U);
}

TEST_F(Playback, StopResetsElapsedAndBarOnly)
{
    fill("a");
    player.setPlayIndex(0);
    player.playEntry();
    runTicks(5);
    const std::string total = view.totalTime;
    player.stop();
    EXPECT_EQ(media.mode(), Mode::Stopped);
    EXPECT_EQ(media.position(), 0);
    EXPECT_EQ(view.seekPosition, 0);
    EXPECT_EQ(view.elapsed, " Time............. 00:00");
    EXPECT_EQ(view.totalTime, total);
    EXPECT_EQ(view.title, " a");
    EXPECT_EQ(view.caption, "PelmoPlayer ... a");
}

TEST_F(Playback, PauseTogglesAndDoesNothingWhenStopped)
{
    fill("a");
    player.setPlayIndex(0);
    player.playEntry();
    player.pause();
    EXPECT_EQ(media.mode(), Mode::Paused);
    player.pause();
    EXPECT_EQ(media.mode(), Mode::Playing);
    player.stop();
    player.pause();
    EXPECT_EQ(media.mode(), Mode::Stopped);
}

TEST_F(Playback, TicksShowTimeOnlyWhilePlaying)
{
    fill("a");
    player.setPlayIndex(0);
    player.playEntry();
    // 25 ticks of 500 ms are 12500 ms, shown as 00:12 because the half second is cut off.
    runTicks(25);
    EXPECT_EQ(view.elapsed, " Time............. 00:12");
    EXPECT_EQ(view.seekPosition, 12500);
    player.pause();
    runTicks(4);
    EXPECT_EQ(view.elapsed, " Time............. 00:12");
    EXPECT_EQ(view.seekPosition, 12500);
}

TEST_F(Playback, SeekUsesTheBarPositionBeforeTheMove)
{
    fill("a");
    player.setPlayIndex(0);
    player.playEntry();
    runTicks(2); // bar at 1000

    // A click in the trough: the first notice seeks to the old position,
    // then the bar moves, and the end of the gesture seeks to the new one.
    player.seekBarScrolled();
    EXPECT_EQ(media.position(), 1000);
    EXPECT_EQ(media.mode(), Mode::Playing);
    // The order of the calls counts: seekBarScrolled() seeks to wherever the bar stands at that
    // moment, so a move made after it takes effect only with the next one.
    player.seekBarMoved(1001);
    player.seekBarScrolled();
    EXPECT_EQ(media.position(), 1001);

    // While paused, a seek does not start playing.
    player.pause();
    player.seekBarMoved(5000);
    player.seekBarScrolled();
    EXPECT_EQ(media.position(), 5000);
    EXPECT_EQ(media.mode(), Mode::Paused);
}

TEST_F(Playback, ReplacingTheTrackClosesThePreviousDevice)
{
    fill("ab");
    player.setPlayIndex(0);
    player.playEntry();
    player.setPlayIndex(1);
    player.playEntry();
    // The one close belongs to a; b stays open until prepareQuit().
    EXPECT_EQ(media.closeCalls, 1);
    player.prepareQuit();
    EXPECT_FALSE(media.isOpen());
    EXPECT_EQ(view.caption, "PelmoPlayer");
}

TEST_F(Playback, ALostSoundOutputIsToldOnceAndTheTrackStandsStopped)
{
    fill("ab");
    player.setPlayIndex(0);
    player.playEntry();
    runTicks(4);
    EXPECT_EQ(view.elapsed, " Time............. 00:02");
    media.loseOutput("サウンド出力との接続が切れました");
    // One of these ticks reports the loss and the others have to stay quiet. The loss must not
    // pass for the end of a track either, since that would lead on to b.
    runTicks(6);

    EXPECT_EQ(tickErrors, std::vector<std::string>{"サウンド出力との接続が切れました"}) << "told once";
    EXPECT_EQ(media.mode(), Mode::Stopped);
    EXPECT_EQ(view.elapsed, " Time............. 00:00");
    EXPECT_EQ(view.seekPosition, 0);
    EXPECT_EQ(media.opened, std::vector<std::string>{"a"}) << "nothing moves on by itself";
    EXPECT_EQ(marks(), "Ab");

    // Play plays the track again.
    player.play();
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.fileName(), "a");
    runTicks(2);
    EXPECT_EQ(view.elapsed, " Time............. 00:01");
}

} // namespace
} // namespace pelmo::testing
