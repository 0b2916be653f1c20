#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <deque>
#include <functional>
#include <string>

class QTimer;
class QWidget;

namespace pelmo {

// The error box: title "PelmoPlayer", error icon, one OK button; the message
// with the full-stop rule applied. Runs its own event loop: only for a
// failure before any window exists.
void showErrorBox(QWidget* parent, const std::string& message);

// Opens "リストをクリアしますか？" with "はい(&Y)" and "いいえ(&N)" over `parent`
// and returns: `answered` is told true for Yes once the box closes, false
// for No, Esc and a close. Return answers Yes when `yesByDefault`, else No.
void openClearQuestion(QWidget* parent, bool yesByDefault, std::function<void(bool yes)> answered);

// Shows a window's error boxes one at a time, each once the gesture that
// caused it has ended: no mouse button or key held (a key for at most a
// second), no other box or dialog open. The box runs no event loop of its
// own, so whatever it interrupted (a press, a drop, a remote call) has
// returned before it shows and nothing runs inside it. A failure that comes
// while a box is shown waits for it to close; one that repeats a message
// already shown or waiting (a held seek bar) goes to standard error only.
class ErrorReporter final : public QObject {
    Q_OBJECT
public:
    explicit ErrorReporter(QWidget* window);
    ~ErrorReporter() override;

    void report(const std::string& message);
    // Closes the box, if one is shown, and drops one that waits.
    void dismiss();
    [[nodiscard]] bool shown() const { return box_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWhenFree();
    [[nodiscard]] bool gestureGoingOn() const;

    QWidget* window_;
    // The messages waiting, first first; the one shown.
    std::deque<std::string> waiting_;
    std::string shownMessage_;
    QPointer<QMessageBox> box_;
    QTimer* retry_ = nullptr;
    QSet<int> heldKeys_;
    QElapsedTimer keysHeldFor_;
};

} // namespace pelmo
