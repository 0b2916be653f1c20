#include "media/gst_pipeline.h"

#include "base/error.h"
#include "media/mp3_probe.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace pelmo {

namespace {

constexpr const char* kOpenTookTooLong = "ファイルを開く処理が時間内に終わりませんでした";
// GStreamer may post the first error just after the state change fails.
constexpr GstClockTime kErrorGrace = 200 * GST_MSECOND;
// Audio only; no software volume element, as nothing sets a volume.
constexpr int kPlayFlagAudio = 1 << 1;
// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kMidiGain = 1.0;
constexpr gint64 kDecodedBlock = 500 * GST_MSECOND;

// The decoder's first block has reached its pad: the ones after it are
// half a second long.
GstPadProbeReturn onFirstBlock(GstPad* pad, GstPadProbeInfo*, gpointer)
{
    if (GstObject* decoder = gst_pad_get_parent(pad)) {
        g_object_set(decoder, "min-latency", kDecodedBlock, nullptr);
        gst_object_unref(decoder);
    }
    return GST_PAD_PROBE_REMOVE;
}

void onElementSetup(GstElement*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec") == 0)
        g_object_set(element, "synth-gain", kMidiGain, nullptr);
    // A decoder hands on what it decodes in blocks of half a second rather
    // than a frame at a time (26 ms of MP3): every block wakes the queue,
    // the sound output and the sound server's thread below it once. Its
    // first block is a frame alone: an open waits for it, and the blocks
    // after it are decoded while the open ends and the play starts.
    if (!g_type_is_a(G_OBJECT_TYPE(element), g_type_from_name("GstAudioDecoder")))
        return;
    GstPad* pad = gst_element_get_static_pad(element, "src");
    if (!pad) {
        g_object_set(element, "min-latency", kDecodedBlock, nullptr);
        return;
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFirstBlock, nullptr, nullptr);
    gst_object_unref(pad);
}

std::string ourText(const GError& error, GstObject* source, const std::string& path, const MissingDecoders& missing)
{
    if (GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK))
        return kNoSoundOutput;
    if (error.domain == GST_STREAM_ERROR
        && (error.code == GST_STREAM_ERROR_TYPE_NOT_FOUND || error.code == GST_STREAM_ERROR_WRONG_TYPE))
        return notAudioFileError(path).what();
    if ((error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_MISSING_PLUGIN)
        || (error.domain == GST_STREAM_ERROR && error.code == GST_STREAM_ERROR_CODEC_NOT_FOUND))
        return (missing.other && !missing.sound ? notAudioFileError(path) : noDecoderError(path)).what();
    if (error.domain == GST_RESOURCE_ERROR
        && (error.code == GST_RESOURCE_ERROR_READ || error.code == GST_RESOURCE_ERROR_OPEN_READ
            || error.code == GST_RESOURCE_ERROR_NOT_FOUND || error.code == GST_RESOURCE_ERROR_SEEK))
        return readError(path).what();
    return {};
}

// Whether the sound output has been told what sound it plays: once the
// pipeline has prerolled, only a file without sound leaves it untold.
bool soundReachesOutput(const Pipeline& pipeline)
{
    GstPad* pad = pipeline.output ? gst_element_get_static_pad(pipeline.output, "sink") : nullptr;
    if (!pad)
        return true;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool told = caps != nullptr;
    if (caps)
        gst_caps_unref(caps);
    gst_object_unref(pad);
    return told;
}

// The format the output was given stays its format until the pipeline
// stops (a new open, a restart from READY): a file that follows in the
// same stream is told to come in that format, and playbin's converter
// before the filter converts it. A property change on the filter would
// make every element before it negotiate again as the play starts, a
// millisecond of the first sound; the filter's queries are answered here.
GstPadProbeReturn holdFormat(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    const bool asked = GST_QUERY_TYPE(query) == GST_QUERY_CAPS || GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS;
    GstCaps* held = asked ? gst_pad_get_current_caps(pad) : nullptr;
    if (!held)
        return GST_PAD_PROBE_OK;
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* result = filter ? gst_caps_intersect_full(filter, held, GST_CAPS_INTERSECT_FIRST) : gst_caps_ref(held);
        gst_query_set_caps_result(query, result);
        gst_caps_unref(result);
    } else {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        gst_query_set_accept_caps_result(query, caps && gst_caps_is_subset(caps, held));
    }
    gst_caps_unref(held);
    return GST_PAD_PROBE_HANDLED;
}

