// A whole automatic run on the real device: short WAVs play through by
// themselves, each following the last without an end between them, each
// marked as it starts, and nothing starts after the last.

#include "base/error.h"
#include "player/player.h"
#include "device_events.h"
#include "fake_view.h"
#include "media.h"
#include "media/gst_media_player.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

class RealRun : public ::testing::Test {
protected:
    TempDir program;
    GstMediaPlayer device{"fakesink sync=true"};
    FakeView view;
    Player player{device, view, program.path()};
    std::vector<std::string> started;
    int endsSeen = 0;
    // A check of the marks made at every step, and how often it failed.
    std::function<bool()> markedAhead;
    int markedAheadSeen = 0;
    std::string lastEnded;

    void SetUp() override
    {
        const TestMedia& media = TestMedia::get();
        std::vector<Entry> entries;
        for (const char* name : {"run1.wav", "run2.wav", "run3.wav"}) {
            media.tone(name, 0.8);
            entries.push_back(Entry{media.path(name), false});
        }
        player.playlist().append(std::move(entries));
    }

    void takeNews() { pelmo::testing::takeNews(player, failures); }
    std::vector<std::string> failures;

    // Lets an open under way finish, as the session does when the device
    // tells that it has.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] {
            takeNews();
            return !player.opening();
        }));
    }
    // Acts on the device's news for a while, as the session does.
    void takeNewsFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            takeNews();
            std::this_thread::sleep_for(10ms);
        }
    }

    // Plays the first entry until the second has been taken to follow and
    // is not heard yet: the moment a user's command can meet.
    void bringTheSecondToTheOutput()
    {
        player.setPlayIndex(0);
        player.playEntry();
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(waitUntil([&] { return device.position() >= 650; }, 30s));
        ASSERT_EQ(player.playIndex(), 0);
    }

    // Runs as the session does: the tick every 500 ms of real time, and
    // the device's news (an open done, a track changed) as it comes, here
    // looked for every 20 ms; notes each track as it starts and counts the
    // ends the device reports. Until the device has stayed stopped for a
    // second (the run is over) or a minute has passed (a hung run; the
    // tracks take 2.4 s).
    void tickUntilTheRunEnds()
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        int step = 0;
        int stoppedSteps = 0;
        while (std::chrono::steady_clock::now() < end && stoppedSteps < 50) {
            std::this_thread::sleep_for(20ms);
            const std::string before = device.fileName();
            const std::int32_t index = player.playIndex();
            if (device.mode() == Mode::Stopped && device.fileName() != lastEnded) {
                ++endsSeen;
                lastEnded = device.fileName();
            }
            takeNews();
            if (++step % 25 == 0)
                player.tick();
            player.queueNext();
            if (player.playIndex() != index || device.fileName() != before)
                started.push_back(device.fileName());
            if (markedAhead && markedAhead())
                ++markedAheadSeen;
            stoppedSteps = device.mode() == Mode::Stopped ? stoppedSteps + 1 : 0;
        }
    }
};

TEST_F(RealRun, ListOrderFollowsWithoutAnEndAndMarksEachWhenItStarts)
{
    player.setPlayIndex(0);
    player.playEntry();
    settle();
    started.push_back(device.fileName());
    markedAhead = [this] { return player.playlist().playedCount() > player.playIndex() + 1; };
    tickUntilTheRunEnds();
    EXPECT_EQ(markedAheadSeen, 0) << "a track is marked when it starts, not when it is named";
    const TestMedia& media = TestMedia::get();
    EXPECT_EQ(started, (std::vector<std::string>{media.path("run1.wav"), media.path("run2.wav"), media.path("run3.wav")}));
    EXPECT_EQ(player.playlist().playedCount(), 3);
    EXPECT_EQ(endsSeen, 1) << "the tracks follow each other; only the last ends";
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + media.path("run3.wav"));
}

