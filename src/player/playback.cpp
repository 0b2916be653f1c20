// Playing an entry and the play, stop, pause and seek commands; the display
// half of the tick.

#include "base/paths.h"
#include "player/player.h"
#include "media/time_text.h"

#include <algorithm>

namespace pelmo {

void Player::setSeekRange(std::int32_t max, std::int32_t position)
{
    seek_.max = max;
    seek_.position = std::clamp(position, 0, std::max(max, 0));
    view_.showSeekBar(seek_.max, seek_.position);
}

void Player::showElapsed(std::int32_t ms)
{
    view_.showElapsed(timeText(kElapsedPrefix, ms));
}

void Player::playEntry()
{
    const std::string path(playlist_.path(playIndex_));
    media_.setFileName(path);
    view_.showCaption("PelmoPlayer ... " + path);
    view_.showTitle(" " + std::string(titleOf(path)));
    opening_ = true;
    media_.startOpen();
    openFinished();
}

void Player::openFinished()
{
    if (!opening_ || !media_.openDone())
        return;
    opening_ = false;
    media_.finishOpen();
    const std::string& path = media_.fileName();
    const std::int32_t length = media_.length();
    view_.showTotalTime(timeText(kTotalTimePrefix, length));
    setSeekRange(length, 0);
    showElapsed(0);
    // An edit while the file opened may have moved or removed its entry:
    // only the entry that is this file is marked and selected.
    const bool entryStands = playIndex_ >= 0 && playIndex_ < playlist_.count() && playlist_.path(playIndex_) == path;
    if (entryStands) {
        playlist_.setPlayed(playIndex_, true);
        showPlayedCount();
    }
    media_.play();
    if (entryStands)
        playlist_.select(playIndex_);
    lyricsStep(path);
}

void Player::playDoubleClicked()
{
    playIndex_ = playlist_.selection();
    playEntry();
}

void Player::play()
{
    if (playlist_.selection() >= 0) {
        playIndex_ = playlist_.selection();
        playEntry();
    } else if (!media_.fileName().empty() && !opening_) {
        media_.play();
    }
}

void Player::stop()
{
    if (media_.fileName().empty())
        return;
    if (opening_) {
        // The track never starts.
        opening_ = false;
        media_.close();
        return;
    }
    media_.stop();
    media_.setPosition(0);
    setSeekRange(seek_.max, 0);
    showElapsed(0);
}

void Player::pause()
{
    if (!media_.fileName().empty() && !opening_)
        media_.pause();
}

void Player::seekBarScrolled()
{
    if (media_.fileName().empty() || opening_)
        return;
    // The bar's position from before this notification's move.
    media_.setPosition(seek_.position);
    if (media_.mode() != Mode::Paused)
        media_.play();
}

void Player::seekTo(std::int32_t ms)
{
    if (media_.fileName().empty() || opening_)
        return;
    setSeekRange(seek_.max, ms);
    seekBarScrolled();
}

void Player::tick()
{
    // Nothing moves on while a file opens: its effects come when it is open.
    if (opening_)
        return;
    if (media_.mode() == Mode::Playing) {
        const std::int32_t position = media_.position();
        showElapsed(position);
        setSeekRange(seek_.max, position);
    }
    autoAdvance();
}

} // namespace pelmo
