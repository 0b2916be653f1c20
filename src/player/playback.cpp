// Playing an entry and the play, stop, pause and seek commands; the display
// half of the tick.

#include "base/error.h"
#include "base/paths.h"
#include "media/time_text.h"
#include "player/player.h"
#include "playlist/list_order.h"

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
    openEntryPath_ = path;
    media_.setFileName(resolvedPath(path));
    // The device starts at once; the window shows the caption and title
    // before anything of the open, as the open ends after this returns.
    opening_ = true;
    media_.startOpen();
    view_.showCaption("PelmoPlayer ... " + path);
    view_.showTitle(" " + std::string(titleOf(path)));
    // What follows is named at once, even "none": a short file nears its
    // end while it opens, and the device waits for word of a file it plays.
    queuedIndex_ = kNotOffered;
    queuedPath_.clear();
    queuedFile_.clear();
    forgetNamed();
    offerNext(successorOf(playIndex_, true));
    openFinished();
}

void Player::openFinished()
{
    if (!opening_ || !media_.openDone())
        return;
    opening_ = false;
    openFailed_ = true;
    media_.finishOpen();
    openFailed_ = false;
    showStarted(true);
}

void Player::showStarted(bool playNow)
{
    const std::string path = media_.fileName();
    const std::int32_t length = media_.length();
    view_.showTotalTime(timeText(kTotalTimePrefix, length));
    setSeekRange(length, 0);
    showElapsed(0);
    // An edit while the file opened may have moved or removed its entry:
    // only the entry that is this file is marked and selected.
    const bool entryStands =
        playIndex_ >= 0 && playIndex_ < playlist_.count() && playlist_.path(playIndex_) == openEntryPath_;
    if (entryStands) {
        playlist_.setPlayed(playIndex_, true);
        showPlayedCount();
    }
    stoppedByCommand_ = false;
    if (playNow)
        media_.play();
    if (entryStands)
        playlist_.select(playIndex_);
    lyricsStep(path);
}

std::optional<int> Player::successorOf(std::int32_t index, bool startingNow)
{
    const int count = playlist_.count();
    if (index < 0 || count == 0)
        return std::nullopt;
    // An entry that is starting now counts as marked, as it will be.
    const auto marked = [&](int i) { return playlist_.played(i) || (startingNow && i == index); };
    if (!randomOrder_) {
        ListOrderStep step = nextUnplayedInListOrder(playlist_, index);
        if (step.kind == ListOrderStep::Kind::Play && marked(step.index))
            step = nextUnplayedInListOrder(playlist_, index + 1);
        if (step.kind != ListOrderStep::Kind::Play || marked(step.index))
            return std::nullopt;
        return step.index;
    }
    // An earlier draw that still stands is kept: one draw per track.
    if (queuedIndex_ >= 0 && queuedIndex_ < count && !marked(queuedIndex_)
        && playlist_.path(queuedIndex_) == queuedPath_)
        return queuedIndex_;
    const bool selfCounted = startingNow && index < count && !playlist_.played(index);
    if (count - playlist_.playedCount() - (selfCounted ? 1 : 0) <= 0)
        return std::nullopt;
    std::uniform_int_distribution<int> draw(0, count - 1);
    for (;;) {
        const int r = draw(rng_);
        if (!marked(r))
            return r;
    }
}

void Player::offerNext(std::optional<int> choice)
{
    const std::string path = choice ? std::string(playlist_.path(*choice)) : std::string();
    std::string file = choice ? resolvedPath(path) : std::string();
    const std::int32_t index = choice.value_or(-1);
    if (index == queuedIndex_ && path == queuedPath_ && file == queuedFile_)
        return;
    queuedIndex_ = index;
    queuedPath_ = path;
    queuedFile_ = file;
    if (choice) {
        namedIndex_ = index;
        namedPath_ = path;
        namedFile_ = file;
    }
    media_.setNextFile(std::move(file));
}

void Player::forgetNamed()
{
    namedIndex_ = -1;
    namedPath_.clear();
    namedFile_.clear();
}

void Player::queueNext()
{
    if (opening_)
        return;
    offerNext(media_.mode() == Mode::Playing ? successorOf(playIndex_, false) : std::nullopt);
}

