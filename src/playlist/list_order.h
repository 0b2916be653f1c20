#pragma once
// Where the automatic run goes next in list order.

#include "playlist/playlist.h"

#include <cstdint>

namespace pelmo {

struct ListOrderStep {
    enum class Kind {
        Stay,      // nothing to do: no current entry, or an empty list
        Play,      // play the entry at `index`
        AllPlayed, // every entry is marked; `index` is the last entry
    };
    Kind kind = Kind::Stay;
    std::int32_t index = -1;

    friend bool operator==(const ListOrderStep&, const ListOrderStep&) = default;
};

// The first unplayed entry from `current` itself to the end, then once from
// the top. A current index beyond the list starts at the top.
[[nodiscard]] ListOrderStep nextUnplayedInListOrder(const Playlist& playlist, std::int32_t current);

} // namespace pelmo
