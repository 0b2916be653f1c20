// A follower in another format than the track before it (another rate, a
// mono file, a MIDI file's synthesized sound), either way round: the track
// before is heard to its end. An audio sink told a new format starts its device afresh and
// drops what it still held to play, half a second of it on PulseAudio; so
// the output keeps the format of the file that opened the stream. A real
// PulseAudio server of the test's own, its null sink's monitor recorded.

#include "media/gst_media_player.h"

#include "device_events.h"
#include "pulse_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr const char* kCd = "-r 44100 -c 2 -b 16";
constexpr int kWindow = kRate / 100; // 10 ms

// The null sink's monitor, as 44.1 kHz mono samples, into a file.
class MonitorRecording {
public:
    MonitorRecording(const PulseServer& pulse, std::string file) : file_(std::move(file))
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDOUT_FILENO);
            ::setenv("PULSE_SERVER", pulse.address().c_str(), 1);
            ::execlp("parec", "parec", "--device=null.monitor", "--raw", "--format=s16le", "--rate=44100",
                     "--channels=1", "--latency-msec=10", nullptr);
            ::_exit(127);
        }
    }
    ~MonitorRecording() { stop(); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    [[nodiscard]] std::vector<std::int16_t> samples() const
    {
        std::ifstream in(file_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::int16_t> heard(bytes.size() / 2);
        std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
        return heard;
    }
    // How many 10 ms windows of the recording sound.
    [[nodiscard]] int soundingWindows() const
    {
        const std::vector<std::int16_t> heard = this->samples();
        const std::int16_t* samples = heard.data();
        const std::size_t count = heard.size();
        int sounding = 0;
        for (std::size_t start = 0; start + kWindow <= count; start += kWindow) {
            int peak = 0;
            for (std::size_t i = start; i < start + kWindow; ++i)
                peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            sounding += peak > 2000 ? 1 : 0;
        }
        return sounding;
    }

private:
    std::string file_;
    pid_t pid_ = -1;
};

struct Formats {
    const char* name;
    // sox's options for the samples of the track and of its follower, and
    // whether the follower is encoded as an MP3.
    const char* track;
    const char* follower;
    bool mp3;
    // The follower's pitch: one above what the track's rate can carry shows
    // whether the follower was lowered to the track's format.
    int pitch = 660;
};

class OnPulseAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.start());
        pulse.makeTheOnlyOutput();
    }
    void TearDown() override { PulseServer::forgetOutput(); }

    // A 1 s tone of sox's `format` at `volume` into `file`.
    static int tone(const char* format, const std::string& file, int pitch, const char* volume = "0.5")
    {
        return std::system(("sox -n " + std::string(format) + " '" + file + "' synth 1 sine " + std::to_string(pitch)
                            + " vol " + volume).c_str());
    }
    // `first`, then `second` following it in the stream, to the end, as the monitor heard them.
    void playInTurn(const std::string& first, const std::string& second, MonitorRecording& recording)
    {
        std::this_thread::sleep_for(300ms);
        {
            GstMediaPlayer device;
            EventLog events{device};
            device.setFileName(first);
            device.startOpen();
            device.play();
            device.setNextFiles({second});
            ASSERT_TRUE(events.waitFor(MediaEvent::Kind::FollowerHeard, 1, 10s));
            ASSERT_TRUE(events.waitFor(MediaEvent::Kind::Ended, 1, 10s));
            EXPECT_EQ(events.count(MediaEvent::Kind::OpenFailed), 0);
            std::this_thread::sleep_for(200ms);
            device.close();
        }
        recording.stop();
    }
    // The middle of the last second of sound: the follower's.
    static std::vector<std::int16_t> followerPart(const std::vector<std::int16_t>& heard)
    {
        std::size_t end = heard.size();
        while (end > 0 && std::abs(static_cast<int>(heard[end - 1])) < 400)
            --end;
        const std::size_t from = end > kRate ? end - kRate * 8 / 10 : 0;
        return {heard.begin() + static_cast<std::ptrdiff_t>(from),
                heard.begin() + static_cast<std::ptrdiff_t>(std::max(from, end - std::min(end, std::size_t{kRate / 10})))};
    }

    TempDir dir;
    PulseServer pulse{dir};
};

