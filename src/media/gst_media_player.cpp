#include "media/gst_media_player.h"

#include "base/error.h"
#include "media/mp3_probe.h"

#include <algorithm>
#include <cstdio>
#include <gst/gst.h>

namespace pelmo {

namespace {

constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
constexpr GstClockTime kSeekTimeout = 5 * GST_SECOND;
// GStreamer may post the first error just after the state change fails.
constexpr GstClockTime kErrorGrace = 200 * GST_MSECOND;
constexpr int kPlayFlagAudio = 1 << 1;
constexpr int kPlayFlagSoftVolume = 1 << 4;
// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kMidiGain = 1.0;

std::int32_t toMs(gint64 ns)
{
    return static_cast<std::int32_t>(std::clamp<gint64>(ns / GST_MSECOND, 0, G_MAXINT32));
}

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
void unrefMessage(GstMessage* m) { gst_message_unref(m); }
using MessagePtr = std::unique_ptr<GstMessage, Deleter<GstMessage, unrefMessage>>;

void onElementSetup(GstElement*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec") == 0)
        g_object_set(element, "synth-gain", kMidiGain, nullptr);
}

std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "";
    g_clear_error(&error);
    return text;
}

// The length of an MP3 by parsing every frame header, for VBR files whose
// duration playbin can only estimate. Bounded; 0 when it cannot tell.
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
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, parse, sink, nullptr);
    gst_element_link_many(src, parse, sink, nullptr);

    // The end of the last frame parsed, in stream time.
    struct End {
        GstClockTime end = 0;
    } end;
    GstPad* pad = gst_element_get_static_pad(parse, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer)) {
                auto* e = static_cast<End*>(data);
                e->end = std::max(e->end, GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer));
            }
            return GST_PAD_PROBE_OK;
        },
        &end, nullptr);
    gst_object_unref(pad);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    MessagePtr done(gst_bus_timed_pop_filtered(bus, kOpenTimeout,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool ok = done && GST_MESSAGE_TYPE(done.get()) == GST_MESSAGE_EOS;
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? toMs(static_cast<gint64>(end.end)) : 0;
}

} // namespace

struct GstMediaPlayer::Device {
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    std::int32_t length = 0;
    // What the program last asked for; the end of the media turns Playing
    // into Stopped with atEnd set.
    Mode state = Mode::Stopped;
    bool atEnd = false;

    ~Device()
    {
        if (bus)
            gst_object_unref(bus);
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    // Takes every queued message; notices the end of the media.
    void drainBus()
    {
        while (MessagePtr m{gst_bus_pop_filtered(
                   bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))}) {
            if (state == Mode::Playing) {
                state = Mode::Stopped;
                atEnd = GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_EOS;
            }
        }
    }

    void waitForState() { gst_element_get_state(pipeline, nullptr, nullptr, kSeekTimeout); }

    void pausePipeline()
    {
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        waitForState();
    }

    void seek(std::int32_t ms)
    {
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                static_cast<gint64>(std::clamp(ms, 0, length)) * GST_MSECOND);
        waitForState();
        atEnd = false;
    }
};

// GStreamer starts with the first open, not with the window.
GstMediaPlayer::GstMediaPlayer(std::string audioSink) : audioSink_(std::move(audioSink)) {}

GstMediaPlayer::~GstMediaPlayer() = default;

void GstMediaPlayer::requireDevice() const
{
    if (!device_)
        throw noDeviceError();
}

