// The sound server goes away while a track plays: the device says so once,
// stands stopped where the sound ended, and plays on from there on a fresh
// sound output once the server is back. A real PulseAudio server of the
// test's own, with a null sink, killed and started again.

#include "media/gst_media_player.h"

#include "device_events.h"
#include "pulse_server.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

// A 30 s song and a PulseAudio server of the test's own, the only sound
// output, also on a machine with a sound card.
class LostSoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + song + "' synth 30 sine 440").c_str()), 0);
        ASSERT_TRUE(pulse.start());
        pulse.makeTheOnlyOutput();
    }
    void TearDown() override { PulseServer::forgetOutput(); }

    TempDir dir;
    const std::string song = dir.file("song.wav");
    PulseServer pulse{dir};
};

TEST_F(LostSoundOutput, IsToldOnceAndThePlayAfterTheServerIsBackPlaysOn)
{
    {
        GstMediaPlayer device;
        EventLog events{device};
        const auto lost = [&] { return events.count(MediaEvent::Kind::OutputLost); };
        device.setFileName(song);
        device.open();
        device.play();
        ASSERT_TRUE(waitUntil([&] { return device.position() >= 1000; }));
        ASSERT_NE(pulse.pactl("list sink-inputs").find("PelmoPlayer"), std::string::npos);

        pulse.kill();
        ASSERT_TRUE(events.waitFor(MediaEvent::Kind::OutputLost));
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(events.seen.back().text, "サウンド出力との接続が切れました");
        const std::int32_t stoppedAt = device.position();
        EXPECT_GE(stoppedAt, 1000);
        EXPECT_LT(stoppedAt, 30000);
        std::this_thread::sleep_for(300ms);
        events.pump();
        EXPECT_EQ(lost(), 1) << "told once";
        EXPECT_EQ(device.position(), stoppedAt) << "the time stands";

        // Play while there is no server: nothing to play on, and it says so.
        device.play();
        ASSERT_TRUE(events.waitFor(MediaEvent::Kind::OutputLost, 2));
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(events.seen.back().text, "サウンド出力を開けません");
        EXPECT_EQ(device.position(), stoppedAt);

        // The server is back: play goes on from where the sound ended, on a
        // new connection to it.
        ASSERT_TRUE(pulse.start());
        device.play();
        EXPECT_EQ(device.mode(), Mode::Playing);
        ASSERT_TRUE(waitUntil([&] { return device.position() >= stoppedAt + 1000; }));
        events.pump();
        EXPECT_EQ(device.mode(), Mode::Playing);
        EXPECT_NE(pulse.pactl("list sink-inputs").find("PelmoPlayer"), std::string::npos);
        EXPECT_EQ(lost(), 2);

        // A stop and a seek on it work as on any device.
        device.stop();
        device.setPosition(0);
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(device.position(), 0);
        device.close();
    }
}

TEST_F(LostSoundOutput, AServerThatWentAwayWhileNothingPlayedIsNotMissedByTheNextPlay)
{
    {
        GstMediaPlayer device;
        EventLog events{device};
        device.setFileName(song);
        device.open();
        device.play();
        ASSERT_TRUE(waitUntil([&] { return device.position() >= 500; }));
        device.stop();
        pulse.kill();
        // Ticks while stopped.
        for (int i = 0; i < 10; ++i) {
            events.pump();
            (void)device.position();
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(events.count(MediaEvent::Kind::OutputLost), 0) << "nothing was playing";
        ASSERT_TRUE(pulse.start());

        // The play command opens the entry again, then plays it.
        device.setFileName(song);
        try { device.open(); } catch (const std::exception& e) { FAIL() << e.what(); }
        device.play();
        ASSERT_TRUE(waitUntil([&] { return device.position() >= 500; }));
        EXPECT_EQ(device.mode(), Mode::Playing);
        EXPECT_NE(pulse.pactl("list sink-inputs").find("PelmoPlayer"), std::string::npos);
        device.close();
    }
}

} // namespace
} // namespace pelmo::testing
