/*
 * Drives the player through a scripted media device and clock ticks, and checks which entry starts
 * next at the end of a track, after Next and Previous, and in random order. A test fills the list
 * with marks, starts an entry, lets ticks carry the track to its end and then compares the
 * sequence of opened paths, the current index and the seek bar. Starting an entry also marks it as
 * played, so a run ends by itself once nothing unmarked is left. The later tests draw random
 * choices directly, without playing anything.
 */
#include "player_fixture.h"

#include <cmath>
#include <map>

namespace pelmo::testing {
namespace {

// Shared helpers for the suites below. The entries made by fill have one-letter paths, so a whole
// run reads as one string: "ac" means a was opened, then c.
class TrackSelection : public PlayerFixture {
protected:
    // Starts entry i as a command would.
    void startAt(int i)
    {
        // The index must be set first, because playEntry starts whatever entry is current.
        player.setPlayIndex(i);
        player.playEntry();
    }
    // The paths opened so far, joined.
    [[nodiscard]] std::string openedPaths() const
    {
        std::string out;
        for (const std::string& p : media.opened)
            out += p;
        return out;
    }
};

struct AdvanceCase {
    const char* name;
    const char* marks; // as PlayerFixture::fill
    int start;         // the entry started first
    const char* opened; // every entry opened, in order, until the run stops
    // In list order an exhausted run leaves the index on the last entry of the list, not on the
    // one played last: "aBc" started at 2 opens c, then a, and ends on 2.
    int playIndexAfter;
    int seekPositionAfter; // -1: at the end of the last track
};

class AutoAdvance : public TrackSelection, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(AutoAdvance, ListOrderRunsToTheEnd)
{
    const AdvanceCase& c = GetParam();
    fill(c.marks);
    media.defaultLength = 3000;
    startAt(c.start);
    // A tick moves the track by 500, so four tracks of 3000 need about 24 ticks. The surplus shows
    // that the run really stops and does not begin a second round.
    runTicks(100);
    EXPECT_EQ(openedPaths(), c.opened);
    EXPECT_EQ(player.playIndex(), c.playIndexAfter);
    if (c.seekPositionAfter >= 0)
        EXPECT_EQ(view.seekPosition, c.seekPositionAfter);
    else
        EXPECT_GE(view.seekPosition, 2500);
    // Every opened entry was marked on the way, and those marked beforehand kept their mark.
    EXPECT_EQ(player.playlist().playedCount(), player.playlist().count());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoAdvance,
    ::testing::Values(
        // A (current) and B marked, C not: C follows A.
        AdvanceCase{"SkipsMarkedEntries", "aBc", 0, "ac", 2, 0},
        AdvanceCase{"WrapsOnceToTheTop", "aBc", 2, "ca", 2, 0},
        AdvanceCase{"AllMarkedStopsOnLastWithBarAtZero", "ABc", 2, "c", 2, 0},
        AdvanceCase{"PlaysEveryUnmarkedEntry", "abcd", 1, "bcda", 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A finished run in list order puts the bar back to 0, and later ticks then find no track at its
// end, even when unplayed entries turn up again.
TEST_F(TrackSelection, AfterTheLastEntryLaterTicksDoNothing)
{
    fill("ab");
    media.defaultLength = 3000;
    startAt(0);
    runTicks(40);
    EXPECT_EQ(openedPaths(), "ab");
    EXPECT_EQ(view.seekPosition, 0);
    EXPECT_EQ(player.playIndex(), 1);

    // Unmark all after the run: in list order nothing starts (the bar is at 0).
    player.unmarkAll();
    runTicks(4);
    EXPECT_EQ(openedPaths(), "ab");
}

// Unlike list order, a finished random run leaves the bar at the end of the track. The player is
// therefore still waiting to advance, and clearing the marks is enough for the next tick to start
// something.
TEST_F(TrackSelection, RandomRunEndsWithBarAtTheEndAndUnmarkAllRestarts)
{
    fill("abc");
    media.defaultLength = 3000;
    player.setRandomOrder(true);
    startAt(0);
    runTicks(60);
    ASSERT_EQ(media.opened.size(), 3U);
    EXPECT_GE(view.seekPosition, 2000) << "the bar stays at the end";

    player.unmarkAll();
    runTicks(1);
    EXPECT_EQ(media.opened.size(), 4U) << "the next tick starts a random entry";
}

TEST_F(TrackSelection, UnmarkedCurrentEntryPlaysAgain)
{
    fill("ab");
    media.defaultLength = 3000;
    startAt(0);
    // Starting a had marked it. With the mark gone, the search at the end of the track begins at
    // the current entry and finds a again before it reaches b.
    player.playlist().setPlayed(0, false);
    runTicks(7);
    EXPECT_EQ(openedPaths(), "aa");
}

struct StopCase {
    const char* name;
    std::int32_t length;
    bool pause;
    std::size_t openedAfter;
};

class StopAndPause : public TrackSelection, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopAndPause, NeitherAStoppedNorAPausedTrackAdvances)
{
    const StopCase& c = GetParam();
    fill("ab");
    media.defaultLength = c.length;
    startAt(0);
    // One tick brings the track to 500, which is still inside the shortest length in the table, so
    // the stop or pause hits a running track.
    runTicks(1);
    if (c.pause)
        player.pause();
    else
        player.stop();
    // Ten ticks would cover 5000, enough to finish any track in the table had it kept running.
    runTicks(10);
    EXPECT_EQ(media.opened.size(), c.openedAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, StopAndPause,
                         ::testing::Values(StopCase{"StopLongTrack", 1001, false, 1},
                                           StopCase{"StopShortTrack", 999, false, 1},
                                           StopCase{"PauseLongTrack", 5000, true, 1},
                                           StopCase{"PauseShortTrack", 900, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class StoppedShortTrack : public TrackSelection, public ::testing::WithParamInterface<bool> {};

// Stopping holds the advance back only while the track stands still. Once it is started again, by
// play or by a seek, its end leads on to b as usual.
TEST_P(StoppedShortTrack, PlayedOnItAdvancesAtItsEnd)
{
    fill("ab");
    media.defaultLength = 600;
    startAt(0);
    player.stop();
    runTicks(3);
    ASSERT_EQ(openedPaths(), "a");
    if (GetParam()) {
        player.seekTo(100);
    } else {
        // With nothing selected, play carries on with the open track. Opening a afresh would show
        // as "aab" in the final check.
        player.playlist().select(-1);
        player.play();
    }
    runTicks(3);
    EXPECT_EQ(openedPaths(), "ab");
}

INSTANTIATE_TEST_SUITE_P(ByPlayOrSeek, StoppedShortTrack, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Seek" : "Play"); });

TEST_F(TrackSelection, NoDeviceNeverAdvances)
{
    fill("abc");
    player.tick();
    EXPECT_TRUE(media.opened.empty()) << "before any open";

    // The fake device still records the attempt, so b appears in the opened paths although it
    // never plays. The error reaches the tick's caller, and b stays unmarked because its start
    // failed.
    media.openFailures["b"] = "broken";
    media.defaultLength = 3000;
    startAt(0);
    runTicks(6);
    EXPECT_EQ(openedPaths(), "ab");
    EXPECT_EQ(tickErrors, std::vector<std::string>{"broken"});
    EXPECT_FALSE(player.playlist().played(1));
    // Both b and c are unplayed here, yet neither is tried: without an open device there is no end
    // of track to react to.
    runTicks(6);
    EXPECT_EQ(openedPaths(), "ab") << "a failed open ends the run";
}

TEST_F(TrackSelection, AdvanceBeyondTheListStartsFromTheTop)
{
    fill("a");
    media.defaultLength = 3000;
    startAt(0);
    // The track a plays on while the list under it is replaced. At its end index 5 lies beyond the
    // two entries, so the search starts at the top, skips the marked x and takes y.
    player.playlist().replace({Entry{"x", true}, Entry{"y", false}});
    player.setPlayIndex(5);
    runTicks(7);
    EXPECT_EQ(openedPaths(), "ay");
    EXPECT_EQ(player.playIndex(), 1);
}

TEST_F(TrackSelection, AdvanceBelowMinusOneIsNoCurrentEntry)
{
    fill("a");
    media.defaultLength = 3000;
    startAt(0);
    player.playlist().add("b");
    // Any index below 0 counts as no current entry. The unplayed b is not started, and the odd
    // index is left as it was.
    player.setPlayIndex(-4);
    runTicks(7);
    EXPECT_EQ(openedPaths(), "a");
    EXPECT_EQ(player.playIndex(), -4);
}

// Previous looks only at the position, never at the marks. At entry 0 or below it does nothing and
// leaves the index alone.
TEST_F(TrackSelection, PreviousPlaysTheEntryBeforeEvenWhenMarked)
{
    fill("Ab");
    player.previous();
    EXPECT_TRUE(media.opened.empty()) << "no current entry";
    startAt(1);
    player.previous();
    EXPECT_EQ(openedPaths(), "ba");
    EXPECT_EQ(player.playIndex(), 0);
    player.previous();
    EXPECT_EQ(openedPaths(), "ba") << "no wrap at the first entry";
    player.setPlayIndex(-3);
    player.previous();
    EXPECT_EQ(player.playIndex(), -3);
}

TEST_F(TrackSelection, PreviousBeyondTheList)
{
    fill("ab");
    player.setPlayIndex(3);
    // The index moves from 3 to 2 before the failure is reported and stays there. That is why the
    // second call reaches entry 1 and plays it.
    EXPECT_EQ(failureOf([&] { player.previous(); }), "リストのインデックスが範囲を超えています (2)");
    player.previous();
    EXPECT_EQ(openedPaths(), "b") << "back on the last entry, which plays";
}

TEST_F(TrackSelection, NextInListOrder)
{
    player.next();
    EXPECT_TRUE(media.opened.empty()) << "empty list";

    fill("AbCd");
    player.next();
    EXPECT_EQ(openedPaths(), "b") << "from -1 it starts at entry 0";
    player.next();
    EXPECT_EQ(openedPaths(), "bd");
    EXPECT_EQ(player.playIndex(), 3);
    player.next();
    EXPECT_EQ(openedPaths(), "bd") << "no wrap";
}

// Next moves the index to the last entry but leaves the device alone: b keeps playing at 1500,
// three ticks in. The unplayed a before it is not taken, since Next does not wrap.
TEST_F(TrackSelection, NextWithNothingUnmarkedAfterLeavesTheTrackPlaying)
{
    fill("abCD");
    startAt(1);
    runTicks(3);
    player.next();
    EXPECT_EQ(player.playIndex(), 3);
    EXPECT_EQ(openedPaths(), "b");
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(view.seekPosition, 1500);
}

// Each failing call still moves the index by one and names the new value, so repeated calls walk
// on from 3 to 4, or up from -2 to -1. From -1, which means no current entry, Next starts at the
// top.
TEST_F(TrackSelection, NextOutsideTheListReportsTheNewIndex)
{
    fill("ab");
    player.setPlayIndex(2);
    EXPECT_EQ(failureOf([&] { player.next(); }), "リストのインデックスが範囲を超えています (3)");
    EXPECT_EQ(failureOf([&] { player.next(); }), "リストのインデックスが範囲を超えています (4)");
    player.setPlayIndex(-3);
    EXPECT_EQ(failureOf([&] { player.next(); }), "リストのインデックスが範囲を超えています (-2)");
    EXPECT_EQ(failureOf([&] { player.next(); }), "リストのインデックスが範囲を超えています (-1)");
    player.next();
    EXPECT_EQ(openedPaths(), "a");
}

TEST_F(TrackSelection, RandomNextWithOneUnmarkedEntryPicksIt)
{
    fill("ABcD");
    player.setRandomOrder(true);
    for (int i = 0; i < 20; ++i) {
        // Playing c marks it, so it has to be unmarked again before each round to remain the only
        // candidate.
        player.playlist().setPlayed(2, false);
        player.next();
    }
    EXPECT_EQ(openedPaths(), std::string(20, 'c'));

    player.playlist().clear();
    player.next();
    EXPECT_EQ(media.opened.size(), 20U) << "empty list in random order";
}

TEST_F(TrackSelection, ToggleTwiceRestores)
{
    player.toggleRandomOrder();
    EXPECT_TRUE(player.randomOrder());
    EXPECT_TRUE(view.randomOrder);
    player.toggleRandomOrder();
    EXPECT_FALSE(player.randomOrder());
    EXPECT_FALSE(view.randomOrder);
}

TEST_F(TrackSelection, RandomChoiceNeverPicksMarkedAndReachesEveryUnmarked)
{
    // The unmarked entries are a, c, e, g, i and j. A choice does not mark what it picks, so the
    // same six stay available for all draws.
    fill("aBcDeFgHij");
    // A fixed seed makes the draws repeatable, so the statistical bound cannot fail by chance from
    // one run to the next.
    player.seedRandom(12345);
    std::map<int, int> picks;
    constexpr int kDraws = 10000;
    for (int i = 0; i < kDraws; ++i) {
        const auto r = player.randomChoice();
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(player.playlist().played(*r)) << "picked marked entry " << *r;
        ++picks[*r];
    }
    // This has to come before the sum below, which runs over the picked entries only and would
    // miss one that never came up.
    ASSERT_EQ(picks.size(), 6U);
    // Chi-square against the uniform spread over the 6 unmarked entries:
    // 5 degrees of freedom, 20.52 is the 0.1 % bound.
    const double expected = kDraws / 6.0;
    double chi2 = 0;
    for (const auto& [index, n] : picks)
        chi2 += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi2, 20.52);

    player.playlist().clearAllMarks();
    for (int i = 0; i < 10; ++i)
        player.playlist().setPlayed(i, true);
    EXPECT_FALSE(player.randomChoice().has_value()) << "every entry marked";
}

// Seeding again restarts the sequence from its beginning. The list is the same for both rounds,
// because choosing leaves the marks untouched.
TEST_F(TrackSelection, SameSeedSameOrder)
{
    fill("abcdefgh");
    player.seedRandom(7);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(*player.randomChoice());
    player.seedRandom(7);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(*player.randomChoice(), first[static_cast<std::size_t>(i)]);
}

} // namespace
} // namespace pelmo::testing
