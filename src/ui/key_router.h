#pragma once
// Routes the keys pressed in one window, in this order:
//   1. an access letter (Alt+letter, or the letter alone while a button or
//      check box has the focus): the first visible, enabled control of the
//      window's access-letter order whose caption has that letter acts;
//   2. a menu shortcut: the enabled menu item with that key runs;
//   3. otherwise the focused control gets the key as usual.
// A key for a dialog, a message box or an open menu is left to them. A key
// handled here reaches no other control, and no shortcut of Qt's.

#include <QList>
#include <QObject>

#include <functional>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QWidget;

namespace pelmo {

class KeyRouter final : public QObject {
    Q_OBJECT
public:
    using AccessLetterOrder = std::function<QList<QAbstractButton*>()>;

    // Watches the application's key events for `window`, until destroyed.
    KeyRouter(QWidget* window, AccessLetterOrder accessLetterOrder, QList<QAction*> menuItems);
    ~KeyRouter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool windowHasTheKeys() const;
    // What the key does in steps 1 and 2; empty when it is the control's.
    [[nodiscard]] std::function<void()> actionFor(const QKeyEvent& key) const;
    [[nodiscard]] QAbstractButton* accessLetterTarget(int key) const;

    QWidget* window_;
    AccessLetterOrder accessLetterOrder_;
    QList<QAction*> menuItems_;
    // A key press whose action already ran when Qt asked about the key.
    int swallowKey_ = 0;
    Qt::KeyboardModifiers swallowModifiers_;
};

} // namespace pelmo