// Before the output: a filter that gives it what an open's file prerolls
// in, as stereo of 16 bits or more at a CD's rate at the least (a mono
// voice memo, an 8-bit or low-rate file is raised to that, a file of more
// channels mixed down, as the sound server would for a stereo output), so
// that the files that follow it, converted to that format, lose nothing
// to the one that opened the stream; then held.
GstElement* formatFilter()
{
    GstElement* filter = gst_element_factory_make("capsfilter", "format");
    if (!filter)
        return nullptr;
    // Samples of 16 bits or more in the machine's byte order.
    const char* const order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "LE" : "BE";
    const std::string wanted = std::string("audio/x-raw, format=(string){ S16") + order + ", S24" + order + ", S24_32"
        + order + ", S32" + order + ", F32" + order + " }, rate=(int)[ 44100, 2147483647 ], channels=(int)2";
    GstCaps* atLeast = gst_caps_from_string(wanted.c_str());
    g_object_set(filter, "caps", atLeast, nullptr);
    gst_caps_unref(atLeast);
    GstPad* pad = gst_element_get_static_pad(filter, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, holdFormat, nullptr, nullptr);
    gst_object_unref(pad);
    return filter;
}

void flushBus(GstBus* bus)
{
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
}

} // namespace

SpareSink::~SpareSink()
{
    discard();
}

GstElement* SpareSink::take()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(sink_, nullptr);
}

void SpareSink::refill()
{
    {
        const std::lock_guard lock(mutex_);
        if (sink_)
            return;
    }
    GstElement* opened = openSoundOutput();
    const std::lock_guard lock(mutex_);
    if (!sink_)
        sink_ = std::exchange(opened, nullptr);
    if (opened)
        pelmo::releasePipeline(opened, nullptr, kTeardownBound);
}

void SpareSink::discard()
{
    if (GstElement* stale = take())
        pelmo::releasePipeline(stale, nullptr, kTeardownBound);
}

std::string failureText(GstMessage* message, const std::string& path, const MissingDecoders& missing)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const std::string layers = error && error->message ? error->message : "";
    std::string text = error ? ourText(*error, GST_MESSAGE_SRC(message), path, missing) : std::string();
    g_clear_error(&error);
    if (text.empty())
        return layers.empty() ? kUnknownError : layers;
    std::fprintf(stderr, "PelmoPlayer: %s: %s\n", path.c_str(), layers.empty() ? kUnknownError : layers.c_str());
    return text;
}

Pipeline buildPipeline(const std::string& audioSink, SpareSink& spare, const std::shared_ptr<Handover>& handover)
{
    startGStreamer();
    GstElement* sink = nullptr;
    if (!audioSink.empty()) {
        GError* error = nullptr;
        sink = gst_parse_bin_from_description(audioSink.c_str(), TRUE, &error);
        g_clear_error(&error);
    } else if (!(sink = spare.take()) && !(sink = openSoundOutput())) {
        throw Error(kNoSoundOutput);
    }
    Pipeline pipeline;
    pipeline.playbin = gst_element_factory_make("playbin", nullptr);
    if (!pipeline.playbin) {
        if (sink)
            gst_object_unref(sink);
        throw Error(kUnknownError);
    }
    gst_object_ref_sink(pipeline.playbin);
    g_object_set(pipeline.playbin, "flags", kPlayFlagAudio, nullptr);
    if (sink) {
        // The output behind a filter that holds its format; playbin
        // converts what plays to it.
        GstElement* bin = gst_bin_new("output");
        pipeline.format = formatFilter();
        if (!pipeline.format) {
            gst_object_unref(bin);
            gst_object_unref(pipeline.playbin);
            if (audioSink.empty())
                gst_object_unref(sink);
            throw Error(kUnknownError);
        }
        gst_object_ref(pipeline.format);
        gst_object_ref(sink);
        pipeline.output = sink;
        gst_bin_add_many(GST_BIN(bin), pipeline.format, sink, nullptr);
        gst_element_link(pipeline.format, sink);
        GstPad* pad = gst_element_get_static_pad(pipeline.format, "sink");
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
        gst_object_unref(pad);
        g_object_set(pipeline.playbin, "audio-sink", bin, nullptr);
        // A sink of our own making came with a reference that is ours; a
        // parsed one was floating and now belongs to the bin.
        if (audioSink.empty())
            gst_object_unref(sink);
    } else {
        g_object_get(pipeline.playbin, "audio-sink", &pipeline.output, nullptr);
    }
    g_signal_connect(pipeline.playbin, "element-setup", G_CALLBACK(onElementSetup), nullptr);
    pipeline.bus = gst_element_get_bus(pipeline.playbin);
    static std::atomic<std::uint64_t> built{0};
    pipeline.id = ++built;
    connectHandover(pipeline.playbin, pipeline.output, pipeline.bus, handover, pipeline.id);
    return pipeline;
}

