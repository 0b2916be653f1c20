#pragma once
// The seek bar. Qt's scroll bar reports an action before it moves, as the
// seek needs; this one also reports the end of every gesture of the user on
// the bar itself (a key that scrolled it released, a mouse button that
// scrolled it released, a wheel turn, an item of its context menu), exactly
// once per gesture. Other keys and program moves never notify, and the
// program never moves the bar while a gesture of the user is under way.

#include <QScrollBar>

namespace pelmo {

class SeekBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);
    // Sets the range and position from the program, without notifications;
    // the position waits while the user holds the thumb.
    void place(int max, int position);
    // A move of the bar to `position` from outside its own controls (a value
    // set by assistive technology): a gesture of the user that ends at once.
    void moveTo(int position);
    // Stops the repeat of a held press (on the trough or an arrow) until
    // the next press.
    void stopRepeating() { setRepeatAction(SliderNoAction); }

signals:
    // Before the bar moves for a user action, and once when the gesture ends.
    void scrolled();
    // The bar's position after a user action, and again when a gesture ends.
    void movedByUser(int position);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    [[nodiscard]] QRect thumbRect() const;

    // Ends a gesture: the bar's position, then the end-of-scroll notice.
    void endGesture();
    void noteMenuItemChosen() { menuItemChosen_ = true; }

    // Set by every action of the bar, so a handler can tell whether the
    // event it passed on scrolled the bar.
    bool scrolledSinceMark_ = false;
    int gestureKey_ = 0;
    bool mouseGesture_ = false;
    // An item of the bar's context menu ran.
    bool menuItemChosen_ = false;
    // Where the thumb was last drawn: a move that leaves it there repaints nothing.
    QRect drawnThumb_;
};

} // namespace pelmo
