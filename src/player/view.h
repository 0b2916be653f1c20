#pragma once
// What the core shows in the window and what it asks the user. The window
// implements it; tests give a fake. Texts are UTF-8 with paths as raw bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmo {

struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

class View {
public:
    virtual ~View() = default;

    virtual void showCaption(std::string_view text) = 0;
    virtual void showTotalTime(std::string_view text) = 0;
    virtual void showElapsed(std::string_view text) = 0;
    // The track's name, with a leading space.
    virtual void showTitle(std::string_view text) = 0;
    // " played/count".
    virtual void showCounter(std::string_view text) = 0;
    // The program's own moves of the seek bar; they raise no scroll notification.
    virtual void showSeekBar(std::int32_t max, std::int32_t position) = 0;
    virtual void showRandomOrder(bool on) = 0;

    // The lyrics editor. Text uses "\n" between lines.
    [[nodiscard]] virtual std::string lyricsText() const = 0;
    // Replaces the text without a change notification.
    virtual void showLyrics(std::string_view text) = 0;
    virtual void showLyricsEnabled(bool enabled) = 0;
    virtual void showLyricsLock(bool on) = 0;

    [[nodiscard]] virtual WindowGeometry windowGeometry() const = 0;
    virtual void setWindowGeometry(const WindowGeometry& geometry) = 0;

    // Opens "リストをクリアしますか？" and returns at once: the answer comes
    // back later as an intent of its own (Session::answerClearQuestion), a
    // close of the box as No. `byDefault` is the answer of Return: Yes for
    // the clear command, No for a list that comes from outside the window,
    // so that a stray Return keeps the marks. The file dialogs are the
    // window's alone: what is chosen in them arrives as a command with the
    // path (Player::addFile and the others).
    enum class Answer { Yes, No };
    virtual void askClearList(Answer byDefault) = 0;
};

} // namespace pelmo
