#include "media/gst_support.h"

#include "base/error.h"
#include "media/gst_midi_synth.h"
#include "media/midi_check.h"
#include "storage/file_io.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace pelmo {

namespace {

constexpr GstClockTime kMeasureTimeout = 3 * GST_SECOND;
// Larger than any real MIDI file; only read to check its structure.
constexpr std::size_t kMaxMidiBytes = 16 * 1024 * 1024;
// Added to the wait for the parse, this keeps the two timed waits of a measurement to 3 + 2 = 5
// seconds.
constexpr GstClockTime kMeasureTeardown = 2 * GST_SECOND;
// The sound output's ring buffer and its period, in microseconds.
constexpr gint64 kSinkBufferTime = 1000000;
// A 1 s buffer in periods of 100 ms makes ten periods. Both constants are gint64 because
// g_object_set reads them as varargs, where the width must match the property's.
constexpr gint64 kSinkLatencyTime = 100000;

std::mutex identityMutex;
StreamIdentity identity{"PelmoPlayer", "pelmoplayer"};

// True for elements with "Adaptive" in their class, for two named ones, and for URI sources that
// offer a protocol other than "file".
bool reachesBeyondLocalFiles(GstPluginFeature* feature)
{
    if (!GST_IS_ELEMENT_FACTORY(feature))
        return false;
    auto* factory = GST_ELEMENT_FACTORY(feature);
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (klass && std::string_view(klass).find("Adaptive") != std::string_view::npos)
        return true;
    const std::string_view name = gst_plugin_feature_get_name(feature);
    if (name == "sdpdemux" || name == "rtspsrc")
        return true;
    if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC)
        return false;
    // One foreign protocol is enough: a source offering both "file" and "http" is refused. A
    // source without a protocol list passes.
    const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
    for (; protocols && *protocols; ++protocols)
        if (g_ascii_strcasecmp(*protocols, "file") != 0)
            return true;
    return false;
}

// Decoders and sinks of pictures, video and text, and parsers of text
// (subtitles), by their class ("Codec/Decoder/Video", "Sink/Video",
// "Codec/Parser/Subtitle"...). Sinks of several kinds count as such too.
bool isForPicturesOrText(GstElementFactory* factory)
{
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass)
        return false;
    // Whole parts of the class are compared, in whatever order they come. "Sink/Audio/Video" sets
    // sink, audio and pictures and so counts; "Codec/Decoder/Audio/Video" does not, because its
    // decoder may be needed for sound.
    bool sink = false, decoder = false, parser = false, audio = false, pictures = false, text = false;
    gchar** parts = g_strsplit(klass, "/", -1);
    for (gchar** part = parts; *part; ++part) {
        const std::string_view p = *part;
        sink = sink || p == "Sink";
        decoder = decoder || p == "Decoder";
        parser = parser || p == "Parser";
        audio = audio || p == "Audio";
        pictures = pictures || p == "Video" || p == "Image";
        text = text || p == "Subtitle";
    }
    g_strfreev(parts);
    if (sink)
        return pictures || text;
    if (decoder)
        return (pictures || text) && !audio;
    return parser && text;
}

// Out of automatic plugging: playbin and decodebin only plug elements
// ranked marginal or above. The rank stays when a plugin loads later and
// registers its elements again.
void keepFromPlugging(GstPluginFeature* feature)
{
    // The registry's signal passes features of other kinds too, such as type finders, so the type
    // is tested before the cast.
    if (GST_IS_ELEMENT_FACTORY(feature) && isForPicturesOrText(GST_ELEMENT_FACTORY(feature)))
        gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
}

// What a PulseAudio sink takes: PCM in any of its sample formats, which
// every server plays (it converts to its device's). Compressed formats,
// which only a passthrough device takes, are left out: every stream is
// decoded here.
GstCaps* pulsePcmCaps(GstElement* sink)
{
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* all = gst_pad_get_pad_template_caps(pad);
    gst_object_unref(pad);
    GstCaps* pcm = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(all); ++i)
        if (gst_structure_has_name(gst_caps_get_structure(all, i), "audio/x-raw"))
            gst_caps_append_structure(pcm, gst_structure_copy(gst_caps_get_structure(all, i)));
    gst_caps_unref(all);
    return pcm;
}

// pulsesink answers every caps and accept-caps query by asking the sound
// server for its device's formats, a round trip each; an open asks some
// twenty of them before its first sample reaches the output, several
// milliseconds in all. For PCM the server's answer is always the same, so
// they are answered here.
GstPadProbeReturn answerCapsQuery(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    auto* pcm = static_cast<GstCaps*>(data);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* result = filter ? gst_caps_intersect_full(filter, pcm, GST_CAPS_INTERSECT_FIRST) : gst_caps_copy(pcm);
        gst_query_set_caps_result(query, result);
        gst_caps_unref(result);
        return GST_PAD_PROBE_HANDLED;
    }
    case GST_QUERY_ACCEPT_CAPS: {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        gst_query_set_accept_caps_result(query, caps && gst_caps_is_subset(caps, pcm));
        return GST_PAD_PROBE_HANDLED;
    }
    default:
        return GST_PAD_PROBE_OK;
    }
}

