#include "media/gst_device.h"

#include "media/warm_up.h"

#include <algorithm>
#include <utility>
#include <cstdio>

namespace pelmo {

namespace {

// No open of a local file takes this long: a job past it is held by a file
// that hangs, and the next open goes to a new device.
constexpr std::int64_t kStalledNs = 500'000'000;
// A paused pipeline plays again without a preroll: at once.
constexpr GstClockTime kResumeBound = 200 * GST_MSECOND;

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ClockTick {
    std::weak_ptr<GstDevice> device;
    std::uint64_t token;
    std::function<void(GstDevice&, std::uint64_t)> reached;
};

} // namespace

void EventQueue::push(DeviceEvent event)
{
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
    const std::lock_guard lock(listenerMutex_);
    if (listener_)
        listener_();
}

std::vector<DeviceEvent> EventQueue::take()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

void EventQueue::setListener(std::function<void()> listener)
{
    const std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

bool EventQueue::waitFor(const std::function<bool(const DeviceEvent&)>& done, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, bound, [&] { return std::any_of(events_.begin(), events_.end(), done); });
}

GstDevice::GstDevice(Setup setup)
    : setup_(std::move(setup)), thread_(std::make_shared<JobThread>()), handover_(std::make_shared<Handover>())
{
}

std::shared_ptr<GstDevice> GstDevice::start(Setup setup)
{
    std::shared_ptr<GstDevice> device(new GstDevice(std::move(setup)));
    // The pipeline's threads reach the device only while it lives.
    const std::weak_ptr<GstDevice> weak = device;
    const auto forward = [weak](std::function<void(GstDevice&)> job) {
        if (const std::shared_ptr<GstDevice> d = weak.lock())
            d->post(std::move(job));
    };
    Handover& handover = *device->handover_;
    handover.ended = [forward] { forward([](GstDevice& d) { d.onEnded(); }); };
    handover.failed = [forward](GstMessage* message) {
        std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
        forward([held](GstDevice& d) { d.onFailed(held.get()); });
    };
    handover.followerArrived = [forward](GstClockTime at, std::uint64_t serial) {
        forward([at, serial](GstDevice& d) { d.onFollowerArrived(at, serial); });
    };
    device->post([](GstDevice& d) { d.prepare(); });
    return device;
}

GstDevice::~GstDevice() = default;

void GstDevice::post(std::function<void(GstDevice&)> job)
{
    thread_->post([self = shared_from_this(), job = std::move(job)] {
        self->jobSince_.store(steadyNs());
        job(*self);
        self->jobSince_.store(0);
    });
}

void GstDevice::push(DeviceEvent::Kind kind, std::string text, std::string file, std::int32_t length, std::int32_t at)
{
    setup_.events->push({kind, open_, command_, std::move(text), std::move(file), length, at});
}

bool GstDevice::stalled() const
{
    const std::int64_t since = jobSince_.load();
    return since != 0 && steadyNs() - since > kStalledNs;
}

// Commands.

void GstDevice::open(std::string path, std::uint64_t open, std::uint64_t command, std::uint64_t serial)
{
    latestOpen_.store(open);
    post([path = std::move(path), open, command, serial](GstDevice& d) { d.doOpen(path, open, command, serial); });
}

void GstDevice::close(std::uint64_t command)
{
    post([command](GstDevice& d) {
        d.command_ = command;
        d.disarm();
        d.path_.clear();
        d.playing_ = false;
        if (d.pipeline_ && !d.dead_)
            gst_element_set_state(d.pipeline_.playbin, GST_STATE_READY);
    });
}

void GstDevice::play()
{
    post([](GstDevice& d) { d.doPlay(); });
}

void GstDevice::pause()
{
    post([](GstDevice& d) {
        if (d.dead_ || d.path_.empty())
            return;
        gst_element_set_state(d.pipeline_.playbin, GST_STATE_PAUSED);
        d.playing_ = false;
        d.unschedule();
    });
}

void GstDevice::stop(std::uint64_t command)
{
    post([command](GstDevice& d) {
        d.command_ = command;
        if (d.dead_ || d.path_.empty())
            return;
        // Nothing of the follower is heard after a stop.
        if (d.followerTaken())
            d.restore(0);
        d.disarm();
        gst_element_set_state(d.pipeline_.playbin, GST_STATE_PAUSED);
        d.playing_ = false;
    });
}

void GstDevice::seek(std::int32_t ms, std::uint64_t command)
{
    post([ms, command](GstDevice& d) { d.doSeek(ms, command); });
}

void GstDevice::playOnNewOutput(std::int32_t at)
{
    post([at](GstDevice& d) { d.doPlayOnNewOutput(at); });
}

void GstDevice::nameFollower(std::uint64_t serial, std::string path)
{
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->namedSerial = serial;
        handover_->named = path;
    }
    post([](GstDevice& d) { d.doRetake(); });
}

