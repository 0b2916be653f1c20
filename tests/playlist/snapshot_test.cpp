// A snapshot keeps the entries as they stood, whatever the playlist does
// after it was taken, while sharing what it can with the playlist.

#include "playlist/playlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

std::vector<Entry> entriesOf(const PlaylistSnapshot& shot)
{
    std::vector<Entry> out;
    for (int i = 0; i < shot.count(); ++i)
        out.push_back(Entry{std::string(shot.path(i)), shot.played(i)});
    return out;
}

struct Edit {
    const char* name;
    std::function<void(Playlist&)> edit;
    std::vector<Entry> after;
};

class SnapshotEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(SnapshotEdit, LeavesTheSnapshotAsItWas)
{
    const std::vector<Entry> before{{"/a", false}, {"/b", true}, {"/c", false}};
    Playlist list;
    list.append(before);
    const PlaylistSnapshot shot = list.snapshot();
    // A second snapshot shares with the first; an edit must not reach either.
    const PlaylistSnapshot second = list.snapshot();
    GetParam().edit(list);
    EXPECT_EQ(list.entries(), GetParam().after);
    EXPECT_EQ(entriesOf(shot), before);
    EXPECT_EQ(entriesOf(second), before);
    // The edited list takes further snapshots of its own state.
    EXPECT_EQ(entriesOf(list.snapshot()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotEdit,
    ::testing::Values(
        Edit{"Mark", [](Playlist& l) { l.setPlayed(0, true); }, {{"/a", true}, {"/b", true}, {"/c", false}}},
        Edit{"UnmarkAll", [](Playlist& l) { l.clearAllMarks(); }, {{"/a", false}, {"/b", false}, {"/c", false}}},
        Edit{"Exchange", [](Playlist& l) { l.exchange(0, 2); }, {{"/c", false}, {"/b", true}, {"/a", false}}},
        Edit{"Remove", [](Playlist& l) { l.remove(1); }, {{"/a", false}, {"/c", false}}},
        Edit{"Add", [](Playlist& l) { l.add("/d"); },
             {{"/a", false}, {"/b", true}, {"/c", false}, {"/d", false}}},
        Edit{"RemoveWhere", [](Playlist& l) { l.removeWhere({true, false, true}); }, {{"/b", true}}},
        Edit{"Replace", [](Playlist& l) { l.replace(std::vector<Entry>{{"/x", true}}); }, {{"/x", true}}},
        Edit{"Clear", [](Playlist& l) { l.clear(); }, {}},
        Edit{"ExchangeEntries",
             [](Playlist& l) {
                 Playlist other;
                 other.append(std::vector<Entry>{{"/y", false}});
                 l.exchangeEntries(other);
                 // What `other` was given is the old list, and goes with it.
                 EXPECT_EQ(other.count(), 3);
             },
             {{"/y", false}}}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST(Snapshot, RemoveWhereKeepsTheSelectedEntrySelected)
{
    Playlist list;
    list.append(std::vector<Entry>{{"/a", false}, {"/b", true}, {"/c", false}, {"/d", false}});
    list.select(2);
    const PlaylistSnapshot shot = list.snapshot();
    list.removeWhere({true, false, false, true});
    EXPECT_EQ(list.selection(), 1);
    EXPECT_EQ(list.path(1), "/c");
    EXPECT_FALSE(list.played(1));
    EXPECT_TRUE(list.played(0));
    list.removeWhere({false, true});
    EXPECT_EQ(list.selection(), -1);
    EXPECT_EQ(shot.count(), 4);
}

} // namespace
} // namespace pelmo::testing
