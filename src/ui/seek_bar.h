#pragma once
// The seek bar. Qt's scroll bar reports an action before it moves, as the
// seek needs; this one also reports the end of every gesture (mouse or key
// released), which moves nothing. Program moves never notify.

#include <QScrollBar>

namespace pelmo {

class SeekBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);
    // Sets the range and position from the program, without notifications.
    void place(int max, int position);

signals:
    // Before the bar moves for a user action, and once when the gesture ends.
    void scrolled();
    // After the bar moved for a user action.
    void movedByUser(int position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace pelmo
