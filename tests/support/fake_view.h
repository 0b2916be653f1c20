#pragma once
// A window that records what it is shown and answers questions from a script.

#include "player/view.h"

#include <deque>
#include <string>

namespace pelmo::testing {

class FakeView final : public View {
public:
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

    // Answers, taken from the front; an empty queue means cancel.
    bool clearAnswer = true;
    int clearQuestions = 0;
    std::deque<std::string> filesToAdd;
    std::deque<std::string> folders;
    std::deque<std::string> playlistsToOpen;
    std::deque<std::string> playlistsToSave;
    std::string lastFolderOffered;
    int folderDialogs = 0;

    void showCaption(std::string_view text) override { caption = text; }
    void showTotalTime(std::string_view text) override { totalTime = text; }
    void showElapsed(std::string_view text) override { elapsed = text; }
    void showTitle(std::string_view text) override { title = text; }
    void showCounter(std::string_view text) override { counter = text; }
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
        ++lyricsReplaced;
    }
    int lyricsReplaced = 0;
    void showLyricsEnabled(bool enabled) override { lyricsEnabled = enabled; }
    void showLyricsLock(bool on) override { lyricsLock = on; }
    WindowGeometry windowGeometry() const override { return geometry; }
    void setWindowGeometry(const WindowGeometry& g) override { geometry = g; }
    bool askClearList(Answer byDefault) override
    {
        ++clearQuestions;
        clearDefaults.push_back(byDefault);
        return clearAnswer;
    }
    std::vector<Answer> clearDefaults;
    std::optional<std::string> askFileToAdd() override { return take(filesToAdd); }
    std::optional<std::string> askFolder(const std::string& initial) override
    {
        ++folderDialogs;
        lastFolderOffered = initial;
        return take(folders);
    }
    std::optional<std::string> askPlaylistToOpen() override { return take(playlistsToOpen); }
    std::optional<std::string> askPlaylistToSave() override { return take(playlistsToSave); }

private:
    static std::optional<std::string> take(std::deque<std::string>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::string front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
};

} // namespace pelmo::testing
