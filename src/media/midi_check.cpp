/*
 * Accepts or rejects a MIDI file by its chunk layout alone: the header's fields are checked first,
 * then a walk from chunk to chunk counts the tracks, without reading any event.
 */
#include "media/midi_check.h"

#include <cstdint>

namespace pelmo {

std::uint32_t bigEndianAt(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    // The cast keeps bytes above 0x7F from being sign-extended; 0x01 0xE0 gives 480.
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool looksLikeMidi(std::string_view bytes)
{
    return bytes.substr(0, 4) == "MThd";
}

bool isWellFormedMidi(std::string_view bytes)
{
    constexpr std::size_t kChunkHeader = 8;
    if (!looksLikeMidi(bytes) || bytes.size() < kChunkHeader + 6)
        return false;
    const std::uint64_t headerLength = bigEndianAt(bytes, 4, 4);
    if (headerLength < 6 || kChunkHeader + headerLength > bytes.size())
        return false;
    const std::uint32_t format = bigEndianAt(bytes, 8, 2);
    const std::uint32_t tracks = bigEndianAt(bytes, 10, 2);
    if (format > 2 || tracks == 0 || tracks > kMaxMidiTracks || (format == 0 && tracks != 1))
        return false;

    std::size_t trackChunks = 0;
    for (std::uint64_t at = kChunkHeader + headerLength; at < bytes.size();) {
        // One to seven stray bytes after the last chunk fail the file here: the walk must land
        // exactly on its end.
        if (bytes.size() - at < kChunkHeader)
            return false;
        const std::uint64_t length = bigEndianAt(bytes, at + 4, 4);
        if (length > bytes.size() - at - kChunkHeader)
            return false;
        if (bytes.substr(at, 4) == "MTrk")
            ++trackChunks;
        at += kChunkHeader + length;
    }
    return trackChunks >= tracks;
}

} // namespace pelmo
