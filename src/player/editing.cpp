// Editing the playlist: the played counter, move, delete, clear, unmark all,
// remove missing. None of these touches playback.

#include "base/paths.h"
#include "player/player.h"

#include <string>
#include <vector>

namespace pelmo {

void Player::showPlayedCount()
{
    view_.showCounter(" " + std::to_string(playlist_.playedCount()) + "/"
                      + std::to_string(playlist_.count()));
}

void Player::moveUp()
{
    const int s = playlist_.selection();
    if (s <= 0)
        return;
    playlist_.exchange(s - 1, s);
    // PlayIndex follows the current entry, whichever of the two it is.
    if (playIndex_ == s)
        playIndex_ = s - 1;
    else if (playIndex_ == s - 1)
        playIndex_ = s;
}

void Player::moveDown()
{
    const int s = playlist_.selection();
    if (s < 0 || s >= playlist_.count() - 1)
        return;
    playlist_.exchange(s, s + 1);
    if (playIndex_ == s)
        playIndex_ = s + 1;
    else if (playIndex_ == s + 1)
        playIndex_ = s;
}

void Player::deleteSelected()
{
    const int s = playlist_.selection();
    if (s < 0)
        return;
    if (playIndex_ >= s)
        --playIndex_;
    playlist_.remove(s);
    playlist_.select(s <= playlist_.count() - 1 ? s : s - 1);
    showPlayedCount();
}

void Player::clearList()
{
    if (playlist_.count() == 0)
        return;
    playlist_.clear();
    playIndex_ = -1;
    showPlayedCount();
}

void Player::unmarkAll()
{
    playlist_.clearAllMarks();
    showPlayedCount();
}

void Player::removeMissing()
{
    // One pass: the file system is asked once per entry, and the current entry
    // index drops by the number of removed entries before it, as it would if
    // they were removed one by one.
    const int n = playlist_.count();
    std::vector<bool> gone(static_cast<std::size_t>(n));
    std::int32_t removedBefore = 0;
    // A relative entry is taken against the current folder.
    std::string resolved;
    for (int i = 0; i < n; ++i) {
        // A path with a NUL in it (a damaged line) names no file, not the
        // file its bytes before the NUL name.
        const bool damaged = playlist_.path(i).find('\0') != std::string_view::npos;
        const char* path = playlist_.pathCString(i);
        if (!currentFolder_.empty() && path[0] != '/')
            path = (resolved = resolvedPath(path)).c_str();
        if (damaged || !fileExists(path)) {
            gone[static_cast<std::size_t>(i)] = true;
            if (i < playIndex_)
                ++removedBefore;
        }
    }
    playlist_.removeWhere(gone);
    playIndex_ -= removedBefore;
    showPlayedCount();
}

} // namespace pelmo
