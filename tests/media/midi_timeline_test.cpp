/*
 * Checks the timeline read from a MIDI file: its last tick, its length in seconds, and the mapping
 * between ticks and seconds under tempo changes. Files come from midiFile(), which takes events at
 * absolute ticks, or from header() and chunk() where a case needs raw bytes such as running status
 * or a false size. The expected seconds are worked out by hand from ticks, division and tempo. A
 * last table holds the files for which MidiTimeline::read must return nothing.
 */
#include "media/midi_timeline.h"

#include "media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

// The sizes are given because an end of track and a note off contain a zero byte, at which a plain
// C string would stop.
const std::string kEnd("\xFF\x2F\x00", 3);
const std::string kNoteOn("\x90\x3C\x64", 3);
const std::string kNoteOff("\x80\x3C\x00", 3);

// Extra header bytes are 0x7F, not zero, so a reader that fails to skip them by the declared
// length finds bytes that are no chunk name. The length can be 6 or more here; the row with five
// bytes patches the finished header instead.
std::string header(int format, int tracks, int division, std::uint32_t length = 6)
{
    return "MThd" + midiBigEndian(length, 4) + midiBigEndian(static_cast<std::uint32_t>(format), 2)
           + midiBigEndian(static_cast<std::uint32_t>(tracks), 2) + midiBigEndian(static_cast<std::uint32_t>(division), 2)
           + std::string(length > 6 ? length - 6 : 0, '\x7F');
}

// A track chunk of raw event bytes (delta times written out).
std::string chunk(const std::string& events)
{
    return "MTrk" + midiBigEndian(static_cast<std::uint32_t>(events.size()), 4) + events;
}

struct Case {
    const char* name;
    std::string bytes;
    // The tick up to which the length counts. It can lie before the last event in the file: the
    // row with a marker at tick 2000 expects 480.
    std::uint64_t lastTick;
    double seconds;
};

TEST(MidiTimeline, LengthFollowsTheTempoMap)
{
    // Seconds are ticks / division * tempo, summed over each stretch of one tempo. In the tempo
    // track row, 480 ticks at 120 bpm give 0.5 s and the other 1440 at 60 bpm give 3 s, so 3.5 s
    // in all. In raw chunks the bytes 83 60 are a delta time of 3 * 128 + 96 = 480 ticks; the
    // running status row has three of them, hence 1440.
    const Case cases[] = {
        {"the tests' own MIDI file: 960 ticks at the default 120 bpm", midiBytes(1000), 960, 1.0},
        {"no tempo event: 120 bpm", midiFile(0, 480, {{{0, kNoteOn}, {1440, kNoteOff}, {1440, kEnd}}}), 1440, 1.5},
        {"120 bpm for 8 beats, then 60 bpm for 8",
         midiFile(0, 480, {{{0, midiTempo(500000)}, {0, kNoteOn}, {3840, midiTempo(1000000)}, {7680, kNoteOff},
                            {7680, kEnd}}}),
         7680, 12.0},
        {"a tempo track that ends first rules the notes of the next track",
         midiFile(1, 480, {{{0, midiTempo(500000)}, {480, midiTempo(1000000)}, {480, kEnd}},
                           {{0, kNoteOn}, {1920, kNoteOff}, {1920, kEnd}}}),
         1920, 0.5 + 1440 / 480.0},
        {"a tempo change in a later track rules the earlier ones",
         midiFile(1, 480, {{{0, kNoteOn}, {1920, kNoteOff}, {1920, kEnd}}, {{960, midiTempo(250000)}, {960, kEnd}}}),
         1920, 1.0 + 960 / 480.0 * 0.25},
        {"of two tempos at one tick the later track's holds",
         midiFile(1, 480, {{{0, midiTempo(1000000)}, {960, kEnd}}, {{0, midiTempo(250000)}, {960, kEnd}}}), 960, 0.5},
        {"several changes, 96 ticks a quarter, 80 bpm",
         midiFile(0, 96, {{{0, midiTempo(750000)}, {96, midiTempo(500000)}, {192, midiTempo(750000)}, {384, kEnd}}}),
         384, 0.75 + 0.5 + 1.5},
        {"running status, a sysex, texts and a time signature count their ticks",
         header(0, 1, 480)
             + chunk(std::string("\x00\x90\x3C\x64\x83\x60\x3C\x00\x00\xF0\x03\x7E\x01\xF7\x83\x60\xFF\x01\x02hi"
                                 "\x00\xFF\x58\x04\x04\x02\x18\x08\x83\x60\x80\x3C\x00\x00\xFF\x2F\x00",
                                 38)),
         1440, 1.5},
        {"the longest track sets the length",
         midiFile(1, 480, {{{0, kNoteOn}, {480, kNoteOff}, {480, kEnd}}, {{0, kNoteOn}, {2400, kNoteOff}, {2400, kEnd}}}),
         2400, 2.5},
        {"a track without its end event ends at its last event",
         midiFile(0, 480, {{{0, kNoteOn}, {720, kNoteOff}}}), 720, 0.75},
        {"a marker after the last note, which the player drops, adds nothing",
         midiFile(0, 480, {{{0, kNoteOn}, {480, kNoteOff}, {2000, std::string("\xFF\x06\x01x", 4)}}}), 480, 0.5},
        {"a longer header", header(0, 1, 480, 10) + chunk(std::string("\x00\x90\x3C\x64\x83\x60\xFF\x2F\x00", 9)), 480,
         0.5},
        {"an unknown chunk before the track",
         header(0, 1, 480) + "XFIL" + midiBigEndian(2, 4) + "ab" + chunk(std::string("\x83\x60\xFF\x2F\x00", 5)), 480,
         0.5},
    };
    for (const Case& c : cases) {
        const std::optional<MidiTimeline> timeline = MidiTimeline::read(c.bytes);
        // An ASSERT, since the lines below dereference the optional. It ends the whole test, so
        // rows after a refused file are not tried.
        ASSERT_TRUE(timeline) << c.name;
        EXPECT_EQ(timeline->lastTick(), c.lastTick) << c.name;
        EXPECT_NEAR(timeline->lengthSeconds(), c.seconds, 1e-9) << c.name;
    }
}

