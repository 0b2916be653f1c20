#include "media/gst_device.h"

#include "base/error.h"
#include "media/mp3_probe.h"
#include "media/warm_up.h"

#include <algorithm>
#include <cstdio>

namespace pelmo {

namespace {

// What a sound output may hold that has not been heard yet, at the most.
constexpr std::int32_t kMostHeldMs = 2000;
constexpr const char* kOpenTookTooLong = "ファイルを開く処理が時間内に終わりませんでした";
// GStreamer may post the first error just after the state change fails.
constexpr GstClockTime kErrorGrace = 200 * GST_MSECOND;
// Audio only; no software volume element, as nothing sets a volume.
constexpr int kPlayFlagAudio = 1 << 1;
// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kMidiGain = 1.0;
constexpr gint64 kDecodedBlock = 500 * GST_MSECOND;

void onElementSetup(GstElement*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec") == 0)
        g_object_set(element, "synth-gain", kMidiGain, nullptr);
    // A decoder hands on what it decodes in blocks of half a second rather
    // than a frame at a time (26 ms of MP3): every block wakes the queue,
    // the sound output and the sound server's thread below it once.
    if (g_type_is_a(G_OBJECT_TYPE(element), g_type_from_name("GstAudioDecoder")))
        g_object_set(element, "min-latency", kDecodedBlock, nullptr);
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


// What a pipeline's bus handler holds; it may outlive the device.
struct BusWatch {
    std::shared_ptr<ListenerSlot> notice;
    // Set when the end is posted, before the message reaches the bus queue,
    // so that a listener quicker than the queue still finds the end.
    std::shared_ptr<std::atomic<bool>> ended;
    std::shared_ptr<NextTrack> next;
    std::shared_ptr<ListenerSlot> trackChange;
    const GstElement* pipeline;
};

// Takes the title, artist and album that a tag list holds.
void mergeTags(const GstTagList* list, TrackTags& into)
{
    const auto read = [list](const char* tag, std::string& field) {
        gchar* value = nullptr;
        if (gst_tag_list_get_string(list, tag, &value) && value)
            field = value;
        g_free(value);
    };
    read(GST_TAG_TITLE, into.title);
    read(GST_TAG_ARTIST, into.artist);
    read(GST_TAG_ALBUM, into.album);
}

// Runs on the thread that posts the message: tells the end and the start of
// a taken file at once, and leaves the message on the bus for mode() to find.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* watch = static_cast<BusWatch*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const std::lock_guard lock(watch->next->mutex);
        noteMissingDecoder(message, watch->next->missing);
        break;
    }
    case GST_MESSAGE_EOS:
        watch->ended->store(true);
        watch->notice->notify();
        break;
    case GST_MESSAGE_TAG: {
        // What reaches the sound output, in the order it plays: a taken
        // file's tags come after its start.
        GstObject* source = GST_MESSAGE_SRC(message);
        if (!source || !GST_IS_ELEMENT(source) || !GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK))
            break;
        GstTagList* list = nullptr;
        gst_message_parse_tag(message, &list);
        if (!list)
            break;
        {
            NextTrack& next = *watch->next;
            const std::lock_guard lock(next.mutex);
            mergeTags(list, next.started ? next.takenTags : next.currentTags);
        }
        gst_tag_list_unref(list);
        break;
    }
    case GST_MESSAGE_STREAM_START:
    case GST_MESSAGE_ERROR: {
        const bool start = GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START;
        if (start && GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(watch->pipeline))
            break;
        bool tell = false;
        {
            NextTrack& next = *watch->next;
            const std::lock_guard lock(next.mutex);
            if (start && !next.currentStarted) {
                next.currentStarted = true;
            } else if (next.currentStarted && !next.taken.empty() && !next.started && next.failure.empty()) {
                if (start) {
                    next.started = true;
                    // The playing file's place, still: its end is heard
                    // once the output has played what it holds of it.
                    gint64 ns = 0;
                    const std::int32_t heard = gst_element_query_position(GST_ELEMENT_CAST(GST_MESSAGE_SRC(message)),
                                                                          GST_FORMAT_TIME, &ns)
                                                   ? toMilliseconds(ns)
                                                   : next.currentLength;
                    next.heardAt = std::chrono::steady_clock::now()
                                   + std::chrono::milliseconds(std::clamp(next.currentLength - heard, 0, kMostHeldMs));
                }
                else
                    next.failure = failureText(message, next.taken, next.missing);
                tell = true;
            }
        }
        if (tell)
            watch->trackChange->notify();
        break;
    }
    default:
        break;
    }
    return GST_BUS_PASS;
}

