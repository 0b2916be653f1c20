#include "ui/key_router.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>

namespace pelmo {

KeyRouter::KeyRouter(QWidget* window, AccessLetterOrder accessLetterOrder, QList<QAction*> menuItems)
    : QObject(window), window_(window), accessLetterOrder_(std::move(accessLetterOrder)),
      menuItems_(std::move(menuItems))
{
    // Qt asks the focused widget about a key (ShortcutOverride) before any
    // shortcut runs; only an application filter sees that for every child.
    qApp->installEventFilter(this);
}

KeyRouter::~KeyRouter()
{
    qApp->removeEventFilter(this);
}

bool KeyRouter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        // The press of a key whose action ran comes right after Qt's question
        // about it, and goes nowhere. The action may have shown a box and the
        // window may not be active again yet: the press is still this one's.
        if (swallowKey_ == 0)
            return false;
        const bool same = key->key() == swallowKey_ && key->modifiers() == swallowModifiers_;
        swallowKey_ = 0;
        return same;
    }
    swallowKey_ = 0;
    if (!windowHasTheKeys())
        return false;
    const std::function<void()> action = actionFor(*key);
    if (!action)
        return false;
    key->accept();
    const QPointer<KeyRouter> alive(this);
    action();
    if (!alive)
        return true;
    // Set once the action has run: keys pressed in a box it showed are the box's.
    swallowKey_ = key->key();
    swallowModifiers_ = key->modifiers();
    return true;
}

bool KeyRouter::windowHasTheKeys() const
{
    return QApplication::activeWindow() == window_ && QApplication::activePopupWidget() == nullptr;
}

std::function<void()> KeyRouter::actionFor(const QKeyEvent& key) const
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool letter = key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z;
    const bool onButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    if (letter && (mods == Qt::AltModifier || (mods == Qt::NoModifier && onButton))) {
        // A button is clicked; a check box takes the focus and toggles.
        QAbstractButton* control = accessLetterTarget(key.key());
        if (!control)
            return {};
        return [control] {
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                box->setFocus(Qt::ShortcutFocusReason);
                box->toggle();
            } else {
                control->click();
            }
        };
    }
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(key.key())));
    for (QAction* item : menuItems_)
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed && item->isEnabled())
            return [item] { item->trigger(); };
    return {};
}

QAbstractButton* KeyRouter::accessLetterTarget(int key) const
{
    for (QAbstractButton* control : accessLetterOrder_()) {
        if (!control->isVisible() || !control->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(control->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
            return control;
    }
    return nullptr;
}

} // namespace pelmo
