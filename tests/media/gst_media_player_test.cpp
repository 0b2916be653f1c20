#include "media/gst_media_player.h"

#include "base/error.h"
#include "device_events.h"
#include "media.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

// How long a file really is: every sample decoded by GStreamer into a WAVE
// file, whose length sox reads.
std::int32_t decodedMilliseconds(const std::string& path)
{
    const std::string wav = path + ".decoded.wav";
    const std::string decode = "gst-launch-1.0 -q filesrc location='" + path
                               + "' ! decodebin ! audioconvert ! wavenc ! filesink location='" + wav + "'";
    if (std::system(decode.c_str()) != 0)
        return -1;
    FILE* out = ::popen(("soxi -D '" + wav + "'").c_str(), "r");
    double seconds = -1;
    if (out) {
        if (std::fscanf(out, "%lf", &seconds) != 1)
            seconds = -1;
        ::pclose(out);
    }
    return static_cast<std::int32_t>(seconds * 1000);
}

class GstPlayer : public ::testing::Test {
protected:
    const TestMedia& media = TestMedia::get();
    GstMediaPlayer player{"fakesink sync=true"};
    EventLog events{player};

    void open(const std::string& name)
    {
        player.setFileName(media.path(name));
        player.open();
    }

    bool waitForMode(Mode mode, std::chrono::milliseconds limit)
    {
        return events.waitForMode(mode, limit);
    }
};

struct LengthCase {
    const char* file;
    std::int32_t low;
    std::int32_t high;
};

class Lengths : public GstPlayer, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(Lengths, OpenGivesLengthStoppedAtZero)
{
    open(GetParam().file);
    EXPECT_GE(player.length(), GetParam().low);
    EXPECT_LE(player.length(), GetParam().high);
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_EQ(player.position(), 0);
}

// tone.mp3 holds lame's encoder delay and padding, which its LAME header
// names: they are trimmed, so the MP3 is as long as the tone it encodes
// and the next track follows it without a click.
INSTANTIATE_TEST_SUITE_P(Media, Lengths,
                         ::testing::Values(LengthCase{"tone.wav", 1999, 2001}, LengthCase{"tone.mp3", 1995, 2005},
                                           LengthCase{"vbr-noxing.mp3", 9980, 10060},
                                           LengthCase{"note.mid", 999, 1001},
                                           LengthCase{"a b#c%d 曲\xff.wav", 999, 1001}));