// The playing file nears its end (its data is all read): the offered file,
// if any, is given to the pipeline to follow it in the same stream.
void onAboutToFinish(GstElement* playbin, gpointer data)
{
    auto& next = **static_cast<std::shared_ptr<NextTrack>*>(data);
    std::unique_lock lock(next.mutex);
    // A program that never names what follows is not waited for, nor is
    // anything given to follow the silence that warms a pipeline up.
    if (next.offeredAfter.empty() || next.warmingUp)
        return;
    // The program names what follows a file a moment after it starts; the
    // rest of this one plays meanwhile, from the queues. Nothing is given
    // while this one's open has yet to read its length.
    const std::uint64_t interruptions = next.interruptions;
    next.offer.wait_for(lock, kOfferWait, [&] {
        return (next.offeredAfter == next.lastGiven && !next.opening) || next.interruptions != interruptions;
    });
    if (next.offeredAfter != next.lastGiven || next.offered.empty() || next.opening)
        return;
    // One that cannot be read is not taken: the track ends, and the run
    // goes on as at any end, where the failure is shown.
    try {
        checkMediaFile(next.offered);
    } catch (const std::exception&) {
        return;
    }
    gchar* uri = gst_filename_to_uri(next.offered.c_str(), nullptr);
    if (!uri)
        return;
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
    next.taken = next.offered;
    next.lastGiven = next.offered;
    next.takenLength = next.measuredFile == next.taken ? next.measuredLength : 0;
    next.started = false;
    next.failure.clear();
    next.missing = {};
}

} // namespace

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

namespace {

// A new pipeline for the device, with its sound output and its handlers,
// stopped: nothing is opened yet.
void buildPipeline(GstMediaPlayer::Device& device, const std::string& audioSink,
                   const std::shared_ptr<ListenerSlot>& endOfMedia, const std::shared_ptr<ListenerSlot>& trackChange,
                   GstMediaPlayer::SpareSink* spare)
{
    device.pipeline = gst_element_factory_make("playbin", nullptr);
    if (!device.pipeline)
        throw Error(kUnknownError);
    gst_object_ref_sink(device.pipeline);
    g_object_set(device.pipeline, "flags", kPlayFlagAudio, nullptr);
    GstElement* sink = nullptr;
    if (!audioSink.empty()) {
        // A sink chosen by the caller is taken as it is, unchecked.
        GError* error = nullptr;
        sink = gst_parse_bin_from_description(audioSink.c_str(), TRUE, &error);
        g_clear_error(&error);
    } else if (!(sink = spare->take()) && !(sink = openSoundOutput())) {
        throw Error(kNoSoundOutput);
    }
    if (sink)
        g_object_set(device.pipeline, "audio-sink", sink, nullptr);
    if (sink && audioSink.empty())
        gst_object_unref(sink);
    g_object_get(device.pipeline, "audio-sink", &device.output, nullptr);
    g_signal_connect(device.pipeline, "element-setup", G_CALLBACK(onElementSetup), nullptr);
    g_signal_connect_data(device.pipeline, "about-to-finish", G_CALLBACK(onAboutToFinish),
                          new std::shared_ptr<NextTrack>(device.next),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<NextTrack>*>(data); },
                          GConnectFlags{});
    device.bus = gst_element_get_bus(device.pipeline);
    gst_bus_set_sync_handler(device.bus, onBusMessage,
                             new BusWatch{endOfMedia, device.ended, device.next, trackChange, device.pipeline},
                             [](gpointer data) { delete static_cast<BusWatch*>(data); });
}

// The device's pipeline made ready for another file: stopped, its old
// news dropped. Its sound output stays, with its connection.
void resetPipeline(GstMediaPlayer::Device& device)
{
    gst_element_set_state(device.pipeline, GST_STATE_READY);
    gst_bus_set_flushing(device.bus, TRUE);
    gst_bus_set_flushing(device.bus, FALSE);
    device.state = Mode::Stopped;
    device.atEnd = false;
    device.ended->store(false);
    device.endTakenFromFlag = false;
    device.seekTarget.reset();
    device.length = 0;
    // What the old file's threads said before they stopped is forgotten;
    // what the program has named to follow the new one is kept.
    const std::lock_guard lock(device.next->mutex);
    device.next->taken.clear();
    device.next->started = false;
    device.next->failure.clear();
    device.next->missing = {};
    device.next->currentStarted = false;
}

// Whether the sound output has been told what sound it plays: once the
// pipeline has prerolled, only a file without sound leaves it untold.
bool soundReachesOutput(GstElement* pipeline)
{
    GstElement* sink = nullptr;
    g_object_get(pipeline, "audio-sink", &sink, nullptr);
    if (!sink)
        return true;
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    const bool told = caps != nullptr;
    if (caps)
        gst_caps_unref(caps);
    if (pad)
        gst_object_unref(pad);
    gst_object_unref(sink);
    return told;
}

