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

namespace {

// How long a closing device waits for its worker's last jobs.
constexpr std::chrono::milliseconds kWorkerEndBound{3000};

} // namespace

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
    // A file that hangs (a stalled network mount) can hold the worker in
    // GStreamer for minutes; a closing program does not wait for it. Past
    // the bound the worker is left to end with the process.
    if (!worker_->finishWithin(kWorkerEndBound))
        static_cast<void>(worker_.release());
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
    replaceTakenNext(path);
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

void GstMediaPlayer::replaceTakenNext(const std::string& path)
{
    // A playing file whose pipeline took another follower than `path` (an
    // edit in the last moments of a track) plays on from where it is, with
    // nothing taken: the new follower is taken as it nears its end again.
    // A short pause here rather than the wrong file heard.
    if (!device_ || device_->outputLost || device_->state != Mode::Playing)
        return;
    {
        const std::lock_guard lock(device_->next->mutex);
        if (device_->next->taken.empty() || device_->next->taken == path)
            return;
    }
    const std::int32_t at = device_->currentPosition();
    if (device_->dropTakenNext().empty())
        return;
    if (!path.empty())
        device_->offerAgain(path);
    device_->seek(at);
    gst_element_set_state(device_->pipeline, GST_STATE_PLAYING);
}

bool GstMediaPlayer::trackChangeComing()
{
    if (!device_ || device_->outputLost)
        return false;
    const std::lock_guard lock(device_->next->mutex);
    return device_->next->started;
}

