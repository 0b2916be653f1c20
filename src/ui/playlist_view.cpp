#include "ui/playlist_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace pelmo {

namespace {

// The design's line pitch.
constexpr int kLineHeight = 12;
// The check box fits a line with a pixel to spare above and below it.
constexpr int kCheckSize = kLineHeight - 2;
// How far a line's text may reach into the lines next to it: the font's
// accents and descenders, which a 12 px line cannot hold.
constexpr int kTextOverhang = 2;

// The desktop's style with a check box that fits the line: the box is drawn,
// laid out and hit by a click in the same rectangle.
class CheckLineStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return kCheckSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Lines 12 px apart. The style would clip each line's text to its line,
// cutting the marks above kana and the tails of g, j, p, q and y: the text is
// drawn here, on the line's middle, reaching into the lines next to it. A
// selected line's band shows in its colours what reaches into it, from its
// own text and from its neighbours'.
class CheckLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kLineHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem line = option;
        initStyleOption(&line, index);
        const QWidget* widget = line.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = line.text;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &line, widget).adjusted(margin, 0, -margin, 0);
        line.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &line, painter, widget);

        const QPalette::ColorGroup group = !(line.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (line.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        const QColor plain = line.palette.color(group, QPalette::Text);
        const QColor onBand = line.palette.color(group, QPalette::HighlightedText);
        const QRect band = line.rect;
        const QRegion reach(room.adjusted(0, -kTextOverhang, 0, kTextOverhang));
        // The bands of selected neighbours are theirs to draw.
        QRegion outside = reach - band;
        for (int step : {-1, 1}) {
            if (isSelected(widget, index.siblingAtRow(index.row() + step)))
                outside -= band.translated(0, step * kLineHeight);
        }
        if (!(line.state & QStyle::State_Selected)) {
            drawText(painter, line, text, room, plain, outside + band);
            return;
        }
        drawText(painter, line, text, room, onBand, band);
        drawText(painter, line, text, room, plain, outside);
        for (int step : {-1, 1}) {
            const QModelIndex next = index.siblingAtRow(index.row() + step);
            if (next.isValid())
                drawText(painter, line, next.data(Qt::DisplayRole).toString(), room.translated(0, step * kLineHeight),
                         onBand, QRegion(band));
        }
    }

private:
    static bool isSelected(const QWidget* widget, const QModelIndex& index)
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        return index.isValid() && view && view->selectionModel() && view->selectionModel()->isSelected(index);
    }

    // A line's text in `room` (a line high), the font's em box centred on it,
    // drawn only within `clip`.
    static void drawText(QPainter* painter, const QStyleOptionViewItem& line, const QString& text, const QRect& room,
                         const QColor& colour, const QRegion& clip)
    {
        if (clip.isEmpty())
            return;
        const QFontMetrics metrics(line.font);
        painter->save();
        painter->setClipRegion(clip, Qt::IntersectClip);
        painter->setFont(line.font);
        painter->setPen(colour);
        const int baseline = room.top() + (room.height() + metrics.ascent() - metrics.descent()) / 2;
        painter->drawText(QPoint(room.left(), baseline), metrics.elidedText(text, line.textElideMode, room.width()));
        painter->restore();
    }
};

} // namespace

PlaylistView::PlaylistView(QWidget* parent) : QListView(parent)
{
    auto* style = new CheckLineStyle;
    style->setParent(this);
    setStyle(style);
    setItemDelegate(new CheckLineDelegate(this));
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
    // The lines next to the area painted again are drawn too (inside the
    // area only), so that their text reaching into it stays.
    QPaintEvent reach(event->region().boundingRect().adjusted(0, -kTextOverhang, 0, kTextOverhang));
    QListView::paintEvent(&reach);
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
