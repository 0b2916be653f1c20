// MIDI files on the real device: their length follows the tempo map, the
// notes sound when the tempo map puts them, seeks land on the right note,
// and pause, stop and the end behave as for any file.

#include "media/gst_media_player.h"

#include "base/error.h"
#include "media.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kQuarter = 480;
constexpr int kRate = 44100;

// The song: 120 bpm for eight beats, then 60 bpm. An organ note of half a
// beat on beats 0 to 10 and 13 to 15; beats 11 and 12 are a rest; the song
// ends at beat 16.
const std::vector<int> kNoteBeats = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15};
constexpr std::uint32_t kEndTick = 16 * kQuarter;

// The time of a tick under the song's tempo map, worked out by hand.
double secondsAt(std::uint32_t tick)
{
    constexpr std::uint32_t change = 8 * kQuarter;
    return tick <= change ? tick * 0.5 / kQuarter : 4.0 + (tick - change) * 1.0 / kQuarter;
}

std::vector<MidiEvent> tempoMap()
{
    return {{0, midiTempo(500000)}, {8 * kQuarter, midiTempo(1000000)}};
}

std::vector<MidiEvent> notes()
{
    std::vector<MidiEvent> events = {{0, std::string("\xC0\x10", 2)}}; // drawbar organ
    for (const int beat : kNoteBeats) {
        const auto on = static_cast<std::uint32_t>(beat) * kQuarter;
        events.push_back({on, std::string("\x90\x45\x70", 3)});
        events.push_back({on + kQuarter / 2, std::string("\x80\x45\x00", 3)});
    }
    return events;
}

MidiEvent endOfTrack(std::uint32_t tick)
{
    return {tick, std::string("\xFF\x2F\x00", 3)};
}

// Format 0: the tempo changes and the notes in one track.
std::string songFormat0()
{
    std::vector<MidiEvent> track = tempoMap();
    for (MidiEvent& event : notes())
        track.push_back(std::move(event));
    std::stable_sort(track.begin(), track.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    track.push_back(endOfTrack(kEndTick));
    return midiFile(0, kQuarter, {track});
}

// Format 1: a tempo track that ends at its last change, and a track of notes
// that goes on after it under the last tempo.
std::string songFormat1()
{
    std::vector<MidiEvent> tempo = tempoMap();
    tempo.push_back(endOfTrack(8 * kQuarter));
    std::vector<MidiEvent> track = notes();
    track.push_back(endOfTrack(kEndTick));
    return midiFile(1, kQuarter, {tempo, track});
}

// Mono samples of what the device played, as fast as it can render them.
class Recording {
public:
    Recording() : path_(dir_.file("sound.f32")) {}

    [[nodiscard]] std::string sink() const
    {
        return "audioconvert ! audio/x-raw,format=F32LE,channels=1,rate=44100 ! filesink sync=false location=\""
               + path_ + "\"";
    }

    [[nodiscard]] std::vector<float> samples() const
    {
        const std::string bytes = readAll(path_);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    TempDir dir_;
    std::string path_;
};

// The loudness of the samples from `from` to `to` seconds (root mean square).
double loudness(const std::vector<float>& samples, double from, double to)
{
    const auto first = static_cast<std::size_t>(std::max(from, 0.0) * kRate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * kRate));
    if (first >= last)
        return 0;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(last - first));
}

// A note sounds well above this (about -40 dBFS); a rest, once the last
// note's release and reverb have faded, stays well below it.
constexpr double kHeard = 0.01;
constexpr double kQuiet = 0.001;

struct Song {
    const char* name;
    std::string (*bytes)();
};

void PrintTo(const Song& song, std::ostream* out)
{
    *out << song.name;
}

class TempoChanges : public ::testing::TestWithParam<Song> {
protected:
    TempDir dir;
    Recording recording;
    GstMediaPlayer player{recording.sink()};

    void open()
    {
        player.setFileName(dir.write(std::string(GetParam().name) + ".mid", GetParam().bytes()));
        player.open();
    }
    void playToTheEnd()
    {
        player.play();
        ASSERT_TRUE(waitUntil([&] { static_cast<void>(player.takeEvents()); return player.mode() == Mode::Stopped; }, 60s));
        EXPECT_EQ(player.position(), player.length());
    }
};

