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
// - work that grows with the list (a large list file read and its lines
//   tested, remove missing on a long list) runs on a thread of its own, and
//   its result is applied in one step; until then every intent, the tick
//   and what the device tells wait, and then run in the order they came, as
//   if the work had been done at once. A close or the end of the session
//   meanwhile waits for the work and applies its result first (a list from
//   outside is not taken unasked then: nobody is left to answer);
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
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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
    // standard error, as nobody is left to answer a box. Work under way is
    // finished, an open question answered No, and what waited for them runs
    // first, so the files written hold it.
    void saveStateAtSessionEnd();

    // Waits for the state files written in the background (tests, benchmarks).
    void waitForBackgroundWrites() { writer_.waitForDone(); }
    // Work of at least this size (entries, about) goes to the work thread;
    // smaller work runs at once. Tests set 0 to send all of it there.
    void setBackgroundWorkFrom(std::size_t size) { backgroundFrom_ = size; }
    // Whether work runs on the work thread now, with intents waiting for it.
    [[nodiscard]] bool workUnderWay() const { return workUnderWay_; }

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
    // Runs an intent now, or once the open question is answered and the
    // work under way is done, after those that came before it.
    void intent(std::function<void()> body);
    // Asks the clear question with `byDefault` as Return's answer; `then`
    // gets the answer, as the first intent after it.
    void ask(View::Answer byDefault, std::function<void(bool yes)> then);
    void showQuestion();
    void answer(bool yes);
    // Closes whatever asks the user, as a cancel (quit, the end of the session).
    void cancelAsking();
    // openPaths()'s work inside an intent: the list first, then each other
    // path as an intent of its own, in order (after the list's question).
    void openNamed(const std::vector<std::string>& paths);
    // A list handed over, read: it replaces an empty list at once, one with
    // entries after a Yes (not at all when nobody is left to answer).
    void takeHandedOverList(std::shared_ptr<Playlist> entries, bool mayAsk);
    void onTick();
    void onMediaEvents();
    void startWork(Player::Work work, std::size_t size);
    // The work's step, once the work has ended (`serial` names the work).
    void workDone(std::uint64_t serial, bool mayAsk);
    // A close: the work under way ends here and its step runs.
    void settleWork();
    // Whether intents wait: a question is open or work is under way.
    [[nodiscard]] bool holding() const { return question_.has_value() || workUnderWay_; }
    // Runs the intents that waited, in order, until one asks or starts work.
    void runWaiting();
    // A list let go of on the work thread, where freeing it holds nobody.
    void letGo(std::shared_ptr<Playlist> list);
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
    // Intents that came while the question was open or work was under way,
    // first first.
    std::deque<std::function<void()>> waiting_;
    // The intent from the queue that runs now: how many intents it has
    // given that wait (they go before those that came after it).
    struct Running {
        std::size_t givenWaiting = 0;
    };
    Running* running_ = nullptr;
    // The session ends: nothing is asked (a question is answered No) and
    // work runs at once.
    bool closing_ = false;
    // Lists handed over that replaced the list.
    std::uint64_t listsTaken_ = 0;

    std::size_t backgroundFrom_ = 4096;
    bool workUnderWay_ = false;
    bool tickWaited_ = false;
    bool newsWaited_ = false;
    // What the work thread hands back: the step or the failure.
    struct WorkResult {
        std::uint64_t serial = 0;
        Player::Step step;
        std::exception_ptr failure;
    };
    std::mutex workMutex_;
    WorkResult workResult_;
    std::uint64_t workSerial_ = 0;
    // Declared after the player, so that it is finished before the player goes.
    QThreadPool worker_;

    AutosaveSchedule autosave_{0};
    bool autosaveFailureReported_ = false;
    // One thread, so that writes land in the order they were made.
    QThreadPool writer_;
};

} // namespace pelmo