void GstMediaPlayer::open()
{
    close();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    auto device = std::make_unique<Device>();

    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(fileName().c_str(), &error);
    if (!uri) {
        const std::string text = error && error->message ? error->message : "原因不明のエラー";
        g_clear_error(&error);
        throw Error(text);
    }
    device->pipeline = gst_element_factory_make("playbin", nullptr);
    if (!device->pipeline) {
        g_free(uri);
        throw Error("原因不明のエラー");
    }
    gst_object_ref_sink(device->pipeline);
    g_object_set(device->pipeline, "uri", uri, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    g_free(uri);
    if (!audioSink_.empty()) {
        GstElement* sink = gst_parse_bin_from_description(audioSink_.c_str(), TRUE, &error);
        g_clear_error(&error);
        if (sink)
            g_object_set(device->pipeline, "audio-sink", sink, nullptr);
    }
    g_signal_connect(device->pipeline, "element-setup", G_CALLBACK(onElementSetup), nullptr);
    device->bus = gst_element_get_bus(device->pipeline);

    // Preroll: the file is open, stopped at 0, once the pipeline has paused.
    const GstStateChangeReturn change = gst_element_set_state(device->pipeline, GST_STATE_PAUSED);
    std::string failure;
    if (change == GST_STATE_CHANGE_FAILURE) {
        MessagePtr m(gst_bus_timed_pop_filtered(device->bus, kErrorGrace, GST_MESSAGE_ERROR));
        failure = m ? errorText(m.get()) : "";
        if (failure.empty())
            failure = "原因不明のエラー";
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        MessagePtr m(gst_bus_timed_pop_filtered(
            device->bus, kOpenTimeout,
            static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!m)
            failure = "原因不明のエラー";
        else if (GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_ERROR)
            failure = errorText(m.get());
    }
    if (!failure.empty())
        throw Error(failure);
    // Errors that came after a successful preroll (a missing decoder for a
    // second stream, say) do not matter here.
    gst_bus_set_flushing(device->bus, TRUE);
    gst_bus_set_flushing(device->bus, FALSE);

    gint64 duration = 0;
    const bool known = gst_element_query_duration(device->pipeline, GST_FORMAT_TIME, &duration);
    device->length = known ? toMs(duration) : 0;
    if (!known || classifyMp3File(fileName()) == Mp3Kind::WithoutFrameCount) {
        // Without a frame count playbin only estimates an MP3's length from
        // its first frames, which is wrong when the bitrate varies.
        if (const std::int32_t measured = measureMp3Length(fileName()); measured > 0)
            device->length = measured;
    }
    device_ = std::move(device);
}

void GstMediaPlayer::close()
{
    device_.reset();
}

std::int32_t GstMediaPlayer::length()
{
    requireDevice();
    return device_->length;
}

std::int32_t GstMediaPlayer::position()
{
    if (!device_)
        return 0;
    device_->drainBus();
    if (device_->atEnd)
        return device_->length;
    gint64 ns = 0;
    if (!gst_element_query_position(device_->pipeline, GST_FORMAT_TIME, &ns))
        return 0;
    return std::min(toMs(ns), device_->length);
}

void GstMediaPlayer::setPosition(std::int32_t ms)
{
    requireDevice();
    device_->drainBus();
    if (device_->state == Mode::Playing || device_->atEnd) {
        device_->pausePipeline();
        if (device_->state == Mode::Playing)
            device_->state = Mode::Stopped;
    }
    device_->seek(ms);
}

void GstMediaPlayer::play()
{
    requireDevice();
    device_->drainBus();
    if (device_->atEnd || position() >= device_->length) {
        device_->pausePipeline();
        device_->seek(0);
    }
    gst_element_set_state(device_->pipeline, GST_STATE_PLAYING);
    device_->state = Mode::Playing;
}

void GstMediaPlayer::pause()
{
    requireDevice();
    device_->drainBus();
    if (device_->state == Mode::Playing) {
        device_->pausePipeline();
        device_->state = Mode::Paused;
    } else if (device_->state == Mode::Paused) {
        play();
    }
}

void GstMediaPlayer::stop()
{
    requireDevice();
    device_->drainBus();
    if (!device_->atEnd)
        device_->pausePipeline();
    if (device_->state != Mode::Stopped)
        device_->state = Mode::Stopped;
}

Mode GstMediaPlayer::mode()
{
    if (!device_)
        return Mode::NotReady;
    device_->drainBus();
    return device_->state;
}

} // namespace pelmo
