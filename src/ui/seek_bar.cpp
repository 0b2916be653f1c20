#include "ui/seek_bar.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace pelmo {

SeekBar::SeekBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) { emit scrolled(); });
    connect(this, &QAbstractSlider::valueChanged, this, &SeekBar::movedByUser);
}

void SeekBar::place(int max, int position)
{
    const QSignalBlocker blocker(this);
    setRange(0, max);
    setValue(position);
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    emit scrolled();
}

void SeekBar::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit scrolled();
}

} // namespace pelmo
