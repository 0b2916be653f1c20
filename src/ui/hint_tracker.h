#pragma once
// The window's hint area. While a menu of the window is open it shows the
// hint of the highlighted item (nothing for a menu's own title); otherwise
// the hint of the control under the pointer: the first non-empty hint on
// that control or, going outwards, on what contains it; nothing when there is
// none or the pointer is not over the window. A closing menu empties the area
// until the pointer's control is looked at again, once the events the closing
// brought are handled.

#include <QObject>
#include <QPoint>
#include <QTimer>

class QLabel;
class QMenuBar;
class QWidget;

namespace pelmo {

class HintTracker final : public QObject {
    Q_OBJECT
public:
    // Follows the pointer over `window` and the menus of `menus`, until destroyed.
    HintTracker(QWidget* window, QLabel* area, QMenuBar* menus);
    ~HintTracker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool menuOpen() const;
    // Shows the hint under the pointer at `global`, unless a menu is open.
    void followPointer(QPoint global);
    void show(const QString& hint);

    QWidget* window_;
    QLabel* area_;
    QMenuBar* menus_;
    // Looks again once the events at hand are handled.
    QTimer settled_;
};

} // namespace pelmo
