/*
 * Checks the pure choice of the entry to play next, given a list, a current index and a rule, with
 * no player or device involved. Each table row names the caller whose rule applies, and ask builds
 * that rule, runs nextEntry and checks that exactly the scripted random draws were used. The
 * results tell apart an entry to play, an exhausted list, an index out of range and no choice at
 * all. Later tests cover two entries whose marks are still to come, and random order without a
 * draw function.
 */
#include "playlist/next_entry.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

// Marks from text: upper case for a played entry ("aBc": b is played).
Playlist listOf(std::string_view marks)
{
    // Each letter becomes the path of one entry, and empty text gives an empty list.
    std::vector<Entry> entries;
    for (char c : marks)
        entries.push_back({std::string(1, c), c >= 'A' && c <= 'Z'});
    Playlist playlist;
    playlist.append(entries);
    return playlist;
}

using Kind = NextChoice::Kind;

enum class Asked { AtEnd, Next, AheadOf, Remote };

// An expected value of {} is the default NextChoice, meaning there is nothing to choose. It
// differs from Exhausted, which carries the index of the last entry.
struct Case {
    const char* what;
    Asked asked;
    const char* marks;
    std::int32_t current;
    NextChoice expected;
};

// The rule each caller asks: the end of a track, the Next command, the
// track named ahead while `current` starts, and a remote Play or OpenUri
// (from the current entry, the top when there is none).
NextChoice ask(Asked asked, const Playlist& list, std::int32_t current, bool random, std::vector<int> draws = {},
               std::int32_t kept = -1)
{
    // The draws are list indexes handed out in order, in place of a random generator. A case thus
    // fixes both the picks and how many of them are made.
    std::deque<int> queue(draws.begin(), draws.end());
    const auto draw = [&](int n) {
        EXPECT_FALSE(queue.empty()) << "more draws than scripted";
        // A failed EXPECT does not end the function, so an empty queue needs its own answer here;
        // calling front on it would be undefined.
        const int r = queue.empty() ? 0 : queue.front();
        if (!queue.empty())
            queue.pop_front();
        // A scripted draw must lie in the range that was asked for, or the case would test
        // something no real generator could return.
        EXPECT_LT(r, n);
        return r;
    };
    NextRule rule;
    switch (asked) {
    case Asked::AtEnd:
        rule = NextRule::atEnd(random);
        break;
    case Asked::Next:
        rule = NextRule::nextCommand(random);
        break;
    case Asked::AheadOf:
        rule = NextRule::atEnd(random);
        // The entry now starting is not marked in the list yet. Naming it here makes the choice
        // treat it as played: "abc" from 0 gives 1, where the plain rule for the end of a track
        // gives 0.
        rule.marksToCome[0] = current;
        break;
    case Asked::Remote:
        rule = NextRule::atEnd(random);
        // The rule for the end of a track chooses nothing at -1, so a missing current entry is
        // raised to 0 and the search begins at the top.
        current = std::max(current, 0);
        break;
    }
    // An index drawn earlier stands as long as it is still playable; -1 means none was kept.
    rule.keptDraw = kept;
    const NextChoice choice = nextEntry(list, current, rule, draw);
    // Leftover draws mean the choice ended sooner than the case expects. With an empty script, the
    // two checks together prove that nothing was drawn.
    EXPECT_TRUE(queue.empty()) << "draws left over";
    return choice;
}