TEST_P(TempoChanges, LengthAndNotesFollowTheTempoMap)
{
    open();
    const auto length = static_cast<std::int32_t>(std::lround(secondsAt(kEndTick) * 1000));
    EXPECT_NEAR(player.length(), length, 1) << "12 s: eight beats at 120 bpm, eight at 60 bpm";
    playToTheEnd();

    const std::vector<float> samples = recording.samples();
    EXPECT_NEAR(static_cast<double>(samples.size()) / kRate * 1000, length, 30) << "sound for the whole length";
    for (const int beat : kNoteBeats) {
        const double on = secondsAt(static_cast<std::uint32_t>(beat) * kQuarter);
        const double off = secondsAt(static_cast<std::uint32_t>(beat) * kQuarter + kQuarter / 2);
        EXPECT_GT(loudness(samples, on + 0.03, off - 0.03), kHeard) << "the note of beat " << beat << " at " << on << " s";
    }
    // The rest of beats 11 and 12 (7 s to 9 s), after the note of beat 10
    // has faded: a note put at the wrong time would sound here.
    EXPECT_LT(loudness(samples, 7.6, 8.98), kQuiet) << "the rest is silent";
}

TEST_P(TempoChanges, SeekLandsOnTheTempoMap)
{
    open();
    player.setPosition(8000);
    EXPECT_EQ(player.position(), 8000);
    playToTheEnd();

    // From 8 s: one more second of rest, then the notes of beats 13 to 15.
    const std::vector<float> samples = recording.samples();
    EXPECT_NEAR(static_cast<double>(samples.size()) / kRate * 1000, 4000, 30);
    EXPECT_LT(loudness(samples, 0, 0.98), kQuiet) << "the rest until beat 13";
    for (const int beat : {13, 14, 15}) {
        const double on = secondsAt(static_cast<std::uint32_t>(beat) * kQuarter) - 8;
        EXPECT_GT(loudness(samples, on + 0.03, on + 0.47), kHeard) << "the note of beat " << beat;
        EXPECT_LT(loudness(samples, on - 0.2, on - 0.02), kHeard / 2) << "not before beat " << beat;
    }
}

INSTANTIATE_TEST_SUITE_P(Midi, TempoChanges,
                         ::testing::Values(Song{"format0", songFormat0}, Song{"format1", songFormat1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that passes the structure check but that the file player would
// not play fails to open with the media layer's text, rather than playing
// silence: a time code division, a track that breaks off mid-event.
TEST(MidiDevice, WhatTheFilePlayerCannotReadFailsToOpen)
{
    TempDir dir;
    GstMediaPlayer player{"fakesink sync=true"};
    std::string timeCode = midiFile(0, 0xE728, {{{0, std::string("\x90\x3C\x64", 3)}, {100, std::string("\xFF\x2F\x00", 3)}}});
    std::string broken = midiFile(0, 480, {{{0, std::string("\x90\x3C", 2)}}});
    for (const auto& [name, bytes] : {std::pair{"timecode.mid", timeCode}, std::pair{"broken.mid", broken}}) {
        player.setFileName(dir.write(name, bytes));
        try {
            player.open();
            ADD_FAILURE() << name << " opened";
        } catch (const Error& e) {
            EXPECT_STRNE(e.what(), "") << name;
        }
        EXPECT_EQ(player.mode(), Mode::NotReady) << name;
    }
}

// A MIDI file in real time: pause holds it, a seek lands where it is asked
// to, the end stops it at its length, and play starts it again.
TEST(MidiDevice, PauseSeekEndAndRewindAsForAnyFile)
{
    const TestMedia& media = TestMedia::get();
    GstMediaPlayer player{"fakesink sync=true"};
    player.setFileName(media.path("note.mid"));
    player.open();
    EXPECT_EQ(player.length(), 1000) << "one note of two beats at 120 bpm";

    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.position() > 200; }, 10s));
    player.pause();
    EXPECT_EQ(player.mode(), Mode::Paused);
    const std::int32_t held = player.position();
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(player.position(), held, 5);

    player.setPosition(600);
    EXPECT_EQ(player.mode(), Mode::Paused);
    EXPECT_NEAR(player.position(), 600, 1);
    player.pause();
    ASSERT_TRUE(waitUntil([&] { static_cast<void>(player.takeEvents()); return player.mode() == Mode::Stopped; }, 30s)) << "the end is reported";
    EXPECT_EQ(player.position(), 1000);

    player.play();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_LT(player.position(), 300) << "auto-rewind";
    ASSERT_TRUE(waitUntil([&] { return player.position() > 100; }, 10s));
    player.stop();
    EXPECT_EQ(player.mode(), Mode::Stopped);
    player.setPosition(0);
    EXPECT_EQ(player.position(), 0);
}

} // namespace
} // namespace pelmo::testing
