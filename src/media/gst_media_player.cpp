#include "media/gst_media_player.h"

#include "base/error.h"
#include "media/gst_device.h"

#include <algorithm>
#include <utility>

namespace pelmo {

namespace {

// How long a closing player waits for its device's last jobs.
constexpr std::chrono::milliseconds kDeviceEndBound{3000};
constexpr std::chrono::milliseconds kOpenWait{10000};

} // namespace

GstMediaPlayer::GstMediaPlayer(std::string audioSink, Start start)
    : audioSink_(std::move(audioSink)), events_(std::make_shared<EventQueue>()), spare_(std::make_shared<SpareSink>())
{
    // GStreamer starts off the caller's thread, with the plugins, the
    // pipeline and the sound output a play needs, so that the first play
    // waits for none of them.
    device_ = GstDevice::start({audioSink_, events_, spare_, true, start == Start::Later});
}

void GstMediaPlayer::start()
{
    device_->begin();
}

GstMediaPlayer::~GstMediaPlayer()
{
    events_->setListener({});
    // A file that hangs (a stalled network mount) can hold the device in
    // GStreamer for minutes; a closing program does not wait for it.
    device_->retire(kDeviceEndBound);
}

void GstMediaPlayer::setEventListener(std::function<void()> listener)
{
    events_->setListener(std::move(listener));
}

void GstMediaPlayer::requireFile() const
{
    if (!state_.open && !state_.opening)
        throw noDeviceError();
}

void GstMediaPlayer::startOpen()
{
    // A device still held by an earlier open (a file that hangs) is left to
    // finish on its own; this open goes to a new one.
    if (device_->stalled()) {
        const double volume = device_->volume();
        device_->retire(std::chrono::milliseconds(0));
        device_ = GstDevice::start({audioSink_, events_, spare_, false, false});
        device_->setVolume(volume);
    }
    state_ = State{};
    state_.opening = true;
    state_.mode = Mode::Stopped;
    ++openNumber_;
    ++commandNumber_;
    ++serial_;
    device_->open(fileName(), openNumber_, commandNumber_, serial_);
    device_->nameFollowers(serial_, {});
}

void GstMediaPlayer::close()
{
    if (!state_.open && !state_.opening)
        return;
    state_ = State{};
    ++openNumber_;
    ++commandNumber_;
    device_->close(commandNumber_);
}

Mode GstMediaPlayer::mode() const
{
    return state_.open || state_.opening ? state_.mode : Mode::NotReady;
}

std::int32_t GstMediaPlayer::position() const
{
    if (state_.mode == Mode::Paused && state_.heldAt)
        return *state_.heldAt;
    if (state_.seekTarget && device_->settledCommand() < state_.seekCommand)
        return *state_.seekTarget;
    if (!state_.open)
        return 0;
    if (state_.outputLost)
        return state_.lostAt;
    if (state_.atEnd)
        return state_.length;
    const std::int32_t at = device_->position();
    return at < 0 ? std::clamp(state_.seekTarget.value_or(0), 0, state_.length) : at;
}

TrackTags GstMediaPlayer::tags() const
{
    return state_.open ? device_->tags() : TrackTags{};
}

void GstMediaPlayer::seekTo(std::int32_t ms)
{
    ++commandNumber_;
    state_.heldAt.reset();
    state_.seekTarget = state_.open ? std::clamp(ms, 0, state_.length) : std::max(ms, 0);
    state_.seekCommand = commandNumber_;
    state_.atEnd = false;
    device_->seek(ms, commandNumber_);
}

void GstMediaPlayer::setPosition(std::int32_t ms)
{
    requireFile();
    if (state_.mode == Mode::Playing)
        state_.mode = Mode::Stopped;
    if (state_.outputLost) {
        state_.lostAt = std::clamp(ms, 0, state_.length);
        return;
    }
    seekTo(ms);
}

void GstMediaPlayer::play()
{
    requireFile();
    if (state_.outputLost) {
        // On a fresh sound output, from where the sound ended.
        state_.outputLost = false;
        state_.mode = Mode::Playing;
        const std::int32_t at = state_.lostAt >= state_.length ? 0 : state_.lostAt;
        state_.seekTarget = at;
        state_.seekCommand = 0;
        device_->playOnNewOutput(at);
        return;
    }
    // A play at the end starts again from 0.
    if (state_.atEnd || (state_.open && state_.length > 0 && position() >= state_.length))
        seekTo(0);
    state_.mode = Mode::Playing;
    state_.heldAt.reset();
    device_->play();
}

void GstMediaPlayer::pause()
{
    requireFile();
    if (state_.mode == Mode::Playing) {
        state_.heldAt = position();
        state_.mode = Mode::Paused;
        if (!state_.outputLost)
            device_->pause();
    } else if (state_.mode == Mode::Paused) {
        play();
    }
}

void GstMediaPlayer::stop()
{
    requireFile();
    state_.mode = Mode::Stopped;
    if (state_.outputLost)
        return;
    ++commandNumber_;
    device_->stop(commandNumber_);
}

void GstMediaPlayer::setNextFiles(std::vector<std::string> files)
{
    if (state_.open || state_.opening)
        device_->nameFollowers(serial_, std::move(files));
}

double GstMediaPlayer::volume() const
{
    return device_->volume();
}

void GstMediaPlayer::setVolume(double volume)
{
    device_->setVolume(volume);
}

void GstMediaPlayer::applyEvent(const DeviceEvent& event, std::vector<MediaEvent>& out)
{
    using Kind = DeviceEvent::Kind;
    // The volume is the stream's, whatever plays.
    if (event.kind == Kind::VolumeChanged) {
        out.push_back({MediaEvent::Kind::VolumeChanged, {}, {}});
        return;
    }
    // Whatever belongs to an earlier open is stale, and an end that a seek
    // or a stop came after.
    if (event.open != openNumber_)
        return;
    const bool current = event.command == commandNumber_;
    switch (event.kind) {
    case Kind::OpenDone:
        state_.opening = false;
        state_.open = true;
        state_.length = event.length;
        if (state_.seekTarget)
            state_.seekTarget = std::clamp(*state_.seekTarget, 0, state_.length);
        out.push_back({MediaEvent::Kind::OpenDone, {}, {}});
        return;
    case Kind::OpenFailed:
        state_ = State{};
        out.push_back({MediaEvent::Kind::OpenFailed, event.text, {}});
        return;
    case Kind::Ended:
    case Kind::Halted:
        if (!current || state_.mode != Mode::Playing)
            return;
        state_.mode = Mode::Stopped;
        state_.atEnd = event.kind == Kind::Ended;
        if (state_.atEnd)
            out.push_back({MediaEvent::Kind::Ended, {}, {}});
        return;
    case Kind::FollowerHeard:
        // What is heard is never stale: from now on the follower is the file.
        ++serial_;
        setFileName(event.file);
        state_.length = event.length;
        state_.atEnd = false;
        out.push_back({MediaEvent::Kind::FollowerHeard, {}, event.file});
        return;
    case Kind::VolumeChanged:
        return;
    case Kind::OutputLost:
        state_.outputLost = true;
        state_.lostAt = std::clamp(event.at, 0, state_.length);
        if (state_.mode == Mode::Playing)
            state_.mode = Mode::Stopped;
        out.push_back({MediaEvent::Kind::OutputLost, event.text, {}});
        return;
    }
}

std::vector<MediaEvent> GstMediaPlayer::takeEvents()
{
    std::vector<MediaEvent> out = std::exchange(held_, {});
    for (const DeviceEvent& event : events_->take())
        applyEvent(event, out);
    return out;
}

void GstMediaPlayer::open()
{
    startOpen();
    const std::uint64_t number = openNumber_;
    events_->waitFor(
        [number](const DeviceEvent& e) {
            return e.open == number && (e.kind == DeviceEvent::Kind::OpenDone || e.kind == DeviceEvent::Kind::OpenFailed);
        },
        kOpenWait);
    std::vector<MediaEvent> taken = takeEvents();
    std::string failure;
    for (MediaEvent& event : taken) {
        if (event.kind == MediaEvent::Kind::OpenFailed)
            failure = event.text;
        else if (event.kind != MediaEvent::Kind::OpenDone)
            held_.push_back(std::move(event));
    }
    if (!failure.empty())
        throw Error(failure);
    if (!state_.open)
        throw Error(kUnknownError);
}

bool GstMediaPlayer::waitForEvent(std::chrono::milliseconds bound)
{
    if (!held_.empty())
        return true;
    return events_->waitFor([](const DeviceEvent&) { return true; }, bound);
}

} // namespace pelmo
