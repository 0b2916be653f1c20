/*
 * Takes the place of Qt's handler at the accessibility path, answers a few calls itself and hands
 * the rest to the handler it displaced. A call enters at handleMessage, its path is resolved to an
 * accessible object, and supplemented returns either a valid QVariant, sent as the reply, or an
 * invalid one, which passes the call on to Qt. Setup runs through installAtSpiSupplement, which
 * queues standInFront on the event loop when accessibility is active already or becomes so. The
 * swap needs Qt's handler to be registered first and does nothing otherwise.
 */
#include "app/atspi_supplement.h"

#include <QAccessible>
#include <QAccessibleTableCellInterface>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace pelmo::atspi {

// An object on the accessibility bus: its connection's name and its path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

// The order of the fields fixes the D-Bus type: a structure of a string and an object path,
// "(so)". The reading operator has to take them in the same order, and qDBusRegisterMetaType needs
// both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace pelmo::atspi

// Has to stand outside the namespaces, and before the first QVariant::fromValue of the type.
Q_DECLARE_METATYPE(pelmo::atspi::ObjectReference)

namespace pelmo {

namespace {

using atspi::ObjectReference;

// Qt's names: its connection to the accessibility bus and the path under
// which its handler answers for every accessible object.
const QString kConnection = QStringLiteral("a11y");
// Has no slash at the end: pathOf and objectAt add it themselves, and registration uses the bare
// path.
const QString kObjects = QStringLiteral("/org/a11y/atspi/accessible");
const QString kNull = QStringLiteral("/org/a11y/atspi/null");

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// AT-SPI's state numbers (atspi-constants.h).
enum SpiState : int {
    // These are bit positions, not masks; spiState does the shifting.
    Active = 1, Busy = 3, Checked = 4, Collapsed = 5, Editable = 7, Enabled = 8, Expandable = 9, Expanded = 10,
    Focusable = 11, Focused = 12, Modal = 16, MultiLine = 17, MultiSelectable = 18, Pressed = 20, Resizable = 21,
    Selectable = 22, Selected = 23, Sensitive = 24, Showing = 25, Transient = 28, Visible = 30,
    ManagesDescendants = 31, Indeterminate = 32, Animated = 35, IsDefault = 39, Visited = 40, Checkable = 41,
    ReadOnly = 43,
};

// The object a screen reader is to take as focused: the focus widget's
// deepest focus child (a list's framed line, a tab bar's current tab).
QAccessibleInterface* focusObject()
{
    // Without a focus widget the result is null, so spiState then clears the focused state of
    // everything but menu actions.
    QWidget* widget = QApplication::focusWidget();
    QAccessibleInterface* at = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    // The depth limit and the test for an object naming itself keep a circular chain of focus
    // children from looping forever.
    for (int depth = 0; at && depth < 16; ++depth) {
        QAccessibleInterface* next = at->focusChild();
        if (!next || next == at)
            break;
        at = next;
    }
    return at;
}

// Qt's mapping of an object's state (its AT-SPI handler's), with the
// checkable state, and the focus said by the focus object alone. Menu items
// keep what they say: an open menu's item has the focus the window keeps.
QList<uint> spiState(QAccessibleInterface* object)
{
    QAccessible::State s = object->state();
    // Objects are compared by interface pointer. One with no QObject behind it fails the cast, so
    // it too has to be the focus object to stay focused.
    if (s.focused && !qobject_cast<QAction*>(object->object()) && object != focusObject())
        s.focused = false;
    quint64 bits = 0;
    // The widening to 64 bits comes before the shift because states go up to 41, which a 32-bit
    // shift cannot hold.
    const auto set = [&bits](SpiState state) { bits |= quint64(1) << state; };
    // Rows may share a state, since the bits are only ever added: Selectable is set by either
    // selectable or extSelectable. One flag may also feed two states, as disabled does for Enabled
    // and Sensitive.
    const std::pair<bool, SpiState> mapped[] = {
        {bool(s.active), Active}, {bool(s.editable), Editable}, {!s.disabled, Enabled}, {!s.disabled, Sensitive},
        {bool(s.selected), Selected}, {bool(s.focused), Focused}, {bool(s.pressed), Pressed},
        {bool(s.checked), Checked}, {bool(s.checkStateMixed), Indeterminate}, {bool(s.readOnly), ReadOnly},
        {bool(s.defaultButton), IsDefault}, {bool(s.expandable), Expandable}, {bool(s.expanded), Expanded},
        {bool(s.collapsed), Collapsed}, {bool(s.busy), Busy}, {s.marqueed || s.animated, Animated},
        {!s.invisible && !s.offscreen, Showing}, {!s.invisible && !s.offscreen, Visible},
        {bool(s.sizeable), Resizable}, {bool(s.focusable), Focusable}, {bool(s.selectable), Selectable},
        {bool(s.traversed), Visited}, {bool(s.multiSelectable), MultiSelectable}, {bool(s.extSelectable), Selectable},
        {bool(s.modal), Modal}, {bool(s.multiLine), MultiLine}, {bool(s.checkable), Checkable},
        {object->tableInterface() != nullptr, ManagesDescendants},
        {object->role() == QAccessible::ListItem || object->role() == QAccessible::TreeItem, Transient},
    };
    for (const auto& [on, state] : mapped) {
        if (on)
            set(state);
    }
    // The state travels as two 32-bit words, low word first. Focused (12) gives 0x1000 in the
    // first word; Checkable (41) becomes bit 9, 0x200, in the second.
    return {uint(bits & 0xffffffffU), uint(bits >> 32)};
}

// Qt's list of an object's AT-SPI interfaces, and Selection.
QStringList interfacesWithSelection(QAccessibleInterface* object)
{
    const QAccessible::Role role = object->role();
    QStringList names{kAccessible};
    if (!object->rect().isEmpty() || (object->object() && object->object()->isWidgetType()) ||
        role == QAccessible::ListItem || role == QAccessible::Cell || role == QAccessible::TreeItem ||
        role == QAccessible::Row)
        names << QStringLiteral("org.a11y.atspi.Component");
    if (object->actionInterface() || object->valueInterface())
        names << QStringLiteral("org.a11y.atspi.Action");
    if (object->textInterface())
        names << QStringLiteral("org.a11y.atspi.Text");
    if (object->editableTextInterface())
        names << QStringLiteral("org.a11y.atspi.EditableText");
    if (object->valueInterface())
        names << QStringLiteral("org.a11y.atspi.Value");
    // Table is added without a test because supplemented calls this only for objects that have a
    // table interface.
    names << QStringLiteral("org.a11y.atspi.Table") << kSelection;
    return names;
}

// The counterpart of objectAt: an object with id 2147483700 gets the path of kObjects followed by
// "/2147483700". A null object gets kNull, which objectAt does not resolve.
QString pathOf(QAccessibleInterface* object)
{
    return object ? kObjects + u'/' + QString::number(QAccessible::uniqueId(object)) : kNull;
}

QAccessibleInterface* objectAt(const QString& path)
{
    // The slash is part of the test, so the bare kObjects path is refused. A last part that is not
    // an unsigned number gives null as well, and such calls are left to Qt's handler.
    if (!path.startsWith(kObjects + u'/'))
        return nullptr;
    bool number = false;
    const uint id = path.mid(kObjects.size() + 1).toUInt(&number);
    QAccessibleInterface* object = number ? QAccessible::accessibleInterface(id) : nullptr;
    return object && object->isValid() ? object : nullptr;
}

// The row of a table's child, -1 when the child is no cell.
int rowOfChild(QAccessibleInterface* table, int child)
{
    // The index comes from a bus client, so it is checked before child() is asked. The row is
    // taken from the cell rather than worked out from the index, as a child need not be a cell.
    QAccessibleInterface* cell = child >= 0 && child < table->childCount() ? table->child(child) : nullptr;
    QAccessibleTableCellInterface* asCell = cell ? cell->tableCellInterface() : nullptr;
    return asCell ? asCell->rowIndex() : -1;
}

// AT-SPI's Selection over a table's rows.
QVariant select(QAccessibleInterface* object, const QString& method, const QVariantList& args,
                const QDBusConnection& bus)
{
    // The object must have a table interface, which supplemented has checked. A missing argument
    // becomes -1, which the range tests below turn down.
    QAccessibleTableInterface* table = object->tableInterface();
    const int at = args.isEmpty() ? -1 : args.front().toInt();
    if (method == QLatin1String("SelectChild")) {
        const int row = rowOfChild(object, at);
        return row >= 0 && table->selectRow(row);
    }
    if (method == QLatin1String("DeselectChild")) {
        const int row = rowOfChild(object, at);
        return row >= 0 && table->unselectRow(row);
    }
    if (method == QLatin1String("IsChildSelected")) {
        QAccessibleInterface* child = at >= 0 && at < object->childCount() ? object->child(at) : nullptr;
        return child != nullptr && bool(child->state().selected);
    }
    // From here on the argument counts selected cells, not children. A row with three selected
    // cells takes up three indexes, in step with NSelectedChildren, which counts cells too.
    const QList<QAccessibleInterface*> selected = table->selectedCells();
    QAccessibleInterface* chosen = at >= 0 && at < selected.size() ? selected.at(at) : nullptr;
    // An index out of range is answered with the null path, not with an error.
    if (method == QLatin1String("GetSelectedChild"))
        return QVariant::fromValue(ObjectReference{bus.baseService(), QDBusObjectPath(pathOf(chosen))});
    if (method == QLatin1String("DeselectSelectedChild")) {
        QAccessibleTableCellInterface* cell = chosen ? chosen->tableCellInterface() : nullptr;
        return cell && table->unselectRow(cell->rowIndex());
    }
    // All at once only where the table's own view lets the mouse do it.
    if (method == QLatin1String("SelectAll"))
        return false;
    // Success is judged by what is left selected, not by the result of each unselectRow. The loop
    // runs over a list returned by value, so unselecting does not disturb it.
    if (method == QLatin1String("ClearSelection")) {
        for (int row : table->selectedRows())
            table->unselectRow(row);
        return table->selectedCellCount() == 0;
    }
    // An invalid result, unlike false, means the method is not known here and Qt's handler gets
    // the call.
    return {};
}

// Wraps Qt's handler without owning it; the supplement's own parent is the application.
class Supplement final : public QDBusVirtualObject {
public:
    Supplement(QDBusVirtualObject* qt, QObject* parent) : QDBusVirtualObject(parent), qt_(qt) {}