void GstDevice::retire(std::chrono::milliseconds bound)
{
    post([](GstDevice& d) {
        d.disarm();
        d.release();
    });
    // A device held by a file that hangs is left to end on its own.
    if (!thread_->finishWithin(bound))
        static_cast<void>(new std::shared_ptr<JobThread>(thread_));
}

// For the owner.

std::int32_t GstDevice::position() const
{
    const std::lock_guard lock(pipelineMutex_);
    if (!pipeline_)
        return -1;
    const std::int32_t length = length_.load();
    // The follower has reached the output: the open file ends when it is heard.
    if (const GstClockTime at = boundaryAt_.load(); GST_CLOCK_TIME_IS_VALID(at)) {
        const GstClockTime now = runningTime();
        if (GST_CLOCK_TIME_IS_VALID(now)) {
            const std::int32_t left = now >= at ? 0 : toMilliseconds(static_cast<gint64>(at - now));
            return std::max(length - left, 0);
        }
    }
    gint64 ns = 0;
    if (!gst_element_query_position(pipeline_.output ? pipeline_.output : pipeline_.playbin, GST_FORMAT_TIME, &ns))
        return -1;
    return std::min(toMilliseconds(ns), length);
}

TrackTags GstDevice::tags() const
{
    const std::lock_guard lock(handover_->mutex);
    return handover_->currentTags;
}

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

void GstDevice::build()
{
    Pipeline built = buildPipeline(setup_.audioSink, *setup_.spare, handover_);
    gst_element_set_state(built.playbin, GST_STATE_READY);
    const std::lock_guard lock(pipelineMutex_);
    pipeline_ = built;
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
    playing_ = false;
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
            if (reused)
                gst_element_set_state(pipeline_.playbin, GST_STATE_READY);
            else {
                release();
                build();
            }
            length = prerollFile(pipeline_, *handover_, path);
        } catch (const std::exception& e) {
            failure = *e.what() ? e.what() : kUnknownError;
        }
        if (failure.empty() || !reused || !setup_.audioSink.empty()
            || (failure != kNoSoundOutput && failure != kUnknownError))
            break;
        setup_.spare->discard();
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
    // The next pipeline's sound output, opened while this one plays.
    if (setup_.audioSink.empty())
        setup_.spare->refill();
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
        if (handover_->taken.empty()
            || (handover_->named == handover_->taken && handover_->namedSerial == handover_->serial))
            return;
    }
    // Another file is named than the one taken (an edit in the last moments
    // of a track): the open file plays on from where it is, and the named
    // one is taken as it nears its end again. A short pause rather than the
    // wrong file heard.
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

// News from the pipeline's threads.

void GstDevice::onEnded()
{
    if (dead_ || path_.empty())
        return;
    disarm();
    playing_ = false;
    push(DeviceEvent::Kind::Ended);
}

void GstDevice::onFailed(GstMessage* message)
{
    if (dead_ || path_.empty())
        return;
    if (GST_OBJECT_FLAG_IS_SET(GST_MESSAGE_SRC(message), GST_ELEMENT_FLAG_SINK)) {
        // The sound output failed (its server went away, its device was
        // unplugged): the pipeline is dead, and the spare output opened on
        // the same server with it.
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::fprintf(stderr, "PelmoPlayer: %s\n", error && error->message ? error->message : kUnknownError);
        g_clear_error(&error);
        const std::int32_t at = std::max(position(), 0);
        disarm();
        dead_ = true;
        release();
        setup_.spare->discard();
        // A pause or a stop is not disturbed: their next play finds a new output.
        lostAt_ = at;
        if (std::exchange(playing_, false))
            push(DeviceEvent::Kind::OutputLost, kOutputLost, {}, 0, at);
        return;
    }
    if (followerTaken()) {
        // The follower failed in the stream: the open file plays out what
        // the output holds of it, and ends then.
        MissingDecoders missing;
        std::string follower;
        {
            const std::lock_guard lock(handover_->mutex);
            missing = handover_->missing;
            follower = handover_->taken;
        }
        static_cast<void>(failureText(message, follower, missing));
        GstClockTime end = boundary_.armed ? boundary_.at : GST_CLOCK_TIME_NONE;
        if (const GstClockTime now = runningTime(); !boundary_.armed && GST_CLOCK_TIME_IS_VALID(now))
            end = now + static_cast<GstClockTime>(std::max(length_.load() - std::max(position(), 0), 0)) * GST_MSECOND;
        if (GST_CLOCK_TIME_IS_VALID(end)) {
            arm(false, end);
            if (playing_)
                schedule();
            return;
        }
    }
    static_cast<void>(failureText(message, path_, {}));
    gst_element_set_state(pipeline_.playbin, GST_STATE_PAUSED);
    disarm();
    playing_ = false;
    push(DeviceEvent::Kind::Halted);
}

