// The jobs that carry out the owner's commands on the device's thread:
// building the pipeline, opening, playing, seeking, restarting the open
// file and moving to a new sound output.

#include "media/gst_device.h"

#include "media/warm_up.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pelmo {

namespace {

// A paused pipeline plays again without a preroll: at once.
constexpr GstClockTime kResumeBound = 200 * GST_MSECOND;

} // namespace

// Jobs on the device's thread.

void GstDevice::prepare()
{
    startGStreamer();
    preloadPlugins();
    try {
        build();
    } catch (const std::exception&) {
        // No sound output now: the first open tries again, and says so.
        return;
    }
    if (setup_.warmUp) {
        {
            const std::lock_guard lock(handover_->mutex);
            handover_->warmingUp = handover_->waiting = true;
        }
        warmUpPipeline(pipeline_.playbin, pipeline_.bus);
        const std::lock_guard lock(handover_->mutex);
        handover_->warmingUp = handover_->waiting = false;
    }
    if (setup_.audioSink.empty())
        setup_.spare->refill();
}

Pipeline GstDevice::make()
{
    Pipeline built = buildPipeline(setup_.audioSink, *setup_.spare, handover_);
    gst_element_set_state(built.playbin, GST_STATE_READY);
    return built;
}

void GstDevice::goLive(Pipeline pipeline)
{
    // A pipeline plays at the volume the last one had (one kept aside missed
    // the changes since), set before it is live: the owner hears of no change.
    const double volume = volume_.load();
    g_object_set(pipeline.playbin, "volume", volume * volume * volume, nullptr);
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->live = pipeline.id;
    }
    const std::lock_guard lock(pipelineMutex_);
    pipeline_ = pipeline;
}

void GstDevice::build()
{
    goLive(make());
    dead_ = false;
}

void GstDevice::release()
{
    Pipeline gone;
    {
        const std::lock_guard lock(pipelineMutex_);
        gone = std::exchange(pipeline_, {});
    }
    if (gone)
        releasePipeline(gone);
}

void GstDevice::dropKept()
{
    for (Pipeline* kept : {&standby_, &retired_})
        if (*kept)
            releasePipeline(*kept);
}

void GstDevice::takeStandby(bool sounding)
{
    Pipeline open = pipeline_;
    // Not heard from now on; it is stopped once the new one sounds. One at
    // its end is silent already, and left as it is: a stream that pauses
    // as another starts holds the new one's first sound as one that goes.
    if (sounding)
        gst_element_set_state(open.playbin, GST_STATE_PAUSED);
    goLive(std::exchange(standby_, {}));
    retired_ = open;
}

void GstDevice::setAside()
{
    if (retired_) {
        gst_element_set_state(retired_.playbin, GST_STATE_READY);
        gst_bus_set_flushing(retired_.bus, TRUE);
        gst_bus_set_flushing(retired_.bus, FALSE);
        if (standby_)
            releasePipeline(retired_);
        else
            standby_ = std::exchange(retired_, {});
    } else if (!standby_ && pipeline_ && !dead_) {
        try {
            standby_ = make();
            // As the first pipeline was at start, on nothing heard: its
            // threads tell nothing while it is not live.
            warmUpPipeline(standby_.playbin, standby_.bus);
        } catch (const std::exception&) {
            // No second output now: opens wait for the open one to stop.
        }
    }
    if (setup_.audioSink.empty())
        setup_.spare->refill();
}

void GstDevice::doOpen(const std::string& path, std::uint64_t open, std::uint64_t command, std::uint64_t serial)
{
    // A later open is on its way: this one would never be shown.
    if (latestOpen_.load() > open)
        return;
    open_ = open;
    command_ = command;
    disarm();
    path_.clear();
    length_.store(0);
    const bool sounding = std::exchange(playing_, false);
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->startOver(serial);
    }
    std::string failure;
    std::int32_t length = 0;
    // A connected output may have lost its server while nothing played (its
    // sink then fails without a word): once more on a new pipeline and output.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = pipeline_ && !dead_;
        failure.clear();
        try {
            if (reused && standby_ && GST_STATE_TARGET(pipeline_.playbin) > GST_STATE_READY)
                takeStandby(sounding);
            else if (reused)
                gst_element_set_state(pipeline_.playbin, GST_STATE_READY);
            else if (standby_ && !dead_)
                goLive(std::exchange(standby_, {}));
            else {
                release();
                build();
            }
            {
                const std::lock_guard lock(handover_->mutex);
                // Again: what the pipeline told while it stopped is stale.
                handover_->startOver(serial);
                handover_->openingFresh = true;
            }
            length = prerollFile(pipeline_, *handover_, path);
        } catch (const std::exception& e) {
            failure = *e.what() ? e.what() : kUnknownError;
        }
        {
            const std::lock_guard lock(handover_->mutex);
            handover_->openingFresh = false;
        }
        if (failure.empty() || !reused || !setup_.audioSink.empty()
            || (failure != kNoSoundOutput && failure != kUnknownError))
            break;
        setup_.spare->discard();
        dropKept();
        dead_ = true;
    }
    if (!failure.empty()) {
        // A pipeline that failed to preroll may keep what it plugged for
        // the file: the next open builds a new one.
        release();
        push(DeviceEvent::Kind::OpenFailed, failure);
    } else {
        path_ = path;
        length_.store(length);
        settled_.store(command);
        push(DeviceEvent::Kind::OpenDone, {}, path, length);
    }
    // Once the play that follows sounds: the pipeline replaced is stopped,
    // and the next pipeline's sound output opened while this one plays.
    setAsideSoon();
}

