// The next entry follows the playing one without a pause: chosen as the
// auto-advance would choose it at the end, named to the device ahead, and
// shown, marked and selected only once it really plays.

#include "player_fixture.h"

namespace pelmo::testing {
namespace {

class Gapless : public PlayerFixture {
public:
    void SetUp() override
    {
        media.gapless = true;
        media.setTrackChangeListener([this] { player.trackChanged(); });
    }
    // Plays `index` and names what follows, as the session does after each step.
    void playFrom(std::int32_t index)
    {
        player.setPlayIndex(index);
        player.playEntry();
        player.queueNext();
    }
    // Plays a (1 s, of "abc") until the device has started b in the stream,
    // not heard yet, with nothing told of it: the moment a command can meet.
    void bringBToTheOutput()
    {
        fill("abc");
        media.lengths["a"] = 1000;
        playFrom(0);
        media.setTrackChangeListener({});
        media.advance(1010);
        ASSERT_TRUE(media.trackChangeComing());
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
    std::int32_t playing;
    // What happens after the track starts, before the queue is asked.
    std::function<void(Player&, FakeMediaPlayer&)> then;
    const char* queued;
};

class WhatIsQueued : public Gapless, public ::testing::WithParamInterface<QueueCase> {};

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
        QueueCase{"NothingWhenPaused", "abc", 0, [](Player& p, FakeMediaPlayer&) { p.pause(); }, ""},
        QueueCase{"NothingWhenStopped", "abc", 0, [](Player& p, FakeMediaPlayer&) { p.stop(); }, ""},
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

TEST_F(Gapless, ARandomDrawIsKeptWhileItStands)
{
    fill("abcdefgh");
    player.setRandomOrder(true);
    player.seedRandom(7);
    playFrom(0);
    const std::string first = media.nextFile();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, "a");
    for (int i = 0; i < 20; ++i)
        player.queueNext();
    EXPECT_EQ(media.nextFile(), first) << "one draw per track, not per step";
}

TEST_F(Gapless, AnEntryMovedAfterTheDeviceTookItIsNotPlayedAsIfItWereThere)
{
    fill("abc");
    media.lengths["a"] = 1000;
    playFrom(0);
    ASSERT_EQ(media.nextFile(), "b");
    // The device holds "b" now; an edit removes it and nothing names another.
    player.playlist().select(1);
    player.deleteSelected();
    media.advance(1500);
    EXPECT_EQ(marks(), "AC") << "the run goes on as at an end: c is opened and marked";
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(media.fileName(), "c");
    EXPECT_EQ(view.caption, "PelmoPlayer ... c");
}

// The device has started the next file, not heard yet, when the user
// pauses; the session acts on the change after the pause. The pause holds,
// and the file the device goes on with is the one shown and marked.
TEST_F(Gapless, APauseAsTheNextFileStartsHoldsAndShowsThatFile)
{
    bringBToTheOutput();
    if (HasFatalFailure())
        return;
    player.pause();
    player.queueNext();
    player.trackChanged();
    EXPECT_EQ(media.mode(), Mode::Paused);
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"})) << "b goes on; it is not opened afresh";
    EXPECT_EQ(media.fileName(), "b");
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_EQ(marks(), "ABc");
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    EXPECT_EQ(player.playlist().selection(), 1);
}

// An edit after the device started the next file, before the change is
// acted on, leaves nothing for the run to go on with: the window keeps
// showing the track that ended, as nothing else plays.
struct EditCase {
    const char* name;
    std::function<void(Player&)> edit;
};

class AnEditAsTheNextFileStarts : public Gapless, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AnEditAsTheNextFileStarts, ShowsNothingThatDoesNotPlay)
{
    bringBToTheOutput();
    if (HasFatalFailure())
        return;
    GetParam().edit(player);
    player.queueNext();
    player.trackChanged();
    EXPECT_FALSE(media.isOpen());
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"})) << "nothing opened after it";
    EXPECT_EQ(view.caption, "PelmoPlayer ... a");
    EXPECT_EQ(view.title, " a");
    EXPECT_EQ(player.currentFile(), "a");
    EXPECT_EQ(player.playlist().playedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, AnEditAsTheNextFileStarts,
                         ::testing::Values(EditCase{"ThePlayingEntryDeleted",
                                                    [](Player& p) {
                                                        p.playlist().select(0);
                                                        p.deleteSelected();
                                                    }},
                                           EditCase{"TheListCleared",
                                                    [](Player& p) { p.clearList(); }}),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pelmo::testing