void GstDevice::onFollowerArrived(GstClockTime at, std::uint64_t serial)
{
    {
        const std::lock_guard lock(handover_->mutex);
        if (dead_ || serial != handover_->serial || handover_->taken.empty())
            return;
    }
    // A follower that failed is not heard.
    if (boundary_.armed && !boundary_.followerHeard)
        return;
    arm(true, at);
    if (playing_)
        schedule();
}

void GstDevice::onBoundary(std::uint64_t token)
{
    if (!boundary_.armed || token != boundary_.token)
        return;
    const bool heard = boundary_.followerHeard;
    disarm();
    if (!heard) {
        playing_ = false;
        push(DeviceEvent::Kind::Ended);
        return;
    }
    std::string file;
    {
        const std::lock_guard lock(handover_->mutex);
        file = handover_->taken;
        handover_->followerHeard();
    }
    path_ = file;
    length_.store(queryLength(pipeline_, file));
    push(DeviceEvent::Kind::FollowerHeard, {}, file, length_.load());
}

// The boundary: the moment the open file's last sample has played.

bool GstDevice::followerTaken() const
{
    const std::lock_guard lock(handover_->mutex);
    return !handover_->taken.empty();
}

GstClockTime GstDevice::runningTime() const
{
    GstElement* playbin = pipeline_.playbin;
    if (GST_STATE(playbin) != GST_STATE_PLAYING)
        return gst_element_get_start_time(playbin);
    GstClock* clock = gst_element_get_clock(playbin);
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(playbin);
    return now >= base ? now - base : 0;
}

void GstDevice::arm(bool followerHeard, GstClockTime at)
{
    disarm();
    boundary_.armed = true;
    boundary_.followerHeard = followerHeard;
    boundary_.at = at;
    ++boundary_.token;
    boundaryAt_.store(at);
}

void GstDevice::schedule()
{
    if (!boundary_.armed || boundary_.wait || !pipeline_)
        return;
    GstClock* clock = gst_element_get_clock(pipeline_.playbin);
    if (!clock)
        return;
    boundary_.wait = gst_clock_new_single_shot_id(clock, gst_element_get_base_time(pipeline_.playbin) + boundary_.at);
    gst_object_unref(clock);
    auto* tick = new ClockTick{weak_from_this(), boundary_.token,
                               [](GstDevice& d, std::uint64_t token) { d.onBoundary(token); }};
    gst_clock_id_wait_async(
        boundary_.wait,
        [](GstClock*, GstClockTime time, GstClockID, gpointer data) -> gboolean {
            const auto* tick = static_cast<ClockTick*>(data);
            if (!GST_CLOCK_TIME_IS_VALID(time))
                return TRUE;
            if (const std::shared_ptr<GstDevice> d = tick->device.lock())
                d->post([token = tick->token, reached = tick->reached](GstDevice& device) { reached(device, token); });
            return TRUE;
        },
        tick, [](gpointer data) { delete static_cast<ClockTick*>(data); });
}

void GstDevice::unschedule()
{
    if (!boundary_.wait)
        return;
    gst_clock_id_unschedule(boundary_.wait);
    gst_clock_id_unref(boundary_.wait);
    boundary_.wait = nullptr;
}

void GstDevice::disarm()
{
    unschedule();
    boundary_.armed = false;
    boundaryAt_.store(GST_CLOCK_TIME_NONE);
}

} // namespace pelmo
