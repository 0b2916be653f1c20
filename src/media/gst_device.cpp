// The device's face to its owner: the events it keeps, the commands that
// become jobs, and the getters that never wait.

#include "media/gst_device.h"

#include <algorithm>
#include <utility>

namespace pelmo {

namespace {

// No open, seek or stop of a local file takes this long: a job past it is
// held by a file that hangs, and the next open goes to a new device. (The
// preparation at start, which may take longer, is not counted.)
constexpr std::int64_t kStalledNs = 150'000'000;

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    // News of a pipeline that is no longer the open one when it arrives is stale.
    handover.ended = [forward](std::uint64_t pipeline) {
        forward([pipeline](GstDevice& d) {
            if (d.pipeline_.id == pipeline)
                d.onEnded();
        });
    };
    handover.failed = [forward](std::uint64_t pipeline, GstMessage* message) {
        std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
        forward([pipeline, held](GstDevice& d) {
            if (d.pipeline_.id == pipeline)
                d.onFailed(held.get());
        });
    };
    handover.volumeChanged = [forward](double volume) {
        forward([volume](GstDevice& d) {
            if (d.volume_.exchange(volume) != volume)
                d.push(DeviceEvent::Kind::VolumeChanged);
        });
    };
    handover.followerArrived = [forward](std::uint64_t serial) {
        forward([serial](GstDevice& d) { d.onFollowerArrived(serial); });
    };
    if (!device->setup_.waitForBegin)
        device->begin();
    return device;
}

void GstDevice::begin()
{
    std::call_once(begun_, [this] { enqueue([](GstDevice& d) { d.prepare(); }, false); });
}

GstDevice::~GstDevice() = default;

void GstDevice::post(std::function<void(GstDevice&)> job, bool mayHang)
{
    begin();
    enqueue(std::move(job), mayHang);
}

void GstDevice::enqueue(std::function<void(GstDevice&)> job, bool mayHang)
{
    thread_->post([self = shared_from_this(), job = std::move(job), mayHang] {
        if (mayHang)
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

void GstDevice::nameFollowers(std::uint64_t serial, std::vector<std::string> files)
{
    {
        const std::lock_guard lock(handover_->mutex);
        handover_->namedSerial = serial;
        handover_->named = std::move(files);
    }
    post([](GstDevice& d) { d.doRetake(); });
}

void GstDevice::setVolume(double volume)
{
    volume_.store(volume);
    post([volume](GstDevice& d) {
        if (d.pipeline_ && !d.dead_)
            g_object_set(d.pipeline_.playbin, "volume", volume * volume * volume, nullptr);
    });
}

void GstDevice::retire(std::chrono::milliseconds bound)
{
    // A device that never began has nothing to release.
    enqueue([](GstDevice& d) {
        d.disarm();
        if (d.asideWait_) {
            gst_clock_id_unschedule(d.asideWait_);
            gst_clock_id_unref(std::exchange(d.asideWait_, nullptr));
        }
        d.release();
        d.dropKept();
    }, true);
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

} // namespace pelmo