void GstDevice::doPlay()
{
    if (path_.empty())
        return;
    if (dead_) {
        doPlayOnNewOutput(lostAt_);
        return;
    }
    gst_element_set_state(pipeline_.playbin, GST_STATE_PLAYING);
    playing_ = true;
    if (boundary_.armed) {
        // The moment of the boundary is counted from the new base time.
        gst_element_get_state(pipeline_.playbin, nullptr, nullptr, kResumeBound);
        schedule();
    }
}

void GstDevice::doSeek(std::int32_t ms, std::uint64_t command)
{
    command_ = command;
    if (dead_)
        lostAt_ = std::clamp(ms, 0, length_.load());
    if (!dead_ && !path_.empty()) {
        const std::int32_t target = std::clamp(ms, 0, length_.load());
        // Once playbin has switched to the follower (up to a second before
        // its sound reaches the output), a seek would go there: with a
        // follower taken, the open file starts afresh, and takes the named
        // one again at its end.
        if (followerTaken())
            restore(target);
        else
            seekPipeline(target);
        disarm();
        playing_ = false;
    }
    settled_.store(command);
}

void GstDevice::seekPipeline(std::int32_t ms)
{
    gst_element_set_state(pipeline_.playbin, GST_STATE_PAUSED);
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->waiting = true;
    }
    const gboolean sent = gst_element_seek_simple(
        pipeline_.playbin, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        static_cast<gint64>(ms) * GST_MSECOND);
    static_cast<void>(settle(pipeline_, *handover_, sent ? GST_STATE_CHANGE_ASYNC : GST_STATE_CHANGE_SUCCESS, path_));
}

void GstDevice::restore(std::int32_t at)
{
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->restart();
    }
    gst_element_set_state(pipeline_.playbin, GST_STATE_READY);
    try {
        static_cast<void>(prerollFile(pipeline_, *handover_, path_));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PelmoPlayer: %s: %s\n", path_.c_str(), e.what());
    }
    if (at > 0)
        seekPipeline(at);
}

void GstDevice::doRetake()
{
    if (dead_ || path_.empty())
        return;
    {
        const std::lock_guard lock(handover_->mutex);
        // Names for a file no longer playing come from an owner that has not
        // yet heard of the change: it names again once it has.
        if (handover_->taken.empty() || handover_->namedSerial != handover_->serial || handover_->takenAsNamed())
            return;
    }
    // Other files are named than the ones taken (an edit in the last
    // moments of a track): the open file plays on from where it is, and
    // the named ones are taken as it nears its end again. A short pause
    // rather than the wrong file heard.
    const std::int32_t at = std::max(position(), 0);
    disarm();
    restore(at);
    if (playing_)
        gst_element_set_state(pipeline_.playbin, GST_STATE_PLAYING);
}

void GstDevice::doPlayOnNewOutput(std::int32_t at)
{
    if (path_.empty())
        return;
    release();
    dropKept();
    try {
        build();
        {
            const std::lock_guard lock(handover_->mutex);
            handover_->startOver(handover_->serial);
        }
        static_cast<void>(prerollFile(pipeline_, *handover_, path_));
    } catch (const std::exception& e) {
        dead_ = true;
        push(DeviceEvent::Kind::OutputLost, *e.what() ? e.what() : kNoSoundOutput, {}, 0, at);
        return;
    }
    if (at > 0)
        seekPipeline(at);
    dead_ = false;
    doPlay();
}

} // namespace pelmo
