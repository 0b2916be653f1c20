#include "media/midi_timeline.h"

#include "media/midi_check.h"

#include <algorithm>
#include <cmath>

namespace pelmo {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds a quarter note: 120 bpm
// The most tracks the file player takes.
constexpr std::uint32_t kMostTracks = 128;

// Reads one track chunk's events the way FluidSynth's file player reads
// them, which refuses the whole file over one bad event: running status
// after any status byte, meta events whose length must be exact, a track
// that ends at its end-of-track event or at its chunk's end. A track's
// length is the tick of its last event that the player keeps.
class TrackReader {
public:
    explicit TrackReader(std::string_view bytes) : bytes_(bytes) {}

    struct Tempo {
        std::uint64_t tick;
        std::uint32_t microsecondsPerQuarter;
    };

    // False when the player would refuse the track.
    bool read(std::vector<Tempo>& tempos)
    {
        int runningStatus = -1;
        while (at_ < bytes_.size()) {
            std::uint32_t delta = 0;
            if (!varLen(delta))
                return false;
            tick_ += delta;
            int status = 0;
            if (!byte(status))
                return false;
            if ((status & 0x80) == 0) {
                if (runningStatus < 0)
                    return false;
                --at_; // the data byte is read again as the event's first
                status = runningStatus;
            }
            runningStatus = status;
            if (status == 0xF0) {
                std::uint32_t length = 0;
                if (!varLen(length) || !skip(length))
                    return false;
                if (length > 0)
                    lastKept_ = tick_;
            } else if (status == 0xFF) {
                int type = 0;
                std::uint32_t length = 0;
                if (!byte(type) || !varLen(length) || length > bytes_.size() - at_)
                    return false;
                const std::string_view data = bytes_.substr(at_, length);
                at_ += length;
                if (!meta(type, data, tempos))
                    return false;
                if (type == 0x2F)
                    return true;
            } else {
                const int kind = status & 0xF0;
                const int dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                if (kind == 0xF0 || !skip(static_cast<std::uint32_t>(dataBytes)))
                    return false;
                lastKept_ = tick_;
            }
        }
        return true;
    }

    [[nodiscard]] std::uint64_t lastTick() const { return lastKept_; }

private:
    bool meta(int type, std::string_view data, std::vector<Tempo>& tempos)
    {
        switch (type) {
        case 0x01: // text
        case 0x05: // lyric
            lastKept_ = tick_;
            return true;
        case 0x2F: // end of track
            lastKept_ = tick_;
            return data.empty();
        case 0x51: { // tempo
            if (data.size() != 3)
                return false;
            const std::uint32_t tempo = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) << 16
                                        | static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8
                                        | static_cast<unsigned char>(data[2]);
            // A tempo of zero would make every following tick take no time.
            if (tempo == 0)
                return false;
            tempos.push_back({tick_, tempo});
            lastKept_ = tick_;
            return true;
        }
        case 0x54: // SMPTE offset
            return data.size() == 5;
        case 0x58: // time signature
            return data.size() == 4;
        case 0x59: // key signature
            return data.size() == 2;
        default:
            return true;
        }
    }

    bool byte(int& value)
    {
        if (at_ >= bytes_.size())
            return false;
        value = static_cast<unsigned char>(bytes_[at_++]);
        return true;
    }

    // At most four bytes, as the file format allows.
    bool varLen(std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            int b = 0;
            if (!byte(b))
                return false;
            value = (value << 7) | static_cast<std::uint32_t>(b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool skip(std::uint32_t count)
    {
        if (count > bytes_.size() - at_)
            return false;
        at_ += count;
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::uint64_t tick_ = 0;
    std::uint64_t lastKept_ = 0;
};

} // namespace

std::optional<MidiTimeline> MidiTimeline::read(std::string_view bytes)
{
    // The header: format 0 to 2, up to kMostTracks tracks, ticks per
    // quarter note (time code divisions are not played).
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd")
        return std::nullopt;
    const std::uint32_t headerLength = bigEndianAt(bytes, 4, 4);
    const std::uint32_t format = bigEndianAt(bytes, 8, 2);
    const std::uint32_t tracks = bigEndianAt(bytes, 10, 2);
    const std::uint32_t division = bigEndianAt(bytes, 12, 2);
    if (headerLength < 6 || headerLength > bytes.size() - 8 || format > 2 || tracks > kMostTracks
        || (division & 0x8000) != 0 || division == 0)
        return std::nullopt;

    MidiTimeline timeline;
    std::vector<TrackReader::Tempo> tempos;
    std::uint32_t found = 0;
    for (std::size_t at = 8 + std::size_t{headerLength}; found < tracks;) {
        if (bytes.size() - at < 8)
            return std::nullopt;
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t length = bigEndianAt(bytes, at + 4, 4);
        if (std::any_of(id.begin(), id.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; })
            || length > bytes.size() - at - 8)
            return std::nullopt;
        if (id == "MTrk") {
            TrackReader track(bytes.substr(at + 8, length));
            if (!track.read(tempos))
                return std::nullopt;
            timeline.lastTick_ = std::max(timeline.lastTick_, track.lastTick());
            ++found;
        }
        at += 8 + length;
    }

    // Tempo changes from every track in the order of their ticks; of two
    // at one tick, the later track's holds.
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    const double quarter = static_cast<double>(division);
    timeline.spans_.push_back({0, 0.0, kDefaultTempo / 1e6 / quarter});
    for (const TrackReader::Tempo& tempo : tempos) {
        const Span& last = timeline.spans_.back();
        const Span span{tempo.tick, last.seconds + static_cast<double>(tempo.tick - last.tick) * last.secondsPerTick,
                        tempo.microsecondsPerQuarter / 1e6 / quarter};
        if (span.tick == last.tick)
            timeline.spans_.back() = span;
        else
            timeline.spans_.push_back(span);
    }
    return timeline;
}

double MidiTimeline::secondsAt(std::uint64_t tick) const
{
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), tick,
                                        [](std::uint64_t t, const Span& span) { return t < span.tick; });
    const Span& span = *(after - 1);
    return span.seconds + static_cast<double>(tick - span.tick) * span.secondsPerTick;
}

std::uint64_t MidiTimeline::tickAt(double seconds) const
{
    if (!(seconds > 0))
        return 0;
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), seconds,
                                        [](double s, const Span& span) { return s < span.seconds; });
    const Span& span = *(after - 1);
    const double ticks = std::floor((seconds - span.seconds) / span.secondsPerTick + 1e-9);
    const double limit = 1.8e19;
    return span.tick + static_cast<std::uint64_t>(std::min(ticks, limit));
}

} // namespace pelmo
