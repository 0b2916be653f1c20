#include "playlist/next_entry.h"

namespace pelmo {

namespace {

using Kind = NextChoice::Kind;

bool markToCome(const NextRule& rule, std::int64_t i)
{
    return i == rule.marksToCome[0] || i == rule.marksToCome[1];
}

// The entries of `rule.marksToCome` that are in the list and unmarked.
int marksToCome(const Playlist& playlist, const NextRule& rule)
{
    const auto counts = [&](std::int32_t i) { return i >= 0 && i < playlist.count() && !playlist.played(i); };
    const auto [first, second] = rule.marksToCome;
    return (counts(first) ? 1 : 0) + (second != first && counts(second) ? 1 : 0);
}

NextChoice randomChoice(const Playlist& playlist, const NextRule& rule, const std::function<int(int)>& draw)
{
    const int count = playlist.count();
    const auto unplayed = [&](std::int64_t i) { return !markToCome(rule, i) && !playlist.played(i); };
    if (rule.keptDraw >= 0 && rule.keptDraw < count && unplayed(rule.keptDraw))
        return {Kind::Play, rule.keptDraw};
    const int left = count - playlist.playedCount() - marksToCome(playlist, rule);
    if (left <= 0)
        return {};
    if (!draw)
        return {Kind::Play, -1};
    // Count / (Count - played) draws on average. When they are many (a long
    // list with few unplayed entries left), the draw goes to the unplayed
    // entries alone: one pass over the marks instead of a draw per entry.
    // Either way each unplayed entry is as likely as any other.
    constexpr int kDraws = 32;
    for (int tries = 0; tries < kDraws; ++tries) {
        const int r = draw(count);
        if (unplayed(r))
            return {Kind::Play, r};
    }
    int nth = draw(left);
    for (int i = 0; i < count; ++i)
        if (unplayed(i) && nth-- == 0)
            return {Kind::Play, i};
    return {};
}

NextChoice fromCurrent(const Playlist& playlist, std::int32_t current, const NextRule& rule)
{
    const int count = playlist.count();
    if (current < 0 || count == 0)
        return {};
    const auto unplayed = [&](int i) { return !markToCome(rule, i) && !playlist.played(i); };
    for (int i = current < count ? current : count; i < count; ++i)
        if (unplayed(i))
            return {Kind::Play, i};
    if (rule.wrap)
        for (int i = 0; i < count; ++i)
            if (unplayed(i))
                return {Kind::Play, i};
    return {Kind::Exhausted, count - 1};
}

NextChoice afterCurrent(const Playlist& playlist, std::int32_t current, const NextRule& rule)
{
    const int count = playlist.count();
    if (count == 0)
        return {};
    for (std::int64_t i = std::int64_t{current} + 1;; ++i) {
        if (i == count)
            return {Kind::Exhausted, static_cast<std::int32_t>(i - 1)};
        if (i < 0 || i > count)
            return {Kind::OutOfRange, static_cast<std::int32_t>(i)};
        if (!markToCome(rule, i) && !playlist.played(i))
            return {Kind::Play, static_cast<std::int32_t>(i)};
    }
}

} // namespace

NextChoice nextEntry(const Playlist& playlist, std::int32_t current, const NextRule& rule,
                     const std::function<int(int)>& draw)
{
    if (rule.random)
        return randomChoice(playlist, rule, draw);
    return rule.from == NextRule::From::Current ? fromCurrent(playlist, current, rule)
                                                : afterCurrent(playlist, current, rule);
}

} // namespace pelmo
