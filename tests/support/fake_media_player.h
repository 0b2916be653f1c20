#pragma once
// A media device with a clock the test moves. Files are known by path, each
// with a length, or with an open failure text. It keeps the device's
// contract (media_player.h): commands answer at once, what happens by
// itself comes as events, told to the listener only when the test moves
// the clock or ends an open, never inside a command.

#include "base/error.h"
#include "media/media_player.h"

#include <algorithm>
#include <cstdint>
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
    // When set, the device reads this far ahead of what is heard: the
    // first named follower is taken once the open file is read to its end,
    // the second once the first is read too, and each is heard where the
    // one before it ends; a file that cannot be opened is never taken.
    // Otherwise the names are only kept.
    bool gapless = false;
    std::int32_t takeAhead = 2000;

    void startOpen() override
    {
        close();
        opened.push_back(fileName());
        opening_ = true;
        mode_ = Mode::Stopped;
        position_ = 0;
        readFrom_ = kNotRead;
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
        // The open file starts afresh there: the named ones are taken again.
        taken_.clear();
        readFrom_ = kNotRead;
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
        readFrom_ = kNotRead;
    }
    void setNextFiles(std::vector<std::string> files) override
    {
        if (!open_ && !opening_)
            return;
        next_ = std::move(files);
        // What was taken and is no longer named so is dropped.
        if (taken_.size() > next_.size() || !std::equal(taken_.begin(), taken_.end(), next_.begin())) {
            taken_.clear();
            readFrom_ = kNotRead;
        }
    }
    // The first file named to follow ("" for none), and all of them.
    [[nodiscard]] std::string nextFile() const { return next_.empty() ? std::string() : next_.front(); }
    [[nodiscard]] const std::vector<std::string>& nextFiles() const { return next_; }
    [[nodiscard]] double volume() const override { return volume_; }
    void setVolume(double volume) override { volume_ = volume; }
    // The first file taken to follow, not yet heard ("" for none).
    [[nodiscard]] std::string takenFile() const { return taken_.empty() ? std::string() : taken_.front(); }

    std::vector<MediaEvent> takeEvents() override { return std::exchange(events_, {}); }
    void setEventListener(std::function<void()> listener) override { listener_ = std::move(listener); }
    [[nodiscard]] bool eventsWaiting() const { return !events_.empty(); }

    // Moves the clock: a playing track takes its followers as it is read
    // ahead, and at its end goes on into the first (heard) or stops there
    // (ended).
    void advance(std::int32_t ms)
    {
        if (mode_ != Mode::Playing || !open_)
            return;
        std::int32_t to = position_ + ms;
        for (;;) {
            takeFollowers(to);
            if (to < length_) {
                position_ = to;
                break;
            }
            if (taken_.empty()) {
                position_ = length_;
                mode_ = Mode::Stopped;
                events_.push_back({MediaEvent::Kind::Ended, {}, {}});
                break;
            }
            to -= length_;
            readFrom_ -= length_;
            setFileName(taken_.front());
            taken_.erase(taken_.begin());
            // The names move up by one.
            next_.erase(next_.begin());
            opened.push_back(fileName());
            length_ = lengthOf(fileName());
            position_ = 0;
            events_.push_back({MediaEvent::Kind::FollowerHeard, {}, fileName()});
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
    // Reads on to `takeAhead` past `to`. As the reading reaches the end of
    // a file, the file named in its place follows it, if there is one then:
    // a name that comes later is too late for that end.
    void takeFollowers(std::int32_t to)
    {
        if (!gapless)
            return;
        const std::int64_t readTo = std::int64_t{to} + takeAhead;
        std::int64_t readEnd = length_;
        for (const std::string& file : taken_)
            readEnd += lengthOf(file);
        while (readEnd <= readTo && readEnd > readFrom_ && taken_.size() < next_.size()
               && !openFailures.contains(next_[taken_.size()])) {
            taken_.push_back(next_[taken_.size()]);
            readEnd += lengthOf(taken_.back());
        }
        readFrom_ = readTo;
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
    static constexpr std::int64_t kNotRead = INT64_MIN / 2;
    std::vector<std::string> next_;
    std::vector<std::string> taken_;
    // How far the open file (and what follows it) has been read, from its start.
    std::int64_t readFrom_ = kNotRead;
    bool open_ = false;
    bool opening_ = false;
    bool outputLost_ = false;
    double volume_ = 1.0;
    Mode mode_ = Mode::NotReady;
    std::int32_t length_ = 0;
    std::int32_t position_ = 0;
};

} // namespace pelmo::testing
