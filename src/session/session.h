#pragma once
// One session of the player. It owns the Player and what runs by itself
// around it: the 500 ms tick, what the media device tells (an open done,
// the end of a track, the next one heard), and the autosave. The window, the desktop's media keys and a second
// start only ask (intents); the window shows what the player shows and
// answers what it asks.
//
// Nothing waits and nothing nests:
// - no intent asks the user inside itself: the clear question and the file
//   dialogs are the window's, opened without an event loop of their own,
//   and their answers arrive as intents;
// - while the clear question is open, the intents that arrive wait, and run
//   after its answer in the order they came: the question and what its
//   answer does are one command, as they are in a program that waits for
//   the answer. The tick goes on meanwhile, and with it the music. While a
//   file dialog is open intents run at once; a question that comes then
//   (a list handed over) waits for the dialog to close;
// - a failure is not shown here: failed() tells it after the intent that
//   caused it has returned, and whoever shows it chooses when;
// - the state files are written in the background; only the close writes
//   on the caller's thread, after the background writes have finished.

#include "player/autosave.h"
#include "player/player.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace pelmo {

class Session final : public QObject {
    Q_OBJECT
public:
    using Command = void (Player::*)();
    using Change = std::function<void(Player&)>;

    Session(MediaPlayer& media, std::string stateFolder, QObject* parent = nullptr);
    ~Session() override;

    // The view is attached once, before any intent; the tick starts then.
    // Detaching stops everything that runs by itself.
    void attachView(View& view);
    void detachView();
    [[nodiscard]] Player& player() { return *player_; }

    // Intents. Each runs through one boundary: a failure goes to failed().
    void run(Command command);
    void apply(Change change);
    // Seeks as a move of the seek bar to `ms` does.
    void seekTo(std::int32_t ms);
    // The clear command: when the list has entries the window asks first
    // (Yes by default), and answerClearQuestion(true) clears it.
    void clearList();
    // The answer to the clear question the window has open; a box closed
    // without an answer is No.
    void answerClearQuestion(bool yes);
    // The window has opened a file dialog, and closed it: `chosen` is what
    // it chose, as an intent; nothing for a cancel.
    void dialogOpened();
    void dialogClosed(Change chosen = {});
    // Files named outside the window (command line, second start, remote):
    // the first playlist file (.pml, .m3u, .m3u8) replaces the list, after
    // the clear question (No by default) when the list has entries; then
    // every other file is appended, and a folder's media files as the
    // add-folder command appends them. Further playlist files are passed
    // over.
    void openPaths(const std::vector<std::string>& paths);
    // One file or folder named by a remote control: opened as by
    // openPaths(), and when nothing was playing or paused, what it brought
    // starts (its first entry; of a list, the automatic run's choice).
    void openUri(const std::string& path);
    // Brings the window forward.
    void raise() { emit raiseRequested(); }
    // The quit command: an open question or dialog is closed as a cancel
    // (what waited for it runs), the device closed, then the window asked
    // to close.
    void quit();

    // Start-up: reads the state files.
    void restoreState();
    // A close: the background writes finish, then both state files are
    // written here. False when that failed (failed() has told why).
    [[nodiscard]] bool saveStateAtClose();
    // The end of the desktop session: as a close, but a failure goes to
    // standard error, as nobody is left to answer a box.
    void saveStateAtSessionEnd();

    // Waits for the state files written in the background (tests, benchmarks).
    void waitForBackgroundWrites() { writer_.waitForDone(); }

signals:
    // The player's state may have changed (after an intent or a tick).
    void stateChanged();
    // An intent or a step of the session failed; the message is the error
    // box's text before the full-stop rule (UTF-8, paths as raw bytes).
    void failed(const QByteArray& message);
    void raiseRequested();
    void quitRequested();
    // The question or dialog open now is to be closed as cancelled.
    void questionCancelRequested();

private:
    // Runs a body; a failure goes to failed(). True when it succeeded.
    bool guarded(const std::function<void()>& body);
    // Runs an intent now, or after the open question's answer.
    void intent(std::function<void()> body);
    // Asks the clear question with `byDefault` as Return's answer; `then`
    // gets the answer, as the first intent after it.
    void ask(View::Answer byDefault, std::function<void(bool yes)> then);
    void showQuestion();
    void answer(bool yes);
    // Closes whatever asks the user, as a cancel (quit, the end of the session).
    void cancelAsking();
    // openPaths()'s work: the list (after its question), then the rest;
    // `done` is told whether the list was replaced.
    void openNamed(const std::vector<std::string>& paths, std::function<void(bool listReplaced)> done);
    void appendNamed(const std::vector<std::string>& paths);
    void onTick();
    void onMediaEvents();
    void afterChange();
    void autosave();

    MediaPlayer& media_;
    std::string stateFolder_;
    std::optional<Player> player_;
    QTimer* tick_ = nullptr;

    View* view_ = nullptr;
    struct Question {
        View::Answer byDefault = View::Answer::Yes;
        std::function<void(bool yes)> then;
        bool shown = false;
    };
    std::optional<Question> question_;
    bool dialogOpen_ = false;
    // Intents that came while the question was open, first first.
    std::deque<std::function<void()>> waiting_;

    AutosaveSchedule autosave_{0};
    bool autosaveFailureReported_ = false;
    // One thread, so that writes land in the order they were made.
    QThreadPool writer_;
};

} // namespace pelmo
