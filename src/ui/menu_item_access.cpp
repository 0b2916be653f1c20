/*
 * Gives Qt's accessibility layer its own reader for menu items and menu titles that carry a spoken
 * name. nameMenuItem stores name and description as dynamic properties on the action and, on its
 * first call, registers a factory with Qt. When Qt asks for the interface of an object, the
 * factory looks for those properties and for the menu or bar holding the action, and answers with
 * a reader for the pair. The reader copies nothing: each question is answered from the action and
 * its owner as they are then.
 */
#include "ui/menu_item_access.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace pelmo {

namespace {

// The keys under which nameMenuItem writes and the reader and factory look up; both sides must use
// the same ones.
constexpr char kName[] = "spokenName";
constexpr char kDescription[] = "spokenDescription";

// One item of a menu or of the menu bar (`owner`), as Qt's own reads it, but
// with the item's spoken name.
class MenuItemAccess final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccess(QWidget* owner, QAction* item) : owner_(owner), item_(item) {}

    // False once the owner or the action is destroyed, as the guarded pointers then turn null.
    // Most methods below use both without checking, so this must hold before they are called.
    bool isValid() const override { return owner_ && item_; }
    QObject* object() const override { return item_; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
    // A title's one child is its menu.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && item_->menu() ? QAccessible::queryAccessibleInterface(item_->menu()) : nullptr;
    }
    int childCount() const override { return item_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares the objects behind the interfaces, not the interface pointers.
        return child && item_->menu() && child->object() == item_->menu() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return item_->property(kName).toString();
        case QAccessible::Description:
            return item_->property(kDescription).toString();
        case QAccessible::Accelerator:
            // An item without a shortcut falls back on its mnemonic: "(&X)" gives "Alt+X" on
            // platforms that use mnemonics.
            return item_->shortcut().isEmpty() ? QKeySequence::mnemonic(item_->text()).toString()
                                               : item_->shortcut().toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // Bar and menu each have their own actionGeometry, relative to themselves, so the result
        // is moved to screen coordinates at the end.
        QRect r;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_))
            r = bar->actionGeometry(item_);
        else if (auto* menu = qobject_cast<QMenu*>(owner_))
            r = menu->actionGeometry(item_);
        return r.translated(owner_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The items of a closed menu count as invisible, whatever their own setting.
        if (!owner_->isVisible() || !item_->isVisible())
            s.invisible = true;
        if (auto* menu = qobject_cast<QMenu*>(owner_); menu && menu->activeAction() == item_)
            s.focused = true;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_); bar && bar->activeAction() == item_)
            s.focused = true;
        if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, owner_))
            s.hotTracked = true;
        if (!item_->isEnabled())
            s.disabled = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override { return {item_->menu() ? showMenuAction() : pressAction()}; }
    // Acts only on the name that actionNames offers for this kind of item: press for a plain item,
    // show menu for one with a menu. Other names and disabled items are ignored.
    void doAction(const QString& name) override
    {
        if (!item_->isEnabled())
            return;
        if (name == pressAction() && !item_->menu()) {
            item_->trigger();
        } else if (name == showMenuAction() && item_->menu()) {
            // Making a title active in the bar also opens its menu.
            if (auto* bar = qobject_cast<QMenuBar*>(owner_))
                bar->setActiveAction(item_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {text(QAccessible::Accelerator)}; }

private:
    QPointer<QWidget> owner_;
    QPointer<QAction> item_;
};

// A null answer means "not mine" and lets Qt go on to its other readers. A reader that is returned
// belongs to Qt from then on.
QAccessibleInterface* readNamedMenuItem(const QString&, QObject* object)
{
    auto* item = qobject_cast<QAction*>(object);
    if (!item || item->property(kName).toString().isEmpty())
        return nullptr;
    // An action can sit in several widgets; the first menu or bar found becomes the owner.
    for (QObject* owner : item->associatedObjects()) {
        if (qobject_cast<QMenu*>(owner) || qobject_cast<QMenuBar*>(owner))
            return new MenuItemAccess(static_cast<QWidget*>(owner), item);
    }
    return nullptr;
}

} // namespace

void nameMenuItem(QAction* item, const QString& name, const QString& description)
{
    // A static local is initialised once, so later calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(readNamedMenuItem);
        return true;
    }();
    (void)installed;
    item->setProperty(kName, name);
    item->setProperty(kDescription, description);
}

} // namespace pelmo
