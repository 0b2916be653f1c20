// A whole automatic run on the real device: short WAVs play through by
// themselves, each marked as it starts, and nothing starts after the last.

#include "player/player.h"
#include "fake_view.h"
#include "media.h"
#include "media/gst_media_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

    // Ticks every 500 ms of real time, noting each track as it starts,
    // until the device has stayed stopped for two ticks (the run is over)
    // or a minute has passed (a hung run; the tracks take 2.4 s).
    void tickUntilTheRunEnds()
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        int stoppedTicks = 0;
        while (std::chrono::steady_clock::now() < end && stoppedTicks < 2) {
            std::this_thread::sleep_for(500ms);
            const std::string before = device.fileName();
            const std::int32_t index = player.playIndex();
            player.tick();
            if (player.playIndex() != index || device.fileName() != before)
                started.push_back(device.fileName());
            stoppedTicks = device.mode() == Mode::Stopped ? stoppedTicks + 1 : 0;
        }
    }
};

TEST_F(RealRun, ListOrderPlaysEachOnceAndStops)
{
    player.setPlayIndex(0);
    player.playEntry();
    started.push_back(device.fileName());
    tickUntilTheRunEnds();
    const TestMedia& media = TestMedia::get();
    EXPECT_EQ(started, (std::vector<std::string>{media.path("run1.wav"), media.path("run2.wav"), media.path("run3.wav")}));
    EXPECT_EQ(player.playlist().playedCount(), 3);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(player.playIndex(), 2);
}

TEST_F(RealRun, RandomOrderPlaysEachExactlyOnce)
{
    player.setRandomOrder(true);
    player.seedRandom(42);
    player.next();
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
