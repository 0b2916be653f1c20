/*
 * Each show call overwrites a public field, so a test reads the latest state and not the history;
 * only the clear questions and the count of lyrics replacements build up. Lyrics and window
 * geometry also flow back through the getters, so a test can set those fields to play the user's
 * part.
 */
#pragma once
// A window that records what it is shown and the questions it is asked;
// a test answers them through the session.

#include "player/view.h"

#include <string>
#include <vector>

namespace pelmo::testing {

class FakeView final : public View {
public:
    // These starting values stand until the first matching call.
    std::string caption = "PelmoPlayer Ver.1.01";
    std::string totalTime = " TotalTime...";
    std::string elapsed = " Time.............";
    std::string title;
    std::string counter = " /";
    std::int32_t seekMax = 100;
    std::int32_t seekPosition = 0;
    bool randomOrder = false;
    std::string lyrics;
    bool lyricsEnabled = false;
    bool lyricsLock = false;
    WindowGeometry geometry{193, 140, 396, 405};

    // The default answer of each clear question asked, in order.
    std::vector<Answer> clearQuestions;

    // The text is copied, so the caller's buffer may go once the call returns.
    void showCaption(std::string_view text) override { caption = text; }
    void showTotalTime(std::string_view text) override { totalTime = text; }
    void showElapsed(std::string_view text) override { elapsed = text; }
    void showTitle(std::string_view text) override { title = text; }
    void showCounter(std::string_view text) override { counter = text; }
    // Both numbers are kept unclamped: (100, 150) leaves seekPosition at 150.
    void showSeekBar(std::int32_t max, std::int32_t position) override
    {
        seekMax = max;
        seekPosition = position;
    }
    void showRandomOrder(bool on) override { randomOrder = on; }
    std::string lyricsText() const override { return lyrics; }
    void showLyrics(std::string_view text) override
    {
        lyrics = text;
        // Counts a call even when the text is unchanged; writing `lyrics` directly is not counted.
        ++lyricsReplaced;
    }
    int lyricsReplaced = 0;
    void showLyricsEnabled(bool enabled) override { lyricsEnabled = enabled; }
    void showLyricsLock(bool on) override { lyricsLock = on; }
    WindowGeometry windowGeometry() const override { return geometry; }
    void setWindowGeometry(const WindowGeometry& g) override { geometry = g; }
    // Returns at once without an answer, so the question is still open when the caller goes on.
    void askClearList(Answer byDefault) override { clearQuestions.push_back(byDefault); }
};

} // namespace pelmo::testing
