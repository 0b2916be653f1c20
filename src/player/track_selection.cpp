// Choosing the next entry: previous, next, random order and the auto-advance,
// all through the one rule of what comes next.

#include "player/player.h"

namespace pelmo {

NextChoice Player::choose(std::int32_t current, NextRule rule)
{
    return nextEntry(playlist_, current, rule, [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); });
}

std::optional<int> Player::randomChoice()
{
    const NextChoice choice = choose(playIndex_, NextRule::atEnd(true));
    if (choice.kind != NextChoice::Kind::Play)
        return std::nullopt;
    return choice.index;
}

void Player::playChoice(const NextChoice& choice)
{
    switch (choice.kind) {
    case NextChoice::Kind::None:
        return;
    case NextChoice::Kind::Exhausted:
        playIndex_ = choice.index;
        return;
    case NextChoice::Kind::OutOfRange:
        // The index moves on, and the read reports it.
        playIndex_ = choice.index;
        static_cast<void>(playlist_.played(playIndex_));
        return;
    case NextChoice::Kind::Play:
        playIndex_ = choice.index;
        playEntry();
        return;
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
    playChoice(choose(playIndex_, NextRule::nextCommand(randomOrder_)));
}

void Player::toggleRandomOrder()
{
    setRandomOrder(!randomOrder_);
}

void Player::setRandomOrder(bool on)
{
    // What was named to follow was chosen in the other order: the next
    // queueNext chooses again in this one (a follower drawn at random is
    // kept only while random order stands).
    if (on != randomOrder_)
        offered_.follower = offered_.then = {};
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

bool Player::stands(const Handed& handed) const
{
    return handed.index >= 0 && handed.index < playlist_.count() && playlist_.path(handed.index) == handed.path;
}

std::int32_t Player::keptDraw(const Handed& handed) const
{
    return stands(handed) ? handed.index : -1;
}

void Player::advance()
{
    // In random order the end starts the entry drawn for the follower, if
    // it still stands: it is what the device was told would come.
    NextRule rule = NextRule::atEnd(randomOrder_);
    rule.keptDraw = keptDraw(offered_.follower);
    const NextChoice choice = choose(playIndex_, rule);
    if (choice.kind == NextChoice::Kind::Exhausted && !randomOrder_)
        setSeekRange(seek_.max, 0);
    playChoice(choice);
}

void Player::startFromCurrent()
{
    const NextChoice choice = choose(std::max(playIndex_, 0), NextRule::atEnd(randomOrder_));
    if (choice.kind == NextChoice::Kind::Play)
        playChoice(choice);
}

bool Player::canGoNext() const
{
    return nextEntry(playlist_, playIndex_, NextRule::nextCommand(randomOrder_), {}).kind == NextChoice::Kind::Play;
}

bool Player::canGoPrevious() const
{
    return playIndex_ > 0 && playIndex_ <= playlist_.count();
}

} // namespace pelmo
