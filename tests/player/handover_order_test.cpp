// Whatever comes in whatever order around the moment the next track is
// taken (a seek, a stop, a pause, an edit of the follower, random order
// turned on or off, a follower that cannot be played, the output lost, an
// open that ends late), three things hold at every step of the run:
// - the file shown is the file heard;
// - an entry is marked by the run only once it has started;
// - nothing starts by itself that the rule of what comes next did not choose.

#include "player_fixture.h"

#include <functional>
#include <set>

namespace pelmo::testing {
namespace {

struct Step {
    const char* name;
    std::function<void(Player&, FakeMediaPlayer&)> act;
};

// Where the step meets the first track (a, 10 s): before its follower is
// taken, or after (taken 2 s before its end), not yet heard.
enum class Moment { BeforeTheTake, AfterTheTake };

struct OrderCase {
    Step step;
    Moment moment;
};

class AnyOrder : public PlayerFixture, public ::testing::WithParamInterface<OrderCase> {
protected:
    void SetUp() override
    {
        media.gapless = true;
        media.defaultLength = 10000;
        media.setEventListener([this] {
            if (std::string failure = failureOf([&] { player.mediaEvents(); }); !failure.empty())
                tickErrors.push_back(std::move(failure));
            player.queueNext();
        });
        player.seedRandom(3);
        fill("abcde");
    }

    // One step of the clock with the tick, as the session runs them, and
    // the three rules checked around it.
    void stepAndCheck()
    {
        const std::vector<Entry> before = player.playlist().entries();
        const std::int32_t current = player.playIndex();
        const bool random = player.randomOrder();
        const std::size_t started = media.opened.size();
        const std::string wasPlaying = media.fileName();
        media.advance(500);
        if (std::string failure = failureOf([&] { player.tick(); }); !failure.empty())
            tickErrors.push_back(std::move(failure));
        player.queueNext();

        if (!media.fileName().empty())
            EXPECT_EQ(view.caption, "PelmoPlayer ... " + media.fileName()) << "shown is heard";
        const std::set<std::string> everStarted(media.opened.begin(), media.opened.end());
        std::set<std::string> unmarkedBefore;
        for (const Entry& entry : before)
            if (!entry.played)
                unmarkedBefore.insert(entry.path);
        for (const Entry& entry : player.playlist().entries())
            if (entry.played && unmarkedBefore.contains(entry.path))
                EXPECT_TRUE(everStarted.contains(entry.path)) << entry.path << " marked, never started";
        for (std::size_t i = started; i < media.opened.size(); ++i) {
            const std::string& file = media.opened[i];
            const auto at = std::find_if(before.begin(), before.end(), [&](const Entry& e) { return e.path == file; });
            ASSERT_NE(at, before.end()) << file << " is no entry";
            EXPECT_FALSE(at->played) << file << " was played already";
            if (!random && file != wasPlaying) {
                Playlist list;
                list.append(before);
                const NextChoice rule = nextEntry(list, current, NextRule::atEnd(false), {});
                ASSERT_EQ(rule.kind, NextChoice::Kind::Play);
                EXPECT_EQ(before[static_cast<std::size_t>(rule.index)].path, file) << "the rule's choice";
            }
        }
    }
    void runSteps(int steps)
    {
        for (int i = 0; i < steps && !HasFailure(); ++i)
            stepAndCheck();
    }
};

TEST_P(AnyOrder, ShownIsHeardMarkedIsStartedAndOnlyTheRuleChooses)
{
    player.setPlayIndex(0);
    player.playEntry();
    player.queueNext();
    // To 5 s, or to 9 s (the follower taken at 8 s).
    runSteps(GetParam().moment == Moment::BeforeTheTake ? 10 : 18);
    if (GetParam().moment == Moment::AfterTheTake)
        ASSERT_EQ(media.takenFile(), "b");
    GetParam().step.act(player, media);
    player.queueNext();
    // Through the rest of the run: five tracks at most.
    runSteps(120);
    EXPECT_LE(tickErrors.size(), 1U) << "a failure is told once";
}

const Step kSteps[] = {
    {"Nothing", [](Player&, FakeMediaPlayer&) {}},
    {"Seek", [](Player& p, FakeMediaPlayer&) { p.seekTo(3000); }},
    {"Stop", [](Player& p, FakeMediaPlayer&) { p.stop(); }},
    {"StopThenPlay",
     [](Player& p, FakeMediaPlayer&) {
         p.stop();
         p.play();
     }},
    {"Pause", [](Player& p, FakeMediaPlayer&) { p.pause(); }},
    {"PauseAndResume",
     [](Player& p, FakeMediaPlayer& m) {
         p.pause();
         m.advance(3000);
         p.pause();
     }},
    {"TheFollowerMarked",
     [](Player& p, FakeMediaPlayer&) {
         p.playlist().setPlayed(1, true);
         p.markToggledByUser();
     }},
    {"TheFollowerMovedDown",
     [](Player& p, FakeMediaPlayer&) {
         p.playlist().select(1);
         p.moveDown();
     }},
    {"TheFollowerDeleted",
     [](Player& p, FakeMediaPlayer&) {
         p.playlist().select(1);
         p.deleteSelected();
     }},
    {"ThePlayingEntryDeleted",
     [](Player& p, FakeMediaPlayer&) {
         p.playlist().select(0);
         p.deleteSelected();
     }},
    {"RandomOn", [](Player& p, FakeMediaPlayer&) { p.setRandomOrder(true); }},
    {"RandomOnAndOff",
     [](Player& p, FakeMediaPlayer&) {
         p.setRandomOrder(true);
         p.queueNext();
         p.setRandomOrder(false);
     }},
    {"TheFollowerCannotBePlayed", [](Player&, FakeMediaPlayer& m) { m.openFailures["b"] = "broken"; }},
    {"TheOutputLost", [](Player&, FakeMediaPlayer& m) { m.loseOutput("lost"); }},
    {"NextWithALateOpen",
     [](Player& p, FakeMediaPlayer& m) {
         m.slowOpens = true;
         p.next();
         m.advance(2000);
         p.pause();
         m.slowOpens = false;
         m.completeOpen();
         p.pause();
     }},
    {"ClearedList", [](Player& p, FakeMediaPlayer&) { p.clearList(); }},
};

std::vector<OrderCase> allCases()
{
    std::vector<OrderCase> cases;
    for (const Step& step : kSteps)
        for (const Moment moment : {Moment::BeforeTheTake, Moment::AfterTheTake})
            cases.push_back({step, moment});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, AnyOrder, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.step.name)
                                    + (info.param.moment == Moment::BeforeTheTake ? "BeforeTheTake" : "AfterTheTake");
                         });