TEST_F(GstPlayer, VbrWithoutXingLengthIsExactFromTheStart)
{
    // The bitrate of the first frames (a tone) says little about the rest
    // (noise); the media must really end where the length says.
    open("vbr-noxing.mp3");
    const std::int32_t atOpen = player.length();
    player.setPosition(atOpen - 300);
    const auto start = std::chrono::steady_clock::now();
    player.play();
    ASSERT_TRUE(waitForMode(Mode::Stopped, 30s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(took, 200ms) << "the last 300 ms are played, not cut short";
    EXPECT_EQ(player.position(), atOpen);
    // The length is the media's own, to the frame: decoded whole, it holds
    // no seconds beyond it.
    EXPECT_NEAR(atOpen, decodedMilliseconds(media.path("vbr-noxing.mp3")), 30);
}

TEST_F(GstPlayer, PositionFollowsTheClockAndPauseHoldsIt)
{
    open("tone.wav");
    const auto start = std::chrono::steady_clock::now();
    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    ASSERT_TRUE(waitUntil([&] { return player.position() > 250; }, 10s)) << "the position moves";
    const std::int32_t played = player.position();
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(played, wall.count() + 20) << "the clock, not faster than real time";

    player.pause();
    EXPECT_EQ(player.mode(), Mode::Paused);
    const std::int32_t held = player.position();
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(player.position(), held, 5);

    player.pause();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_TRUE(waitUntil([&] { return player.position() > held + 100; }, 10s)) << "on from where it was held";
}

TEST_F(GstPlayer, SeekIsAccurateAndStopsAPlayingDevice)
{
    open("tone.mp3");
    player.play();
    player.setPosition(1234);
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_NEAR(player.position(), 1234, 1);
    player.pause();
    EXPECT_EQ(player.mode(), Mode::Stopped) << "pause does nothing when stopped";

    player.play();
    player.pause();
    player.setPosition(500);
    EXPECT_EQ(player.mode(), Mode::Paused) << "a paused device stays paused";
    EXPECT_NEAR(player.position(), 500, 1);
}

TEST_F(GstPlayer, EndStopsAtTheEndAndPlayRewinds)
{
    open("short.wav");
    player.play();
    ASSERT_TRUE(waitForMode(Mode::Stopped, 30s));
    EXPECT_EQ(player.position(), player.length());
    EXPECT_EQ(player.mode(), Mode::Stopped);

    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_LT(player.position(), 300) << "auto-rewind";
    player.setPosition(600);
    EXPECT_NEAR(player.position(), 600, 1);
}

TEST_F(GstPlayer, TheEndIsToldAtOnceAndModeAgrees)
{
    std::mutex mutex;
    std::condition_variable told;
    int calls = 0;
    player.setEventListener([&] {
        const std::lock_guard lock(mutex);
        ++calls;
        told.notify_all();
    });
    open("short.wav");
    {
        const std::lock_guard lock(mutex);
        calls = 0;
    }
    const auto start = std::chrono::steady_clock::now();
    player.play();
    // A call may come for news already taken (the open's, told a moment
    // after open() took it): each is taken at once, as the session does,
    // until the end's.
    while (events.count(MediaEvent::Kind::Ended) == 0) {
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(told.wait_for(lock, 30s, [&] { return calls > 0; }));
            calls = 0;
        }
        events.pump();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 950ms) << "not before the media's end";
    ASSERT_EQ(events.count(MediaEvent::Kind::Ended), 1);
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_EQ(player.position(), player.length());
    player.play();
    ASSERT_TRUE(waitForMode(Mode::Stopped, 30s));
    player.setEventListener({});
    std::this_thread::sleep_for(100ms);
    events.pump();
    EXPECT_EQ(events.count(MediaEvent::Kind::Ended), 2) << "once per end";
}

TEST_F(GstPlayer, SeekAfterTheEnd)
{
    open("short.wav");
    player.play();
    ASSERT_TRUE(waitForMode(Mode::Stopped, 30s));
    player.setPosition(250);
    EXPECT_NEAR(player.position(), 250, 1);
    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_TRUE(waitUntil([&] { return player.position() > 300; }, 10s)) << "played on from the seek";
}

TEST_F(GstPlayer, StopThenSeekToZero)
{
    open("tone.wav");
    player.play();
    std::this_thread::sleep_for(200ms);
    player.stop();
    EXPECT_EQ(player.mode(), Mode::Stopped);
    player.setPosition(0);
    EXPECT_EQ(player.position(), 0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(player.position(), 0);
}

// The open file opened again: read anew when it has changed since (here
// replaced by a longer one under the same name), else the same file from
// its start.
TEST_F(GstPlayer, OpeningTheOpenFileAgainReadsItAnewOnceItChanged)
{
    TempDir folder;
    const std::string path = folder.write("song.wav", readAll(media.path("short.wav")));
    player.setFileName(path);
    player.open();
    ASSERT_EQ(player.length(), 1000);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 300; }, 5s));
    player.stop();
    player.setPosition(0);
    player.open();
    EXPECT_EQ(player.length(), 1000);
    EXPECT_EQ(player.position(), 0);
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.position() >= 300; }, 5s)) << "it plays again";

    const std::string replacement = folder.write("new.wav", readAll(media.path("tone.wav")));
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    player.stop();
    player.open();
    EXPECT_EQ(player.length(), 2000);
}

TEST_F(GstPlayer, MidiPlays)
{
    open("note.mid");
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.position() > 100; }, 10s));
    EXPECT_EQ(player.mode(), Mode::Playing);
}

