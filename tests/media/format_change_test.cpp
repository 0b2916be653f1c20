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

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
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
    // How many 10 ms windows of the recording sound.
    [[nodiscard]] int soundingWindows() const
    {
        std::ifstream in(file_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
        const std::size_t count = bytes.size() / 2;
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

class FormatChange : public ::testing::TestWithParam<Formats> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.start());
        ::setenv("PULSE_SERVER", pulse.address().c_str(), 1);
        ::setenv("ALSA_CONFIG_PATH", "/nonexistent", 1);
    }
    void TearDown() override
    {
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("ALSA_CONFIG_PATH");
    }

    TempDir dir;
    PulseServer pulse{dir};
};

TEST_P(FormatChange, TheTrackBeforeTheFollowerIsHeardToItsEnd)
{
    const std::string first = dir.file("first.wav");
    const std::string wave = dir.file("second.wav");
    const std::string second = GetParam().mp3 ? dir.file("second.mp3") : wave;
    const auto tone = [](const char* format, const std::string& file, int pitch) {
        return std::system(("sox -n " + std::string(format) + " '" + file + "' synth 1 sine " + std::to_string(pitch)
                            + " vol 0.5").c_str());
    };
    ASSERT_EQ(tone(GetParam().track, first, 440), 0);
    ASSERT_EQ(tone(GetParam().follower, wave, GetParam().pitch), 0);
    if (GetParam().mp3)
        ASSERT_EQ(std::system(("lame --quiet '" + wave + "' '" + second + "'").c_str()), 0);
    MonitorRecording recording(pulse, dir.file("heard.raw"));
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
    // Two seconds of tone, give or take the edges of a window or two.
    EXPECT_GE(recording.soundingWindows(), 196)
        << "the 1 s track before the follower was cut short, or the follower lost to its format";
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
