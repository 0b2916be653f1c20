#include "ui/seek_bar.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

namespace pelmo {

namespace {

// How far a style may draw beyond the thumb's rectangle (its outline).
constexpr int kThumbShadow = 2;

} // namespace

SeekBar::SeekBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) {
        scrolledSinceMark_ = true;
        emit scrolled();
    });
    connect(this, &QAbstractSlider::valueChanged, this, &SeekBar::movedByUser);
}

void SeekBar::place(int max, int position)
{
    const QSignalBlocker blocker(this);
    // A gesture under way (a held thumb, key or press on the trough) owns
    // the bar until it ends; its end seeks to where the user put it.
    if (isSliderDown() || gestureKey_ != 0 || mouseGesture_) {
        if (max != maximum())
            setRange(0, max);
        return;
    }
    if (max != maximum())
        setRange(0, max);
    if (position != value())
        setValue(position);
}

void SeekBar::moveTo(int position)
{
    setValue(position);
    endGesture();
}

void SeekBar::endGesture()
{
    emit movedByUser(value());
    emit scrolled();
}

void SeekBar::keyPressEvent(QKeyEvent* event)
{
    scrolledSinceMark_ = false;
    // Right steps towards the end and Left towards the start, as Down and
    // Up do (Qt's scroll bar, its controls inverted for the wheel, has the
    // horizontal arrows the other way).
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        triggerAction(event->key() == Qt::Key_Right ? SliderSingleStepAdd : SliderSingleStepSub);
        event->accept();
    } else {
        QScrollBar::keyPressEvent(event);
    }
    if (scrolledSinceMark_ && !event->isAutoRepeat())
        gestureKey_ = event->key();
}

void SeekBar::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar::keyReleaseEvent(event);
    if (event->isAutoRepeat() || gestureKey_ == 0 || event->key() != gestureKey_)
        return;
    gestureKey_ = 0;
    endGesture();
}

void SeekBar::focusOutEvent(QFocusEvent* event)
{
    // A key held as the focus leaves is released elsewhere: its gesture
    // is over, and the bar follows the track again.
    gestureKey_ = 0;
    QScrollBar::focusOutEvent(event);
}

void SeekBar::mousePressEvent(QMouseEvent* event)
{
    scrolledSinceMark_ = false;
    QScrollBar::mousePressEvent(event);
    mouseGesture_ = scrolledSinceMark_ || isSliderDown();
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (!mouseGesture_ || event->buttons() != Qt::NoButton)
        return;
    mouseGesture_ = false;
    endGesture();
}

void SeekBar::wheelEvent(QWheelEvent* event)
{
    scrolledSinceMark_ = false;
    QScrollBar::wheelEvent(event);
    if (scrolledSinceMark_)
        endGesture();
}

void SeekBar::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu runs its item before it returns. Every item moves the bar,
    // some without an action ("scroll here" only sets the value).
    scrolledSinceMark_ = false;
    menuItemChosen_ = false;
    QScrollBar::contextMenuEvent(event);
    if (scrolledSinceMark_ || menuItemChosen_)
        endGesture();
    menuItemChosen_ = false;
}

bool SeekBar::event(QEvent* event)
{
    // The bar's context menu is its own child, made for the one showing.
    if (event->type() == QEvent::ChildPolished) {
        if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child()))
            connect(menu, &QMenu::triggered, this, &SeekBar::noteMenuItemChosen, Qt::UniqueConnection);
    }
    return QScrollBar::event(event);
}

QRect SeekBar::thumbRect() const
{
    QStyleOptionSlider slider;
    initStyleOption(&slider);
    return style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this);
}

void SeekBar::sliderChange(SliderChange change)
{
    if (change != SliderValueChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // The playing track moves the bar twice a second, mostly by less than
    // a pixel: only a thumb that moved is drawn again, and only where it was
    // and where it is.
    const QRect thumb = thumbRect();
    if (thumb == drawnThumb_)
        return;
    const QRect moved = thumb.united(drawnThumb_);
    update(QRect(moved.left() - kThumbShadow, 0, moved.width() + 2 * kThumbShadow, height()));
}

void SeekBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    QPainter painter(this);
    // Styles draw the thumb and the trough in shades of one colour, which a
    // dark desktop makes one dark: the thumb gets an edge in the colour of
    // the desktop's button text.
    const QRect thumb = thumbRect();
    drawnThumb_ = thumb;
    if (thumb.isValid()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(thumb.adjusted(0, 0, -1, -1));
    }
    if (!hasFocus())
        return;
    // The style draws no focus mark on a scroll bar.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace pelmo