// True when a shared object whose file name holds `name` is mapped into
// this process.
bool mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

// A player that starts later (at a program's start, whose window comes
// first) loads nothing of GStreamer's until it is started or given its
// first command, and then plays as one started at once; FluidSynth comes
// only with the first MIDI file. Each case runs in a process of its own
// (the test program started again for it), in which GStreamer has not
// started yet, whatever ran before it here.
void inFreshProcess(const std::function<void()>& checks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void laterStart(bool byStart)
{
    const TestMedia& media = TestMedia::get();
    ASSERT_FALSE(mapped("libgstcoreelements")) << "a fresh process";
    GstMediaPlayer player{"fakesink sync=true", GstMediaPlayer::Start::Later};
    EventLog events{player};
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(mapped("libgstcoreelements")) << "nothing before it is asked";
    EXPECT_EQ(player.mode(), Mode::NotReady);
    if (byStart) {
        player.start();
        EXPECT_TRUE(waitUntil([] { return mapped("libgstcoreelements"); }, 10s)) << "start() begins it";
    }
    player.setFileName(media.path("short.wav"));
    player.open();
    EXPECT_EQ(player.length(), 1000);
    player.play();
    EXPECT_TRUE(events.waitForMode(Mode::Playing, 10s));
    EXPECT_TRUE(waitUntil([&] { return player.position() > 100; }, 10s));
}

TEST(GstLaterStart, TheFirstCommandBeginsTheDevice)
{
    inFreshProcess([] { laterStart(false); });
}

TEST(GstLaterStart, StartBeginsTheDevice)
{
    inFreshProcess([] { laterStart(true); });
}

TEST(GstLaterStart, FluidSynthIsLoadedByTheFirstMidiFile)
{
    inFreshProcess([] {
        const TestMedia& media = TestMedia::get();
        ASSERT_FALSE(mapped("libfluidsynth")) << "a fresh process";
        GstMediaPlayer player{"fakesink sync=true"};
        player.setFileName(media.path("short.wav"));
        player.open();
        player.play();
        EXPECT_TRUE(waitUntil([&] { return player.position() > 100; }, 10s));
        EXPECT_FALSE(mapped("libfluidsynth")) << "a WAVE file needs no synthesizer";
        player.setFileName(media.path("note.mid"));
        player.open();
        player.play();
        EXPECT_TRUE(waitUntil([&] { return player.position() > 100; }, 10s));
        EXPECT_TRUE(mapped("libfluidsynth"));
    });
}

TEST_F(GstPlayer, NoDeviceCommandsFail)
{
    EXPECT_EQ(player.mode(), Mode::NotReady);
    EXPECT_EQ(player.position(), 0);
    for (auto command : {+[](GstMediaPlayer& p) { p.play(); }, +[](GstMediaPlayer& p) { p.pause(); },
                         +[](GstMediaPlayer& p) { p.stop(); }, +[](GstMediaPlayer& p) { p.setPosition(0); }}) {
        try {
            command(player);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "MCI デバイスがありません");
        }
    }
    player.close();
}

class BadInput : public GstPlayer, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadInput, OpenFailsWithTextAndLeavesNoDevice)
{
    open("tone.wav");
    player.play();
    const std::string path = GetParam().empty() || GetParam().find(":/") != std::string::npos
                                 ? GetParam()
                                 : media.path(GetParam());
    player.setFileName(path);
    try {
        player.open();
        FAIL() << "opened " << path;
    } catch (const Error& e) {
        EXPECT_STRNE(e.what(), "") << path;
    }
    EXPECT_EQ(player.mode(), Mode::NotReady) << "the previous track is closed";
    EXPECT_EQ(player.length(), 0);
    EXPECT_EQ(player.fileName(), path);
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput,
                         ::testing::Values("zero.mp3", "text.mp3", "corrupt.mp3", "missing.mp3", "folder.mp3",
                                           "http://example.invalid/x.mp3", "fd://0", ""));

