/*
 * Watches a window through an event filter for its first paint, or for a time limit if that comes
 * sooner, then runs the given work once from the event loop and deletes itself.
 */
#include "app/first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pelmo {

namespace {

class FirstFrame final : public QObject {
public:
    // Being a child of the window, and the context of both timers, it takes the pending work with
    // it when the window goes.
    FirstFrame(QWidget& window, std::function<void()> work, int latest)
        : QObject(&window), work_(std::move(work))
    {
        window.installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The paint happens as this event is handled: the work comes after it.
        if (event->type() == QEvent::Paint && !scheduled_) {
            scheduled_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (!work_)
            return;
        parent()->removeEventFilter(this);
        // Emptied before the call, so that the other timer, should it fire while the work runs,
        // finds nothing to do.
        const std::function<void()> work = std::exchange(work_, {});
        deleteLater();
        work();
    }

    std::function<void()> work_;
    bool scheduled_ = false;
};

} // namespace

void afterFirstFrame(QWidget& window, std::function<void()> work, int latest)
{
    new FirstFrame(window, std::move(work), latest);
}

} // namespace pelmo
