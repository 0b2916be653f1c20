#pragma once
// The parts of the GStreamer device that its pipelines' threads share with
// it: the listeners, the file that follows without a pause, one open
// pipeline, the spare sound output, and the building of a pipeline.

#include "media/gst_media_player.h"
#include "media/gst_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pelmo {

// A local file opens within a few seconds or not at all.
constexpr GstClockTime kOpenTimeout = 3 * GST_SECOND;
constexpr GstClockTime kTeardownBound = 2 * GST_SECOND;
constexpr std::chrono::milliseconds kOfferWait{3000};
constexpr const char* kUnknownError = "原因不明のエラー";
constexpr const char* kOutputLost = "サウンド出力との接続が切れました";
constexpr const char* kNoSoundOutput = "サウンド出力を開けません";

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
inline void unrefMessage(GstMessage* m) { gst_message_unref(m); }
using MessagePtr = std::unique_ptr<GstMessage, Deleter<GstMessage, unrefMessage>>;

// A listener that other threads call: the end of the media and the start
// of a file that followed without a pause (from the bus handlers), the end
// of a background open (from the worker).
struct ListenerSlot {
    std::mutex mutex;
    std::function<void()> listener;

    void notify()
    {
        const std::lock_guard lock(mutex);
        if (listener)
            listener();
    }
};

// The file that follows the playing one without a pause: named by the
// program, taken by the pipeline as the playing file nears its end, then
// started. Shared by the device and the pipeline's streaming threads.
struct NextTrack {
    std::mutex mutex;
    // The program's word on what follows `offeredAfter` (a file, or "" for
    // none), and its signal: a short file nears its end as soon as it opens,
    // and a taken one may near its end before the program has seen it start.
    std::condition_variable offer;
    std::string offeredAfter;
    std::string offered;
    // The file the pipeline was last given: the one that nears its end next.
    std::string lastGiven;
    // Counts what must not be waited for: a drop or the device's end.
    std::uint64_t interruptions = 0;
    // The length of `measuredFile`, measured ahead where playbin cannot tell it.
    std::string measuredFile;
    std::int32_t measuredLength = 0;
    std::string taken;
    std::int32_t takenLength = 0;
    bool started = false;
    // Whether the file the pipeline plays has announced its own start: the
    // next start after it is the taken file's. A short file can be taken
    // before the file it follows has announced itself.
    bool currentStarted = false;
    // The length of the file the pipeline plays, and when the taken file
    // that started will be heard: the sound output holds what came before
    // it for a while yet.
    std::int32_t currentLength = 0;
    std::chrono::steady_clock::time_point heardAt{};
    // Set while an open reads the length of the file it opens: once the
    // pipeline has the file that follows, it answers for that one, so none
    // is given until the open has read it.
    bool opening = false;
    // Set while the pipeline plays silence to warm up, before its first file.
    bool warmingUp = false;

    // The tags the sound output has met in the stream: of the file it
    // plays, and of the taken file once that has started.
    TrackTags currentTags;
    TrackTags takenTags;

    // For another file on the same pipeline; the caller holds the mutex.
    void startOver()
    {
        currentTags = {};
        takenTags = {};
        offeredAfter.clear();
        offered.clear();
        lastGiven.clear();
        taken.clear();
        takenLength = 0;
        started = false;
        failure.clear();
        missing = {};
        currentStarted = false;
        currentLength = 0;
        ++interruptions;
        offer.notify_all();
    }
    // The text of an error that came after the take and before the start.
    std::string failure;
    // The decoders the file being opened or taken lacks, as the pipeline's
    // threads report them before its error.
    MissingDecoders missing;
};

// The text a failed open or take shows for the first error of `path`: ours
// for a file that holds no sound, one nothing here decodes, one that cannot be
// read and a sound output that fails; else the media layer's. The media
// layer's own text goes to stderr whenever it is not shown.
std::string failureText(GstMessage* error, const std::string& path, const MissingDecoders& missing);

struct GstMediaPlayer::Device {
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    // The pipeline's sound output: asked for the position directly, rather
    // than through every bin above it.
    GstElement* output = nullptr;
    std::string path;
    std::shared_ptr<NextTrack> next;
    std::int32_t length = 0;
    // What the program last asked for; the end of the media turns Playing
    // into Stopped with atEnd set.
    Mode state = Mode::Stopped;
    bool atEnd = false;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    bool endTakenFromFlag = false;
    // Where the last seek goes, until the pipeline has prerolled there: a
    // position query in between would give the old place or nothing.
    std::optional<std::int32_t> seekTarget;
    // The sound output failed (its server went away, its device was
    // unplugged): the pipeline is dead, and goes. The device then stands
    // where the sound ended (`lostAt`, or where a seek put it since) until a
    // play builds it anew on a fresh output.
    bool outputLost = false;
    bool outputJustLost = false;
    std::int32_t lostAt = 0;
    // What stopped the playing media by itself, for the program to say once.
    std::string failure;

