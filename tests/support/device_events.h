#pragma once
// What a device tells, taken as the session takes it, for the tests of the
// real device: every event kept in order.

#include "base/error.h"
#include "media/media_player.h"
#include "player/player.h"
#include "wait_until.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace pelmo::testing {

class EventLog {
public:
    explicit EventLog(MediaPlayer& media) : media_(media) {}

    // Takes what the device has told so far.
    void pump()
    {
        for (MediaEvent& event : media_.takeEvents())
            seen.push_back(std::move(event));
    }
    [[nodiscard]] int count(MediaEvent::Kind kind) const
    {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [kind](const MediaEvent& e) { return e.kind == kind; }));
    }
    // Until `n` events of `kind` have been told in all.
    bool waitFor(MediaEvent::Kind kind, int n = 1, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return waitUntil([&] {
            pump();
            return count(kind) >= n;
        }, limit);
    }
    // Until the open under way has ended, either way.
    bool waitForOpen(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return waitUntil([&] {
            pump();
            return !media_.opening();
        }, limit);
    }
    bool waitForMode(Mode mode, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return waitUntil([&] {
            pump();
            return media_.mode() == mode;
        }, limit);
    }

    std::vector<MediaEvent> seen;

private:
    MediaPlayer& media_;
};

// Acts on what the device told, as the session does when told: the news,
// then what follows named again. A failure is kept as the box would show it.
inline void takeNews(Player& player, std::vector<std::string>& failures)
{
    try {
        player.mediaEvents();
    } catch (const Error& e) {
        failures.push_back(e.what());
    }
    player.queueNext();
}

} // namespace pelmo::testing
