// Choosing the next entry: previous, next, random order and the auto-advance.

#include "core/player.h"

namespace pelmo {

std::optional<int> Player::randomChoice()
{
    if (playlist_.playedCount() == playlist_.count())
        return std::nullopt;
    // Redraw until an unmarked entry comes up: Count / (Count - marked) draws
    // on average, each index equally likely.
    for (;;) {
        std::uniform_int_distribution<int> draw(0, playlist_.count() - 1);
        const int r = draw(rng_);
        if (!playlist_.played(r))
            return r;
    }
}

void Player::playRandomChoice()
{
    if (const auto r = randomChoice()) {
        playIndex_ = *r;
        PlayEntry();
    }
}

void Player::previous()
{
    if (playIndex_ <= 0)
        return;
    --playIndex_;
    PlayEntry();
}

void Player::next()
{
    if (playlist_.count() == 0)
        return;
    if (randomOrder_) {
        playRandomChoice();
        return;
    }
    // List order: after the current entry, no wrap. Beyond the list the
    // index still moves on and the read reports it.
    for (;;) {
        const std::int64_t i = std::int64_t{playIndex_} + 1;
        if (i == playlist_.count())
            return;
        playIndex_ = static_cast<std::int32_t>(i);
        if (!playlist_.played(i)) {
            PlayEntry();
            return;
        }
    }
}

void Player::toggleRandomOrder()
{
    setRandomOrder(!randomOrder_);
}

void Player::setRandomOrder(bool on)
{
    randomOrder_ = on;
    view_.showRandomOrder(on);
}

void Player::autoAdvance()
{
    // A track that ended by itself leaves the bar within its last second;
    // stop sets it to 0.
    if (seek_.position < std::int64_t{seek_.max} - 1000)
        return;
    if (media_.mode() != Mode::Stopped)
        return;

    if (randomOrder_) {
        playRandomChoice();
        return;
    }

    const int count = playlist_.count();
    if (playIndex_ < 0 || count == 0)
        return;
    // From the current entry itself to the end, then once from the top.
    if (playIndex_ < count) {
        while (playlist_.played(playIndex_)) {
            if (playIndex_ == count - 1)
                break;
            ++playIndex_;
        }
        if (!playlist_.played(playIndex_)) {
            PlayEntry();
            return;
        }
    }
    playIndex_ = 0;
    while (playlist_.played(playIndex_)) {
        if (playIndex_ == count - 1) {
            setSeekBar(seek_.max, 0);
            return;
        }
        ++playIndex_;
    }
    PlayEntry();
}

} // namespace pelmo
