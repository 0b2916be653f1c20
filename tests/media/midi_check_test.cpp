/*
 * Builds small MIDI files in memory and checks the verdict of isWellFormedMidi on each against the
 * one its table row expects. header() and track() make valid chunks, which the rows then join, cut
 * short or miscount. What is tried is the frame of the file, its chunk sizes, format and track
 * count, rather than the music in it.
 */
#include "media/midi_check.h"

#include "media.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmo::testing {
namespace {

std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A length above 6 is declared and also filled: header(1, 1, 10) is followed by 4 zero bytes, so
// the chunk stays consistent. The division is 0x01E0, 480 ticks a quarter.
std::string header(int format, int tracks, std::uint32_t length = 6)
{
    std::string h = "MThd" + be32(length);
    h += static_cast<char>(format >> 8);
    h += static_cast<char>(format);
    h += static_cast<char>(tracks >> 8);
    h += static_cast<char>(tracks);
    h += std::string("\x01\xE0", 2);
    return h + std::string(length > 6 ? length - 6 : 0, '\0');
}

// The default is an end of track event at delta time 0. Its size is given because the text holds
// zero bytes.
std::string track(const std::string& events = std::string("\0\xFF\x2F\0", 4))
{
    return "MTrk" + be32(static_cast<std::uint32_t>(events.size())) + events;
}

struct Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
};

TEST(MidiCheck, ChunkStructure)
{
    // Cut rows keep the size they declare: track() is 12 bytes, so substr(0, 10) ends two bytes
    // before its chunk does.
    const Case cases[] = {
        {"the tests' own MIDI file", midiBytes(500), true},
        {"format 0, one track", header(0, 1) + track(), true},
        {"format 1, three tracks", header(1, 3) + track() + track() + track(), true},
        {"an unknown chunk between tracks", header(1, 2) + track() + "XYZW" + be32(2) + "ab" + track(), true},
        {"a longer header", header(1, 1, 10) + track(), true},
        {"a track longer than the file", header(0, 1) + "MTrk" + be32(0xFFFFFFFF) + std::string(8, '\0'), false},
        {"a chunk cut short", header(0, 1) + track().substr(0, 10), false},
        {"a chunk header cut short", header(0, 1) + track() + "MTr", false},
        {"fewer tracks than declared", header(1, 3) + track() + track(), false},
        {"no tracks declared", header(1, 0), false},
        {"format 0 with two tracks", header(0, 2) + track() + track(), false},
        {"format 3", header(3, 1) + track(), false},
        {"a header too short", "MThd" + be32(4) + std::string(4, '\0') + track(), false},
        {"a header longer than the file", "MThd" + be32(100) + std::string(6, '\0'), false},
        {"too many tracks", header(1, 2000) + [] { std::string t; for (int i = 0; i < 2000; ++i) t += track(); return t; }(), false},
        {"not MIDI", "RIFF....WAVE", false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWellFormedMidi(c.bytes), c.wellFormed) << c.name;
}

} // namespace
} // namespace pelmo::testing
