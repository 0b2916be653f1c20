#pragma once
// Test media made at test time: WAV with sox, MP3 with lame, MIDI written
// byte by byte. Made once per test program, in a folder of its own.

#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmo::testing {

// One event of a MIDI track: its tick from the track's start and its bytes
// (status and data, or a meta event from its 0xFF on).
struct MidiEvent {
    std::uint32_t tick;
    std::string bytes;
};

// A MIDI variable-length number.
inline std::string midiVarLen(std::uint32_t v)
{
    std::string bytes(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0)
        bytes.insert(bytes.begin(), static_cast<char>((v & 0x7F) | 0x80));
    return bytes;
}

inline std::string midiBigEndian(std::uint32_t v, int width)
{
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((v >> shift) & 0xFF);
    return bytes;
}

// A set-tempo meta event: microseconds per quarter note.
inline std::string midiTempo(std::uint32_t microseconds)
{
    return std::string("\xFF\x51\x03", 3) + midiBigEndian(microseconds, 3);
}

// A Standard MIDI File: the header, then one track chunk per list of events
// (in tick order; each track gets no end-of-track event of its own).
inline std::string midiFile(int format, int ticksPerQuarter, const std::vector<std::vector<MidiEvent>>& tracks)
{
    std::string file = "MThd" + midiBigEndian(6, 4) + midiBigEndian(static_cast<std::uint32_t>(format), 2)
                       + midiBigEndian(static_cast<std::uint32_t>(tracks.size()), 2)
                       + midiBigEndian(static_cast<std::uint32_t>(ticksPerQuarter), 2);
    for (const std::vector<MidiEvent>& events : tracks) {
        std::string track;
        std::uint32_t last = 0;
        for (const MidiEvent& event : events) {
            track += midiVarLen(event.tick - last) + event.bytes;
            last = event.tick;
        }
        file += "MTrk" + midiBigEndian(static_cast<std::uint32_t>(track.size()), 4) + track;
    }
    return file;
}

// A format-0 MIDI file: one piano note of `ms` milliseconds at 120 bpm.
inline std::string midiBytes(int ms)
{
    const int ticks = ms * 480 / 500; // 480 ticks per quarter note, 500 ms per quarter
    std::string track;
    auto varLen = [&track](unsigned v) {
        std::string bytes(1, static_cast<char>(v & 0x7F));
        while ((v >>= 7) != 0)
            bytes.insert(bytes.begin(), static_cast<char>((v & 0x7F) | 0x80));
        track += bytes;
    };
    varLen(0);
    track += std::string("\xC0\x00", 2); // program: piano
    varLen(0);
    track += "\x90\x3C\x64"; // note on, middle C
    varLen(static_cast<unsigned>(ticks));
    track += std::string("\x80\x3C\x00", 3); // note off
    varLen(0);
    track += std::string("\xFF\x2F\x00", 3); // end of track
    std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    file += "MTrk";
    const auto n = static_cast<unsigned>(track.size());
    file += static_cast<char>(n >> 24);
    file += static_cast<char>(n >> 16);
    file += static_cast<char>(n >> 8);
    file += static_cast<char>(n);
    return file + track;
}

class TestMedia {
public:
    static const TestMedia& get()
    {
        static const TestMedia media;
        return media;
    }

    [[nodiscard]] std::string path(const std::string& name) const { return dir_.file(name); }
    [[nodiscard]] const std::string& folder() const { return dir_.path(); }

    // Makes `name` a sine tone of the given seconds with sox.
    void tone(const std::string& name, double seconds) const
    {
        run("sox -n -r 44100 -c 2 -b 16 '" + path(name) + "' synth " + std::to_string(seconds) + " sine 440");
    }

private:
    TestMedia()
    {
        tone("tone.wav", 2.0);
        tone("short.wav", 1.0);
        run("lame --quiet -b 128 '" + path("tone.wav") + "' '" + path("tone.mp3") + "'");
        // Bitrate that varies (tone, then noise) and no Xing/Info header (-t).
        run("sox -n -r 44100 -c 2 -b 16 '" + path("varied.wav") + "' synth 5 sine 440 : synth 5 whitenoise");
        run("lame --quiet -V 2 -t '" + path("varied.wav") + "' '" + path("vbr-noxing.mp3") + "'");
        dir_.write("note.mid", midiBytes(1000));
        dir_.write("zero.mp3", "");
        dir_.write("text.mp3", "This is not an MP3 file at all, just some words.\n");
        std::string noise;
        for (int i = 0; i < 20000; ++i)
            noise += static_cast<char>((i * 7919 + 13) % 251);
        dir_.write("corrupt.mp3", noise);
        run("mkdir -p '" + path("folder.mp3") + "'");
        run("cp '" + path("short.wav") + "' '" + path("a b#c%d 曲\xff.wav") + "'");
    }

    static void run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }

    TempDir dir_;
};

} // namespace pelmo::testing