TEST(NextEntry, ListOrder)
{
    // At the end of a track the search includes the current entry and wraps once, while Next
    // begins one entry further on and does not wrap. So "aBC" from 0 plays 0 by the first rule and
    // is exhausted by the second, although a is unplayed.
    const Case cases[] = {
        {"the end: the current entry itself, if unplayed", Asked::AtEnd, "abc", 0, {Kind::Play, 0}},
        {"the end: then onwards", Asked::AtEnd, "ABc", 0, {Kind::Play, 2}},
        {"the end: then once from the top", Asked::AtEnd, "aBC", 2, {Kind::Play, 0}},
        {"the end: all played, the last entry", Asked::AtEnd, "ABC", 1, {Kind::Exhausted, 2}},
        {"the end: beyond the list, from the top", Asked::AtEnd, "aBC", 100, {Kind::Play, 0}},
        {"the end: beyond the list, all played", Asked::AtEnd, "ABC", 7, {Kind::Exhausted, 2}},
        {"the end: no current entry", Asked::AtEnd, "abc", -1, {}},
        {"the end: below -1 is no current entry", Asked::AtEnd, "abc", -5, {}},
        {"the end: an empty list", Asked::AtEnd, "", 0, {}},
        {"next: after the current entry", Asked::Next, "abc", 0, {Kind::Play, 1}},
        {"next: over played entries", Asked::Next, "aBCd", 0, {Kind::Play, 3}},
        {"next: no current entry starts at the top", Asked::Next, "abc", -1, {Kind::Play, 0}},
        {"next: no wrap, stays on the last entry", Asked::Next, "aBC", 0, {Kind::Exhausted, 2}},
        {"next: at the last entry", Asked::Next, "abc", 2, {Kind::Exhausted, 2}},
        {"next: beyond the list, one step on", Asked::Next, "abc", 3, {Kind::OutOfRange, 4}},
        {"next: below -1, one step up", Asked::Next, "abc", -3, {Kind::OutOfRange, -2}},
        {"next: an empty list", Asked::Next, "", -1, {}},
        {"ahead: the entry starting now counts as played", Asked::AheadOf, "abc", 0, {Kind::Play, 1}},
        {"ahead: wraps past it", Asked::AheadOf, "aBc", 2, {Kind::Play, 0}},
        {"ahead: it alone is unplayed", Asked::AheadOf, "AbC", 1, {Kind::Exhausted, 2}},
        {"ahead: beyond the list", Asked::AheadOf, "Abc", 5, {Kind::Play, 1}},
        {"remote: from the current entry", Asked::Remote, "ABc", 1, {Kind::Play, 2}},
        {"remote: no current entry, from the top", Asked::Remote, "Abc", -1, {Kind::Play, 1}},
        {"remote: nothing left", Asked::Remote, "AB", -1, {Kind::Exhausted, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.asked, listOf(c.marks), c.current, false), c.expected) << c.what;
}

// The case fails if its draws are not used up exactly, so their number matters as much as the
// entry expected.
struct RandomCase {
    const char* what;
    Asked asked;
    const char* marks;
    std::int32_t current;
    std::vector<int> draws;
    std::int32_t kept;
    NextChoice expected;
};

TEST(NextEntry, RandomOrder)
{
    // A draw that hits a played entry is thrown away and repeated: for "ABcD" the draws 0, 1 and 3
    // miss, and 2 plays c. When nothing is playable the answer comes without drawing, since
    // redrawing would never end. In random order this gives an empty choice, not Exhausted as in
    // list order.
    const RandomCase cases[] = {
        {"redraws over played entries", Asked::AtEnd, "ABcD", 0, {0, 1, 3, 2}, -1, {Kind::Play, 2}},
        {"an unplayed current entry can come up", Asked::AtEnd, "aBC", 0, {0}, -1, {Kind::Play, 0}},
        {"all played: no draw at all", Asked::AtEnd, "ABC", 1, {}, -1, {}},
        {"next on an empty list: no draw", Asked::Next, "", -1, {}, -1, {}},
        {"next ignores the current entry's place", Asked::Next, "abC", 1, {0}, -1, {Kind::Play, 0}},
        {"ahead: the entry starting now is passed over", Asked::AheadOf, "abC", 0, {0, 0, 1}, -1, {Kind::Play, 1}},
        {"ahead: it alone is unplayed", Asked::AheadOf, "aBC", 0, {}, -1, {}},
        {"a kept draw stands while unplayed", Asked::AheadOf, "Abcd", 0, {}, 3, {Kind::Play, 3}},
        {"a kept draw that was marked is drawn anew", Asked::AheadOf, "AbcD", 0, {2}, 3, {Kind::Play, 2}},
        {"a kept draw beyond the list is drawn anew", Asked::AheadOf, "Abc", 0, {1}, 9, {Kind::Play, 1}},
        {"a kept draw on the entry starting now is drawn anew", Asked::AheadOf, "abC", 0, {1}, 0, {Kind::Play, 1}},
        {"remote: one unplayed entry is always drawn", Asked::Remote, "ABcD", -1, {2}, -1, {Kind::Play, 2}},
    };
    for (const RandomCase& c : cases)
        EXPECT_EQ(ask(c.asked, listOf(c.marks), c.current, true, c.draws, c.kept), c.expected) << c.what;
}

// Named two ahead: what follows the follower, while the entry before it
// still starts (both marks are still to come).
TEST(NextEntry, TwoMarksToCome)
{
    // The entry starting now and its follower are both unmarked in the list as yet, unless the
    // case says otherwise with a capital letter.
    struct TwoAhead {
        const char* what;
        const char* marks;
        std::int32_t starting;
        std::int32_t follower;
        bool random;
        std::vector<int> draws;
        NextChoice expected;
    };
    // The last two rows guard the count of entries left. In "abCD" entry 1 is named twice, and in
    // "AbcD" entry 0 is already marked; taking two off the two unplayed entries would wrongly
    // leave none, though a and c respectively can still play.
    const TwoAhead cases[] = {
        {"list order: past both", "abcd", 0, 1, false, {}, {Kind::Play, 2}},
        {"list order: wraps past the one starting", "abcd", 2, 3, false, {}, {Kind::Play, 0}},
        {"list order: only they are unplayed", "aBcD", 0, 2, false, {}, {Kind::Exhausted, 3}},
        {"random: both are passed over", "abcD", 0, 1, true, {0, 1, 2}, {Kind::Play, 2}},
        {"random: only they are unplayed, no draw", "abCD", 0, 1, true, {}, {}},
        {"random: the same entry counts once", "abCD", 1, 1, true, {1, 0}, {Kind::Play, 0}},
        {"random: a marked one counts once", "AbcD", 0, 1, true, {1, 2}, {Kind::Play, 2}},
    };
    for (const TwoAhead& c : cases) {
        std::deque<int> queue(c.draws.begin(), c.draws.end());
        NextRule rule = NextRule::atEnd(c.random);
        rule.marksToCome = {c.starting, c.follower};
        // The search starts from the follower, because the entry wanted is the one after it. The
        // draws are scripted as in ask, but the range is not checked here.
        const NextChoice choice = nextEntry(listOf(c.marks), c.follower, rule, [&](int) {
            const int r = queue.empty() ? 0 : queue.front();
            if (!queue.empty())
                queue.pop_front();
            return r;
        });
        EXPECT_EQ(choice, c.expected) << c.what;
        EXPECT_TRUE(queue.empty()) << c.what << ": draws left over";
    }
}

TEST(NextEntry, WithoutADrawRandomOrderOnlyTellsWhetherSomethingPlays)
{
    // The empty function means that no draw can be made. Play with index -1 then says that some
    // entry will play without naming it; with every entry marked, the choice is empty as usual.
    EXPECT_EQ(nextEntry(listOf("Ab"), 0, NextRule::nextCommand(true), {}), (NextChoice{Kind::Play, -1}));
    EXPECT_EQ(nextEntry(listOf("AB"), 0, NextRule::nextCommand(true), {}), NextChoice{});
}

} // namespace
} // namespace pelmo::testing