    // The position, or the seek's target while the pipeline gets there.
    std::int32_t currentPosition()
    {
        if (seekTarget && gst_element_get_state(pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC)
            return *seekTarget;
        gint64 ns = 0;
        if (!gst_element_query_position(output ? output : pipeline, GST_FORMAT_TIME, &ns))
            return seekTarget.value_or(0);
        seekTarget.reset();
        return std::min(toMilliseconds(ns), length);
    }

    ~Device()
    {
        interruptOfferWait();
        releasePipeline(pipeline, bus, kTeardownBound);
        if (output)
            gst_object_unref(output);
    }

    void interruptOfferWait()
    {
        {
            const std::lock_guard lock(next->mutex);
            ++next->interruptions;
        }
        next->offer.notify_all();
    }

    // Takes every queued message; notices the end of the media. An end is
    // seen once: from its message, or from the flag when the message has
    // not reached the queue yet (its message is then passed over).
    void drainBus()
    {
        if (outputLost)
            return;
        while (MessagePtr m{gst_bus_pop_filtered(
                   bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))}) {
            const bool eos = GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_EOS;
            if (!eos && GST_OBJECT_FLAG_IS_SET(GST_MESSAGE_SRC(m.get()), GST_ELEMENT_FLAG_SINK)) {
                loseOutput(m.get());
                return;
            }
            if (eos && endTakenFromFlag) {
                endTakenFromFlag = false;
                continue;
            }
            if (eos)
                ended->store(false);
            if (state == Mode::Playing) {
                state = Mode::Stopped;
                atEnd = eos;
            }
        }
        if (ended->exchange(false)) {
            endTakenFromFlag = true;
            if (state == Mode::Playing) {
                state = Mode::Stopped;
                atEnd = true;
            }
        }
    }

    void loseOutput(GstMessage* error)
    {
        lostAt = atEnd ? length : currentPosition();
        outputLost = true;
        outputJustLost = true;
        GError* e = nullptr;
        gst_message_parse_error(error, &e, nullptr);
        std::fprintf(stderr, "PelmoPlayer: %s\n", e && e->message ? e->message : kUnknownError);
        g_clear_error(&e);
        // A pause or a stop is not disturbed: their next play finds a new output.
        if (state == Mode::Playing) {
            state = Mode::Stopped;
            failure = kOutputLost;
        }
    }

    // Neither waits: GStreamer finishes the change on its own threads.
    void pausePipeline() { gst_element_set_state(pipeline, GST_STATE_PAUSED); }

    // A seek or stop after the pipeline took the next file and before the
    // change is taken (the file may have started in the stream already, not
    // yet heard): the pipeline would play it whatever came between, so it
    // starts the open file afresh, paused, with nothing to follow; gives the
    // file it had taken ("" when none), for a seek to offer again once it is
    // done. The one wait of this device outside an open, bounded, and only
    // in the last moments of a track.
    std::string dropTakenNext()
    {
        std::string taken;
        {
            const std::lock_guard lock(next->mutex);
            if (next->taken.empty())
                return {};
            taken = std::move(next->taken);
            next->taken.clear();
            next->started = false;
            next->offered.clear();
            next->offeredAfter = path;
            next->lastGiven = path;
            next->failure.clear();
            next->currentStarted = false;
            next->takenTags = {};
        }
        interruptOfferWait();
        gst_element_set_state(pipeline, GST_STATE_READY);
        if (gchar* uri = gst_filename_to_uri(path.c_str(), nullptr)) {
            g_object_set(pipeline, "uri", uri, nullptr);
            g_free(uri);
        }
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        gst_element_get_state(pipeline, nullptr, nullptr, kOpenTimeout);
        gst_bus_set_flushing(bus, TRUE);
        gst_bus_set_flushing(bus, FALSE);
        ended->store(false);
        endTakenFromFlag = false;
        atEnd = false;
        return taken;
    }

    // Names `file` again to follow the open one.
    void offerAgain(const std::string& file)
    {
        {
            const std::lock_guard lock(next->mutex);
            next->offered = file;
            next->offeredAfter = path;
        }
        next->offer.notify_all();
    }

    void seek(std::int32_t ms)
    {
        const std::int32_t target = std::clamp(ms, 0, length);
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                static_cast<gint64>(target) * GST_MSECOND);
        seekTarget = target;
        atEnd = false;
    }
};

// A sound output opened ahead of the play that takes it, so that a play
// need not wait for the sound server's connection.
struct GstMediaPlayer::SpareSink {
    std::mutex mutex;
    GstElement* sink = nullptr;

    GstElement* take()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(sink, nullptr);
    }
    // Opens one if there is none; runs on the worker.
    void refill()
    {
        {
            const std::lock_guard lock(mutex);
            if (sink)
                return;
        }
        GstElement* opened = openSoundOutput();
        const std::lock_guard lock(mutex);
        if (!sink)
            sink = std::exchange(opened, nullptr);
        if (opened)
            releasePipeline(opened, nullptr, kTeardownBound);
    }
    ~SpareSink()
    {
        if (sink)
            releasePipeline(sink, nullptr, kTeardownBound);
    }
};

// A device with a pipeline and its sound output ready, and no file: made
// ahead of the first play, so that it builds nothing.
std::unique_ptr<GstMediaPlayer::Device> prepareIdleDevice(const std::string& audioSink,
                                                          const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                          const std::shared_ptr<ListenerSlot>& trackChange,
                                                          const std::shared_ptr<NextTrack>& next,
                                                          GstMediaPlayer::SpareSink* spare);

// Opens `path`: on the pipeline of `reuse` when given (its sound output
// stays connected), else on a new one. Gives the device, stopped at 0, or
// throws with the media layer's text (a reused device is then gone too).
std::unique_ptr<GstMediaPlayer::Device> prepareDevice(const std::string& path, const std::string& audioSink,
                                                      const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                      const std::shared_ptr<ListenerSlot>& trackChange,
                                                      const std::shared_ptr<NextTrack>& next,
                                                      GstMediaPlayer::SpareSink* spare,
                                                      std::unique_ptr<GstMediaPlayer::Device> reuse);


} // namespace pelmo
