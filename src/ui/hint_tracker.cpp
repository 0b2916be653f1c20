#include "ui/hint_tracker.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace pelmo {

HintTracker::HintTracker(QWidget* window, QLabel* area, QMenuBar* menus)
    : QObject(window), window_(window), area_(area), menus_(menus)
{
    settled_.setSingleShot(true);
    settled_.setInterval(0);
    connect(&settled_, &QTimer::timeout, this, [this] { followPointer(QCursor::pos()); });
    // A highlighted item of any of the menus reaches the bar too; a menu's
    // title has no hint.
    connect(menus_, &QMenuBar::hovered, this, [this](QAction* item) { show(item ? item->statusTip() : QString()); });
    for (QMenu* menu : menus_->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToHide, this, [this] {
            show(QString());
            settled_.start();
        });
    }
    // The pointer's and the keyboard's events of every widget, menus included.
    qApp->installEventFilter(this);
}

HintTracker::~HintTracker()
{
    qApp->removeEventFilter(this);
}

bool HintTracker::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        followPointer(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseMove:
        followPointer(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::MouseButtonRelease:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        settled_.start();
        break;
    default:
        break;
    }
    return false;
}

bool HintTracker::menuOpen() const
{
    // A title highlighted from the keyboard counts as an open menu.
    return QApplication::activePopupWidget() != nullptr || menus_->activeAction() != nullptr;
}

void HintTracker::followPointer(QPoint global)
{
    if (menuOpen())
        return;
    QWidget* under = QApplication::widgetAt(global);
    if (under == nullptr || under->window() != window_) {
        show(QString());
        return;
    }
    // Disabled controls count; the window's own hint is not looked at.
    for (QWidget* w = under; w != nullptr && w != window_; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty()) {
            show(w->statusTip());
            return;
        }
    }
    show(QString());
}

void HintTracker::show(const QString& hint)
{
    if (area_->text() != hint)
        area_->setText(hint);
}

} // namespace pelmo
