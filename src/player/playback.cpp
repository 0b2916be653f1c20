// Playing an entry, what the device tells, the follower named ahead, and
// the play, stop, pause and seek commands; the display half of the tick.

#include "base/error.h"
#include "base/paths.h"
#include "media/time_text.h"
#include "player/player.h"

#include <algorithm>
#include <optional>
#include <utility>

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

void Player::showTrackName(const std::string& path)
{
    view_.showCaption("PelmoPlayer ... " + path);
    view_.showTitle(" " + std::string(titleOf(path)));
}

void Player::playEntry()
{
    const std::string path(playlist_.path(playIndex_));
    offered_ = {{playIndex_, path, resolvedPath(path)}, {}, {}};
    media_.setFileName(offered_.open.file);
    media_.startOpen();
    showTrackName(path);
    openFailed_ = false;
    stoppedByCommand_ = false;
    movedWhileIdle_ = false;
    // A device that opened at once has told so already: the open's effects
    // come before the play, as in one step.
    if (!media_.opening())
        mediaEvents();
    media_.play();
    // What follows is named at once: a short file nears its end while it opens.
    queueNext();
}

void Player::mediaEvents()
{
    // Each is acted on; the first failure is reported once all have been.
    std::optional<Error> failure;
    for (const MediaEvent& event : media_.takeEvents()) {
        try {
            switch (event.kind) {
            case MediaEvent::Kind::OpenDone:
                showStarted();
                break;
            case MediaEvent::Kind::OpenFailed:
                openFailed_ = true;
                throw Error(event.text);
            case MediaEvent::Kind::Ended:
                autoAdvance();
                break;
            case MediaEvent::Kind::FollowerHeard:
                followerHeard(event.file);
                break;
            case MediaEvent::Kind::VolumeChanged:
                // Only remote controls show it: the window has no volume control.
                break;
            case MediaEvent::Kind::OutputLost:
                // The track stands stopped at its start, as after the stop
                // command, and the user is told.
                stop();
                throw Error(event.text);
            }
        } catch (const Error& e) {
            if (!failure)
                failure = e;
        }
    }
    if (failure)
        throw *failure;
}

void Player::showStarted()
{
    const std::int32_t length = media_.length();
    view_.showTotalTime(timeText(kTotalTimePrefix, length));
    setSeekRange(length, 0);
    showElapsed(0);
    // An edit while the file opened may have moved or removed its entry:
    // only the entry that is this file is marked and selected.
    const bool entryStands =
        playIndex_ >= 0 && playIndex_ < playlist_.count() && playlist_.path(playIndex_) == offered_.open.path;
    if (entryStands) {
        playlist_.setPlayed(playIndex_, true);
        showPlayedCount();
        playlist_.select(playIndex_);
    }
    lyricsStep(media_.fileName());
}

void Player::followerHeard(const std::string& file)
{
    const Handed follower = offered_.follower;
    if (!stands(follower) || follower.file != file) {
        offered_.follower = offered_.then = {};
        // Never shown: the track before ended here, and nothing else is open.
        media_.close();
        media_.setFileName(offered_.open.file);
        advance();
        return;
    }
    // The device's names have moved up by one: the file named after this
    // one follows it now.
    offered_.open = follower;
    offered_.follower = std::exchange(offered_.then, {});
    playIndex_ = follower.index;
    showTrackName(follower.path);
    showStarted();
    queueNext();
}

Player::Handed Player::handedFor(const NextChoice& choice) const
{
    if (choice.kind != NextChoice::Kind::Play)
        return {};
    std::string path(playlist_.path(choice.index));
    std::string file = resolvedPath(path);
    return {choice.index, std::move(path), std::move(file)};
}

void Player::queueNext()
{
    if (media_.mode() == Mode::NotReady)
        return;
    // The entry opening now counts as played: its mark comes once it is
    // open. So does the follower for the entry named after it, which the
    // device takes when the follower is short enough to be read whole
    // before it is heard.
    NextRule rule = NextRule::atEnd(randomOrder_);
    rule.marksToCome[0] = media_.opening() ? offered_.open.index : -1;
    rule.keptDraw = keptDraw(offered_.follower);
    const Handed follower = handedFor(choose(playIndex_, rule));
    Handed then;
    if (follower.index >= 0) {
        rule.marksToCome[1] = follower.index;
        rule.keptDraw = keptDraw(offered_.then);
        then = handedFor(choose(follower.index, rule));
    }
    if (follower == offered_.follower && then == offered_.then)
        return;
    offered_.follower = follower;
    offered_.then = then;
    std::vector<std::string> files;
    for (const Handed& named : {follower, then})
        if (named.index >= 0)
            files.push_back(named.file);
    media_.setNextFiles(std::move(files));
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
    } else if (!media_.fileName().empty()) {
        stoppedByCommand_ = false;
        media_.play();
    }
}

void Player::stop()
{
    if (media_.fileName().empty())
        return;
    media_.stop();
    stoppedByCommand_ = true;
    media_.setPosition(0);
    setSeekRange(seek_.max, 0);
    showElapsed(0);
}

void Player::pause()
{
    if (!media_.fileName().empty())
        media_.pause();
}

void Player::seekBarScrolled()
{
    if (media_.fileName().empty())
        return;
    // The bar's position from before this notification's move.
    media_.setPosition(seek_.position);
    ++seeks_;
    if (media_.mode() != Mode::Paused) {
        stoppedByCommand_ = false;
        media_.play();
    }
}

void Player::seekTo(std::int32_t ms)
{
    if (media_.fileName().empty() || media_.opening())
        return;
    setSeekRange(seek_.max, ms);
    seekBarScrolled();
}

void Player::tick()
{
    // Nothing moves on while a file opens: its effects come when it is open.
    if (media_.opening())
        return;
    if (media_.mode() == Mode::Playing) {
        const std::int32_t position = media_.position();
        showElapsed(position);
        setSeekRange(seek_.max, position);
    }
    autoAdvance();
}

} // namespace pelmo