class FormatChange : public OnPulseAudio, public ::testing::WithParamInterface<Formats> {};

TEST_P(FormatChange, TheTrackBeforeTheFollowerIsHeardToItsEnd)
{
    const std::string first = dir.file("first.wav");
    const std::string wave = dir.file("second.wav");
    const std::string second = GetParam().mp3 ? dir.file("second.mp3") : wave;
    ASSERT_EQ(tone(GetParam().track, first, 440), 0);
    ASSERT_EQ(tone(GetParam().follower, wave, GetParam().pitch), 0);
    if (GetParam().mp3)
        ASSERT_EQ(std::system(("lame --quiet '" + wave + "' '" + second + "'").c_str()), 0);
    MonitorRecording recording(pulse, dir.file("heard.raw"));
    playInTurn(first, second, recording);
    // Two seconds of tone, give or take the edges of a window or two.
    EXPECT_GE(recording.soundingWindows(), 196)
        << "the 1 s track before the follower was cut short, or the follower lost to its format";
}

// The stream's format is held from the track that opened it: what it must
// not take from that track is its coarseness.
TEST_F(OnPulseAudio, AFollowerKeepsItsPrecisionAfterAnEightBitTrack)
{
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    ASSERT_EQ(tone("-r 22050 -c 1 -b 8", first, 440), 0);
    ASSERT_EQ(tone(kCd, second, 660, "0.05"), 0);
    MonitorRecording recording(pulse, dir.file("heard.raw"));
    playInTurn(first, second, recording);
    const std::vector<std::int16_t> follower = followerPart(recording.samples());
    ASSERT_GT(follower.size(), std::size_t{kRate / 2});
    // In 8 bits every sample is a multiple of 256 of the 16 the server mixes in.
    const auto fine = std::count_if(follower.begin(), follower.end(), [](std::int16_t s) { return s % 256 != 0; });
    EXPECT_GT(fine * 10, static_cast<std::ptrdiff_t>(follower.size()) * 9) << "the follower was cut to 8 bits";
}

TEST_F(OnPulseAudio, AStereoFollowerKeepsItsLevelAfterASixChannelTrack)
{
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    ASSERT_EQ(tone("-r 48000 -c 6 -b 16", first, 440), 0);
    ASSERT_EQ(tone(kCd, second, 660), 0);
    MonitorRecording recording(pulse, dir.file("heard.raw"));
    playInTurn(first, second, recording);
    const std::vector<std::int16_t> follower = followerPart(recording.samples());
    ASSERT_GT(follower.size(), std::size_t{kRate / 2});
    double power = 0;
    for (const std::int16_t s : follower)
        power += static_cast<double>(s) * s;
    // A sine at half of full scale: 0.5 / sqrt(2) of 32767, within a decibel.
    EXPECT_GT(std::sqrt(power / static_cast<double>(follower.size())), 11585 * 0.89)
        << "the follower was mixed into the first track's channels";
}

INSTANTIATE_TEST_SUITE_P(Followers, FormatChange,
                         ::testing::Values(Formats{"ToMono22kHzWave", kCd, "-r 22050 -c 1 -b 16", false},
                                           Formats{"To48kHzMp3", kCd, "-r 48000 -c 2 -b 16", true},
                                           Formats{"FromMono22kHzWave", "-r 22050 -c 1 -b 16", kCd, false, 15000},
                                           Formats{"From24Bit96kHzWave", "-r 96000 -c 2 -b 24", kCd, false},
                                           Formats{"SameFormat", kCd, kCd, false}),
                         [](const ::testing::TestParamInfo<Formats>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pelmo::testing
