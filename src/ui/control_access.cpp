/*
 * Gives assistive technology its view of the playlist and the seek bar, through a factory that Qt
 * asks when it needs an accessible interface for a widget. The list's interface makes one line
 * interface per row on demand, registers it with Qt and files its id under the row. Lines follow
 * their entries through persistent indexes, so the filing can fall behind when rows come or go and
 * is put right before a line is handed out. Reads come straight from the view, its model and its
 * selection, and actions write to those same objects, so no second copy of marks or selection
 * exists. The factory must be installed before the controls are first queried, as Qt keeps the
 * interface it got then.
 */
#include "ui/control_access.h"

#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTableCellInterface>
#include <QAccessibleTableInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

namespace pelmo {

namespace {

// The line the list's focus frame is on, while the list has the focus.
bool hasFocusFrame(const QAbstractItemView* view, const QModelIndex& index)
{
    // Two invalid indexes compare equal, so without isValid() a list with no current line would
    // seem to have a framed one.
    return view->hasFocus() && index.isValid() && view->currentIndex() == index;
}

// One line of the list: its entry's name, its mark as a check item.
class LineAccess final : public QAccessibleInterface,
                         public QAccessibleActionInterface,
                         public QAccessibleTableCellInterface {
public:
    LineAccess(PlaylistView* view, const QModelIndex& index) : view_(view), index_(index) {}

    [[nodiscard]] int row() const { return index_.row(); }

    // Fails once the view is destroyed or the row is removed; the methods that read the entry
    // check it first, since a reader may still hold the line then.
    bool isValid() const override { return view_ && view_->model() && index_.isValid(); }
    // A line is no QObject, so Qt can't drop its interface along with an object; ListAccess
    // deletes it instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    // The query returns the interface registered for the view, which is what lets indexOfChild()
    // compare this parent with itself.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return index_.data(Qt::DisplayRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() counts from the viewport's corner, while a reader expects screen positions:
        // with the viewport at (100, 200), a line at (0, 40) is reported at (100, 240).
        const QRect r = view_->visualRect(index_);
        return r.isNull() ? r : r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A line scrolled out of the viewport remains a child of the list but is marked invisible.
        const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
        if (!view_->isVisible() || !shown.intersects(rect()))
            s.invisible = true;
        s.selectable = true;
        s.focusable = true;
        s.checkable = true;
        s.selected = isSelected();
        s.focused = hasFocusFrame(view_, index_);
        s.checked = index_.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the result is a void pointer, and each base class lies at its own
        // address inside the object, so a plain "this" would be read as the wrong interface.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleActionInterface: Toggle flips the mark as a click on the
    // check box does (the delegate's own call), the selection left alone.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        // Does nothing for an unknown action, a line whose entry is gone or an entry that can't be
        // checked.
        if (name != toggleAction() || !isValid() || !(index_.flags() & Qt::ItemIsUserCheckable))
            return;
        const bool checked = index_.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Written through the model, whose dataChanged signal then leads to announceMarks(), the
        // same way as for a mark changed elsewhere.
        view_->model()->setData(index_, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    // Follows the entry when rows are inserted or removed above it, and is -1 once the entry
    // itself is gone.
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Becomes null when the view is destroyed, as a line can be asked about after that.
    QPointer<PlaylistView> view_;
    // Persistent, so that the line stays with its entry and not with a row number.
    QPersistentModelIndex index_;
};

// The list: its lines are its children; a line is selected as a click
// selects it (the current line and the selection, together), and nothing
// unselects a line but the choice of another, as with the mouse.
class ListAccess final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccess(PlaylistView* view) : QAccessibleWidget(view, QAccessible::List)
    {
        // A mark that changes, by any hand, is told as the line's state.
        if (QAbstractItemModel* model = view->model()) {
            // The view is the connection's context, so the connection ends with it. The lambda
            // holds the view and looks up the interface anew, since this object is no QObject and
            // a captured "this" could outlive it.
            QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                             [view](const QModelIndex& first, const QModelIndex& last) {
                                 // Spares the work while no assistive technology is in use.
                                 if (QAccessible::isActive())
                                     static_cast<ListAccess*>(QAccessible::queryAccessibleInterface(view))
                                         ->announceMarks(first.row(), last.row());
                             });
        }
    }
    ~ListAccess() override
    {
        // Qt's registry owns the line interfaces by id, and nothing else would remove them when
        // the list goes.
        for (QAccessible::Id id : std::as_const(lines_))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cast holds because readControl() makes this class for a PlaylistView alone.
    [[nodiscard]] PlaylistView* view() const { return static_cast<PlaylistView*>(widget()); }
    [[nodiscard]] QAbstractItemModel* model() const { return view()->model(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // With a line framed, the line has the focus, not the list around it.
        if (s.focused && hasFocusFrame(view(), view()->currentIndex()))
            s.focused = false;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        // Three answers: nothing when the list lacks the focus, the framed line when there is a
        // current one, else the list itself. state() agrees with this, so that two objects never
        // both claim the focus.
        if (!view()->hasFocus())
            return nullptr;
        const QModelIndex current = view()->currentIndex();
        if (current.isValid())
            return line(current.row());
        return const_cast<ListAccess*>(this);
    }

    int childCount() const override { return model() ? model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override { return line(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The role and the parent are checked before the cast below: only an interface that is a
        // line of this very list may be read as a LineAccess.
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        return static_cast<const LineAccess*>(child)->row();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and indexAt() wants the viewport's.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? line(index.row()) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // The table has one column, so a cell is the same object as the child of that row.
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? line(row) : nullptr; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override { return static_cast<int>(selectedRows().size()); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            cells << line(row);
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        // Rows come in the selection model's order, which need not be ascending.
        QList<int> rows;
        if (QItemSelectionModel* selection = view()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows())
                rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        QItemSelectionModel* selection = view()->selectionModel();
        return selection && model() && selection->isSelected(model()->index(row, 0));
    }
    bool selectRow(int row) override
    {
        QItemSelectionModel* selection = view()->selectionModel();
        // The row comes from outside the program and may be out of range; false tells the caller
        // that nothing was selected.
        if (!selection || !model() || row < 0 || row >= model()->rowCount())
            return false;
        const QModelIndex index = model()->index(row, 0);
        // Moves the current line and replaces the selection in one call, so the two can't part.
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view()->scrollTo(index);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt reports inserted and removed rows here; refiling at once drops the lines of removed rows.
    void modelChange(QAccessibleTableModelChangeEvent*) override { rekey(); }

private:
    void announceMarks(int first, int last) const
    {
        for (int row = first; row <= last; ++row) {
            // Only lines already handed out are announced. One whose entry has moved to another
            // row is skipped, as it would report the change for the wrong entry.
            LineAccess* known = cached(row);
            if (!known || known->row() != row)
                continue;
            QAccessible::State changed;
            // Names the flag that changed, not its new value, so it is true for a cleared mark
            // too; the reader then asks state().
            changed.checked = true;
            QAccessibleStateChangeEvent event(known, changed);
            QAccessible::updateAccessibility(&event);
        }
    }

    LineAccess* line(int row) const
    {
        if (!model() || row < 0 || row >= model()->rowCount())
            return nullptr;
        // The key is the row at the last filing, so the line's own row must confirm it. Say rows 0
        // to 3 are known and row 1 is removed: the line filed under 2 now reports 1, so a request
        // for 2 refiles them all and then finds the line once filed under 3.
        if (LineAccess* known = cached(row); known && known->row() == row)
            return known;
        // Rows came or went since: the lines known are filed again by row.
        rekey();
        if (LineAccess* known = cached(row))
            return known;
        auto* made = new LineAccess(view(), model()->index(row, 0));
        // Registering hands the line over to Qt; only its id is kept here.
        lines_.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    LineAccess* cached(int row) const
    {
        const auto found = lines_.constFind(row);
        return found == lines_.constEnd() ? nullptr : static_cast<LineAccess*>(QAccessible::accessibleInterface(*found));
    }
    // Builds a new table from each line's present row. Lines whose entry is gone, or whose row is
    // already taken, are deleted, so a pointer to a line must not be kept across this call.
    void rekey() const
    {
        QHash<int, QAccessible::Id> byRow;
        for (QAccessible::Id id : std::as_const(lines_)) {
            auto* known = static_cast<LineAccess*>(QAccessible::accessibleInterface(id));
            if (known && known->isValid() && !byRow.contains(known->row()))
                byRow.insert(known->row(), id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        lines_ = byRow;
    }

    // From the row at the last filing to Qt's id for the line. Mutable, because const queries such
    // as child() make and refile lines.
    mutable QHash<int, QAccessible::Id> lines_;
};

// The seek bar read as Qt reads a scroll bar, its place the value in
// milliseconds; a value set is a move of the bar by the user, which seeks.
class SeekBarAccess final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SeekBarAccess(SeekBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    [[nodiscard]] SeekBar* bar() const { return static_cast<SeekBar*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // The value is given as text too, in the same unit as currentValue().
        return t == QAccessible::Value ? QString::number(bar()->value()) : QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return bar()->value(); }
    // A value that can't be read as a number converts to 0.
    void setCurrentValue(const QVariant& value) override { bar()->moveTo(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }
};

// Qt owns the returned interface. Null for any other object lets Qt go on to its other factories
// and its built-in interfaces.
QAccessibleInterface* readControl(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<PlaylistView*>(object))
        return new ListAccess(view);
    if (auto* bar = qobject_cast<SeekBar*>(object))
        return new SeekBarAccess(bar);
    return nullptr;
}

} // namespace

void installControlAccess()
{
    // The initialiser of a local static runs on the first call only, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(readControl);
        return true;
    }();
    (void)installed;
}

} // namespace pelmo
