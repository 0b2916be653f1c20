#pragma once
// A media device with a clock the test moves. Files are known by path, each
// with a length, or with an open failure text. It keeps the device's
// contract (media_player.h): commands answer at once, what happens by
// itself comes as events, told to the listener only when the test moves
// the clock or ends an open, never inside a command.

#include "base/error.h"
#include "media/media_player.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pelmo::testing {

class FakeMediaPlayer final : public MediaPlayer {
public:
    // Files not named here open with this length.
    std::int32_t defaultLength = 180000;
    std::map<std::string, std::int32_t> lengths;
    std::map<std::string, std::string> openFailures;
    // Every file started, by path, in order: opened, or followed without a pause.
    std::vector<std::string> opened;
    int closeCalls = 0;

    // When set, an open stays under way until the test calls completeOpen().
    bool slowOpens = false;
    // When set, the named follower is taken this long before the end of the
    // open file (its data all read), and heard at the end; a file that
    // cannot be opened is never taken. Otherwise the name is only kept.
    bool gapless = false;
    std::int32_t takeAhead = 2000;

    void startOpen() override
    {
        close();
        opened.push_back(fileName());
        opening_ = true;
        mode_ = Mode::Stopped;
        position_ = 0;
        if (!slowOpens)
            finishOpen();
    }
    // Ends a slow open, telling the listener as a device's thread would.
    void completeOpen()
    {
        if (!opening_)
            return;
        finishOpen();
        tell();
    }
    [[nodiscard]] bool opening() const override { return opening_; }
    void close() override
    {
        next_.clear();
        taken_.clear();
        if (open_)
            ++closeCalls;
        open_ = opening_ = outputLost_ = false;
        mode_ = Mode::NotReady;
    }
    [[nodiscard]] std::int32_t length() const override { return open_ ? length_ : 0; }
    [[nodiscard]] std::int32_t position() const override { return open_ || opening_ ? position_ : 0; }
    [[nodiscard]] Mode mode() const override { return open_ || opening_ ? mode_ : Mode::NotReady; }
    void setPosition(std::int32_t ms) override
    {
        require();
        position_ = std::clamp(ms, 0, open_ ? length_ : std::max(ms, 0));
        if (mode_ == Mode::Playing)
            mode_ = Mode::Stopped;
        // The open file starts afresh there: the named one is taken again.
        taken_.clear();
    }
    void play() override
    {
        require();
        outputLost_ = false;
        if (open_ && position_ == length_)
            position_ = 0;
        mode_ = Mode::Playing;
    }
    void pause() override
    {
        require();
        if (mode_ == Mode::Playing)
            mode_ = Mode::Paused;
        else if (mode_ == Mode::Paused)
            play();
    }
    void stop() override
    {
        require();
        mode_ = Mode::Stopped;
        taken_.clear();
    }
    void setNextFile(std::string path) override
    {
        if (!open_ && !opening_)
            return;
        next_ = std::move(path);
        if (!taken_.empty() && taken_ != next_)
            taken_.clear();
    }
    [[nodiscard]] const std::string& nextFile() const { return next_; }
    // The file taken to follow, not yet heard ("" for none).
    [[nodiscard]] const std::string& takenFile() const { return taken_; }

    std::vector<MediaEvent> takeEvents() override { return std::exchange(events_, {}); }
    void setEventListener(std::function<void()> listener) override { listener_ = std::move(listener); }
    [[nodiscard]] bool eventsWaiting() const { return !events_.empty(); }

    // Moves the clock: a playing track takes its follower near its end, and
    // at its end goes on into it (heard) or stops there (ended).
    void advance(std::int32_t ms)
    {
        if (mode_ != Mode::Playing || !open_)
            return;
        const std::int32_t to = position_ + ms;
        if (gapless && taken_.empty() && !next_.empty() && to >= length_ - takeAhead && !openFailures.contains(next_))
            taken_ = next_;
        if (to < length_) {
            position_ = to;
            return;
        }
        if (!taken_.empty()) {
            const std::int32_t into = to - length_;
            setFileName(std::exchange(taken_, {}));
            next_.clear();
            opened.push_back(fileName());
            length_ = lengthOf(fileName());
            position_ = std::min(into, length_);
            events_.push_back({MediaEvent::Kind::FollowerHeard, {}, fileName()});
        } else {
            position_ = length_;
            mode_ = Mode::Stopped;
            events_.push_back({MediaEvent::Kind::Ended, {}, {}});
        }
        tell();
    }
    // The sound output fails while playing: the device stops where it is.
    void loseOutput(std::string text)
    {
        if (mode_ != Mode::Playing)
            return;
        mode_ = Mode::Stopped;
        outputLost_ = true;
        events_.push_back({MediaEvent::Kind::OutputLost, std::move(text), {}});
        tell();
    }
    [[nodiscard]] bool isOpen() const { return open_; }

private:
    void finishOpen()
    {
        opening_ = false;
        if (auto it = openFailures.find(opened.back()); it != openFailures.end()) {
            mode_ = Mode::NotReady;
            events_.push_back({MediaEvent::Kind::OpenFailed, it->second, {}});
            return;
        }
        open_ = true;
        length_ = lengthOf(opened.back());
        position_ = std::min(position_, length_);
        events_.push_back({MediaEvent::Kind::OpenDone, {}, {}});
    }
    [[nodiscard]] std::int32_t lengthOf(const std::string& path) const
    {
        const auto it = lengths.find(path);
        return it == lengths.end() ? defaultLength : it->second;
    }
    void tell()
    {
        if (listener_ && !events_.empty())
            listener_();
    }
    void require() const
    {
        if (!open_ && !opening_)
            throw noDeviceError();
    }

    std::function<void()> listener_;
    std::vector<MediaEvent> events_;
    std::string next_;
    std::string taken_;
    bool open_ = false;
    bool opening_ = false;
    bool outputLost_ = false;
    Mode mode_ = Mode::NotReady;
    std::int32_t length_ = 0;
    std::int32_t position_ = 0;
};

} // namespace pelmo::testing
