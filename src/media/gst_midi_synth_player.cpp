// The MIDI synthesizer element's sound source: a FluidSynth synthesizer with
// a General MIDI SoundFont, and FluidSynth's MIDI file player over the
// file's bytes, restarted at a tick of the file's tempo map.

#include "media/gst_midi_synth_element.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmo::midi_synth {

namespace {

// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kGain = 1.0;

// The SoundFonts to try, best first: FluidSynth's own default, the General
// MIDI SoundFont the system names as its default, then any SoundFont in the
// system's shared sound folders, in name order.
std::vector<std::string> soundFontCandidates(fluid_settings_t* settings)
{
    std::vector<std::string> candidates;
    char* preset = nullptr;
    if (fluid().fluid_settings_dupstr(settings, "synth.default-soundfont", &preset) == FLUID_OK && preset) {
        candidates.emplace_back(preset);
        fluid().fluid_free(preset);
    }
    const gchar* const* dirs = g_get_system_data_dirs();
    for (const gchar* const* dir = dirs; *dir; ++dir) {
        candidates.push_back(std::string(*dir) + "/sounds/sf2/default-GM.sf2");
        candidates.push_back(std::string(*dir) + "/sounds/sf3/default-GM.sf3");
    }
    for (const gchar* const* dir = dirs; *dir; ++dir) {
        const std::string folder = std::string(*dir) + "/sounds/sf2";
        GDir* listing = g_dir_open(folder.c_str(), 0, nullptr);
        if (!listing)
            continue;
        std::vector<std::string> names;
        while (const gchar* name = g_dir_read_name(listing))
            if (g_str_has_suffix(name, ".sf2"))
                names.emplace_back(name);
        g_dir_close(listing);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            candidates.push_back(folder + "/" + name);
    }
    return candidates;
}

} // namespace

void cutHeaderToSix(std::string& bytes)
{
    std::uint32_t length = 0;
    for (std::size_t i = 4; i < 8; ++i)
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    if (length <= 6)
        return;
    bytes.erase(14, length - 6);
    bytes.replace(4, 4, std::string("\0\0\0\x06", 4));
}

Synth::~Synth()
{
    if (synth)
        fluid().delete_fluid_synth(synth);
    if (settings)
        fluid().delete_fluid_settings(settings);
}

bool Synth::load()
{
    if (!fluidSynth())
        return false;
    settings = fluid().new_fluid_settings();
    if (!settings)
        return false;
    fluid().fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid().fluid_settings_setnum(settings, "synth.gain", kGain);
    synth = fluid().new_fluid_synth(settings);
    if (!synth)
        return false;
    for (const std::string& path : soundFontCandidates(settings))
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && fluid().fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED)
            return true;
    return false;
}

Stream::Stream()
{
    gst_segment_init(&segment, GST_FORMAT_TIME);
}

Stream::~Stream()
{
    dropPlayer();
}

void Stream::dropPlayer()
{
    if (player) {
        fluid().fluid_player_stop(player);
        fluid().delete_fluid_player(player);
        player = nullptr;
    }
}

// A reset alone lets the voices ring out as at a note off; the voices stop
// only when the synthesizer next renders, which it does here into a scratch
// buffer, before the next player is there to be driven by it.
void Stream::silence()
{
    fluid().fluid_synth_all_sounds_off(synth->synth, -1);
    float scratch[64 * kChannels];
    fluid().fluid_synth_write_float(synth->synth, 64, scratch, 0, 2, scratch, 1, 2);
    fluid().fluid_synth_system_reset(synth->synth);
}

bool Stream::startAt(guint64 at)
{
    dropPlayer();
    silence();
    player = fluid().new_fluid_player(synth->synth);
    if (!player || fluid().fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK)
        return false;
    const std::uint64_t tick = timeline->tickAt(static_cast<double>(at) / kRate);
    if (tick > 0)
        fluid().fluid_player_seek(player, static_cast<int>(std::min<std::uint64_t>(tick, INT_MAX)));
    fluid().fluid_player_play(player);
    frame = at;
    checkedLoad = false;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = segment.position = framesToTime(at);
    segment.duration = framesToTime(endFrame);
    needSegment = true;
    discont = true;
    return true;
}

} // namespace pelmo::midi_synth
