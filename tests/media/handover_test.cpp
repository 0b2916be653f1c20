// From one track to the next on the real device, through the player, with
// an output that writes what it renders in real time: a follower that
// cannot be played costs the track before it nothing, the change comes
// once the follower is heard (and a pause before that holds it), nothing
// is lost between the tracks, and a command given while a file opens takes
// effect in order once it is open.

#include "base/error.h"
#include "player/player.h"
#include "device_events.h"
#include "fake_view.h"
#include "media.h"
#include "media/gst_media_player.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kInitialTotalTime = " TotalTime...";

// 16-bit mono samples at 8 kHz: 16 bytes a millisecond.
constexpr int kBytesPerMs = 16;

class Handover : public ::testing::Test {
protected:
    TempDir program;
    TempDir out;
    const std::string received = out.file("received.raw");
    // Like a sound card's buffer, a queue holds half a second ahead of what
    // is rendered: what reaches the output is heard that much later.
    GstMediaPlayer device{"queue max-size-time=500000000 max-size-buffers=0 max-size-bytes=0 ! audioconvert "
                          "! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=8000 "
                          "! filesink sync=true buffer-mode=unbuffered append=true location="
                          + received};
    FakeView view;
    Player player{device, view, program.path()};
    std::vector<std::string> failures;
    Clock::time_point failedAt{};

    void list(const std::vector<std::string>& names)
    {
        std::vector<Entry> entries;
        for (const std::string& name : names)
            entries.push_back(Entry{name.front() == '/' ? name : TestMedia::get().path(name), false});
        player.playlist().append(std::move(entries));
    }

    void takeNews()
    {
        const std::size_t told = failures.size();
        pelmo::testing::takeNews(player, failures);
        if (failures.size() > told)
            failedAt = Clock::now();
    }
    // As the session runs: the device's news as it comes, the tick every 500 ms.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        const auto end = Clock::now() + limit;
        auto tick = Clock::now() + 500ms;
        while (Clock::now() < end) {
            takeNews();
            if (done())
                return true;
            if (Clock::now() >= tick) {
                tick += 500ms;
                try {
                    player.tick();
                } catch (const Error& e) {
                    failures.push_back(e.what());
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void runFor(std::chrono::milliseconds span)
    {
        static_cast<void>(runUntil([] { return false; }, span));
    }

    [[nodiscard]] std::vector<std::int16_t> samples() const
    {
        const std::string bytes = readAll(received);
        std::vector<std::int16_t> out(bytes.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i])
                                               | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        return out;
    }
    [[nodiscard]] long receivedMs() const { return static_cast<long>(readAll(received).size()) / kBytesPerMs; }
    // The longest run of silence between the first and the last 50 ms
    // rendered, in samples (8 a millisecond).
    [[nodiscard]] int longestQuiet() const
    {
        const std::vector<std::int16_t> heard = samples();
        int quiet = 0;
        int longest = 0;
        for (std::size_t i = 8 * 50; i + 8 * 50 < heard.size(); ++i) {
            quiet = std::abs(heard[i]) < 328 ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        return longest;
    }
};

// What an open of `path` says, on a device of its own.
std::string openFailureOf(const std::string& path)
{
    GstMediaPlayer probe{"fakesink"};
    probe.setFileName(path);
    try {
        probe.open();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

class AFollowerThatCannotBePlayed : public Handover, public ::testing::WithParamInterface<double> {};

// The track plays to its end; then exactly what happens at the end of a
// track without a follower: the failed open's box, the caption on the
// failed file, the current entry on it, unmarked, and nothing more starts.
TEST_P(AFollowerThatCannotBePlayed, CostsTheTrackBeforeItNothing)
{
    const double seconds = GetParam();
    const std::string song = "song" + std::to_string(static_cast<int>(seconds * 10)) + ".wav";
    TestMedia::get().tone(song, seconds);
    const std::string bad = TestMedia::get().path("corrupt.mp3");
    const std::string expected = openFailureOf(bad);
    ASSERT_NE(expected, "");
    list({song, bad});

    player.setPlayIndex(0);
    const auto start = Clock::now();
    player.playEntry();
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }));
    const auto lengthMs = static_cast<long>(seconds * 1000);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(failedAt - start).count(), lengthMs - 30)
        << "the box comes after the end of the track";
    EXPECT_NEAR(receivedMs(), lengthMs, 60) << "the whole track is heard";
    EXPECT_EQ(failures, std::vector<std::string>{expected});
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + bad);
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_TRUE(player.playlist().played(0));
    EXPECT_FALSE(player.playlist().played(1));

