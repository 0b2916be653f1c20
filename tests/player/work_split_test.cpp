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

TEST_F(WorkSplit, AHandedOverListAsksInItsStepAndNotWithNobodyToAnswer)
{
    fill("aB");
    const std::string list = dir.write("list.m3u8", "");
    struct Case {
        bool mayAsk;
        bool answer;
        int questions;
        const char* marks;
    };
    for (const Case& c : {Case{true, true, 1, ""}, Case{true, false, 1, "aB"}, Case{false, true, 0, "aB"}}) {
        SCOPED_TRACE(c.mayAsk);
        view.clearQuestions = 0;
        view.clearAnswer = c.answer;
        player.playlist().clear();
        fill("aB");
        const std::uint64_t before = player.listsHandedOver();
        EXPECT_FALSE(player.listHandedOver(list)) << "not yet replaced";
        EXPECT_EQ(view.clearQuestions, 0) << "no question before the read";
        finish(c.mayAsk);
        EXPECT_EQ(view.clearQuestions, c.questions);
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(player.listsHandedOver() - before, c.answer && c.mayAsk ? 1U : 0U);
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
