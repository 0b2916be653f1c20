// The next entry follows the playing one without a pause: chosen as the
// auto-advance would choose it at the end, named to the device ahead, and
// shown, marked and selected only once it really plays.

#include "player_fixture.h"

#include <functional>
#include <set>

namespace pelmo::testing {
namespace {

class Gapless : public PlayerFixture {
public:
    void SetUp() override
    {
        media.gapless = true;
        // As the session does when the device tells: the news acted on, then
        // what follows named again.
        media.setEventListener([this] {
            if (std::string failure = failureOf([&] { player.mediaEvents(); }); !failure.empty())
                tickErrors.push_back(std::move(failure));
            player.queueNext();
        });
    }
    // Plays `index` and names what follows, as the session does after each step.
    void playFrom(std::int32_t index)
    {
        player.setPlayIndex(index);
        player.playEntry();
        player.queueNext();
    }
    // Plays a (10 s, of "abc") until the device has taken b to follow, not
    // heard yet: the moment a command can meet.
    void bringBToTheTake()
    {
        fill("abc");
        media.lengths["a"] = 10000;
        playFrom(0);
        media.advance(9000);
        ASSERT_EQ(media.takenFile(), "b");
        ASSERT_EQ(player.playIndex(), 0);
    }
};

TEST_F(Gapless, TheNextEntryIsMarkedShownAndSelectedOnlyWhenItPlays)
{
    fill("abc");
    media.lengths["a"] = 10000;
    media.lengths["b"] = 75000;
    playFrom(0);
    EXPECT_EQ(media.nextFile(), "b");

    media.advance(9990);
    player.queueNext();
    EXPECT_EQ(marks(), "Abc") << "named, not yet playing";
    EXPECT_EQ(view.caption, "PelmoPlayer ... a");
    EXPECT_EQ(player.playIndex(), 0);

    // 9990 + 20 ms is 10 ms past the end of a, so the device crosses into b. The test calls
    // nothing on the player here; the changes below come through the listener.
    media.advance(20);
    EXPECT_EQ(marks(), "ABc");
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    EXPECT_EQ(view.title, " b");
    EXPECT_EQ(view.totalTime, " TotalTime... 01:15");
    EXPECT_EQ(view.seekMax, 75000);
    EXPECT_EQ(view.counter, " 2/3");
    EXPECT_EQ(player.playlist().selection(), 1);
    EXPECT_EQ(media.mode(), Mode::Playing) << "no end between the two";
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"}));
    player.queueNext();
    EXPECT_EQ(media.nextFile(), "c");
}

TEST_F(Gapless, RelativeEntriesFollowAsTheFilesOfTheCurrentFolder)
{
    fill("abc");
    // The list keeps the bare names while the device gets them joined to this folder, so the
    // player has to recognise its entry although the two texts differ.
    player.setCurrentFolder("/lists");
    media.lengths["/lists/a"] = 10000;
    playFrom(0);
    EXPECT_EQ(media.nextFile(), "/lists/b") << "the device is handed whole paths";
    media.advance(10010);
    EXPECT_EQ(marks(), "ABc");
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_EQ(view.caption, "PelmoPlayer ... b") << "shown as the list names it";
    EXPECT_EQ(media.opened, (std::vector<std::string>{"/lists/a", "/lists/b"}));

    // Another current folder names other files: what was named is named again.
    player.setCurrentFolder("/other");
    player.queueNext();
    EXPECT_EQ(media.nextFile(), "/other/c");
}

struct QueueCase {
    const char* name;
    const char* marks;
    // Index of the entry to start. Playing marks it, so the search for a successor finds it
    // already played.
    std::int32_t playing;
    // What happens after the track starts, before the queue is asked.
    std::function<void(Player&, FakeMediaPlayer&)> then;
    const char* queued;
};

class WhatIsQueued : public Gapless, public ::testing::WithParamInterface<QueueCase> {};

// The search begins at the playing entry, skips played ones and wraps to the top. In "aBcD" from
// 2, c has been marked by playing and D was before, so a follows; in "aBCD" from 0 nothing is
// left. Because the playing entry is included, unmarking it queues it again.
TEST_P(WhatIsQueued, AsTheAutoAdvanceWouldChooseAtTheEnd)
{
    fill(GetParam().marks);
    playFrom(GetParam().playing);
    GetParam().then(player, media);
    player.queueNext();
    EXPECT_EQ(media.nextFile(), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatIsQueued,
    ::testing::Values(
        QueueCase{"TheNextUnplayed", "aBcd", 0, [](Player&, FakeMediaPlayer&) {}, "c"},
        QueueCase{"FromTheTopAfterTheLast", "aBcD", 2, [](Player&, FakeMediaPlayer&) {}, "a"},
        QueueCase{"NothingWhenAllArePlayed", "aBCD", 0, [](Player&, FakeMediaPlayer&) {}, ""},
        QueueCase{"StillNamedWhenPaused", "abc", 0, [](Player& p, FakeMediaPlayer&) { p.pause(); }, "b"},
        QueueCase{"StillNamedWhenStopped", "abc", 0, [](Player& p, FakeMediaPlayer&) { p.stop(); }, "b"},
        QueueCase{"NothingOnceTheOpenFailed", "abc", 0,
                  [](Player& p, FakeMediaPlayer& m) {
                      m.openFailures["b"] = "bad";
                      try {
                          p.next();
                      } catch (const Error&) {
                      }
                  },
                  ""},
        QueueCase{"WhatFollowsAFileThatIsStillOpening", "abcd", 0,
                  [](Player& p, FakeMediaPlayer& m) {
                      m.slowOpens = true;
                      p.next();
                  },
                  "c"},
        QueueCase{"AnotherAfterTheNamedOneIsMarked", "abc", 0,
                  [](Player& p, FakeMediaPlayer&) { p.playlist().setPlayed(1, true); }, "c"},
        QueueCase{"AnotherAfterTheNamedOneIsDeleted", "abc", 0,
                  [](Player& p, FakeMediaPlayer&) {
                      p.playlist().select(1);
                      p.deleteSelected();
                  },
                  "c"},
        QueueCase{"ThePlayingOneAgainOnceTheUserUnmarksIt", "abc", 0,
                  [](Player& p, FakeMediaPlayer&) {
                      p.playlist().setPlayed(0, false);
                      p.markToggledByUser();
                  },
                  "a"},
        QueueCase{"TheOnlyUnplayedInRandomOrder", "AbC", 0,
                  [](Player& p, FakeMediaPlayer&) { p.setRandomOrder(true); }, "b"}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// Tracks shorter than the device reads ahead: each is read whole before it
// is heard, so the entry after it is named before it plays. The whole run
// is one stream, in the rule's order, every entry marked as it is heard.
class ShortTracks : public Gapless, public ::testing::WithParamInterface<bool> {};

TEST_P(ShortTracks, FollowOneAnotherInOneStream)
{
    // A device that holds a second and a half: each 1 s track is read
    // whole while the one before it still plays.
    media.takeAhead = 1500;
    fill("abcdef");
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        media.lengths[name] = 1000;
    player.setRandomOrder(GetParam());
    player.seedRandom(11);
    playFrom(0);
    std::vector<std::string> marked;
    for (int step = 0; step < 60 && media.mode() == Mode::Playing; ++step) {
        media.advance(100);
        player.tick();
        player.queueNext();
        if (marked.empty() || marked.back() != media.fileName())
            marked.push_back(media.fileName());
        EXPECT_EQ(view.caption, "PelmoPlayer ... " + media.fileName());
    }
    EXPECT_EQ(media.closeCalls, 0) << "no track ended into an open of the next";
    EXPECT_EQ(marks(), "ABCDEF");
    EXPECT_EQ(media.opened.size(), 6U);
    EXPECT_EQ(marked, media.opened) << "each shown as it is heard";
    if (!GetParam())
        EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(tickErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, ShortTracks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Random" : "List"; });

TEST_F(Gapless, ARandomDrawIsKeptWhileItStands)
{
    fill("abcdefgh");
    player.setRandomOrder(true);
    player.seedRandom(7);
    playFrom(0);
    const std::string first = media.nextFile();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, "a");
    // Playing has marked a, which leaves seven entries to draw from. A fresh draw at each of
    // twenty calls would hardly give the same name throughout, so an unchanged name shows that the
    // draw is kept.
    for (int i = 0; i < 20; ++i)
        player.queueNext();
    EXPECT_EQ(media.nextFile(), first) << "one draw per track, not per step";
}

// The entries named while list order stood were no draws: random order
// turned on while a track plays draws the follower and the one after it.
TEST_F(Gapless, RandomOrderTurnedOnWhileATrackPlaysDrawsWhatFollows)
{
    fill("abcdefgh");
    std::set<std::string> followers;
    std::set<std::string> thens;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        playFrom(0);
        ASSERT_EQ(media.nextFile(), "b");
        player.seedRandom(seed);
        player.setRandomOrder(true);
        player.queueNext();
        ASSERT_FALSE(media.nextFile().empty());
        EXPECT_NE(media.nextFile(), "a");
        followers.insert(media.nextFile());
        thens.insert(media.nextFiles().at(1));
        player.setRandomOrder(false);
        player.queueNext();
        EXPECT_EQ(media.nextFile(), "b") << "list order again once random is off";
    }
    EXPECT_GT(followers.size(), 1U) << "the follower is drawn, not the list's next";
    EXPECT_GT(thens.size(), 1U) << "so is the one after it";
}

TEST_F(Gapless, AnEntryMovedAfterTheDeviceTookItIsNotPlayedAsIfItWereThere)
{
    fill("abc");
    media.lengths["a"] = 1000;
    playFrom(0);
    ASSERT_EQ(media.nextFile(), "b");
    // The device holds "b" now; an edit removes it and nothing names another
    // before b is heard (the session names one after every change; this is
    // the moment between).
    media.advance(100);
    ASSERT_EQ(media.takenFile(), "b");
    player.playlist().select(1);
    player.deleteSelected();
    media.setEventListener([this] { player.mediaEvents(); });
    media.advance(1500);
    EXPECT_EQ(marks(), "AC") << "the run goes on as at an end: c is opened and marked";
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(media.fileName(), "c");
    EXPECT_EQ(view.caption, "PelmoPlayer ... c");
}

// A pause after the device took the next file, before it is heard: the
// pause holds the change, which comes when the file is heard after it.
TEST_F(Gapless, APauseBeforeTheNextIsHeardHoldsTheChange)
{
    ASSERT_NO_FATAL_FAILURE(bringBToTheTake());
    player.pause();
    player.queueNext();
    media.advance(5000);
    EXPECT_EQ(media.mode(), Mode::Paused);
    EXPECT_EQ(marks(), "Abc");
    EXPECT_EQ(view.caption, "PelmoPlayer ... a");

    player.pause();
    media.advance(1500);
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"})) << "b goes on; it is not opened afresh";
    EXPECT_EQ(media.fileName(), "b");
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_EQ(marks(), "ABc");
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    EXPECT_EQ(player.playlist().selection(), 1);
}

} // namespace
} // namespace pelmo::testing
