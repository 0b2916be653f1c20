/*
 * Checks the edits of the playlist and how selection, current entry, played marks and counter
 * follow them. Lists are written as strings, one letter per entry, a capital for a played one;
 * marks() reads the list back in the same notation. The table tests set selection and play index
 * separately, run one command and compare the state after it. An index of -1 means none.
 */
#include "player_fixture.h"

#include "base/paths.h"

namespace pelmo::testing {
namespace {

class Editing : public PlayerFixture {};

TEST_F(Editing, CounterShowsPlayedOfAll)
{
    // An explicit refresh shows " 0/0" even for an empty list; " /" in later tests therefore means
    // that no refresh took place.
    player.showPlayedCount();
    EXPECT_EQ(view.counter, " 0/0");
    fill("ABCdefghij");
    player.showPlayedCount();
    EXPECT_EQ(view.counter, " 3/10");
}

TEST_F(Editing, ReadingBeyondTheListNamesTheIndex)
{
    fill("abcde");
    // Five entries have the indexes 0 to 4, so 5 is the first one beyond, and -1, the value for no
    // entry, is refused as well.
    EXPECT_EQ(failureOf([&] { (void)player.playlist().played(5); }),
              "リストのインデックスが範囲を超えています (5)");
    EXPECT_EQ(failureOf([&] { (void)player.playlist().path(-1); }),
              "リストのインデックスが範囲を超えています (-1)");
}

// One move: the list, selection and play index before it, and the three expected after it.
struct MoveCase {
    const char* name;
    const char* before;
    int selection;
    int playIndex;
    bool up;
    const char* after;
    int selectionAfter;
    int playIndexAfter;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second Test base
// beside the fixture's own.
class Moves : public Editing, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, ExchangeWithNeighbourAndFollowTheCurrentEntry)
{
    const MoveCase& c = GetParam();
    fill(c.before);
    player.playlist().select(c.selection);
    player.setPlayIndex(c.playIndex);
    if (c.up)
        player.moveUp();
    else
        player.moveDown();
    EXPECT_EQ(marks(), c.after);
    EXPECT_EQ(player.playlist().selection(), c.selectionAfter);
    EXPECT_EQ(player.playIndex(), c.playIndexAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Moves,
    ::testing::Values(
        MoveCase{"UpFirstDoesNothing", "abc", 0, 0, true, "abc", 0, 0},
        MoveCase{"UpNoSelectionDoesNothing", "abc", -1, 1, true, "abc", -1, 1},
        MoveCase{"DownLastDoesNothing", "abc", 2, 2, false, "abc", 2, 2},
        MoveCase{"DownNoSelectionDoesNothing", "abc", -1, 0, false, "abc", -1, 0},
        MoveCase{"UpMarksTravel", "Ab", 1, -1, true, "bA", 0, -1},
        MoveCase{"UpCurrentEntryMoves", "abc", 1, 1, true, "bac", 0, 0},
        // The current entry is the neighbour: PlayIndex stays on it.
        MoveCase{"UpNeighbourIsCurrent", "abc", 2, 1, true, "acb", 1, 2},
        MoveCase{"DownCurrentEntryMoves", "abc", 0, 0, false, "bac", 1, 1},
        MoveCase{"DownNeighbourIsCurrent", "abc", 0, 1, false, "bac", 1, 0},
        MoveCase{"DownOtherCurrentStays", "abcd", 0, 3, false, "bacd", 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// As MoveCase, with the counter added, because a delete changes both of its numbers.
struct DeleteCase {
    const char* name;
    const char* before;
    int selection;
    int playIndex;
    const char* after;
    int selectionAfter;
    int playIndexAfter;
    const char* counter;
};

class Deletes : public Editing, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletes, RemoveTheSelectedEntry)
{
    const DeleteCase& c = GetParam();
    fill(c.before);
    player.playlist().select(c.selection);
    player.setPlayIndex(c.playIndex);
    player.deleteSelected();
    EXPECT_EQ(marks(), c.after);
    EXPECT_EQ(player.playlist().selection(), c.selectionAfter);
    EXPECT_EQ(player.playIndex(), c.playIndexAfter);
    EXPECT_EQ(view.counter, c.counter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Deletes,
    ::testing::Values(
        DeleteCase{"NothingSelected", "abc", -1, 1, "abc", -1, 1, " /"},
        DeleteCase{"BeforeCurrentKeepsCurrent", "aBc", 0, 2, "Bc", 0, 1, " 1/2"},
        DeleteCase{"CurrentMakesPreviousCurrent", "aBc", 1, 1, "ac", 1, 0, " 0/2"},
        DeleteCase{"AfterCurrentKeepsIndex", "abc", 2, 0, "ab", 1, 0, " 0/2"},
        DeleteCase{"NoCurrentStaysNone", "abc", 1, -1, "ac", 1, -1, " 0/2"},
        DeleteCase{"LastSelectsNewLast", "abc", 2, -1, "ab", 1, -1, " 0/2"},
        DeleteCase{"OnlyEntryEmptiesList", "A", 0, 0, "", -1, -1, " 0/0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The question before it is the session's (Asking tests).
TEST_F(Editing, ClearEmptiesTheListAndForgetsTheCurrentEntry)
{
    // Clearing an empty list returns without even a counter refresh.
    player.clearList();
    EXPECT_EQ(view.counter, " /") << "an empty list stays as it is";

    fill("Ab");
    player.playlist().select(1);
    player.setPlayIndex(0);
    player.clearList();
    EXPECT_EQ(player.playlist().count(), 0);
    EXPECT_EQ(player.playlist().selection(), -1);
    EXPECT_EQ(player.playIndex(), -1);
    EXPECT_EQ(view.counter, " 0/0");
    EXPECT_TRUE(view.clearQuestions.empty()) << "the player asks nothing";
}

TEST_F(Editing, ClearAndDeleteLeavePlaybackAlone)
{
    fill("ab");
    player.setPlayIndex(0);
    player.playEntry();
    // The entry deleted is the one playing; b remains, so the clear below has something to remove.
    // The device keeps its file through both.
    player.playlist().select(0);
    player.deleteSelected();
    EXPECT_EQ(media.mode(), Mode::Playing);
    player.clearList();
    EXPECT_EQ(media.mode(), Mode::Playing);
    EXPECT_EQ(media.fileName(), "a");
}

TEST_F(Editing, UnmarkAllKeepsSelectionAndCurrent)
{
    // Unlike clearing, unmarking refreshes the counter even when the list is empty.
    player.unmarkAll();
    EXPECT_EQ(view.counter, " 0/0");
    fill("AbC");
    player.playlist().select(2);
    player.setPlayIndex(1);
    player.unmarkAll();
    EXPECT_EQ(marks(), "abc");
    EXPECT_EQ(view.counter, " 0/3");
    EXPECT_EQ(player.playlist().selection(), 2);
    EXPECT_EQ(player.playIndex(), 1);
}

TEST_F(Editing, UserToggleRefreshesCounter)
{
    fill("ab");
    // The mark is already changed in the list when the player is told; the call takes no index and
    // brings the counter up to date.
    player.playlist().setPlayed(1, true);
    player.markToggledByUser();
    EXPECT_EQ(view.counter, " 1/2");
}

// One list of files on disk, the current entry before, and the names and play index expected once
// the missing ones are dropped.
struct MissingCase {
    const char* name;
    // One letter per entry: x for a missing file, e for an existing one,
    // d for a folder, n for an existing one's name with a NUL and more
    // after it (a line a zero-filled block ran into).
    const char* files;
    int playIndex;
    const char* kept;
    int playIndexAfter;
};

class RemoveMissing : public Editing, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(RemoveMissing, DropsEntriesWhoseFileIsGone)
{
    const MissingCase& c = GetParam();
    std::vector<Entry> entries;
    std::string expected;
    int n = 0;
    for (const char* f = c.files; *f; ++f, ++n) {
        // The position is part of the name, so "xxee" becomes x0, x1, e2, e3 and the kept names
        // tell which entries survived.
        const std::string name = std::string(1, *f) + std::to_string(n);
        const std::string path = dir.file(name);
        if (*f == 'e')
            dir.write(name, "x");
        if (*f == 'd')
            std::filesystem::create_directory(path);
        // The file named before the NUL exists: a check that stopped at the NUL would find it and
        // keep the entry.
        if (*f == 'n')
            dir.write(name, "x");
        // The length 5 is needed, since the literal would otherwise end at its leading NUL. Even
        // positions are marked played, which gives the counter something to count.
        entries.push_back(Entry{*f == 'n' ? path + std::string("\0tail", 5) : path, n % 2 == 0});
    }
    player.playlist().append(std::move(entries));
    player.setPlayIndex(c.playIndex);
    player.removeMissing();

    std::string kept;
    for (const Entry& e : player.playlist().entries())
        kept += fileNameOf(e.path);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(player.playIndex(), c.playIndexAfter);
    EXPECT_EQ(view.counter, " " + std::to_string(player.playlist().playedCount()) + "/"
                                + std::to_string(player.playlist().count()));
}

// The play index drops by the number of entries removed before it; its own removal does not count.
// "xxee" at 2 gives 0, while "exe" at 1 stays 1 and now means e2. It is not cut to the list: "eex"
// at 2 stays 2 with two entries left, and 5 over "xe" becomes 4. No current entry stays -1.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveMissing,
    ::testing::Values(
        MissingCase{"NothingMissing", "eee", 1, "e0e1e2", 1},
        MissingCase{"BeforeCurrentShiftsIt", "xxee", 2, "e2e3", 0},
        MissingCase{"CurrentRemovedDesignatesNext", "exe", 1, "e0e2", 1},
        MissingCase{"CurrentLastRemovedEqualsCount", "eex", 2, "e0e1", 2},
        MissingCase{"AllMissingFromCurrent", "xxx", 1, "", 0},
        MissingCase{"AllMissingNoCurrent", "xxx", -1, "", -1},
        MissingCase{"FolderCountsAsMissing", "ede", 2, "e0e2", 1},
        MissingCase{"ANameWithANulNamesNoFile", "ene", 2, "e0e2", 1},
        MissingCase{"CurrentBeyondList", "xe", 5, "e1", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editing, RemoveMissingLeavesNoStaleSelection)
{
    player.playlist().append({Entry{dir.write("a", "x"), false}, Entry{dir.file("gone"), false},
                              Entry{dir.write("c", "x"), false}});
    player.playlist().select(2);
    player.removeMissing();
    ASSERT_EQ(player.playlist().count(), 2);
    EXPECT_EQ(player.playlist().selection(), 1) << "the selected entry stays selected";
}

} // namespace
} // namespace pelmo::testing
