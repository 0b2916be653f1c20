#include "media/gst_midi_synth.h"

#include "media/midi_timeline.h"

#include <fluidsynth.h>
#include <gst/gst.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelmo {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 23 ms of sound a buffer.
constexpr guint64 kBlockFrames = 1024;
// Larger than any real MIDI file.
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kGain = 1.0;

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define PELMO_MIDI_FORMAT "F32LE"
#else
#define PELMO_MIDI_FORMAT "F32BE"
#endif
constexpr const char* kSourceCaps = "audio/x-raw, format=(string)" PELMO_MIDI_FORMAT
                                    ", layout=(string)interleaved, rate=(int)44100, channels=(int)2";

GstClockTime framesToTime(guint64 frames)
{
    return gst_util_uint64_scale_int(frames, GST_SECOND, kRate);
}

// The SoundFonts to try, best first: FluidSynth's own default, the General
// MIDI SoundFont the system names as its default, then any SoundFont in the
// system's shared sound folders, in name order.
std::vector<std::string> soundFontCandidates(fluid_settings_t* settings)
{
    std::vector<std::string> candidates;
    char* preset = nullptr;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &preset) == FLUID_OK && preset) {
        candidates.emplace_back(preset);
        fluid_free(preset);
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

// FluidSynth's file player takes a header of exactly six bytes; a longer
// one, which the file format allows, is cut to its first six. `bytes` hold
// a whole header.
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

// A synthesizer with a General MIDI SoundFont loaded, at the element's rate.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    // False when no SoundFont could be loaded.
    bool load()
    {
        settings = new_fluid_settings();
        if (!settings)
            return false;
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        fluid_settings_setnum(settings, "synth.gain", kGain);
        synth = new_fluid_synth(settings);
        if (!synth)
            return false;
        for (const std::string& path : soundFontCandidates(settings))
            if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED)
                return true;
        return false;
    }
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

    Stream() { gst_segment_init(&segment, GST_FORMAT_TIME); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { dropPlayer(); }

    void dropPlayer()
    {
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
            player = nullptr;
        }
    }

    // Every voice stops at once, and the reverb and chorus forget them. A
    // reset alone lets the voices ring out as at a note off; the voices
    // stop only when the synthesizer next renders, which it does here into
    // a scratch buffer, before the next player is there to be driven by it.
    void silence()
    {
        fluid_synth_all_sounds_off(synth->synth, -1);
        float scratch[64 * kChannels];
        fluid_synth_write_float(synth->synth, 64, scratch, 0, 2, scratch, 1, 2);
        fluid_synth_system_reset(synth->synth);
    }

    // The file player, started afresh at `at` (in frames): every voice of
    // the last one is silenced, the controllers set before the target are
    // sent again, and the notes that start at or after it are played.
    bool startAt(guint64 at)
    {
        dropPlayer();
        silence();
        player = new_fluid_player(synth->synth);
        if (!player || fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK)
            return false;
        const std::uint64_t tick = timeline->tickAt(static_cast<double>(at) / kRate);
        if (tick > 0)
            fluid_player_seek(player, static_cast<int>(std::min<std::uint64_t>(tick, INT_MAX)));
        fluid_player_play(player);
        frame = at;
        checkedLoad = false;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        segment.start = segment.time = segment.position = framesToTime(at);
        segment.duration = framesToTime(endFrame);
        needSegment = true;
        discont = true;
        return true;
    }
};

} // namespace

} // namespace pelmo

// The element, in GObject's terms.
struct PelmoMidiSynth {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    pelmo::Stream* stream;
    // Under the object lock: the length once the file is read, else NONE.
    GstClockTime duration;
};

struct PelmoMidiSynthClass {
    GstElementClass parentClass;
};

G_DEFINE_TYPE(PelmoMidiSynth, pelmo_midi_synth, GST_TYPE_ELEMENT)

namespace pelmo {
namespace {

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS("audio/midi"));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                           GST_STATIC_CAPS(kSourceCaps));

PelmoMidiSynth* self(gpointer object)
{
    return reinterpret_cast<PelmoMidiSynth*>(object);
}

void pushEndOfStream(PelmoMidiSynth* element)
{
    GstEvent* eos = gst_event_new_eos();
    if (element->stream->seqnum != 0)
        gst_event_set_seqnum(eos, element->stream->seqnum);
    gst_pad_push_event(element->srcPad, eos);
}

