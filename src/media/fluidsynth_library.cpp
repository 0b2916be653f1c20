/*
 * Looks up FluidSynth's functions at run time and shares one table of them with the whole program.
 * The first fluidSynth() call runs load(), which opens the library, fills the table name by name
 * and silences the log; later calls return the stored pointer. The table is handed out only when
 * every name resolves, so a caller tests one pointer, not each function.
 */
#include "media/fluidsynth_library.h"

#include <dlfcn.h>
#include <mutex>

namespace pelmo::midi_synth {

namespace {

// Function is deduced from the table field, but nothing checks that the name string matches that
// field.
template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const FluidSynthLibrary* load()
{
    // RTLD_NOW makes an unresolvable symbol fail here rather than in a later call.
    void* library = ::dlopen(PELMO_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static FluidSynthLibrary f;
    // The chain stops at the first missing name and leaves the later fields null.
    const bool complete =
        resolve(library, "new_fluid_settings", f.new_fluid_settings) &&
        resolve(library, "delete_fluid_settings", f.delete_fluid_settings) &&
        resolve(library, "fluid_settings_setnum", f.fluid_settings_setnum) &&
        resolve(library, "fluid_settings_dupstr", f.fluid_settings_dupstr) &&
        resolve(library, "fluid_free", f.fluid_free) &&
        resolve(library, "new_fluid_synth", f.new_fluid_synth) &&
        resolve(library, "delete_fluid_synth", f.delete_fluid_synth) &&
        resolve(library, "fluid_synth_sfload", f.fluid_synth_sfload) &&
        resolve(library, "fluid_synth_write_float", f.fluid_synth_write_float) &&
        resolve(library, "fluid_synth_all_sounds_off", f.fluid_synth_all_sounds_off) &&
        resolve(library, "fluid_synth_system_reset", f.fluid_synth_system_reset) &&
        resolve(library, "new_fluid_player", f.new_fluid_player) &&
        resolve(library, "delete_fluid_player", f.delete_fluid_player) &&
        resolve(library, "fluid_player_add_mem", f.fluid_player_add_mem) &&
        resolve(library, "fluid_player_seek", f.fluid_player_seek) &&
        resolve(library, "fluid_player_play", f.fluid_player_play) &&
        resolve(library, "fluid_player_stop", f.fluid_player_stop) &&
        resolve(library, "fluid_player_get_status", f.fluid_player_get_status) &&
        resolve(library, "fluid_set_log_function", f.fluid_set_log_function);
    // The library stays loaded for the program's life, complete or not:
    // nothing of it may be unmapped while a thread could still be in it.
    if (!complete)
        return nullptr;
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        f.fluid_set_log_function(level, nullptr, nullptr);
    return &f;
}

} // namespace

const FluidSynthLibrary* fluidSynth()
{
    static std::once_flag once;
    static const FluidSynthLibrary* library = nullptr;
    // Threads arriving during the load wait for it. A null result is kept too, so a failed load is
    // not retried.
    std::call_once(once, [] { library = load(); });
    return library;
}

} // namespace pelmo::midi_synth