// The title, artist and album of the file that plays, from its own tags:
// none for a file without them, also on a pipeline that played a tagged one,
// and a file that follows without a pause gives its own once it is heard.
TEST_F(GstPlayer, TagsAreThoseOfTheFileThatIsHeard)
{
    TempDir dir;
    const auto tagged = [&](const std::string& name, const std::string& title) {
        const std::string path = dir.file(name);
        const std::string command = "lame --quiet --id3v2-only --id3v2-utf16 --tt '" + title
                                    + "' --ta 'Ａrtist' --tl 'アルバム' '" + media.path("short.wav") + "' '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    };
    const std::string first = tagged("first.mp3", "夜の歌");
    const std::string second = tagged("second.mp3", "朝の歌");

    EXPECT_EQ(player.tags(), TrackTags{}) << "no device";
    player.setFileName(first);
    player.open();
    EXPECT_EQ(player.tags(), (TrackTags{"夜の歌", "Ａrtist", "アルバム"}));

    open("tone.wav");
    EXPECT_EQ(player.tags(), TrackTags{}) << "nothing left of the file before";

    // What follows is named as the open starts, as the player does.
    player.setFileName(first);
    player.startOpen();
    player.setNextFiles({second});
    ASSERT_TRUE(events.waitForOpen());
    EXPECT_EQ(player.tags().title, "夜の歌");
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 900; }, 30s));
    events.pump();
    EXPECT_EQ(player.tags().title, "夜の歌") << "the next file is on its way, not heard yet";
    ASSERT_TRUE(events.waitFor(MediaEvent::Kind::FollowerHeard));
    EXPECT_EQ(player.fileName(), second);
    EXPECT_EQ(player.tags(), (TrackTags{"朝の歌", "Ａrtist", "アルバム"}));
}

// Opens the 1 s tone with the 2 s tone named to follow, and plays it.
void playShortWithToneToFollow(GstMediaPlayer& player, EventLog& events)
{
    const TestMedia& media = TestMedia::get();
    player.setFileName(media.path("short.wav"));
    player.startOpen();
    player.setNextFiles({media.path("tone.wav")});
    ASSERT_TRUE(events.waitForOpen());
    EXPECT_EQ(player.length(), 1000);
    player.play();
}

// As playShortWithToneToFollow(), then waits for the change to the second:
// each length as its own file's.
void playShortThenTone(GstMediaPlayer& player, EventLog& events)
{
    ASSERT_NO_FATAL_FAILURE(playShortWithToneToFollow(player, events));
    ASSERT_TRUE(events.waitFor(MediaEvent::Kind::FollowerHeard));
    EXPECT_EQ(player.length(), 2000);
}

