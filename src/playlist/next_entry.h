#pragma once
// Which entry plays next: the one rule behind the end of a track, the Next
// command, the track named ahead to follow without a pause, and what remote
// controls offer. Where they differ, they differ in the rule's parameters.

#include "playlist/playlist.h"

#include <array>
#include <cstdint>
#include <functional>

namespace pelmo {

struct NextRule {
    // Where list order starts looking: at the current entry itself (an
    // unplayed current entry plays again), or just after it.
    enum class From { Current, AfterCurrent };
    From from = From::Current;
    // Whether list order from the current entry goes on once from the top
    // after the last entry.
    bool wrap = true;
    bool random = false;
    // Unmarked entries that count as played: the one starting now and the
    // one named to follow it, whose marks come once they are heard. -1 for
    // none.
    std::array<std::int32_t, 2> marksToCome{-1, -1};
    // In random order, an earlier draw that is kept while its entry is
    // unplayed: one draw per track. -1 for none.
    std::int32_t keptDraw = -1;

    // The end of a track: from the current entry, wrapping once.
    static NextRule atEnd(bool random) { return {From::Current, true, random}; }
    // The Next command: after the current entry, no wrap.
    static NextRule nextCommand(bool random) { return {From::AfterCurrent, false, random}; }
};

struct NextChoice {
    enum class Kind {
        None,       // nothing plays and the current entry stays
        Play,       // play the entry at `index`
        Exhausted,  // list order met no unplayed entry: the current entry
                    // becomes `index`, where the search ended, and nothing plays
        OutOfRange, // list order stepped to `index`, which is no entry
    };
    Kind kind = Kind::None;
    std::int32_t index = -1;

    friend bool operator==(const NextChoice&, const NextChoice&) = default;
};

// `draw(n)` gives a number from 0 to n-1, each about equally likely; random
// order redraws until it meets an unplayed entry, and after 32 misses draws
// among the unplayed entries alone (each as likely either way, in time that
// does not grow with the draws a long list would need). With no `draw`, random
// order only tells whether it would play (Play with index -1).
// In list order from the current entry, a current entry below 0 or an
// empty list gives None, and one beyond the list starts at the top. After
// the current entry, an empty list gives None and each step moves on by
// one, an index outside the list being OutOfRange.
[[nodiscard]] NextChoice nextEntry(const Playlist& playlist, std::int32_t current, const NextRule& rule,
                                   const std::function<int(int)>& draw);

} // namespace pelmo
