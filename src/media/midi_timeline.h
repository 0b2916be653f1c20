#pragma once
// The time line of a Standard MIDI File: how its ticks map to seconds under
// its tempo changes, and how long it plays. A tempo change in any track sets
// the tempo for every track from its tick on, as a MIDI file player plays it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelmo {

class MidiTimeline {
public:
    // The time line of `bytes`, or nothing when FluidSynth's MIDI file
    // player would not play them: a damaged track, a time code division,
    // more tracks than it takes. A header longer than six bytes is taken
    // (the player needs it cut to six).
    [[nodiscard]] static std::optional<MidiTimeline> read(std::string_view bytes);

    // The tick at which the last track ends (its end-of-track event).
    [[nodiscard]] std::uint64_t lastTick() const { return lastTick_; }
    // How long the file plays: from its start to the end of its last track.
    [[nodiscard]] double lengthSeconds() const { return secondsAt(lastTick_); }

    [[nodiscard]] double secondsAt(std::uint64_t tick) const;
    // The last tick at or before `seconds`; 0 before the start.
    [[nodiscard]] std::uint64_t tickAt(double seconds) const;

private:
    // From `tick` on, each tick lasts `secondsPerTick`; `seconds` is the
    // time of `tick`.
    struct Span {
        std::uint64_t tick;
        double seconds;
        double secondsPerTick;
    };
    std::vector<Span> spans_;
    std::uint64_t lastTick_ = 0;
};

} // namespace pelmo
