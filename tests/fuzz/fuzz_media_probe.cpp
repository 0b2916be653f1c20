// Fuzzes the checks made on media bytes before GStreamer sees them: the MP3
// probe, the MIDI structure check and the MIDI time line. No crash, their
// answers agree with what the bytes begin with, and time only runs forward.

#include "fuzz_support.h"

#include "media/midi_check.h"
#include "media/midi_timeline.h"
#include "media/mp3_probe.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pelmo::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t tag = pelmo::id3v2TagSize(bytes);
    require(tag == 0 || bytes.substr(0, 3) == "ID3");
    const pelmo::Mp3Kind kind = pelmo::classifyMp3(bytes);
    require(kind == pelmo::Mp3Kind::NotMp3 || tag <= bytes.size());
    if (pelmo::isWellFormedMidi(bytes))
        require(pelmo::looksLikeMidi(bytes));
    if (const auto timeline = pelmo::MidiTimeline::read(bytes)) {
        require(pelmo::looksLikeMidi(bytes));
        const double length = timeline->lengthSeconds();
        require(length >= 0 && timeline->secondsAt(timeline->lastTick() / 2) <= length);
        require(timeline->tickAt(length) <= timeline->lastTick() + 1);
    }
    return 0;
}