// The stream's start, caps and segment, each once before the sound it
// applies to.
void pushStreamEvents(PelmoMidiSynth* element)
{
    Stream& stream = *element->stream;
    if (stream.needStreamStart) {
        gchar* id = gst_pad_create_stream_id(element->srcPad, GST_ELEMENT_CAST(element), nullptr);
        GstEvent* start = gst_event_new_stream_start(id);
        g_free(id);
        guint group = 0;
        GstEvent* upstream = gst_pad_get_sticky_event(element->sinkPad, GST_EVENT_STREAM_START, 0);
        if (!upstream || !gst_event_parse_group_id(upstream, &group))
            group = gst_util_group_id_next();
        if (upstream)
            gst_event_unref(upstream);
        gst_event_set_group_id(start, group);
        gst_pad_push_event(element->srcPad, start);
        stream.needStreamStart = false;
    }
    if (stream.needCaps) {
        GstCaps* caps = gst_static_pad_template_get_caps(&srcTemplate);
        gst_pad_push_event(element->srcPad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        stream.needCaps = false;
    }
    if (stream.needSegment) {
        GstEvent* segment = gst_event_new_segment(&stream.segment);
        if (stream.seqnum != 0)
            gst_event_set_seqnum(segment, stream.seqnum);
        gst_pad_push_event(element->srcPad, segment);
        stream.needSegment = false;
    }
}

// The rendering task: one buffer of sound a run, then the end.
void render(gpointer data)
{
    PelmoMidiSynth* element = self(data);
    Stream& stream = *element->stream;
    pushStreamEvents(element);
    if (stream.frame >= stream.endFrame) {
        gst_pad_pause_task(element->srcPad);
        pushEndOfStream(element);
        return;
    }
    const guint64 frames = std::min(kBlockFrames, stream.endFrame - stream.frame);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * kChannels * sizeof(float), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto* samples = reinterpret_cast<float*>(map.data);
    fluid_synth_write_float(stream.synth->synth, static_cast<int>(frames), samples, 0, 2, samples, 1, 2);
    gst_buffer_unmap(buffer, &map);
    // The file player reads the file at its first run; one it refuses
    // leaves it done at once.
    if (!stream.checkedLoad) {
        stream.checkedLoad = true;
        if (fluid_player_get_status(stream.player) == FLUID_PLAYER_DONE) {
            gst_buffer_unref(buffer);
            gst_pad_pause_task(element->srcPad);
            GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("FluidSynth could not read the MIDI file"));
            pushEndOfStream(element);
            return;
        }
    }
    GST_BUFFER_PTS(buffer) = framesToTime(stream.frame);
    GST_BUFFER_DURATION(buffer) = framesToTime(stream.frame + frames) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = stream.frame;
    GST_BUFFER_OFFSET_END(buffer) = stream.frame + frames;
    if (stream.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        stream.discont = false;
    }
    stream.frame += frames;
    const GstFlowReturn flow = gst_pad_push(element->srcPad, buffer);
    if (flow == GST_FLOW_OK)
        return;
    gst_pad_pause_task(element->srcPad);
    if (flow == GST_FLOW_EOS) {
        pushEndOfStream(element);
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(element, flow);
        pushEndOfStream(element);
    }
}

// The whole file is there: its time line, a synthesizer, and the sound
// from its start.
gboolean startFile(PelmoMidiSynth* element)
{
    GST_PAD_STREAM_LOCK(element->srcPad);
    Stream& stream = *element->stream;
    stream.timeline = MidiTimeline::read(stream.bytes);
    if (!stream.timeline) {
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("not a MIDI file that can be played"));
        return FALSE;
    }
    cutHeaderToSix(stream.bytes);
    stream.synth.emplace();
    if (!stream.synth->load()) {
        stream.synth.reset();
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("No General MIDI SoundFont is installed."), (nullptr));
        return FALSE;
    }
    const double seconds = stream.timeline->lengthSeconds();
    stream.endFrame = static_cast<guint64>(std::min(seconds, 1e9) * kRate + 0.5);
    if (!stream.startAt(0)) {
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("FluidSynth could not take the MIDI file"));
        return FALSE;
    }
    GST_OBJECT_LOCK(element);
    element->duration = framesToTime(stream.endFrame);
    GST_OBJECT_UNLOCK(element);
    const gboolean started = gst_pad_start_task(element->srcPad, render, element, nullptr);
    GST_PAD_STREAM_UNLOCK(element->srcPad);
    gst_element_post_message(GST_ELEMENT_CAST(element), gst_message_new_duration_changed(GST_OBJECT_CAST(element)));
    return started;
}

GstFlowReturn onChain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    PelmoMidiSynth* element = self(parent);
    std::string& bytes = element->stream->bytes;
    const gsize size = gst_buffer_get_size(buffer);
    if (size > kMaxBytes - std::min(bytes.size(), kMaxBytes)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("MIDI file larger than %zu bytes", kMaxBytes));
        return GST_FLOW_ERROR;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + size);
    gst_buffer_extract(buffer, 0, bytes.data() + at, size);
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

gboolean onSinkEvent(GstPad*, GstObject* parent, GstEvent* event)
{
    PelmoMidiSynth* element = self(parent);
    const bool end = GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    // The file's own stream start, caps and segment describe bytes; the
    // element sends its own for the sound.
    gst_event_unref(event);
    return end ? startFile(element) : TRUE;
}