// What each order ends in, where the rules above leave a choice.
TEST_F(AnyOrder, AFollowerThatCannotBePlayedEndsTheRunOnItUnmarked)
{
    media.openFailures["b"] = "broken";
    player.setPlayIndex(0);
    player.playEntry();
    player.queueNext();
    runSteps(30);
    EXPECT_EQ(tickErrors, std::vector<std::string>{"broken"});
    EXPECT_EQ(view.caption, "PelmoPlayer ... b");
    EXPECT_EQ(player.playIndex(), 1) << "the current entry is the one that failed";
    EXPECT_EQ(marks(), "Abcde");
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "b"})) << "nothing more starts";
}

// In random order the end starts the entry drawn for the follower: the one
// that failed is the current entry, as after any failed start.
TEST_F(AnyOrder, InRandomOrderTheFailedFollowerIsTheCurrentEntry)
{
    player.setRandomOrder(true);
    for (const char* name : {"b", "c", "d", "e"})
        media.openFailures[name] = std::string("broken ") + name;
    player.setPlayIndex(0);
    player.playEntry();
    player.queueNext();
    const std::string drawn = media.nextFile();
    ASSERT_FALSE(drawn.empty());
    runSteps(30);
    EXPECT_EQ(tickErrors, std::vector<std::string>{"broken " + drawn});
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + drawn);
    EXPECT_EQ(player.playIndex(), drawn[0] - 'a');
    EXPECT_EQ(player.playlist().playedCount(), 1);
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", drawn}));
}

TEST_F(AnyOrder, AnEditAfterTheTakeIsFollowedByTheRulesNewChoice)
{
    player.setPlayIndex(0);
    player.playEntry();
    player.queueNext();
    runSteps(18);
    ASSERT_EQ(media.takenFile(), "b");
    player.playlist().setPlayed(1, true);
    player.markToggledByUser();
    player.queueNext();
    runSteps(3);
    EXPECT_EQ(media.fileName(), "c");
    EXPECT_EQ(media.opened, (std::vector<std::string>{"a", "c"})) << "b is never heard";
    EXPECT_EQ(player.playIndex(), 2);
}

} // namespace
} // namespace pelmo::testing
