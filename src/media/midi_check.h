#pragma once
// A Standard MIDI File's chunk structure, checked before any decoder sees
// the file: a damaged or hostile one can make a decoder spin for good.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmo {

// More tracks than any real song has; tens of thousands of empty ones only
// make the decoder slow.
inline constexpr std::size_t kMaxMidiTracks = 1024;

// The `width` bytes at `at`, most significant first, as MIDI files store
// their numbers; the caller has checked that they lie inside `bytes`.
[[nodiscard]] std::uint32_t bigEndianAt(std::string_view bytes, std::size_t at, std::size_t width);

// True when `bytes` begin like a MIDI file ("MThd").
[[nodiscard]] bool looksLikeMidi(std::string_view bytes);

// True for a well-formed file: a header chunk of at least 6 bytes with
// format 0, 1 or 2, 1 to kMaxMidiTracks tracks (one for format 0), and then
// chunks that each lie wholly inside the file, at least as many of them
// track chunks ("MTrk") as the header declares.
[[nodiscard]] bool isWellFormedMidi(std::string_view bytes);

} // namespace pelmo
