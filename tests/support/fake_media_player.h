#pragma once
// A media device with a clock the test moves. Files are known by path, each
// with a length, or with an open failure text.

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
    // When set, a track that ends goes on into the file named to follow it;
    // otherwise the name is only kept, and the track ends as if it came late.
    bool gapless = false;

    void startOpen() override
    {
        close();
        opened.push_back(fileName());
        pending_ = true;
        done_ = !slowOpens;
    }
    bool openDone() override { return !pending_ || done_; }
    void waitForOpen() override { done_ = true; }
    void finishOpen() override
    {
        if (!pending_)
            return;
        pending_ = false;
        if (auto it = openFailures.find(opened.back()); it != openFailures.end())
            throw Error(it->second);
        const auto it = lengths.find(opened.back());
        length_ = it == lengths.end() ? defaultLength : it->second;
        open_ = true;
        mode_ = Mode::Stopped;
        position_ = 0;
    }
    // Ends a slow open, telling the listener as a device's worker would.
    void completeOpen()
    {
        done_ = true;
        if (openListener_)
            openListener_();
    }
    [[nodiscard]] bool opening() const { return pending_; }
    void close() override
    {
        next_.clear();
        changedTo_.clear();
        if (open_)
            ++closeCalls;
        open_ = false;
        pending_ = false;
        failure_.clear();
        mode_ = Mode::NotReady;
    }
    std::int32_t length() override
    {
        require();
        return length_;
    }
    std::int32_t position() override { return open_ ? position_ : 0; }
    void setPosition(std::int32_t ms) override
    {
        require();
        position_ = std::clamp(ms, 0, length_);
        if (mode_ == Mode::Playing)
            mode_ = Mode::Stopped;
    }
    void play() override
    {
        require();
        if (position_ == length_)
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
    }
    Mode mode() override { return mode_; }

    // Moves the clock; a playing track that reaches its end stops there, or
    // goes on into the next file when one is named.
    void advance(std::int32_t ms)
    {
        if (mode_ != Mode::Playing)
            return;
        if (gapless && position_ + ms >= length_ && !next_.empty()) {
            const std::int32_t into = position_ + ms - length_;
            changedTo_ = next_;
            next_.clear();
            opened.push_back(changedTo_);
            const auto it = lengths.find(changedTo_);
            nextLength_ = it == lengths.end() ? defaultLength : it->second;
            position_ = std::min(into, nextLength_);
            if (trackChange_)
                trackChange_();
            return;
        }
        position_ = std::min(position_ + ms, length_);
        if (position_ == length_) {
            mode_ = Mode::Stopped;
            if (endOfMedia_)
                endOfMedia_();
        }
    }
    // The sound output fails while playing: the device stops where it is
    // and has `text` to say, once.
    void loseOutput(std::string text)
    {
        if (mode_ != Mode::Playing)
            return;
        mode_ = Mode::Stopped;
        failure_ = std::move(text);
    }
    std::string takeFailure() override { return std::exchange(failure_, {}); }
    void setNextFile(std::string path) override { next_ = open_ || pending_ ? std::move(path) : std::string(); }
    [[nodiscard]] const std::string& nextFile() const { return next_; }
    bool takeTrackChange() override
    {
        if (changedTo_.empty())
            return false;
        setFileName(changedTo_);
        length_ = nextLength_;
        changedTo_.clear();
        return true;
    }
    bool trackChangeComing() override { return !changedTo_.empty(); }
    void setTrackChangeListener(std::function<void()> listener) override { trackChange_ = std::move(listener); }
    void setEndOfMediaListener(std::function<void()> listener) override { endOfMedia_ = std::move(listener); }
    void setOpenListener(std::function<void()> listener) override { openListener_ = std::move(listener); }
    [[nodiscard]] bool isOpen() const { return open_; }

private:
    std::function<void()> endOfMedia_;
    std::function<void()> openListener_;
    std::function<void()> trackChange_;
    std::string next_;
    std::string changedTo_;
    std::string failure_;
    std::int32_t nextLength_ = 0;
    bool pending_ = false;
    bool done_ = false;

    void require() const
    {
        if (!open_)
            throw noDeviceError();
    }

    bool open_ = false;
    Mode mode_ = Mode::NotReady;
    std::int32_t length_ = 0;
    std::int32_t position_ = 0;
};

} // namespace pelmo::testing