// A file read whole before it has prerolled: the one named to follow it is
// due while the open is under way. The open still tells the opened file's
// length, and the output receives that file whole, then the one after it.
TEST(GstFollowing, AFileWhoseFollowerIsDueWhileItOpensKeepsItsLengthAndPlaysFirst)
{
    const TestMedia& media = TestMedia::get();
    TempDir out;
    const std::string received = out.path() + "/received.raw";
    // An output slow to take each piece: the file is read whole before its
    // first piece has arrived. What it receives: 16-bit mono samples at 8 kHz.
    GstMediaPlayer player{"identity sleep-time=90000 ! audioconvert ! audioresample "
                          "! audio/x-raw,format=S16LE,channels=1,rate=8000 ! filesink sync=true location="
                          + received};
    EventLog events{player};
    // An open before: the pipeline is made and ready, as for any play after the first.
    player.setFileName(media.path("tone.wav"));
    player.open();
    ASSERT_NO_FATAL_FAILURE(playShortThenTone(player, events));
    ASSERT_TRUE(events.waitForMode(Mode::Stopped));
    player.close();
    FILE* file = std::fopen(received.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fclose(file);
    EXPECT_NEAR(bytes / 16.0, 3000, 100) << "milliseconds received: both files whole";
}

// The first play, started at once: the pipeline made at start may still be
// warming up. The file named to follow is given to the opened file, which
// it follows without an end between them.
TEST(GstFollowing, TheFirstPlayStartedAtOnceIsFollowedWithoutAnEnd)
{
    const TestMedia& media = TestMedia::get();
    GstMediaPlayer player{"fakesink sync=true"};
    EventLog events{player};
    ASSERT_NO_FATAL_FAILURE(playShortThenTone(player, events));
    EXPECT_EQ(player.fileName(), media.path("tone.wav"));
    EXPECT_EQ(player.mode(), Mode::Playing) << "no end between them";
    EXPECT_EQ(events.count(MediaEvent::Kind::Ended), 0);
}

// A stop once the next file has reached the output, before it is heard:
// nothing of it is heard. The open file stands, and played again it plays
// to its own end, followed by the named file in the same stream, or, when
// it was read whole as it restarted, not (the player then opens the next
// as at any end).
TEST(GstFollowing, AStopAsTheNextFileStartsDropsIt)
{
    const TestMedia& media = TestMedia::get();
    GstMediaPlayer player{"fakesink sync=true"};
    EventLog events{player};
    playShortWithToneToFollow(player, events);
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 900; }, 30s));
    player.stop();
    player.setPosition(0);
    EXPECT_EQ(player.mode(), Mode::Stopped);
    std::this_thread::sleep_for(300ms);
    events.pump();
    EXPECT_EQ(events.count(MediaEvent::Kind::FollowerHeard), 0) << "nothing follows a stop";
    EXPECT_EQ(events.count(MediaEvent::Kind::Ended), 0);
    EXPECT_EQ(player.fileName(), media.path("short.wav"));
    EXPECT_EQ(player.length(), 1000);
    EXPECT_EQ(player.position(), 0);

    player.play();
    ASSERT_TRUE(waitUntil([&] {
        events.pump();
        return events.count(MediaEvent::Kind::FollowerHeard) + events.count(MediaEvent::Kind::Ended) > 0;
    }));
    if (events.count(MediaEvent::Kind::FollowerHeard) > 0) {
        EXPECT_EQ(player.fileName(), media.path("tone.wav"));
    } else {
        EXPECT_EQ(player.fileName(), media.path("short.wav"));
        EXPECT_EQ(player.position(), 1000) << "played to its own end";
    }
}

// The follower changes after the pipeline took the one named before (an
// edit in the last moments of a track): the one taken is never heard. The
// open file plays on to its end, followed by the new one in the same
// stream, or, when it was read whole as it restarted, not (the player then
// opens the new one as at any end).
TEST(GstFollowing, AFollowerNamedAfterTheTakeReplacesTheTakenOne)
{
    const TestMedia& media = TestMedia::get();
    GstMediaPlayer player{"fakesink sync=true"};
    EventLog events{player};
    playShortWithToneToFollow(player, events);
    // By then the whole of the 1 s file has been read: its follower is taken.
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 800; }, 30s));
    events.pump();
    ASSERT_EQ(events.count(MediaEvent::Kind::FollowerHeard), 0);
    player.setNextFiles({media.path("tone.mp3")});
    EXPECT_EQ(player.mode(), Mode::Playing);
    ASSERT_TRUE(waitUntil([&] {
        events.pump();
        return events.count(MediaEvent::Kind::FollowerHeard) + events.count(MediaEvent::Kind::Ended) > 0;
    }));
    if (events.count(MediaEvent::Kind::FollowerHeard) > 0) {
        EXPECT_EQ(player.fileName(), media.path("tone.mp3"));
        EXPECT_EQ(events.seen.back().file, media.path("tone.mp3"));
    } else {
        EXPECT_EQ(player.fileName(), media.path("short.wav"));
        EXPECT_EQ(player.position(), 1000) << "played on to its own end";
    }
}

} // namespace
} // namespace pelmo::testing