    runFor(1200ms);
    EXPECT_EQ(failures.size(), 1U) << "nothing more starts";
    EXPECT_EQ(device.mode(), Mode::NotReady);
}

INSTANTIATE_TEST_SUITE_P(Tones, AFollowerThatCannotBePlayed, ::testing::Values(1.0, 3.0));

// The follower's effects come once its first sound is rendered: by then the
// output has rendered the whole of the track before it.
TEST_F(Handover, TheChangeComesWhenTheFollowerIsHeard)
{
    list({"short.wav", "tone.wav"});
    player.setPlayIndex(0);
    const auto start = Clock::now();
    player.playEntry();
    ASSERT_TRUE(runUntil([&] { return player.playIndex() == 1; }));
    const auto changedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(receivedMs(), 995) << "the track before is rendered whole";
    EXPECT_GE(changedAfter, 990);
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + TestMedia::get().path("tone.wav"));
    EXPECT_EQ(view.totalTime, " TotalTime... 00:02");
    EXPECT_EQ(player.playlist().playedCount(), 2);

    // Nothing is lost between them: the two tones are rendered whole, with
    // no 5 ms of silence anywhere between their first and last moments.
    ASSERT_TRUE(runUntil([&] { return device.mode() == Mode::Stopped; }));
    EXPECT_NEAR(receivedMs(), 3000, 60);
    EXPECT_LT(longestQuiet(), 8 * 5) << "samples of silence in a row";
}

// Tracks of a second are read whole while the one before them plays: each
// follows the one before in the same stream all the same, and each change
// comes as it is heard.
TEST_F(Handover, ShortTracksFollowOneAnotherInOneStream)
{
    TempDir tracks;
    const std::string tone = readAll(TestMedia::get().path("short.wav"));
    std::vector<std::string> names;
    for (const char* name : {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav"})
        names.push_back(tracks.write(name, tone));
    list(names);
    player.setPlayIndex(0);
    player.playEntry();
    std::vector<std::int32_t> shown{0};
    ASSERT_TRUE(runUntil([&] {
        if (player.playIndex() != shown.back())
            shown.push_back(player.playIndex());
        return device.mode() == Mode::Stopped && !player.opening();
    }));
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 1, 2, 3, 4})) << "each shown in turn";
    EXPECT_EQ(player.playlist().playedCount(), 5);
    EXPECT_NEAR(receivedMs(), 5000, 80);
    EXPECT_LT(longestQuiet(), 8 * 5) << "samples of silence in a row";
}

// The file open now played again, after its end or a stop in its middle:
// it sounds again, from its start; also when it came in as a follower.
TEST_F(Handover, APlayAgainSoundsFromTheStart)
{
    TempDir tracks;
    list({"short.wav", tracks.write("2.wav", readAll(TestMedia::get().path("short.wav")))});
    player.setPlayIndex(0);
    player.playEntry();
    ASSERT_TRUE(runUntil([&] { return device.mode() == Mode::Stopped && !player.opening(); }));
    ASSERT_EQ(player.playlist().selection(), 1);
    for (const bool atTheEnd : {true, false, false}) {
        SCOPED_TRACE(atTheEnd ? "after the end" : "after a stop");
        if (!atTheEnd) {
            ASSERT_TRUE(runUntil([&] { return device.position() >= 500; }));
            player.stop();
        }
        player.stop();
        runFor(300ms);
        const long before = receivedMs();
        player.play();
        ASSERT_TRUE(runUntil([&] { return receivedMs() >= before + 300; }, 5s)) << "it sounds";
        EXPECT_EQ(device.mode(), Mode::Playing);
        EXPECT_LT(device.position(), 600) << "from its start";
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
}

TEST_F(Handover, APauseBeforeTheFollowerIsHeardHoldsTheChange)
{
    list({"short.wav", "tone.wav"});
    player.setPlayIndex(0);
    player.playEntry();
    ASSERT_TRUE(runUntil([&] { return device.position() >= 900; }));
    player.pause();
    const long heldAt = receivedMs();
    runFor(600ms);
    EXPECT_EQ(player.playIndex(), 0) << "nothing of the follower is heard";
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + TestMedia::get().path("short.wav"));
    EXPECT_EQ(player.playlist().playedCount(), 1);
    EXPECT_LE(receivedMs(), heldAt + 20);

    player.pause();
    ASSERT_TRUE(runUntil([&] { return player.playIndex() == 1; }));
    EXPECT_GE(receivedMs(), 995);
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_EQ(player.playlist().playedCount(), 2);
}

