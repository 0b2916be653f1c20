/*
 * Picks the entry the automatic run plays next by scanning the played marks at most twice, without
 * changing the playlist.
 */
#include "playlist/list_order.h"

namespace pelmo {

ListOrderStep nextUnplayedInListOrder(const Playlist& playlist, std::int32_t current)
{
    const int count = playlist.count();
    if (current < 0 || count == 0)
        return {ListOrderStep::Kind::Stay, current};
    // With 5 entries and current 7, i starts at 5 and this scan ends at once.
    for (int i = current < count ? current : count; i < count; ++i)
        if (!playlist.played(i))
            return {ListOrderStep::Kind::Play, i};
    for (int i = 0; i < count; ++i)
        if (!playlist.played(i))
            return {ListOrderStep::Kind::Play, i};
    return {ListOrderStep::Kind::AllPlayed, count - 1};
}

} // namespace pelmo
