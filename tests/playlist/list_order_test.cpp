#include "playlist/list_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

// Marks from text: upper case for a played entry ("aBc": b is played).
Playlist listOf(std::string_view marks)
{
    std::vector<Entry> entries;
    for (char c : marks)
        entries.push_back({std::string(1, c), c >= 'A' && c <= 'Z'});
    Playlist playlist;
    playlist.append(entries);
    return playlist;
}

struct Case {
    const char* marks;
    std::int32_t current;
    ListOrderStep expected;
};

using Kind = ListOrderStep::Kind;

TEST(ListOrder, FindsTheNextUnplayedEntry)
{
    const Case cases[] = {
        {"abc", 0, {Kind::Play, 0}},        // the current entry itself, if unplayed
        {"Abc", 0, {Kind::Play, 1}},        // then onwards
        {"ABc", 0, {Kind::Play, 2}},
        {"aBC", 1, {Kind::Play, 0}},        // then once from the top
        {"aBC", 2, {Kind::Play, 0}},
        {"ABC", 1, {Kind::AllPlayed, 2}},   // all marked: the last entry
        {"A", 0, {Kind::AllPlayed, 0}},
        {"aBC", 3, {Kind::Play, 0}},        // beyond the list: from the top
        {"aBC", 100, {Kind::Play, 0}},
        {"ABC", 7, {Kind::AllPlayed, 2}},
        {"abc", -1, {Kind::Stay, -1}},      // no current entry
        {"", 0, {Kind::Stay, 0}},           // an empty list
        {"", -1, {Kind::Stay, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextUnplayedInListOrder(listOf(c.marks), c.current), c.expected)
            << c.marks << " from " << c.current;
}

} // namespace
} // namespace pelmo::testing