void releasePipeline(Pipeline& pipeline)
{
    if (pipeline.output)
        gst_object_unref(pipeline.output);
    if (pipeline.format)
        gst_object_unref(pipeline.format);
    pelmo::releasePipeline(pipeline.playbin, pipeline.bus, kTeardownBound);
    pipeline = {};
}

std::string settle(Pipeline& pipeline, Handover& handover, GstStateChangeReturn change, const std::string& path)
{
    const auto missing = [&handover] {
        const std::lock_guard lock(handover.mutex);
        return handover.missing;
    };
    std::string failure;
    if (change == GST_STATE_CHANGE_FAILURE) {
        MessagePtr m(gst_bus_timed_pop_filtered(pipeline.bus, kErrorGrace, GST_MESSAGE_ERROR));
        failure = m ? failureText(m.get(), path, missing()) : kUnknownError;
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        MessagePtr m(gst_bus_timed_pop_filtered(
            pipeline.bus, kOpenTimeout, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!m)
            failure = kOpenTookTooLong;
        else if (GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_ERROR)
            failure = failureText(m.get(), path, missing());
    }
    // What comes after (a missing decoder for a second stream, the streaming
    // thread's own error after the first) does not matter.
    {
        const std::lock_guard lock(handover.mutex);
        handover.waiting = false;
    }
    flushBus(pipeline.bus);
    return failure;
}

std::int32_t queryLength(const Pipeline& pipeline, const std::string& path, gint64 knownDuration)
{
    gint64 duration = knownDuration;
    const bool known = duration >= 0 || gst_element_query_duration(pipeline.playbin, GST_FORMAT_TIME, &duration);
    std::int32_t length = known ? toMilliseconds(duration) : 0;
    if (!known || classifyMp3File(path) == Mp3Kind::WithoutFrameCount) {
        // Without a frame count playbin only estimates an MP3's length from
        // its first frames, which is wrong when the bitrate varies.
        if (const std::int32_t measured = measureMp3Length(path); measured > 0)
            length = measured;
    }
    return length;
}

std::int32_t prerollFile(Pipeline& pipeline, Handover& handover, const std::string& path)
{
    checkMediaFile(path);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
        const std::string text = error && error->message ? error->message : kUnknownError;
        g_clear_error(&error);
        throw Error(text);
    }
    g_object_set(pipeline.playbin, "uri", uri, nullptr);
    g_free(uri);
    {
        const std::lock_guard lock(handover.mutex);
        handover.waiting = true;
    }
    flushBus(pipeline.bus);
    const std::string failure = settle(pipeline, handover, gst_element_set_state(pipeline.playbin, GST_STATE_PAUSED), path);
    if (!failure.empty())
        throw Error(failure);
    // Raw pictures need no decoder and preroll, unplayed, with no sound.
    if (!soundReachesOutput(pipeline)) {
        std::fprintf(stderr, "PelmoPlayer: %s: no audio stream\n", path.c_str());
        throw notAudioFileError(path);
    }
    gint64 durationAtTake = -1;
    {
        const std::lock_guard lock(handover.mutex);
        durationAtTake = handover.durationAtTake;
    }
    return queryLength(pipeline, path, durationAtTake);
}

} // namespace pelmo
