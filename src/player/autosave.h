#pragma once
// When the state files are written after a change, so that a crash or a
// power cut loses at most a few seconds: once the state has stayed the same
// for `quiet`, and at the latest `latest` after the first unsaved change, so
// that a run of edits writes once. Time comes from the caller.

#include <chrono>
#include <cstdint>

namespace pelmo {

class AutosaveSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{1000};
    static constexpr std::chrono::milliseconds kLatest{2500};

    // Starts from the state as read at start.
    explicit AutosaveSchedule(std::uint64_t version) : saved_(version), seen_(version) {}

    // Told the state's version at each tick: true when it is time to write.
    [[nodiscard]] bool due(std::uint64_t version, Clock::time_point now)
    {
        if (version == saved_) {
            pending_ = false;
            seen_ = version;
            return false;
        }
        if (version != seen_ || !pending_) {
            seen_ = version;
            lastChange_ = now;
            if (!pending_)
                firstChange_ = now;
            pending_ = true;
        }
        return now - lastChange_ >= kQuiet || now - firstChange_ >= kLatest;
    }

    // The state of `version` was written, or its write failed and is to be
    // tried again only after the next change.
    void settled(std::uint64_t version)
    {
        saved_ = version;
        seen_ = version;
        pending_ = false;
    }

private:
    std::uint64_t saved_;
    std::uint64_t seen_;
    bool pending_ = false;
    Clock::time_point firstChange_{};
    Clock::time_point lastChange_{};
};

} // namespace pelmo
