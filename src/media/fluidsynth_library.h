#pragma once
// FluidSynth, loaded when the first MIDI file plays. Linked in, its library
// and the forty others it needs (its own sound outputs, SDL, JACK, the
// sound file and console libraries) would be loaded and set up at every
// start, before the window: a third of the start's time, and memory that a
// program that never plays MIDI does not need.

#include <fluidsynth.h>

namespace pelmo::midi_synth {

// The functions the synthesizer element calls, named as FluidSynth names them.
struct FluidSynthLibrary {
    decltype(&::new_fluid_settings) new_fluid_settings;
    decltype(&::delete_fluid_settings) delete_fluid_settings;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum;
    decltype(&::fluid_settings_dupstr) fluid_settings_dupstr;
    decltype(&::fluid_free) fluid_free;
    decltype(&::new_fluid_synth) new_fluid_synth;
    decltype(&::delete_fluid_synth) delete_fluid_synth;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float;
    decltype(&::fluid_synth_all_sounds_off) fluid_synth_all_sounds_off;
    decltype(&::fluid_synth_system_reset) fluid_synth_system_reset;
    decltype(&::new_fluid_player) new_fluid_player;
    decltype(&::delete_fluid_player) delete_fluid_player;
    decltype(&::fluid_player_add_mem) fluid_player_add_mem;
    decltype(&::fluid_player_seek) fluid_player_seek;
    decltype(&::fluid_player_play) fluid_player_play;
    decltype(&::fluid_player_stop) fluid_player_stop;
    decltype(&::fluid_player_get_status) fluid_player_get_status;
    decltype(&::fluid_set_log_function) fluid_set_log_function;
};

// The library, loaded by the first call (from any thread) with its log
// silenced: its failures reach the player through the element's errors.
// Null when it cannot be loaded; a MIDI file then fails as one without a
// SoundFont does.
[[nodiscard]] const FluidSynthLibrary* fluidSynth();

} // namespace pelmo::midi_synth