void Player::trackChanged()
{
    const std::string before = media_.fileName();
    std::string failure;
    try {
        if (!media_.takeTrackChange())
            return;
    } catch (const Error& e) {
        failure = e.what();
    }
    // The device follows with the file it was last named, even when that
    // name was withdrawn since; shown as the list names it.
    const bool named = !namedFile_.empty() && media_.fileName() == namedFile_;
    const std::string path = named ? namedPath_ : media_.fileName();
    const std::int32_t index = named ? namedIndex_ : -1;
    queuedIndex_ = kNotOffered;
    queuedPath_.clear();
    queuedFile_.clear();
    forgetNamed();
    const auto show = [&] {
        openEntryPath_ = path;
        view_.showCaption("PelmoPlayer ... " + path);
        view_.showTitle(" " + std::string(titleOf(path)));
    };
    if (!failure.empty()) {
        show();
        throw Error(failure);
    }
    if (!named || index < 0 || index >= playlist_.count() || playlist_.path(index) != path) {
        // Never shown: the track before ended here, and nothing else is open.
        media_.close();
        media_.setFileName(before);
        advance();
        return;
    }
    show();
    playIndex_ = index;
    showStarted(false);
    offerNext(successorOf(playIndex_, false));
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
        stoppedByCommand_ = false;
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
    stoppedByCommand_ = true;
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
    ++seeks_;
    if (media_.mode() != Mode::Paused) {
        stoppedByCommand_ = false;
        media_.play();
    }
}

void Player::seekTo(std::int32_t ms)
{
    if (media_.fileName().empty() || opening_)
        return;
    setSeekRange(seek_.max, ms);
    seekBarScrolled();
}

std::optional<int> Player::firstUnplayedFromCurrent() const
{
    const ListOrderStep step = nextUnplayedInListOrder(playlist_, std::max(playIndex_, 0));
    if (step.kind != ListOrderStep::Kind::Play)
        return std::nullopt;
    return step.index;
}

void Player::playRemote()
{
    if (opening_)
        return;
    const Mode mode = media_.mode();
    if (mode == Mode::Playing)
        return;
    if (mode == Mode::Paused) {
        media_.pause();
        return;
    }
    if (playlist_.selection() >= 0 || mode != Mode::NotReady)
        play();
    else
        startFromCurrent();
}

void Player::startFromCurrent()
{
    if (randomOrder_) {
        playRandomChoice();
        return;
    }
    if (const auto first = firstUnplayedFromCurrent()) {
        playIndex_ = *first;
        playEntry();
    }
}

bool Player::canPlay()
{
    if (opening_ || media_.mode() != Mode::NotReady || playlist_.selection() >= 0)
        return true;
    if (randomOrder_)
        return playlist_.playedCount() < playlist_.count();
    return firstUnplayedFromCurrent().has_value();
}

bool Player::canGoNext() const
{
    if (randomOrder_)
        return playlist_.playedCount() < playlist_.count();
    for (std::int64_t i = std::max<std::int64_t>(playIndex_, -1) + 1; i < playlist_.count(); ++i)
        if (!playlist_.played(i))
            return true;
    return false;
}

bool Player::canGoPrevious() const
{
    return playIndex_ > 0 && playIndex_ <= playlist_.count();
}

bool Player::canPause()
{
    const Mode mode = media_.mode();
    return !opening_ && (mode == Mode::Playing || mode == Mode::Paused);
}

bool Player::canSeek()
{
    return !opening_ && media_.mode() != Mode::NotReady && seek_.max > 0;
}

void Player::tick()
{
    // Nothing moves on while a file opens, nor while the next one has
    // reached the output but is not heard: their effects come then.
    if (opening_ || media_.trackChangeComing())
        return;
    // The sound stopped by itself (its output went away): the track stands
    // stopped at its start, as after the stop command, and the user is told.
    if (const std::string failure = media_.takeFailure(); !failure.empty()) {
        stop();
        throw Error(failure);
    }
    if (media_.mode() == Mode::Playing) {
        const std::int32_t position = media_.position();
        showElapsed(position);
        setSeekRange(seek_.max, position);
    }
    autoAdvance();
}

} // namespace pelmo