TEST(MidiTimeline, TicksAndSecondsMapBothWays)
{
    // Two tempos, with the change at tick 3840, which is 4 s: 960 ticks a second before it and 480
    // after.
    const std::optional<MidiTimeline> timeline = MidiTimeline::read(midiFile(
        0, 480, {{{0, midiTempo(500000)}, {3840, midiTempo(1000000)}, {7680, kEnd}}}));
    ASSERT_TRUE(timeline);
    // Tick 3840 is the change itself, and 8160 lies past the last tick, where the last tempo goes
    // on: 12 s + 480 / 480 = 13 s. Tick 4321 must survive the way back although 1/480 s has no
    // exact binary value; plain truncation could give 4320.
    const struct {
        std::uint64_t tick;
        double seconds;
    } points[] = {{0, 0.0}, {480, 0.5}, {3840, 4.0}, {4320, 5.0}, {4321, 5.0 + 1 / 480.0}, {7680, 12.0}, {8160, 13.0}};
    for (const auto& point : points) {
        EXPECT_NEAR(timeline->secondsAt(point.tick), point.seconds, 1e-9) << point.tick;
        EXPECT_EQ(timeline->tickAt(point.seconds), point.tick) << point.seconds;
    }
    // 3840 + 0.999 * 480 = 4319.52, which is rounded down.
    EXPECT_EQ(timeline->tickAt(4.999), 4319u) << "the last tick at or before the time";
    EXPECT_EQ(timeline->tickAt(5.001), 4320u);
    // A time before the start is held at tick 0; the result is unsigned and could not go below it.
    EXPECT_EQ(timeline->tickAt(-1.0), 0u);
}

TEST(MidiTimeline, WhatTheFilePlayerRefusesIsRefused)
{
    // The header declares all 129 tracks and each one is complete, so the number of tracks is the
    // one thing left to refuse.
    std::string manyTracks = header(1, 129, 480);
    for (int i = 0; i < 129; ++i)
        manyTracks += chunk(std::string("\x00", 1) + kEnd);
    // Rows made with midiFile() have sound chunks around a bad event, while the others damage the
    // header, a chunk or the raw event bytes. In the row with a header of five bytes, offset 7 is
    // the low byte of the size that follows the name MThd; the six data bytes stay in place.
    const std::pair<const char*, std::string> cases[] = {
        {"time code division", header(0, 1, 0xE728) + chunk(std::string("\x00", 1) + kEnd)},
        {"zero ticks a quarter", header(0, 1, 0) + chunk(std::string("\x00", 1) + kEnd)},
        {"a tempo of zero", midiFile(0, 480, {{{0, midiTempo(0)}, {480, kEnd}}})},
        {"a tempo event of two bytes", midiFile(0, 480, {{{0, std::string("\xFF\x51\x02\x07\xA1", 5)}, {480, kEnd}}})},
        {"an end of track with data", midiFile(0, 480, {{{0, std::string("\xFF\x2F\x01\x00", 4)}}})},
        {"a time signature of three bytes",
         midiFile(0, 480, {{{0, std::string("\xFF\x58\x03\x04\x02\x18", 6)}, {480, kEnd}}})},
        {"running status at a track's start", header(0, 1, 480) + chunk(std::string("\x00\x3C\x64", 3))},
        {"a system message in a track", midiFile(0, 480, {{{0, std::string("\xF1\x00", 2)}, {480, kEnd}}})},
        {"a note cut short by its chunk's end", header(0, 1, 480) + chunk(std::string("\x00\x90\x3C", 3))},
        {"a delta time of five bytes", header(0, 1, 480) + chunk(std::string("\x81\x81\x81\x81\x01\xFF\x2F\x00", 8))},
        {"more tracks than the player takes", manyTracks},
        {"fewer tracks than declared", header(1, 2, 480) + chunk(std::string("\x00", 1) + kEnd)},
        {"a chunk longer than the file", header(0, 1, 480) + "MTrk" + midiBigEndian(100, 4) + kEnd},
        {"a chunk name that is not text", header(0, 1, 480) + "MT\xF2k" + midiBigEndian(4, 4) + std::string("\x00", 1)
                                              + kEnd},
        {"format 3", header(3, 1, 480) + chunk(std::string("\x00", 1) + kEnd)},
        {"a header of five bytes", header(0, 1, 480).replace(7, 1, "\x05") + chunk(std::string("\x00", 1) + kEnd)},
        {"not MIDI", "RIFF....WAVE"},
        {"nothing", ""},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(MidiTimeline::read(bytes)) << name;
}

} // namespace
} // namespace pelmo::testing