bool GstMediaPlayer::takeTrackChange()
{
    if (!device_ || device_->outputLost)
        return false;
    drainBus();
    if (device_->outputLost)
        return false;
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
    // A pipeline whose sound output failed is not taken again.
    dropResume();
    if (device_ && device_->outputLost)
        disposeOfDevice(std::move(device_));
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
    {
        // The prepared pipeline's threads may be warming it up meanwhile.
        const std::lock_guard lock(next_->mutex);
        next_->lastGiven = fileName();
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
        const bool reused = *reuse != nullptr;
        try {
            device = prepareDevice(path, sink, endOfMedia, trackChange, next, spare.get(), std::move(*reuse));
        } catch (const std::exception& e) {
            failure = *e.what() ? e.what() : kUnknownError;
        }
        if (reused && sink.empty() && (failure == kNoSoundOutput || failure == kUnknownError)) {
            // The connected output may have lost its server while nothing
            // played (its sink then fails without a word); its pipeline is
            // gone now, and the spare, opened on the same server, goes too.
            // Once more on a new pipeline and output.
            if (GstElement* stale = spare->take())
                releasePipeline(stale, nullptr, kTeardownBound);
            {
                const std::lock_guard lock(next->mutex);
                next->taken.clear();
                next->started = false;
                next->failure.clear();
                next->missing = {};
                next->currentStarted = false;
            }
            try {
                device = prepareDevice(path, sink, endOfMedia, trackChange, next, spare.get(), nullptr);
                failure.clear();
            } catch (const std::exception& e) {
                failure = *e.what() ? e.what() : kUnknownError;
            }
        }
        const bool outputFailed = failure == kNoSoundOutput;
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
        // A sound output that failed (its server went away while nothing
        // played) took the spare one with it: a fresh one is opened below.
        if (GstElement* stale = outputFailed ? spare->take() : nullptr)
            releasePipeline(stale, nullptr, kTeardownBound);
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
    dropResume();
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

void GstMediaPlayer::drainBus()
{
    device_->drainBus();
    if (!std::exchange(device_->outputJustLost, false))
        return;
    // The dead pipeline goes at once, and the spare output, opened on the
    // same server, with it: the sound outputs of this process share one
    // connection to a server while any of them is open, and a new one would
    // find the dead connection.
    auto dead = std::make_unique<Device>();
    dead->next = device_->next;
    dead->pipeline = std::exchange(device_->pipeline, nullptr);
    dead->bus = std::exchange(device_->bus, nullptr);
    disposeOfDevice(std::move(dead));
    if (GstElement* stale = spare_->take())
        worker_->post([stale] { releasePipeline(stale, nullptr, kTeardownBound); });
}

void GstMediaPlayer::startResume()
{
    if (resume_)
        return;
    Device& lost = *device_;
    // A play at the end starts again from 0, as on any device.
    if (lost.lostAt >= lost.length)
        lost.lostAt = 0;
    lost.state = Mode::Playing;
    // The new pipeline keeps its own record of what follows, told what the
    // program named to follow this file.
    auto next = std::make_shared<NextTrack>();
    next->lastGiven = lost.path;
    if (next_) {
        {
            const std::lock_guard lock(next_->mutex);
            next->offered = next_->offered;
            next->offeredAfter = next_->offeredAfter;
            ++next_->interruptions;
        }
        next_->offer.notify_all();
    }
    next_ = next;
    auto resume = std::make_shared<Opening>();
    resume_ = resume;
    worker_->post([resume, path = lost.path, at = lost.lostAt, sink = audioSink_, endOfMedia = endOfMedia_,
                   trackChange = trackChange_, next, spare = spare_] {
        std::unique_ptr<Device> device;
        std::string failure;
        try {
            device = prepareDevice(path, sink, endOfMedia, trackChange, next, spare.get(), nullptr);
            if (at > 0) {
                device->seek(at);
                gst_element_get_state(device->pipeline, nullptr, nullptr, kOpenTimeout);
            }
        } catch (const std::exception& e) {
            failure = *e.what() ? e.what() : kUnknownError;
        }
        {
            const std::lock_guard lock(resume->mutex);
            if (!resume->dropped) {
                if (device) {
                    gst_element_set_state(device->pipeline, GST_STATE_PLAYING);
                    device->state = Mode::Playing;
                }
                resume->device = std::move(device);
                resume->failure = std::move(failure);
            }
            resume->done = true;
        }
        device.reset();
        if (sink.empty())
            spare->refill();
    });
}

void GstMediaPlayer::settleResume()
{
    if (!resume_)
        return;
    std::unique_ptr<Device> device;
    std::string failure;
    {
        const std::lock_guard lock(resume_->mutex);
        if (!resume_->done)
            return;
        device = std::move(resume_->device);
        failure = std::move(resume_->failure);
    }
    resume_.reset();
    if (device) {
        disposeOfDevice(std::move(device_));
        device_ = std::move(device);
    } else {
        device_->state = Mode::Stopped;
        device_->failure = std::move(failure);
    }
}

void GstMediaPlayer::dropResume()
{
    if (!resume_)
        return;
    {
        const std::lock_guard lock(resume_->mutex);
        resume_->dropped = true;
        if (resume_->device)
            disposeOfDevice(std::move(resume_->device));
    }
    resume_.reset();
}

std::string GstMediaPlayer::takeFailure()
{
    if (!device_)
        return {};
    settleResume();
    drainBus();
    return std::exchange(device_->failure, {});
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
    settleResume();
    drainBus();
    if (device_->outputLost)
        return device_->lostAt;
    if (device_->atEnd)
        return device_->length;
    return device_->currentPosition();
}

void GstMediaPlayer::setPosition(std::int32_t ms)
{
    requireDevice();
    settleResume();
    drainBus();
    if (device_->outputLost) {
        dropResume();
        device_->lostAt = std::clamp(ms, 0, device_->length);
        if (device_->state == Mode::Playing)
            device_->state = Mode::Stopped;
        return;
    }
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
    settleResume();
    drainBus();
    if (device_->outputLost) {
        startResume();
        return;
    }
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
    settleResume();
    drainBus();
    if (device_->outputLost) {
        if (device_->state == Mode::Playing) {
            dropResume();
            device_->state = Mode::Paused;
        } else if (device_->state == Mode::Paused) {
            startResume();
        }
        return;
    }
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
    settleResume();
    drainBus();
    if (device_->outputLost) {
        dropResume();
        device_->state = Mode::Stopped;
        return;
    }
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
    settleResume();
    drainBus();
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