    [[nodiscard]] QDBusVirtualObject* qt() const { return qt_; }

    QString introspect(const QString& path) const override { return qt_ ? qt_->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        // Once Qt's handler is gone nothing is answered, not even the calls taken here; false
        // tells QtDBus that the message was not handled.
        if (!qt_)
            return false;
        if (QAccessibleInterface* object = objectAt(message.path())) {
            const QVariant answer = supplemented(object, message, bus);
            // A QVariant holding false is valid, so a refused selection is still sent as a reply.
            if (answer.isValid()) {
                bus.send(message.createReply(answer));
                return true;
            }
        }
        return qt_->handleMessage(message, bus);
    }

private:
    // The answer of a call the supplement takes; none for Qt's handler.
    static QVariant supplemented(QAccessibleInterface* object, const QDBusMessage& message, const QDBusConnection& bus)
    {
        const QString in = message.interface();
        const QString method = message.member();
        const QVariantList args = message.arguments();
        // Comes before the table test because the state is corrected for every object, while the
        // answers below concern tables only.
        if (in == kAccessible && method == QLatin1String("GetState"))
            return QVariant::fromValue(spiState(object));
        if (!object->tableInterface())
            return {};
        if (in == kAccessible && method == QLatin1String("GetInterfaces"))
            return interfacesWithSelection(object);
        if (in == kSelection)
            return select(object, method, args, bus);
        // The first argument of a Properties call names the interface asked about; questions about
        // other interfaces stay with Qt.
        if (in == kProperties && !args.isEmpty() && args.front().toString() == kSelection) {
            const int count = object->tableInterface()->selectedCellCount();
            // Get returns a D-Bus variant, so the count is wrapped in QDBusVariant; a bare
            // QVariant would go out as a plain integer.
            if (method == QLatin1String("Get") && args.size() == 2 &&
                args.at(1).toString() == QLatin1String("NSelectedChildren"))
                return QVariant::fromValue(QDBusVariant(count));
            if (method == QLatin1String("GetAll"))
                return QVariantMap{{QStringLiteral("NSelectedChildren"), count}};
        }
        return {};
    }

