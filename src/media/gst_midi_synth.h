#pragma once
// MIDI files play through FluidSynth's own MIDI file player, which follows
// the file's tempo changes, with the General MIDI SoundFont the system
// installs. An element of this program's own takes the place of
// GStreamer's MIDI parser and synthesizer: it reads the whole file, tells
// its length from the file's tempo map, renders its sound, and seeks by
// restarting the file player at the tick of the target time.

namespace pelmo {

// The element's factory name.
inline constexpr const char* kMidiSynthElement = "pelmomidisynth";

// Makes the element known to GStreamer, ranked above its own MIDI parser,
// so that playbin plays every Standard MIDI File with it. Once; call after
// gst_init.
void registerMidiSynth();

} // namespace pelmo
