// Commands whose work grows with the list hand it to the player's work
// runner in two parts: the work, which reads nothing of the player, and the
// step that changes the player in one go. Here the runner keeps them until
// the test runs them, as the session's work thread does.

#include "base/error.h"
#include "player_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

class WorkSplit : public PlayerFixture {
protected:
    WorkSplit()
    {
        player.setWorkRunner([this](Player::Work work, std::size_t size) {
            works.push_back(std::move(work));
            sizes.push_back(size);
        });
    }
    // Runs the work kept first, then its step.
    void finish(bool mayAsk = true)
    {
        ASSERT_FALSE(works.empty());
        Player::Work work = std::move(works.front());
        works.erase(works.begin());
        work()(mayAsk);
    }
    std::vector<Player::Work> works;
    std::vector<std::size_t> sizes;
};

TEST_F(WorkSplit, AListFileIsReadByTheWorkAndTakenByItsStep)
{
    fill("aB");
    const std::string list = dir.write("list.pml", "[F]c\r\n[T]d\r\n[F]e\r\n");
    player.fileDropped(list);
    ASSERT_EQ(works.size(), 1U);
    EXPECT_EQ(marks(), "aB");
    // The file changes before the work runs: the work reads it as it is then.
    dir.write("list.pml", "[T]c\r\n[F]d\r\n");
    Player::Step step = works.front()();
    EXPECT_EQ(marks(), "aB") << "the work leaves the player alone";
    step(true);
    EXPECT_EQ(marks(), "Cd");
    EXPECT_EQ(view.counter, " 1/2");
}

TEST_F(WorkSplit, AFailedReadFailsTheWorkAndChangesNothing)
{
    fill("aB");
    player.fileDropped(dir.file("missing.pml"));
    ASSERT_EQ(works.size(), 1U);
    EXPECT_THROW(static_cast<void>(works.front()()), Error);
    EXPECT_EQ(marks(), "aB");
}

TEST_F(WorkSplit, TheSizeIsAboutTheEntriesTheWorkGrowsWith)
{
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "[F]/music/artist/album/track " + std::to_string(i) + ".mp3\r\n";
    player.fileDropped(dir.write("large.pml", lines));
    fill("abc");
    player.removeMissing();
    ASSERT_EQ(sizes.size(), 2U);
    EXPECT_GT(sizes[0], 5000U);
    EXPECT_LT(sizes[0], 20000U);
    EXPECT_EQ(sizes[1], 3U);
}

// The clear question before it replaces a list with entries is the
// session's: the step hands the list read to whoever handed it over.
TEST_F(WorkSplit, AHandedOverListIsReadByTheWorkAndHandedOverByItsStep)
{
    fill("aB");
    const std::string list = dir.write("list.m3u8", "");
    for (const bool mayAsk : {true, false}) {
        SCOPED_TRACE(mayAsk);
        int taken = 0;
        bool told = !mayAsk;
        player.readHandedOverList(list, [&](std::shared_ptr<Playlist> entries, bool may) {
            ++taken;
            told = may;
            EXPECT_EQ(entries->count(), 0);
        });
        EXPECT_EQ(taken, 0) << "nothing before the work has run";
        finish(mayAsk);
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(told, mayAsk);
        EXPECT_EQ(marks(), "aB") << "the list stays until whoever took it replaces it";
        EXPECT_TRUE(view.clearQuestions.empty()) << "the player asks nothing";
    }
}

TEST_F(WorkSplit, RemoveMissingTestsTheFilesAsTheWorkRunsAndMovesTheCurrentEntry)
{
    const std::string a = dir.write("a.wav", "x");
    const std::string b = dir.file("b.wav");
    const std::string c = dir.write("c.wav", "x");
    player.playlist().append(std::vector<Entry>{{b, true}, {a, false}, {b, false}, {c, true}});
    player.setPlayIndex(3);
    player.removeMissing();
    dir.write("b.wav", "x");
    std::filesystem::remove(a);
    finish();
    EXPECT_EQ(player.playlist().count(), 3);
    EXPECT_EQ(player.playlist().path(0), b);
    EXPECT_EQ(player.playlist().path(2), c);
    EXPECT_EQ(player.playIndex(), 2) << "one entry before the current one went";
    EXPECT_EQ(view.counter, " 2/3");
}

// A long list with few unplayed entries left: most draws miss, and the
// choice goes to the unplayed entries alone; each is still as likely.
TEST_F(WorkSplit, RandomChoiceInALongListWithFewUnplayedLeftReachesEachAlike)
{
    std::vector<Entry> entries(3000, Entry{"p", true});
    const std::vector<int> unplayed{0, 1234, 2999};
    for (int i : unplayed)
        entries[static_cast<std::size_t>(i)].played = false;
    player.playlist().append(entries);
    player.seedRandom(99);
    std::map<int, int> picks;
    constexpr int kDraws = 3000;
    for (int i = 0; i < kDraws; ++i) {
        const auto r = player.randomChoice();
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(player.playlist().played(*r)) << *r;
        ++picks[*r];
    }
    ASSERT_EQ(picks.size(), unplayed.size());
    // Chi-square, 2 degrees of freedom: 13.82 is the 0.1 % bound.
    const double expected = kDraws / 3.0;
    double chi2 = 0;
    for (int i : unplayed)
        chi2 += (picks[i] - expected) * (picks[i] - expected) / expected;
    EXPECT_LT(chi2, 13.82);
}

} // namespace
} // namespace pelmo::testing
