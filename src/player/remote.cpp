// The commands as remote controls and media keys mean them, and what they
// could change now.

#include "player/player.h"

#include <algorithm>
#include <limits>

namespace pelmo {

void Player::playRemote()
{
    const Mode mode = media_.mode();
    if (mode == Mode::Playing)
        return;
    // Tested before Paused: after a move on a paused track, media_.pause() would resume the old
    // track and not the entry moved to. The range test covers a list that has shrunk since.
    if (movedWhileIdle_ && playIndex_ >= 0 && playIndex_ < playlist_.count()) {
        playEntry();
        return;
    }
    if (mode == Mode::Paused) {
        media_.pause();
        return;
    }
    if (playlist_.selection() >= 0 || mode != Mode::NotReady)
        play();
    else
        startFromCurrent();
}

void Player::pauseRemote()
{
    // The pause button toggles; this only pauses.
    if (media_.mode() == Mode::Playing)
        pause();
}

void Player::playPauseRemote()
{
    if (media_.mode() == Mode::Playing)
        pause();
    else
        playRemote();
}

void Player::seekByRemote(std::int64_t offsetMs)
{
    // From the position now. Past the end is the next track; before the
    // start, the start.
    if (!canSeek())
        return;
    std::int64_t target = 0;
    // The sum saturates: a position of 5000 with the largest offset gives the 64-bit maximum,
    // which goes on to the next track.
    if (__builtin_add_overflow(std::int64_t{media_.position()}, offsetMs, &target))
        target = offsetMs > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    if (target > trackLength()) {
        next();
        return;
    }
    seekTo(static_cast<std::int32_t>(std::max<std::int64_t>(target, 0)));
}

void Player::nextRemote()
{
    if (media_.mode() == Mode::Playing || media_.opening()) {
        next();
        return;
    }
    // Unlike next(), an Exhausted or OutOfRange choice is dropped, so the index stays as it was
    // when nothing follows.
    const NextChoice choice = choose(playIndex_, NextRule::nextCommand(randomOrder_));
    if (choice.kind != NextChoice::Kind::Play)
        return;
    playIndex_ = choice.index;
    playlist_.select(playIndex_);
    // Nothing starts yet: this flag makes playRemote() begin with the entry chosen here.
    movedWhileIdle_ = true;
}

void Player::previousRemote()
{
    if (media_.mode() == Mode::Playing || media_.opening()) {
        previous();
        return;
    }
    if (!canGoPrevious())
        return;
    // canGoPrevious() admits 1 to count(), so the result is a row select() accepts: with 5
    // entries, 5 becomes 4.
    --playIndex_;
    playlist_.select(playIndex_);
    movedWhileIdle_ = true;
}

bool Player::canPlay() const
{
    const Mode mode = media_.mode();
    if (mode != Mode::NotReady || playlist_.selection() >= 0)
        return true;
    // The choice startFromCurrent() would make, asked without a draw so that no random number is
    // used up. An index of -1 is raised to 0, since list order gives None below 0.
    return nextEntry(playlist_, std::max(playIndex_, 0), NextRule::atEnd(randomOrder_), {}).kind
           == NextChoice::Kind::Play;
}

bool Player::canPause() const
{
    const Mode mode = media_.mode();
    return mode == Mode::Playing || mode == Mode::Paused;
}

bool Player::canSeek() const
{
    return !media_.opening() && media_.mode() != Mode::NotReady && seek_.max > 0;
}

} // namespace pelmo