    // Turns null by itself when the handler is destroyed, which introspect and handleMessage test
    // for.
    QPointer<QDBusVirtualObject> qt_;
};

// Puts the supplement in front of Qt's handler once the handler is there.
void standInFront()
{
    // Looks up an existing connection by name and opens none; if there is no such connection, it
    // counts as not connected.
    QDBusConnection bus(kConnection);
    if (!bus.isConnected())
        return;
    // This can run more than once, after repeated activations for instance. Without the second
    // test a supplement would be wrapped in another. It uses dynamic_cast because Supplement has
    // no Q_OBJECT.
    auto* handler = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kObjects));
    if (!handler || dynamic_cast<Supplement*>(handler))
        return;
    // The path has to be freed first, as registering on an occupied path fails.
    bus.unregisterObject(kObjects);
    auto* supplement = new Supplement(handler, qApp);
    if (!bus.registerVirtualObject(kObjects, supplement, QDBusConnection::SubPath)) {
        // Qt's handler takes its place back; nothing is lost but the supplement.
        delete supplement;
        bus.registerVirtualObject(kObjects, handler, QDBusConnection::SubPath);
    }
}

// The bridge registers its handler as it becomes active, after this is
// told: the supplement follows from the event loop.
class BridgeWatch final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        // Switching off needs no action: the supplement may stay, and standInFront copes with a
        // later activation.
        if (active)
            QTimer::singleShot(0, qApp, standInFront);
    }
};

} // namespace

void installAtSpiSupplement()
{
    // Static because Qt keeps the pointer to the observer after this function returns.
    static BridgeWatch watch;
    // The static initialiser runs once, so a second call neither registers the type nor installs
    // the observer again.
    static const bool installed = [] {
        qDBusRegisterMetaType<ObjectReference>();
        QAccessible::installActivationObserver(&watch);
        return true;
    }();
    (void)installed;
    // The observer hears only of changes, so a bridge that is already active has to be caught
    // here.
    if (QAccessible::isActive())
        QTimer::singleShot(0, qApp, standInFront);
}

} // namespace pelmo