void answerFormatQueries(GstElement* sink)
{
    GstElementFactory* factory = gst_element_get_factory(sink);
    if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") != 0)
        return;
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answerCapsQuery, pulsePcmCaps(sink),
                      [](gpointer data) { gst_caps_unref(static_cast<GstCaps*>(data)); });
    gst_object_unref(pad);
}

} // namespace

// Sorts a missing-plugin message into sound or other by its caps: "video/x-h264" sets other,
// "audio/x-ac3" sets sound. Flags are set and not cleared here, so one record can gather several
// messages.
void noteMissingDecoder(GstMessage* message, MissingDecoders& missing)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return;
    const GstStructure* s = gst_message_get_structure(message);
    if (!s || !gst_structure_has_name(s, "missing-plugin"))
        return;
    GstCaps* caps = nullptr;
    // For a missing element or URI handler the detail is a string, not caps; the typed read then
    // fails and the message is ignored. On success the caps are a new reference, released on both
    // paths below.
    if (!gst_structure_get(s, "detail", GST_TYPE_CAPS, &caps, nullptr) || !caps)
        return;
    // Caps without a structure give an empty name, which matches no prefix and therefore counts as
    // sound.
    const GstStructure* type = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const std::string_view name = type ? gst_structure_get_name(type) : "";
    for (const std::string_view kind : {"video/", "image/", "text/", "subpicture/", "subtitle/",
                                        "application/x-subtitle", "application/x-ssa", "application/x-ass",
                                        "application/x-kate", "application/ttml"})
        if (name.starts_with(kind)) {
            missing.other = true;
            gst_caps_unref(caps);
            return;
        }
    missing.sound = true;
    gst_caps_unref(caps);
}

void startGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        GstRegistry* registry = gst_registry_get();
        // The list holds its own references, so features can be removed from the registry while it
        // is walked.
        GList* features = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
        for (GList* f = features; f; f = f->next) {
            auto* feature = GST_PLUGIN_FEATURE(f->data);
            if (reachesBeyondLocalFiles(feature))
                gst_registry_remove_feature(registry, feature);
            else
                keepFromPlugging(feature);
        }
        gst_plugin_feature_list_free(features);
        registerMidiSynth();
        // An element a plugin adds as it loads (one that names its elements
        // after the hardware it finds) is not plugged either.
        g_signal_connect(registry, "feature-added",
                         G_CALLBACK(+[](GstRegistry*, GstPluginFeature* feature, gpointer) { keepFromPlugging(feature); }),
                         nullptr);
    });
}

// Reaches sinks opened from now on; one already set up keeps the names it was given.
void setStreamIdentity(StreamIdentity newIdentity)
{
    const std::lock_guard lock(identityMutex);
    identity = std::move(newIdentity);
}

// Does the loading and class setup ahead of the first play. A plugin stays loaded after its
// reference is dropped, and names not installed are skipped.
void preloadPlugins()
{
    for (const char* name : {"coreelements", "playback", "typefindfunctions", "wavparse", "audioparsers", "id3demux",
                             "mpg123", "audioconvert", "audioresample", "pulseaudio",
                             "alsa"})
        if (GstPlugin* plugin = gst_plugin_load_by_name(name))
            gst_object_unref(plugin);
    // Each element's class is set up when the first one is made.
    for (const char* factory : {"playbin", "uridecodebin", "decodebin", "playsink", "filesrc", "typefind", "wavparse",
                                "mpegaudioparse", "mpg123audiodec", "id3demux", "audioconvert", "audioresample",
                                "queue", "multiqueue", "identity"})
        if (GstElement* element = gst_element_factory_make(factory, nullptr)) {
            // A new element has a floating reference; sinking it first makes the unref below
            // destroy it properly.
            gst_object_ref_sink(element);
            gst_object_unref(element);
        }
}

constexpr std::array<std::string_view, 5> kDesktopOutputs{"pulsesink", "pipewiresink", "alsasink", "jackaudiosink",
                                                          "osssink"};

