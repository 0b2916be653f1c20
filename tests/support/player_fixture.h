#pragma once
// A player over the fake device and the fake window, in a throw-away program folder.

#include "player/player.h"
#include "fake_media_player.h"
#include "fake_view.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmo::testing {

class PlayerFixture : public ::testing::Test {
public:
    TempDir dir;
    FakeMediaPlayer media;
    FakeView view;
    Player player{media, view, dir.path()};

    // What the device tells is acted on as the session acts on it; a
    // failure is reported as the error box would be.
    PlayerFixture()
    {
        media.setEventListener([this] {
            if (std::string failure = failureOf([&] { player.mediaEvents(); }); !failure.empty())
                tickErrors.push_back(std::move(failure));
        });
    }

    // Entries from text: one letter per entry, upper case for a played mark.
    // "aBc" gives a (unplayed), b (played), c (unplayed); paths are the letters.
    void fill(std::string_view marks)
    {
        std::vector<Entry> entries;
        for (char c : marks) {
            const bool played = c >= 'A' && c <= 'Z';
            entries.push_back(Entry{std::string(1, static_cast<char>(played ? c - 'A' + 'a' : c)), played});
        }
        player.playlist().append(std::move(entries));
    }

    // The playlist back as text, in the form fill() takes.
    [[nodiscard]] std::string marks() const
    {
        std::string out;
        for (const Entry& e : player.playlist().entries())
            out += e.played ? static_cast<char>(e.path[0] - 'a' + 'A') : e.path[0];
        return out;
    }

    // Runs a command as the window does: a failure gives its message.
    template <typename F>
    std::string failureOf(F&& command)
    {
        try {
            command();
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }

    // Lets the clock run in ticks of 500 ms, as the timer does; a failing
    // tick is reported (as the error box would) and the ticks go on.
    void runTicks(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            media.advance(500);
            if (std::string failure = failureOf([&] { player.tick(); }); !failure.empty())
                tickErrors.push_back(std::move(failure));
        }
    }
    std::vector<std::string> tickErrors;
};

} // namespace pelmo::testing
