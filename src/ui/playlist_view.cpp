#include "ui/playlist_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace pelmo {

PlaylistView::PlaylistView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hover hints need the moves without a button held.
    setMouseTracking(true);
    // Qt lays every line out again after a reset, a step per line even
    // when all have one size: a long list is laid out a slice per pass of
    // the event loop, so that the window goes on answering meanwhile.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLinesPerSlice);
}

void PlaylistView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Every line takes the first line's size: a change of marks, or of lines
    // below the first, moves no line. Qt's list would lay every line out
    // again, and its item view would find the area to draw line by line:
    // the lines are drawn again, no more.
    if (topLeft.row() == 0 && roles != QList<int>{Qt::CheckStateRole}) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (topLeft == bottomRight) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    viewport()->update();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void PlaylistView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    // A line not laid out yet is scrolled to once it is.
    scrollPending_ = index.isValid() && !visualRect(index).isValid() ? QPersistentModelIndex(index)
                                                                    : QPersistentModelIndex();
    scrollHint_ = hint;
}

void PlaylistView::updateGeometries()
{
    QListView::updateGeometries();
    if (scrollPending_.isValid() && visualRect(scrollPending_).isValid()) {
        const QModelIndex index = scrollPending_;
        scrollPending_ = QPersistentModelIndex();
        QListView::scrollTo(index, scrollHint_);
    }
}

QModelIndex PlaylistView::selectedIndex() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? QModelIndex() : rows.front();
}

void PlaylistView::mousePressEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        // Blank space below the lines: the list takes the focus, nothing else.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void PlaylistView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void PlaylistView::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClickedAnywhere();
    if (indexAt(event->position().toPoint()).isValid())
        QListView::mouseDoubleClickEvent(event);
    else
        event->accept();
}

void PlaylistView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex selected = selectedIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        // The mark of the selected line, and of no other.
        if (!selected.isValid()) {
            event->accept();
            return;
        }
        if (currentIndex() != selected)
            selectionModel()->setCurrentIndex(selected, QItemSelectionModel::NoUpdate);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With nothing selected, the first step selects the framed line.
        if (plain && !selected.isValid() && model() && model()->rowCount() > 0) {
            const QModelIndex framed = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
            selectionModel()->setCurrentIndex(framed, QItemSelectionModel::ClearAndSelect);
            scrollTo(framed);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void PlaylistView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!hasFocus() || (model() && model()->rowCount() > 0))
        return;
    // An empty list has no line to frame: frame the list itself.
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace pelmo