// Opens `path` on the device's pipeline: prerolled, stopped at 0, its length known.
void prerollFile(GstMediaPlayer::Device& device, const std::string& path)
{
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
        const std::string text = error && error->message ? error->message : kUnknownError;
        g_clear_error(&error);
        throw Error(text);
    }
    // A short file is read whole before it has prerolled: what follows it
    // waits until its length is read here.
    NextTrack& next = *device.next;
    {
        const std::lock_guard lock(next.mutex);
        next.opening = true;
    }
    struct OpenEnd {
        NextTrack& next;
        ~OpenEnd()
        {
            {
                const std::lock_guard lock(next.mutex);
                next.opening = false;
            }
            next.offer.notify_all();
        }
    } openEnd{next};
    g_object_set(device.pipeline, "uri", uri, nullptr);
    g_free(uri);
    device.path = path;

    // Preroll: the file is open, stopped at 0, once the pipeline has paused.
    const GstStateChangeReturn change = gst_element_set_state(device.pipeline, GST_STATE_PAUSED);
    const auto missing = [&device] {
        const std::lock_guard lock(device.next->mutex);
        return device.next->missing;
    };
    std::string failure;
    if (change == GST_STATE_CHANGE_FAILURE) {
        MessagePtr m(gst_bus_timed_pop_filtered(device.bus, kErrorGrace, GST_MESSAGE_ERROR));
        failure = m ? failureText(m.get(), path, missing()) : kUnknownError;
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        MessagePtr m(gst_bus_timed_pop_filtered(
            device.bus, kOpenTimeout, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!m)
            failure = kOpenTookTooLong;
        else if (GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_ERROR)
            failure = failureText(m.get(), path, missing());
    }
    if (!failure.empty())
        throw Error(failure);
    // Errors that came after a successful preroll (a missing decoder for a
    // second stream, say) do not matter here.
    gst_bus_set_flushing(device.bus, TRUE);
    gst_bus_set_flushing(device.bus, FALSE);
    // Raw pictures need no decoder and preroll, unplayed, with no sound.
    if (!soundReachesOutput(device.pipeline)) {
        std::fprintf(stderr, "PelmoPlayer: %s: no audio stream\n", path.c_str());
        throw notAudioFileError(path);
    }

    gint64 duration = 0;
    const bool known = gst_element_query_duration(device.pipeline, GST_FORMAT_TIME, &duration);
    device.length = known ? toMilliseconds(duration) : 0;
    if (!known || classifyMp3File(path) == Mp3Kind::WithoutFrameCount) {
        // Without a frame count playbin only estimates an MP3's length from
        // its first frames, which is wrong when the bitrate varies.
        if (const std::int32_t measured = measureMp3Length(path); measured > 0)
            device.length = measured;
    }
    const std::lock_guard lock(device.next->mutex);
    device.next->currentLength = device.length;
}

} // namespace

std::unique_ptr<GstMediaPlayer::Device> prepareIdleDevice(const std::string& audioSink,
                                                          const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                          const std::shared_ptr<ListenerSlot>& trackChange,
                                                          const std::shared_ptr<NextTrack>& next,
                                                          GstMediaPlayer::SpareSink* spare)
{
    auto device = std::make_unique<GstMediaPlayer::Device>();
    device->next = next;
    buildPipeline(*device, audioSink, endOfMedia, trackChange, spare);
    gst_element_set_state(device->pipeline, GST_STATE_READY);
    // A play may start meanwhile, on this record: what it names to follow
    // is not for the silence played here.
    {
        const std::lock_guard lock(next->mutex);
        next->warmingUp = true;
    }
    warmUpPipeline(device->pipeline, device->bus);
    {
        const std::lock_guard lock(next->mutex);
        next->warmingUp = false;
    }
    return device;
}

std::unique_ptr<GstMediaPlayer::Device> prepareDevice(const std::string& path, const std::string& audioSink,
                                                      const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                      const std::shared_ptr<ListenerSlot>& trackChange,
                                                      const std::shared_ptr<NextTrack>& next,
                                                      GstMediaPlayer::SpareSink* spare,
                                                      std::unique_ptr<GstMediaPlayer::Device> reuse)
{
    startGStreamer();
    std::unique_ptr<GstMediaPlayer::Device> device = std::move(reuse);
    if (device) {
        resetPipeline(*device);
    } else {
        device = std::make_unique<GstMediaPlayer::Device>();
        device->next = next;
    }
    checkMediaFile(path);
    if (!device->pipeline)
        buildPipeline(*device, audioSink, endOfMedia, trackChange, spare);
    prerollFile(*device, path);
    return device;
}

} // namespace pelmo
