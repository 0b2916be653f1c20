// Choosing the next entry: previous, next, random order and the auto-advance.

#include "player/player.h"
#include "playlist/list_order.h"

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
        playEntry();
    }
}

void Player::previous()
{
    if (playIndex_ <= 0)
        return;
    --playIndex_;
    playEntry();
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
            playEntry();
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
    // stop sets it to 0, which a track of a second or less also ends near.
    if (stoppedByCommand_ || seek_.position < std::int64_t{seek_.max} - 1000)
        return;
    if (media_.mode() != Mode::Stopped)
        return;
    advance();
}

void Player::advance()
{
    if (randomOrder_) {
        playRandomChoice();
        return;
    }

    const ListOrderStep step = nextUnplayedInListOrder(playlist_, playIndex_);
    switch (step.kind) {
    case ListOrderStep::Kind::Stay:
        return;
    case ListOrderStep::Kind::Play:
        playIndex_ = step.index;
        playEntry();
        return;
    case ListOrderStep::Kind::AllPlayed:
        playIndex_ = step.index;
        setSeekRange(seek_.max, 0);
        return;
    }
}

} // namespace pelmo
