#include "media/gst_media_player.h"

#include "base/error.h"
#include "media/gst_support.h"
#include "media/mp3_probe.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace pelmo {

namespace {

// A local file opens within a few seconds or not at all.
constexpr GstClockTime kOpenTimeout = 3 * GST_SECOND;
constexpr GstClockTime kTeardownBound = 2 * GST_SECOND;
constexpr std::chrono::milliseconds kOfferWait{3000};
constexpr const char* kUnknownError = "原因不明のエラー";
constexpr const char* kNoSoundOutput = "サウンド出力を開けません";
constexpr const char* kOpenTookTooLong = "ファイルを開く処理が時間内に終わりませんでした";
// GStreamer may post the first error just after the state change fails.
constexpr GstClockTime kErrorGrace = 200 * GST_MSECOND;
// Audio only; no software volume element, as nothing sets a volume.
constexpr int kPlayFlagAudio = 1 << 1;
// FluidSynth's default gain plays General MIDI at about -30 dBFS.
constexpr double kMidiGain = 1.0;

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

} // namespace

// A listener that other threads call: the end of the media (from every bus
// handler) and the end of a background open (from the worker).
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
    // The text of an error that came after the take and before the start.
    std::string failure;
};

namespace {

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

// Runs on the thread that posts the message: tells the end and the start of
// a taken file at once, and leaves the message on the bus for mode() to find.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* watch = static_cast<BusWatch*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        watch->ended->store(true);
        watch->notice->notify();
        break;
    case GST_MESSAGE_STREAM_START:
    case GST_MESSAGE_ERROR: {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START && GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(watch->pipeline))
            break;
        bool tell = false;
        {
            const std::lock_guard lock(watch->next->mutex);
            if (!watch->next->taken.empty() && !watch->next->started && watch->next->failure.empty()) {
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                    watch->next->failure = errorText(message);
                    if (watch->next->failure.empty())
                        watch->next->failure = kUnknownError;
                } else {
                    watch->next->started = true;
                }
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
    // A program that never names what follows is not waited for.
    if (next.offeredAfter.empty())
        return;
    // The program names what follows a file a moment after it starts; the
    // rest of this one plays meanwhile, from the queues.
    const std::uint64_t interruptions = next.interruptions;
    next.offer.wait_for(lock, kOfferWait, [&] {
        return next.offeredAfter == next.lastGiven || next.interruptions != interruptions;
    });
    if (next.offeredAfter != next.lastGiven || next.offered.empty())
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
}

} // namespace

struct GstMediaPlayer::Device {
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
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

