// The media layer at work: playEntry against a bare open, CPU time of MP3
// playback against gst-launch-1.0 playing the same file, and the silence
// between two tracks of an automatic run.

#include "bench_util.h"
#include "player/player.h"
#include "media/gst_media_player.h"

#include "fake_view.h"
#include "media.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

using namespace pelmo;
using namespace pelmo::bench;
using pelmo::testing::TestMedia;

// Measures the real GstMediaPlayer behind a Player, with a fake view and a fakesink that keeps
// real time, so tracks last as long as they would when heard. Each benchmark builds its own
// device, temporary folder and Player, and then does by hand what an event loop would do: it
// passes on the device's news with mediaEvents() and, where tracks play on, calls tick() itself.
// The results go out through report and reportRatio. main must first create bench60.mp3, which
// both the CPU run and one latency run play.
extern char** environ;

namespace {

double cpuSecondsSelf()
{
    // RUSAGE_SELF sums all threads of the process, so the pipeline's streaming threads count too,
    // not just the caller.
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a command to its end and gives its CPU seconds.
double cpuSecondsOf(std::vector<std::string> args)
{
    // The pointers lead into the strings of `args`, taken by value so that they are writable and
    // live until the spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output is dropped so that it cannot mix with the figures printed here.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 fills in the usage of this one child, whereas RUSAGE_CHILDREN would add up every child
    // waited for so far.
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void playEntryLatency(const TestMedia& media, const char* name, const char* label)
{
    testing::TempDir program;
    GstMediaPlayer device("fakesink sync=true");
    testing::FakeView view;
    Player player(device, view, program.path());
    player.playlist().add(media.path(name));
    std::vector<double> entry, bare;
    for (int i = 0; i < 15; ++i) {
        // Both ways of opening take turns within a round, so a slow spell of the machine touches
        // both medians. Each close() stays outside the timed spans.
        auto start = Clock::now();
        player.setPlayIndex(0);
        player.playEntry();
        // Until its effects are shown, as the session acts on the device's news.
        while (player.opening()) {
            static_cast<void>(device.waitForEvent(std::chrono::seconds(10)));
            player.mediaEvents();
        }
        entry.push_back(secondsSince(start));
        device.close();
        start = Clock::now();
        device.setFileName(media.path(name));
        device.open();
        bare.push_back(secondsSince(start));
        device.close();
    }
    reportRatio(std::string("playEntry latency, ") + label, median(entry) * 1000, median(bare) * 1000, "ms",
                "<= 1.2x bare open");
}

void playbackCpu(const TestMedia& media)
{
    constexpr double kSeconds = 60;
    const std::string mp3 = media.path("bench60.mp3");
    GstMediaPlayer device("fakesink sync=true");
    testing::FakeView view;
    testing::TempDir program;
    Player player(device, view, program.path());
    player.playlist().add(mp3);
    // Taken after the device and the player are built: their construction is left out, the opening
    // of the file is counted.
    const double before = cpuSecondsSelf();
    player.setPlayIndex(0);
    player.playEntry();
    // Ticks as the window's timer gives them, and the device's news as the
    // session takes it, until the track has ended.
    auto next = Clock::now();
    while (device.mode() == Mode::Playing) {
        // Steps from the last deadline, not from the present, so late wake-ups do not add up: 500,
        // 1000, 1500 ms after the start.
        next += std::chrono::milliseconds(500);
        std::this_thread::sleep_until(next);
        player.mediaEvents();
        player.tick();
    }
    const double ours = (cpuSecondsSelf() - before) * 60 / kSeconds;
    // This covers the whole life of the other process, its start included. If it cannot be
    // spawned, the floor shows as -1000 ms and the ratio as 0.00.
    const double floor = cpuSecondsOf({"gst-launch-1.0", "-q", "playbin", "uri=file://" + mp3,
                                       "audio-sink=fakesink sync=true", "video-sink=fakesink"})
                         * 60 / kSeconds;
    reportRatio("CPU per minute of MP3 playback", ours * 1000, floor * 1000, "ms", "<= 1.1x gst-launch-1.0 playbin");
}

void gapsBetweenTracks(const TestMedia& media)
{
    GstMediaPlayer device("fakesink sync=true");
    testing::FakeView view;
    testing::TempDir program;
    Player player(device, view, program.path());
    std::vector<double> lengths;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "gap" + std::to_string(i) + ".wav";
        // Lengths run from 0.6 s to 1.493 s, so the track ends fall at varying points of the 500
        // ms tick. Together they last about 21 s, well within the 60 s limit below.
        const double seconds = 0.6 + 0.047 * i;
        media.tone(name, seconds);
        player.playlist().add(media.path(name));
        lengths.push_back(seconds);
    }
    std::vector<double> starts;
    auto origin = Clock::now();
    player.setPlayIndex(0);
    player.playEntry();
    starts.push_back(secondsSince(origin));
    // The device's news taken as it comes (every 5 ms), the tick every 500 ms.
    auto tick = Clock::now() + std::chrono::milliseconds(500);
    while (starts.size() < lengths.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A new track is noticed by the play index moving during this turn, so a start is known
        // only to about the 5 ms of the sleep.
        const std::int32_t before = player.playIndex();
        player.mediaEvents();
        player.queueNext();
        if (Clock::now() >= tick) {
            tick += std::chrono::milliseconds(500);
            player.tick();
        }
        if (player.playIndex() != before)
            starts.push_back(secondsSince(origin));
        if (secondsSince(origin) > 60)
            break;
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i)
        gaps.push_back((starts[i] - (starts[i - 1] + lengths[i - 1])) * 1000);
    report("Silence between tracks, median (20 WAVs)", median(gaps), "ms", "(aim <= 300 ms)");
    report("Silence between tracks, maximum", *std::max_element(gaps.begin(), gaps.end()), "ms", "(aim <= 550 ms)");
}

} // namespace

int main()
{
    const TestMedia& media = TestMedia::get();
    std::system(("sox -n -r 44100 -c 2 -b 16 '" + media.path("bench60.wav") + "' synth 60 sine 440 sine 660 >/dev/null 2>&1").c_str());
    std::system(("lame --quiet -b 192 '" + media.path("bench60.wav") + "' '" + media.path("bench60.mp3") + "'").c_str());
    // First, while no other pipeline has run in this process.
    playbackCpu(media);
    playEntryLatency(media, "tone.wav", "WAV");
    playEntryLatency(media, "bench60.mp3", "MP3 (60 s)");
    playEntryLatency(media, "note.mid", "MIDI");
    gapsBetweenTracks(media);
    return 0;
}