TEST_F(RealRun, AStopOrASeekAfterTheNextWasTakenIsHonoured)
{
    player.setPlayIndex(0);
    player.playEntry();
    settle();
    // A 0.8 s file is read whole at once: the next one is taken at the start.
    std::this_thread::sleep_for(300ms);
    player.seekTo(100);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(device.fileName(), TestMedia::get().path("run1.wav")) << "the seek stays in the track";
    player.stop();
    takeNewsFor(1500ms);
    // A stopped track, however short, is not at its end: the tick leaves it.
    player.tick();
    takeNews();
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.fileName(), TestMedia::get().path("run1.wav")) << "nothing follows a stop";
    EXPECT_EQ(player.playlist().playedCount(), 1);
    EXPECT_EQ(player.playIndex(), 0);
}

// The user's command comes after the next file has reached the output and
// before the session has acted on the change.
TEST_F(RealRun, AStopAsTheNextStartsLeavesNothingPlayingAndTheNextUnmarked)
{
    ASSERT_NO_FATAL_FAILURE(bringTheSecondToTheOutput());
    player.stop();
    player.queueNext();
    takeNewsFor(1000ms);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.fileName(), TestMedia::get().path("run1.wav")) << "nothing follows a stop";
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + TestMedia::get().path("run1.wav"));
    EXPECT_EQ(player.playlist().playedCount(), 1);
    EXPECT_EQ(player.playIndex(), 0);
}

// A pause before the next file is heard holds the change: nothing of it is
// shown or marked until it is heard, after the pause.
TEST_F(RealRun, APauseBeforeTheNextIsHeardHoldsTheChange)
{
    ASSERT_NO_FATAL_FAILURE(bringTheSecondToTheOutput());
    player.pause();
    player.queueNext();
    takeNewsFor(600ms);
    const TestMedia& media = TestMedia::get();
    EXPECT_EQ(device.mode(), Mode::Paused) << "the pause holds";
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + media.path("run1.wav")) << "nothing heard of the next";
    EXPECT_EQ(player.playIndex(), 0);
    EXPECT_EQ(player.playlist().playedCount(), 1);

    player.pause();
    ASSERT_TRUE(waitUntil([&] {
        takeNews();
        return player.playIndex() == 1;
    }));
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_EQ(device.fileName(), media.path("run2.wav"));
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + media.path("run2.wav"));
    EXPECT_EQ(player.playlist().playedCount(), 2);
    EXPECT_EQ(player.playlist().selection(), 1);
}

TEST_F(RealRun, AMidiFileInTheRunIsPlayedAndFollowed)
{
    const TestMedia& media = TestMedia::get();
    player.playlist().replace({Entry{media.path("run1.wav"), false}, Entry{media.path("note.mid"), false},
                               Entry{media.path("run2.wav"), false}, Entry{media.path("run3.wav"), false}});
    player.setPlayIndex(0);
    player.playEntry();
    settle();
    started.push_back(device.fileName());
    tickUntilTheRunEnds();
    EXPECT_EQ(started, (std::vector<std::string>{media.path("run1.wav"), media.path("note.mid"), media.path("run2.wav"),
                                                 media.path("run3.wav")}));
    EXPECT_EQ(player.playlist().playedCount(), 4);
    EXPECT_EQ(endsSeen, 1) << "the MIDI file follows and is followed without an end";
}

TEST_F(RealRun, RandomOrderPlaysEachExactlyOnce)
{
    player.setRandomOrder(true);
    player.seedRandom(42);
    player.next();
    settle();
    started.push_back(device.fileName());
    tickUntilTheRunEnds();
    std::vector<std::string> sorted = started;
    std::sort(sorted.begin(), sorted.end());
    const TestMedia& media = TestMedia::get();
    EXPECT_EQ(sorted, (std::vector<std::string>{media.path("run1.wav"), media.path("run2.wav"), media.path("run3.wav")}));
    EXPECT_EQ(player.playlist().playedCount(), 3);
}

} // namespace
} // namespace pelmo::testing