    // The position, or the seek's target while the pipeline gets there.
    std::int32_t currentPosition()
    {
        if (seekTarget && gst_element_get_state(pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC)
            return *seekTarget;
        gint64 ns = 0;
        if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns))
            return seekTarget.value_or(0);
        seekTarget.reset();
        return std::min(toMilliseconds(ns), length);
    }

    ~Device()
    {
        interruptOfferWait();
        releasePipeline(pipeline, bus, kTeardownBound);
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
        while (MessagePtr m{gst_bus_pop_filtered(
                   bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))}) {
            const bool eos = GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_EOS;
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

    // Neither waits: GStreamer finishes the change on its own threads.
    void pausePipeline() { gst_element_set_state(pipeline, GST_STATE_PAUSED); }

    // A seek or stop after the pipeline took the next file and before that
    // started: the pipeline would play it at the stream's end whatever came
    // between, so it starts the open file afresh, paused, and the file is
    // offered again. The one wait of this device outside an open, bounded,
    // and only in the last moments of a track.
    void dropTakenNext()
    {
        {
            const std::lock_guard lock(next->mutex);
            if (next->taken.empty() || next->started)
                return;
            next->offered = std::move(next->taken);
            next->offeredAfter = path;
            next->lastGiven = path;
            next->taken.clear();
            next->failure.clear();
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

// One thread that opens files and tears pipelines down, in the order asked,
// so that neither waits on the caller's thread. Its destructor finishes
// what was asked (each job is bounded) before it returns.
class GstMediaPlayer::Worker {
public:
    Worker() : thread_([this] { run(); }) {}
    ~Worker()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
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

// An open on its way: the worker fills it in, the caller takes it.
struct GstMediaPlayer::Opening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool dropped = false;
    std::unique_ptr<Device> device;
    std::string failure;
};

namespace {

// Builds a pipeline for `path` and prerolls it: the device, stopped at 0,
// or a throw with the media layer's text.
std::unique_ptr<GstMediaPlayer::Device> prepareDevice(const std::string& path, const std::string& audioSink,
                                                      const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                      const std::shared_ptr<ListenerSlot>& trackChange,
                                                      const std::shared_ptr<NextTrack>& next,
                                                      GstMediaPlayer::SpareSink* spare);

} // namespace

GstMediaPlayer::GstMediaPlayer(std::string audioSink)
    : audioSink_(std::move(audioSink)), endOfMedia_(std::make_shared<ListenerSlot>()),
      openListener_(std::make_shared<ListenerSlot>()), trackChange_(std::make_shared<ListenerSlot>()),
      spare_(std::make_shared<SpareSink>()), worker_(std::make_unique<Worker>())
{
    // GStreamer starts now, off the caller's thread, with the plugins and
    // the sound output a play needs, so that the first play waits for none.
    worker_->post([spare = spare_, desktopOutput = audioSink_.empty()] {
        startGStreamer();
        preloadPlugins();
        if (desktopOutput)
            spare->refill();
    });
}

GstMediaPlayer::~GstMediaPlayer()
{
    close();
    worker_.reset();
}

void GstMediaPlayer::setEndOfMediaListener(std::function<void()> listener)
{
    const std::lock_guard lock(endOfMedia_->mutex);
    endOfMedia_->listener = std::move(listener);
}

void GstMediaPlayer::setOpenListener(std::function<void()> listener)
{
    const std::lock_guard lock(openListener_->mutex);
    openListener_->listener = std::move(listener);
}

void GstMediaPlayer::setTrackChangeListener(std::function<void()> listener)
{
    const std::lock_guard lock(trackChange_->mutex);
    trackChange_->listener = std::move(listener);
}

void GstMediaPlayer::setNextFile(std::string path)
{
    if (!next_)
        return;
    const std::shared_ptr<NextTrack> next = next_;
    const std::lock_guard lock(next->mutex);
    next->offered = path;
    next->offeredAfter = fileName();
    next->offer.notify_all();
    if (path.empty() || path == next->measuredFile)
        return;
    // Where playbin can only estimate the length, it is measured now, so
    // that the change shows the right total time at once.
    worker_->post([next, path] {
        const std::int32_t length = classifyMp3File(path) == Mp3Kind::WithoutFrameCount ? measureMp3Length(path) : 0;
        const std::lock_guard lock(next->mutex);
        next->measuredFile = path;
        next->measuredLength = length;
    });
}

bool GstMediaPlayer::takeTrackChange()
{
    if (!device_)
        return false;
    device_->drainBus();
    std::string path;
    std::string failure;
    std::int32_t measured = 0;
    {
        const std::lock_guard lock(device_->next->mutex);
        NextTrack& next = *device_->next;
        if (next.failure.empty() && !next.started)
            return false;
        path = std::move(next.taken);
        failure = std::move(next.failure);
        measured = next.takenLength;
        next.taken.clear();
        next.failure.clear();
        next.started = false;
    }
    setFileName(path);
    if (!failure.empty()) {
        close();
        throw Error(failure);
    }
    device_->path = path;
    device_->seekTarget.reset();
    device_->atEnd = false;
    gint64 duration = 0;
    device_->length = gst_element_query_duration(device_->pipeline, GST_FORMAT_TIME, &duration) ? toMilliseconds(duration) : 0;
    if (measured > 0)
        device_->length = measured;
    return true;
}

void GstMediaPlayer::requireDevice() const
{
    if (!device_)
        throw noDeviceError();
}

void GstMediaPlayer::startOpen()
{
    close();
    auto opening = std::make_shared<Opening>();
    opening_ = opening;
    next_ = std::make_shared<NextTrack>();
    next_->lastGiven = fileName();
    worker_->post([opening, path = fileName(), sink = audioSink_, endOfMedia = endOfMedia_,
                   listener = openListener_, trackChange = trackChange_, next = next_, spare = spare_] {
        std::unique_ptr<Device> device;
        std::string failure;
        try {
            device = prepareDevice(path, sink, endOfMedia, trackChange, next, spare.get());
        } catch (const std::exception& e) {
            failure = *e.what() ? e.what() : kUnknownError;
        }
        {
            const std::lock_guard lock(opening->mutex);
            if (!opening->dropped) {
                opening->device = std::move(device);
                opening->failure = std::move(failure);
            }
            opening->done = true;
        }
        opening->finished.notify_all();
        // A dropped open's pipeline goes here, on this thread.
        device.reset();
        listener->notify();
        // The next play's sound output, opened while this one plays.
        if (sink.empty())
            spare->refill();
    });
}

bool GstMediaPlayer::openDone()
{
    if (!opening_)
        return true;
    const std::lock_guard lock(opening_->mutex);
    return opening_->done;
}

void GstMediaPlayer::waitForOpen()
{
    if (!opening_)
        return;
    std::unique_lock lock(opening_->mutex);
    opening_->finished.wait(lock, [this] { return opening_->done; });
}

void GstMediaPlayer::finishOpen()
{
    if (!opening_)
        return;
    const std::shared_ptr<Opening> opening = std::move(opening_);
    const std::lock_guard lock(opening->mutex);
    if (!opening->failure.empty())
        throw Error(opening->failure);
    device_ = std::move(opening->device);
}

void GstMediaPlayer::close()
{
    if (next_) {
        {
            const std::lock_guard lock(next_->mutex);
            ++next_->interruptions;
        }
        next_->offer.notify_all();
        next_.reset();
    }
    if (opening_) {
        const std::lock_guard lock(opening_->mutex);
        opening_->dropped = true;
        // Finished but not taken: the worker tears it down below.
        if (opening_->device)
            disposeOfDevice(std::move(opening_->device));
    }
    opening_.reset();
    if (device_)
        disposeOfDevice(std::move(device_));
}

void GstMediaPlayer::disposeOfDevice(std::unique_ptr<Device> device)
{
    auto shared = std::make_shared<std::unique_ptr<Device>>(std::move(device));
    worker_->post([shared] { shared->reset(); });
}

namespace {

std::unique_ptr<GstMediaPlayer::Device> prepareDevice(const std::string& path, const std::string& audioSink,
                                                      const std::shared_ptr<ListenerSlot>& endOfMedia,
                                                      const std::shared_ptr<ListenerSlot>& trackChange,
                                                      const std::shared_ptr<NextTrack>& next,
                                                      GstMediaPlayer::SpareSink* spare)
{
    startGStreamer();
    checkMediaFile(path);
    auto device = std::make_unique<GstMediaPlayer::Device>();
    device->path = path;
    device->next = next;

    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
        const std::string text = error && error->message ? error->message : kUnknownError;
        g_clear_error(&error);
        throw Error(text);
    }
    device->pipeline = gst_element_factory_make("playbin", nullptr);
    if (!device->pipeline) {
        g_free(uri);
        throw Error(kUnknownError);
    }
    gst_object_ref_sink(device->pipeline);
    g_object_set(device->pipeline, "uri", uri, "flags", kPlayFlagAudio, nullptr);
    g_free(uri);
    GstElement* sink = nullptr;
    if (!audioSink.empty()) {
        // A sink chosen by the caller is taken as it is, unchecked.
        sink = gst_parse_bin_from_description(audioSink.c_str(), TRUE, &error);
        g_clear_error(&error);
    } else if (!(sink = spare->take()) && !(sink = openSoundOutput())) {
        throw Error(kNoSoundOutput);
    }
    if (sink)
        g_object_set(device->pipeline, "audio-sink", sink, nullptr);
    if (sink && audioSink.empty())
        gst_object_unref(sink);
    g_signal_connect(device->pipeline, "element-setup", G_CALLBACK(onElementSetup), nullptr);
    g_signal_connect_data(device->pipeline, "about-to-finish", G_CALLBACK(onAboutToFinish),
                          new std::shared_ptr<NextTrack>(device->next),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<NextTrack>*>(data); },
                          GConnectFlags{});
    device->bus = gst_element_get_bus(device->pipeline);
    gst_bus_set_sync_handler(device->bus, onBusMessage,
                             new BusWatch{endOfMedia, device->ended, device->next, trackChange, device->pipeline},
                             [](gpointer data) { delete static_cast<BusWatch*>(data); });

    // Preroll: the file is open, stopped at 0, once the pipeline has paused.
    const GstStateChangeReturn change = gst_element_set_state(device->pipeline, GST_STATE_PAUSED);
    std::string failure;
    if (change == GST_STATE_CHANGE_FAILURE) {
        MessagePtr m(gst_bus_timed_pop_filtered(device->bus, kErrorGrace, GST_MESSAGE_ERROR));
        failure = m ? errorText(m.get()) : "";
        if (failure.empty())
            failure = kUnknownError;
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        MessagePtr m(gst_bus_timed_pop_filtered(
            device->bus, kOpenTimeout,
            static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!m)
            failure = kOpenTookTooLong;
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
    device->length = known ? toMilliseconds(duration) : 0;
    if (!known || classifyMp3File(path) == Mp3Kind::WithoutFrameCount) {
        // Without a frame count playbin only estimates an MP3's length from
        // its first frames, which is wrong when the bitrate varies.
        if (const std::int32_t measured = measureMp3Length(path); measured > 0)
            device->length = measured;
    }
    return device;
}

} // namespace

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
    return device_->currentPosition();
}

void GstMediaPlayer::setPosition(std::int32_t ms)
{
    requireDevice();
    device_->drainBus();
    device_->dropTakenNext();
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
    device_->dropTakenNext();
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
