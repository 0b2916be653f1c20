#pragma once
// What the MIDI synthesizer element's own files share: the element's
// instance, what it holds of one file, and the synthesizer that plays it.
// Only those files include this; the rest of the program uses
// gst_midi_synth.h.

#include "media/fluidsynth_library.h"
#include "media/midi_timeline.h"

#include <gst/gst.h>

#include <optional>
#include <string>

namespace pelmo::midi_synth {

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 2;

inline GstClockTime framesToTime(guint64 frames)
{
    return gst_util_uint64_scale_int(frames, GST_SECOND, kRate);
}

// The loaded library: only where a synthesizer exists, which load() made
// with it.
inline const FluidSynthLibrary& fluid()
{
    return *fluidSynth();
}

// FluidSynth's file player takes a header of exactly six bytes; a longer
// one, which the file format allows, is cut to its first six. `bytes` hold
// a whole header.
void cutHeaderToSix(std::string& bytes);

// A synthesizer with a General MIDI SoundFont loaded, at the element's rate.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth();

    // False when FluidSynth or a SoundFont could not be loaded.
    bool load();
};

// What the element holds of one file. The file's bytes arrive on the
// upstream thread; after the whole file is there, everything below is
// touched only under the source pad's stream lock (the rendering task holds
// it while it runs).
struct Stream {
    std::string bytes;
    std::optional<MidiTimeline> timeline;
    std::optional<Synth> synth;
    fluid_player_t* player = nullptr;
    guint64 frame = 0;
    guint64 endFrame = 0;
    GstSegment segment{};
    bool needStreamStart = true;
    bool needCaps = true;
    bool needSegment = true;
    bool discont = true;
    // Whether the file player has rendered since it was (re)started.
    bool checkedLoad = false;
    guint32 seqnum = 0;

    Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream();

    void dropPlayer();

    // Every voice stops at once, and the reverb and chorus forget them.
    void silence();

    // The file player, started afresh at `at` (in frames): every voice of
    // the last one is silenced, the controllers set before the target are
    // sent again, and the notes that start at or after it are played.
    bool startAt(guint64 at);
};

} // namespace pelmo::midi_synth

// The element, in GObject's terms.
struct PelmoMidiSynth {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    pelmo::midi_synth::Stream* stream;
    // Under the object lock: the length once the file is read, else NONE.
    GstClockTime duration;
};

namespace pelmo::midi_synth {

inline PelmoMidiSynth* self(gpointer object)
{
    return reinterpret_cast<PelmoMidiSynth*>(object);
}

// The source pad's template; its caps are those of the sound.
extern GstStaticPadTemplate srcTemplate;

// The whole file is there: its time line, a synthesizer, and the sound
// from its start. False, with an error posted, when it cannot be played.
gboolean startFile(PelmoMidiSynth* element);

// Only flushing seeks to a time, forward at normal speed: they are all a
// player makes. The caller keeps `event`.
gboolean seek(PelmoMidiSynth* element, GstEvent* event);

} // namespace pelmo::midi_synth