GstElement* openSoundOutput()
{
    StreamIdentity id;
    {
        const std::lock_guard lock(identityMutex);
        id = identity;
    }
    GList* sinks = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    sinks = g_list_sort(sinks, gst_plugin_feature_rank_compare_func);
    GstElement* chosen = nullptr;
    for (GList* s = sinks; s && !chosen; s = s->next) {
        // A desktop's sound outputs only: another sink (OpenAL's) would load
        // a library that probes devices of its own and prints as it fails.
        const std::string_view name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(s->data));
        if (std::find(kDesktopOutputs.begin(), kDesktopOutputs.end(), name) == kDesktopOutputs.end())
            continue;
        GstElement* sink = gst_element_factory_create(GST_ELEMENT_FACTORY(s->data), nullptr);
        if (!sink)
            continue;
        gst_object_ref_sink(sink);
        GObjectClass* klass = G_OBJECT_GET_CLASS(sink);
        if (g_object_class_find_property(klass, "client-name"))
            g_object_set(sink, "client-name", id.applicationName.c_str(), nullptr);
        if (g_object_class_find_property(klass, "stream-properties")) {
            GstStructure* props = gst_structure_new("props", "media.role", G_TYPE_STRING, "music",
                                                    "application.name", G_TYPE_STRING, id.applicationName.c_str(),
                                                    "application.icon_name", G_TYPE_STRING, id.iconName.c_str(),
                                                    nullptr);
            g_object_set(sink, "stream-properties", props, nullptr);
            gst_structure_free(props);
        }
        if (g_object_class_find_property(klass, "latency-time")) {
            // Music needs no low latency: larger periods wake the sink's
            // threads less often. Pause, seek and position follow the clock.
            g_object_set(sink, "buffer-time", kSinkBufferTime, "latency-time", kSinkLatencyTime, nullptr);
        }
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
            answerFormatQueries(sink);
            chosen = sink;
        } else {
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(sink);
        }
    }
    gst_plugin_feature_list_free(sinks);
    return chosen;
}

// Takes over the caller's references to both; either may be null. The state change runs on a
// detached thread, so one that hangs delays the caller by at most `bound` and then finishes, or
// stays stuck, on its own.
void releasePipeline(GstElement* pipeline, GstBus* bus, GstClockTime bound)
{
    // Shared with the thread, since this function may return first. A future from a promise,
    // unlike one from std::async, does not block when destroyed.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([pipeline, bus, done] {
        if (bus)
            gst_object_unref(bus);
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        done->set_value();
    }).detach();
    finished.wait_for(std::chrono::nanoseconds(bound));
}

// Throws when the file cannot be opened, or when it looks like MIDI but is too large or malformed.
// Other kinds pass after a look at their first four bytes.
void checkMediaFile(const std::string& path)
{
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    };
    const int fd = openRegularFile(path);
    if (fd < 0)
        throw cannotOpenError(path);
    // Made after the check for a negative descriptor; from here it closes the file on each way
    // out, throws included.
    const Closer closer{fd};
    std::string bytes(4, '\0');
    // A failed read returns -1, which is raised to 0 and leaves no bytes to recognise.
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(fd, bytes.data(), bytes.size()), 0)));
    if (!looksLikeMidi(bytes))
        return;
    char buffer[1 << 16];
    ssize_t n = 0;
    // Reading goes on at exactly the limit, so a file of 16777216 bytes meets its end and is
    // accepted, while one byte more takes the size past the limit and is refused below.
    while (bytes.size() <= kMaxMidiBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxMidiBytes || !isWellFormedMidi(bytes))
        throw cannotOpenError(path);
}

// Parses every frame without decoding and returns where the last one ends, in milliseconds. Gives
// 0 when an element is missing, on an error, or when the parse outlasts its timeout.
std::int32_t measureMp3Length(const std::string& path)
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("mpegaudioparse", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !src || !parse || !sink) {
        for (GstElement* e : {pipeline, src, parse, sink})
            if (e)
                gst_object_unref(e);
        return 0;
    }
    g_object_set(src, "location", path.c_str(), nullptr);
    // Without clock sync the file runs through as fast as it can be read, not at playing speed.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes over the three elements, so releasing the pipeline later releases them too.
    gst_bin_add_many(GST_BIN(pipeline), src, parse, sink, nullptr);
    gst_element_link_many(src, parse, sink, nullptr);

    // The end of the last frame parsed, in stream time; the probe outlives
    // this function when the pipeline is abandoned, so it owns its record.
    struct End {
        GstClockTime end = 0;
    };
    auto* end = new End;
    GstPad* pad = gst_element_get_static_pad(parse, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            // An unset time is the largest 64-bit value and would spoil the maximum, so such
            // buffers are skipped.
            if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer)) {
                auto* e = static_cast<End*>(data);
                e->end = std::max(e->end, GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer));
            }
            return GST_PAD_PROBE_OK;
        },
        end, [](gpointer data) { delete static_cast<End*>(data); });
    gst_object_unref(pad);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Null on timeout, which then counts as a failure, as an error message does.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, kMeasureTimeout,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    // After EOS the streaming thread is idle: the record is final.
    const std::int32_t length = ok ? toMilliseconds(static_cast<gint64>(end->end)) : 0;
    // Must come after the record is read: destroying the pad runs the probe's destroy function,
    // which deletes it.
    releasePipeline(pipeline, bus, kMeasureTeardown);
    return length;
}

} // namespace pelmo
