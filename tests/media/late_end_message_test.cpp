// The end of a track reaches the program twice: at once, on the thread that
// posts it (the listener, and the flag mode() reads), and later as a message
// on the bus. A play that starts between the two must not be taken for
// ended when the late message arrives.

#include "media/gst_media_player.h"

#include "media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Replay {
    bool ended = false;          // the first play reached its end
    Mode modeAtPlay = Mode::NotReady;
    Mode modeAfterLateMessage = Mode::NotReady;
    bool inTime = false;         // asked before the replay could really have ended
};

// Plays short.wav (1 s) to its end and again at once, the end's message
// held back from the bus until the second play has begun.
Replay playAgainBeforeTheEndsMessage()
{
    GstMediaPlayer player{"fakesink sync=true"};
    std::mutex mutex;
    std::condition_variable changed;
    bool told = false;
    bool replaying = false;
    bool released = false;
    player.setEndOfMediaListener([&] {
        std::unique_lock lock(mutex);
        if (told)
            return;
        told = true;
        changed.notify_all();
        changed.wait_for(lock, 30s, [&] { return replaying; });
        lock.unlock();
        // Long enough for the play below to be under way.
        std::this_thread::sleep_for(200ms);
        lock.lock();
        released = true;
        changed.notify_all();
    });
    player.setFileName(TestMedia::get().path("short.wav"));
    player.open();
    player.play();
    Replay replay;
    {
        std::unique_lock lock(mutex);
        replay.ended = changed.wait_for(lock, 30s, [&] { return told; });
    }
    if (!replay.ended)
        return replay;
    (void)player.mode(); // the window asks at once when told
    const auto start = Clock::now();
    {
        const std::lock_guard lock(mutex);
        replaying = true;
        changed.notify_all();
    }
    player.play();
    replay.modeAtPlay = player.mode();
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return released; });
    }
    // The message is on the bus once the listener has returned.
    std::this_thread::sleep_for(50ms);
    replay.modeAfterLateMessage = player.mode();
    replay.inTime = Clock::now() - start < 900ms;
    player.setEndOfMediaListener({});
    return replay;
}

TEST(LateEndMessage, APlayRightAfterTheEndIsNotTakenForEnded)
{
    // A replay that really played to its end on a very busy machine proves
    // nothing either way: it is tried again.
    Replay replay;
    for (int attempt = 0; attempt < 5 && !replay.inTime; ++attempt) {
        replay = playAgainBeforeTheEndsMessage();
        ASSERT_TRUE(replay.ended) << "the track ends";
        EXPECT_EQ(replay.modeAtPlay, Mode::Playing);
    }
    ASSERT_TRUE(replay.inTime);
    EXPECT_EQ(replay.modeAfterLateMessage, Mode::Playing) << "the late message of the first end changes nothing";
}

} // namespace
} // namespace pelmo::testing
