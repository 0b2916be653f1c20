// What the pipeline's own threads tell the device (the end, an error, the
// follower's first sample), and the boundary between the open file and its
// follower, on the pipeline's clock.

#include "media/gst_device.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pelmo {

namespace {

// How long after an open the pipeline it replaced is stopped. Its sound
// output's stream leaving the sound server while the new one starts can
// hold the new one's first sound until the server's next period (PulseAudio
// renders a period afresh when a stream goes): by then the new one sounds.
constexpr GstClockTime kSetAsideAfter = 500 * GST_MSECOND;

struct ClockTick {
    std::weak_ptr<GstDevice> device;
    std::uint64_t token;
    std::function<void(GstDevice&, std::uint64_t)> reached;
};

} // namespace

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
        dropKept();
        setup_.spare->discard();
        // A pause or a stop is not disturbed: their next play finds a new output.
        lostAt_ = at;
        if (std::exchange(playing_, false))
            push(DeviceEvent::Kind::OutputLost, kOutputLost, {}, 0, at);
        return;
    }
    if (followerTaken()) {
        // A follower failed in the stream: what plays before it plays out
        // what the output holds, and ends then. With two taken, the first
        // was read whole before the second was taken: the second failed.
        MissingDecoders missing;
        std::string follower;
        bool first = false;
        {
            const std::lock_guard lock(handover_->mutex);
            missing = handover_->missing;
            Follower& failed = handover_->taken.back();
            failed.failed = true;
            follower = failed.file;
            first = handover_->taken.size() == 1;
        }
        static_cast<void>(failureText(message, follower, missing));
        if (!first)
            return;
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

void GstDevice::onFollowerArrived(std::uint64_t serial)
{
    GstClockTime at = GST_CLOCK_TIME_NONE;
    {
        const std::lock_guard lock(handover_->mutex);
        if (dead_ || serial != handover_->serial || handover_->taken.empty() || handover_->taken.front().failed)
            return;
        at = handover_->taken.front().arrivedAt;
    }
    // Armed already: for the first follower (this is the second's first
    // sample, taken up once the first is heard), or for the end before a
    // follower that failed.
    if (boundary_.armed || !GST_CLOCK_TIME_IS_VALID(at))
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
    const GstClockTime at = boundary_.at;
    disarm();
    if (!heard) {
        playing_ = false;
        push(DeviceEvent::Kind::Ended);
        return;
    }
    std::string file;
    {
        const std::lock_guard lock(handover_->mutex);
        file = handover_->taken.front().file;
        handover_->followerHeard();
    }
    path_ = file;
    length_.store(queryLength(pipeline_, file));
    push(DeviceEvent::Kind::FollowerHeard, {}, file, length_.load());
    armNext(at);
}

void GstDevice::armNext(GstClockTime at)
{
    GstClockTime next = GST_CLOCK_TIME_NONE;
    bool failed = false;
    {
        const std::lock_guard lock(handover_->mutex);
        if (handover_->taken.empty())
            return;
        failed = handover_->taken.front().failed;
        next = handover_->taken.front().arrivedAt;
    }
    if (failed)
        arm(false, at + static_cast<GstClockTime>(length_.load()) * GST_MSECOND);
    else if (GST_CLOCK_TIME_IS_VALID(next))
        arm(true, next);
    else
        return;
    if (playing_)
        schedule();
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
    boundary_.wait = wakeAt(clock, gst_element_get_base_time(pipeline_.playbin) + boundary_.at, boundary_.token,
                            [](GstDevice& d, std::uint64_t token) { d.onBoundary(token); });
    gst_object_unref(clock);
}

void GstDevice::setAsideSoon()
{
    if (asideWait_) {
        gst_clock_id_unschedule(asideWait_);
        gst_clock_id_unref(asideWait_);
    }
    GstClock* clock = gst_system_clock_obtain();
    asideWait_ = wakeAt(clock, gst_clock_get_time(clock) + kSetAsideAfter, ++asideToken_,
                        [](GstDevice& d, std::uint64_t token) {
        if (d.asideWait_ && token == d.asideToken_) {
            gst_clock_id_unref(d.asideWait_);
            d.asideWait_ = nullptr;
            d.setAside();
        }
    });
    gst_object_unref(clock);
}

GstClockID GstDevice::wakeAt(GstClock* clock, GstClockTime at, std::uint64_t token,
                             std::function<void(GstDevice&, std::uint64_t)> reached)
{
    GstClockID wait = gst_clock_new_single_shot_id(clock, at);
    auto* tick = new ClockTick{weak_from_this(), token, std::move(reached)};
    gst_clock_id_wait_async(
        wait,
        [](GstClock*, GstClockTime time, GstClockID, gpointer data) -> gboolean {
            const auto* tick = static_cast<ClockTick*>(data);
            if (!GST_CLOCK_TIME_IS_VALID(time))
                return TRUE;
            if (const std::shared_ptr<GstDevice> d = tick->device.lock())
                d->post([token = tick->token, reached = tick->reached](GstDevice& device) { reached(device, token); });
            return TRUE;
        },
        tick, [](gpointer data) { delete static_cast<ClockTick*>(data); });
    return wait;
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