// Only flushing seeks to a time, forward at normal speed: they are all a
// player makes.
gboolean seek(PelmoMidiSynth* element, GstEvent* event)
{
    gdouble rate = 0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE;
    GstSeekType stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0;
    gint64 stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    GST_OBJECT_LOCK(element);
    const bool loaded = GST_CLOCK_TIME_IS_VALID(element->duration);
    GST_OBJECT_UNLOCK(element);
    // The file plays on to its end, whatever stop is asked for.
    (void)stopType;
    (void)stop;
    if (!loaded || format != GST_FORMAT_TIME || rate != 1.0 || !(flags & GST_SEEK_FLAG_FLUSH)
        || startType != GST_SEEK_TYPE_SET)
        return FALSE;
    const guint32 seqnum = gst_event_get_seqnum(event);
    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(element->srcPad, flushStart);

    GST_PAD_STREAM_LOCK(element->srcPad);
    GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(element->srcPad, flushStop);
    Stream& stream = *element->stream;
    stream.seqnum = seqnum;
    const guint64 target = std::min(gst_util_uint64_scale_int_round(static_cast<guint64>(std::max<gint64>(start, 0)),
                                                                     kRate, GST_SECOND),
                                    stream.endFrame);
    const bool started = stream.startAt(target) && gst_pad_start_task(element->srcPad, render, element, nullptr);
    GST_PAD_STREAM_UNLOCK(element->srcPad);
    return started;
}

gboolean onSourceEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return gst_pad_event_default(pad, parent, event);
    const gboolean done = seek(self(parent), event);
    gst_event_unref(event);
    return done;
}

gboolean onSourceQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    PelmoMidiSynth* element = self(parent);
    GST_OBJECT_LOCK(element);
    const GstClockTime duration = element->duration;
    GST_OBJECT_UNLOCK(element);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_duration(query, &format, nullptr);
        if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(duration))
            return FALSE;
        gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(duration));
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(duration))
            return FALSE;
        gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, static_cast<gint64>(duration));
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

gboolean onSourceActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active)
{
    if (mode != GST_PAD_MODE_PUSH)
        return FALSE;
    return active ? TRUE : gst_pad_stop_task(pad);
}

// A new file starts with nothing read; the last one's synthesizer goes.
void resetStream(PelmoMidiSynth* element)
{
    delete element->stream;
    element->stream = new Stream;
    GST_OBJECT_LOCK(element);
    element->duration = GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(element);
}

GstStateChangeReturn changeState(GstElement* object, GstStateChange transition)
{
    PelmoMidiSynth* element = self(object);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        resetStream(element);
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(pelmo_midi_synth_parent_class)->change_state(object, transition);
    // The source pad is inactive now, its task stopped.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        resetStream(element);
    return result;
}

void finalize(GObject* object)
{
    delete self(object)->stream;
    G_OBJECT_CLASS(pelmo_midi_synth_parent_class)->finalize(object);
}

// FluidSynth speaks on standard error by default; its failures reach the
// player through the element's errors instead.
void silenceFluidSynth()
{
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

} // namespace

void registerMidiSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        silenceFluidSynth();
        // Above GStreamer's own MIDI parser, which is primary.
        gst_element_register(nullptr, kMidiSynthElement, GST_RANK_PRIMARY + 1, pelmo_midi_synth_get_type());
    });
}

} // namespace pelmo

static void pelmo_midi_synth_class_init(PelmoMidiSynthClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = pelmo::finalize;
    element->change_state = pelmo::changeState;
    gst_element_class_add_static_pad_template(element, &pelmo::sinkTemplate);
    gst_element_class_add_static_pad_template(element, &pelmo::srcTemplate);
    gst_element_class_set_static_metadata(element, "MIDI file synthesizer", "Codec/Decoder/Audio",
                                          "Plays a Standard MIDI File through FluidSynth's MIDI file player",
                                          "PelmoPlayer");
}

static void pelmo_midi_synth_init(PelmoMidiSynth* element)
{
    element->stream = new pelmo::Stream;
    element->duration = GST_CLOCK_TIME_NONE;
    element->sinkPad = gst_pad_new_from_static_template(&pelmo::sinkTemplate, "sink");
    gst_pad_set_chain_function(element->sinkPad, pelmo::onChain);
    gst_pad_set_event_function(element->sinkPad, pelmo::onSinkEvent);
    gst_element_add_pad(GST_ELEMENT_CAST(element), element->sinkPad);
    element->srcPad = gst_pad_new_from_static_template(&pelmo::srcTemplate, "src");
    gst_pad_set_event_function(element->srcPad, pelmo::onSourceEvent);
    gst_pad_set_query_function(element->srcPad, pelmo::onSourceQuery);
    gst_pad_set_activatemode_function(element->srcPad, pelmo::onSourceActivateMode);
    gst_pad_use_fixed_caps(element->srcPad);
    gst_element_add_pad(GST_ELEMENT_CAST(element), element->srcPad);
}