struct EarlyCommand {
    const char* file;
    int delayMs;
    bool stop;
};

class ACommandAsAFileOpens : public Handover, public ::testing::WithParamInterface<EarlyCommand> {};

// As the one-thread program would have run them: the play with every
// effect of playing the entry, then the command.
TEST_P(ACommandAsAFileOpens, TakesEffectInOrderOnceItIsOpen)
{
    list({GetParam().file, "short.wav"});
    player.setPlayIndex(0);
    player.playEntry();
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().delayMs));
    if (GetParam().stop)
        player.stop();
    else
        player.pause();
    ASSERT_TRUE(runUntil([&] { return !player.opening(); }));
    runFor(300ms);
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(player.playlist().played(0)) << "marked";
    EXPECT_FALSE(player.playlist().played(1));
    EXPECT_NE(view.totalTime, kInitialTotalTime) << "the total time is shown";
    EXPECT_EQ(view.elapsed, " Time............. 00:00");
    EXPECT_EQ(player.playlist().selection(), 0);
    if (GetParam().stop) {
        EXPECT_EQ(device.mode(), Mode::Stopped);
        EXPECT_EQ(device.position(), 0);
        EXPECT_EQ(view.seekPosition, 0);
    } else {
        EXPECT_EQ(device.mode(), Mode::Paused);
        EXPECT_LT(device.position(), 150);
        player.pause();
        EXPECT_TRUE(runUntil([&] { return device.position() > 300; })) << "it resumes";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ACommandAsAFileOpens,
                         ::testing::Values(EarlyCommand{"tone.wav", 0, false}, EarlyCommand{"tone.wav", 12, true},
                                           EarlyCommand{"tone.wav", 50, false}, EarlyCommand{"tone.mp3", 0, true},
                                           EarlyCommand{"tone.mp3", 12, false}, EarlyCommand{"tone.mp3", 50, true},
                                           EarlyCommand{"note.mid", 0, false}, EarlyCommand{"note.mid", 12, true},
                                           EarlyCommand{"note.mid", 12, false}, EarlyCommand{"note.mid", 50, true}),
                         [](const ::testing::TestParamInfo<EarlyCommand>& info) {
                             std::string name = info.param.file;
                             name = name.substr(name.find('.') + 1) + std::to_string(info.param.delayMs) + "ms"
                                    + (info.param.stop ? "Stop" : "Pause");
                             return name;
                         });

// A tone of `hz` for `seconds` in `folder`, as sox writes it.
std::string pitchedTone(const TempDir& folder, int hz, double seconds)
{
    const std::string path = folder.file("tone" + std::to_string(hz) + ".wav");
    const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine "
                                + std::to_string(hz);
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return path;
}

// The pitches rendered from `fromMs` on, one for each 50 ms, from the zero
// crossings (0 for a window of silence).
std::vector<int> pitchesFrom(const std::vector<std::int16_t>& heard, long fromMs)
{
    constexpr std::size_t kWindow = 8 * 50;
    std::vector<int> pitches;
    for (auto a = static_cast<std::size_t>(fromMs * 8); a + kWindow <= heard.size(); a += kWindow) {
        int crossings = 0;
        for (std::size_t i = a + 1; i < a + kWindow; ++i)
            crossings += (heard[i - 1] < 0) != (heard[i] < 0) && std::abs(heard[i]) + std::abs(heard[i - 1]) > 328;
        pitches.push_back(crossings * 10);
    }
    return pitches;
}

