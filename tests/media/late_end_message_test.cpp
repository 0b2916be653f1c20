// The end of a track reaches the owner as an event, which it may take later
// than the end came: a play given before it took the news must not be taken
// for ended when the news is taken.

#include "media/gst_media_player.h"

#include "device_events.h"
#include "media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

TEST(LateEndMessage, APlayGivenBeforeTheEndWasTakenIsNotTakenForEnded)
{
    GstMediaPlayer player{"fakesink sync=true"};
    player.setFileName(TestMedia::get().path("short.wav"));
    player.open();
    player.play();
    // The end is told, not taken yet.
    ASSERT_TRUE(player.waitForEvent(30s));
    ASSERT_TRUE(waitUntil([&] { return player.position() >= player.length(); }));
    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_LT(player.position(), 300) << "a play at the end starts again from 0";
    EventLog events{player};
    events.pump();
    EXPECT_EQ(events.count(MediaEvent::Kind::Ended), 0) << "the late news of the first end changes nothing";
    EXPECT_EQ(player.mode(), Mode::Playing);
    ASSERT_TRUE(events.waitFor(MediaEvent::Kind::Ended)) << "the second play ends in its turn";
    EXPECT_EQ(player.mode(), Mode::Stopped);
}

} // namespace
} // namespace pelmo::testing
