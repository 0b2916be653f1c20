#include "media/gst_media_player.h"

#include "base/error.h"
#include "media/gst_device.h"
#include "media/job_thread.h"
#include "media/mp3_probe.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace pelmo {

// An open on its way: the worker fills it in, the caller takes it.
struct GstMediaPlayer::Opening {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool dropped = false;
    std::unique_ptr<Device> device;
    std::string failure;
};

GstMediaPlayer::GstMediaPlayer(std::string audioSink)
    : audioSink_(std::move(audioSink)), endOfMedia_(std::make_shared<ListenerSlot>()),
      openListener_(std::make_shared<ListenerSlot>()), trackChange_(std::make_shared<ListenerSlot>()),
      spare_(std::make_shared<SpareSink>()), worker_(std::make_unique<JobThread>())
{
    // GStreamer starts now, off the caller's thread, with the plugins and
    // the sound output a play needs, so that the first play waits for none.
    prepared_ = std::make_shared<std::unique_ptr<Device>>();
    preparedNext_ = std::make_shared<NextTrack>();
    worker_->post([spare = spare_, sink = audioSink_, endOfMedia = endOfMedia_, trackChange = trackChange_,
                   next = preparedNext_, prepared = prepared_] {
        startGStreamer();
        preloadPlugins();
        try {
            *prepared = prepareIdleDevice(sink, endOfMedia, trackChange, next, spare.get());
        } catch (const std::exception&) {
            // No sound output now: the first play tries again, and says so.
        }
        if (sink.empty())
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

bool GstMediaPlayer::trackChangeComing()
{
    if (!device_)
        return false;
    const std::lock_guard lock(device_->next->mutex);
    return device_->next->started;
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
        if (next.failure.empty() && (!next.started || std::chrono::steady_clock::now() < next.heardAt))
            return false;
        path = std::move(next.taken);
        failure = std::move(next.failure);
        measured = next.takenLength;
        next.taken.clear();
        next.failure.clear();
        next.started = false;
        // Heard now: the tags are the new file's.
        next.currentTags = std::move(next.takenTags);
        next.takenTags = {};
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
    const std::lock_guard lock(device_->next->mutex);
    device_->next->currentLength = device_->length;
    return true;
}

void GstMediaPlayer::requireDevice() const
{
    if (!device_)
        throw noDeviceError();
}

void GstMediaPlayer::startOpen()
{
    // The open device's pipeline, with its sound output, is taken for the
    // new file: a play builds nothing when there was one before.
    auto reuse = std::make_shared<std::unique_ptr<Device>>(std::move(device_));
    close();
    auto opening = std::make_shared<Opening>();
    opening_ = opening;
    const bool takesPrepared = !*reuse && preparedNext_;
    if (*reuse) {
        // Its own record of what follows, which its threads hold, starts over.
        next_ = (*reuse)->next;
        const std::lock_guard lock(next_->mutex);
        next_->startOver();
    } else if (takesPrepared) {
        // The first play takes the pipeline made at start, on the worker.
        next_ = std::move(preparedNext_);
    } else {
        next_ = std::make_shared<NextTrack>();
    }
    next_->lastGiven = fileName();
    {
        const std::lock_guard lock(next_->mutex);
        next_->currentTags = {};
        next_->takenTags = {};
    }
    worker_->post([opening, path = fileName(), sink = audioSink_, endOfMedia = endOfMedia_,
                   listener = openListener_, trackChange = trackChange_, next = next_, spare = spare_, reuse,
                   prepared = takesPrepared ? prepared_ : nullptr] {
        std::unique_ptr<Device> device;
        std::string failure;
        if (prepared)
            *reuse = std::move(*prepared);
        try {
            device = prepareDevice(path, sink, endOfMedia, trackChange, next, spare.get(), std::move(*reuse));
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
    const std::string dropped = device_->dropTakenNext();
    if (device_->state == Mode::Playing || device_->atEnd) {
        device_->pausePipeline();
        if (device_->state == Mode::Playing)
            device_->state = Mode::Stopped;
    }
    device_->seek(ms);
    // The track goes on: what was to follow it still follows.
    if (!dropped.empty())
        device_->offerAgain(dropped);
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
    // Nothing follows a stop.
    (void)device_->dropTakenNext();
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

TrackTags GstMediaPlayer::tags()
{
    if (!device_)
        return {};
    const std::lock_guard lock(device_->next->mutex);
    return device_->next->currentTags;
}

} // namespace pelmo