// Whether every pitch is within 10 % of `hz`.
bool allNear(const std::vector<int>& pitches, int hz)
{
    return !pitches.empty()
           && std::all_of(pitches.begin(), pitches.end(), [hz](int p) { return std::abs(p - hz) * 10 <= hz; });
}

// How many of this process's file descriptors are open on `path`.
int descriptorsOn(const std::string& path)
{
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(fd.path(), error);
        count += !error && target == std::filesystem::path(path);
    }
    return count;
}

enum class Before { Ended, Stopped, Paused, Playing };

std::string nameOfBefore(const ::testing::TestParamInfo<Before>& info)
{
    constexpr std::array<const char*, 4> kNames{"AfterTheEnd", "AfterAStop", "AfterAPause", "WhileItPlays"};
    return kNames[static_cast<std::size_t>(info.param)];
}

class AnotherFileOpened : public Handover, public ::testing::WithParamInterface<Before> {};

// An open while a file is open (or was): the new file is heard from its
// start, and nothing more of the one before it.
TEST_P(AnotherFileOpened, SoundsFromItsStartAloneWhateverTheFileBeforeItDid)
{
    TempDir tracks;
    list({pitchedTone(tracks, 1000, 2.0), pitchedTone(tracks, 400, 1.0)});
    player.setPlayIndex(1);
    player.playEntry();
    if (GetParam() == Before::Ended) {
        ASSERT_TRUE(runUntil([&] { return device.mode() == Mode::Stopped && !player.opening(); }));
    } else {
        ASSERT_TRUE(runUntil([&] { return device.position() >= 500; }));
        if (GetParam() == Before::Stopped)
            player.stop();
        else if (GetParam() == Before::Paused)
            player.pause();
    }
    if (GetParam() != Before::Playing)
        runFor(300ms);
    const long before = receivedMs();
    player.setPlayIndex(0);
    player.playEntry();
    ASSERT_TRUE(runUntil([&] { return receivedMs() >= before + 600; }, 5s)) << "it sounds";
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_LT(device.position(), 900) << "from its start";
    const std::vector<int> pitches = pitchesFrom(samples(), before + 50);
    EXPECT_TRUE(allNear(pitches, 1000)) << ::testing::PrintToString(pitches);
}

INSTANTIATE_TEST_SUITE_P(Table, AnotherFileOpened,
                         ::testing::Values(Before::Ended, Before::Stopped, Before::Paused, Before::Playing),
                         nameOfBefore);

// Opens in quick succession: only the last is heard, and none of the files
// opened before it is held open by a pipeline left behind.
TEST_F(Handover, OpensInQuickSuccessionLeaveTheLastAloneSoundingAndNothingBehind)
{
    TempDir tracks;
    const std::vector<int> hz{400, 600, 800, 1000};
    std::vector<std::string> files;
    // Long enough that none is read to its end, and its follower taken,
    // while the test looks.
    for (const int h : hz)
        files.push_back(pitchedTone(tracks, h, 5.0));
    list(files);
    for (const auto pause : {0ms, 3ms, 10ms, 40ms}) {
        SCOPED_TRACE(::testing::PrintToString(pause.count()) + " ms apart");
        for (std::int32_t entry = 0; entry < 4; ++entry) {
            player.setPlayIndex(entry);
            player.playEntry();
            runFor(pause);
        }
        const long before = receivedMs();
        ASSERT_TRUE(runUntil([&] { return receivedMs() >= before + 700; }, 5s)) << "it sounds";
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_EQ(player.playIndex(), 3);
        EXPECT_EQ(device.mode(), Mode::Playing);
        const std::vector<int> pitches = pitchesFrom(samples(), before + 300);
        EXPECT_TRUE(allNear(pitches, 1000)) << ::testing::PrintToString(pitches);
        // The pipelines the opens replaced are stopped a while after the play.
        const auto onlyTheLastHeld = [&] {
            for (std::size_t i = 0; i < files.size(); ++i)
                if (descriptorsOn(files[i]) != (i == 3 ? 1 : 0))
                    return false;
            return descriptorsOn(received) == 1;
        };
        EXPECT_TRUE(runUntil(onlyTheLastHeld, 5s)) << "only the last file is held open, and one output";
    }
}

} // namespace
} // namespace pelmo::testing
