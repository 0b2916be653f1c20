/*
 * Shows failures and the clear-list question as message boxes. An error reported to the reporter
 * is queued, and a single-shot timer moves the front of the queue into a box once input is idle,
 * polling again while it is not. Closing that box restarts the timer, which drains the queue one
 * box at a time. The application-wide event filter only records held keys for that idle test.
 */
#include "ui/error_box.h"

#include "base/error.h"
#include "ui/bytes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace pelmo {

namespace {

constexpr int kRetryMs = 30;
constexpr qint64 kLongestKeyWaitMs = 1000;
// More failures than this at once are told on standard error only.
constexpr std::size_t kMostWaiting = 3;

QMessageBox* makeErrorBox(QWidget* parent, const std::string& message)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("PelmoPlayer"),
                                shownText(errorBoxText(message)), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("errorBox"));
    return box;
}

} // namespace

void showErrorBox(QWidget* parent, const std::string& message)
{
    QMessageBox* box = makeErrorBox(parent, message);
    box->exec();
    delete box;
}

void openClearQuestion(QWidget* parent, bool yesByDefault, std::function<void(bool yes)> answered)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("確認"),
                                QStringLiteral("リストをクリアしますか？"), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("clearQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box->setDefaultButton(yesByDefault ? yes : no);
    box->setEscapeButton(no);
    QObject::connect(box, &QDialog::finished, box,
                     [box, yes, answered = std::move(answered)] { answered(box->clickedButton() == yes); });
    box->adjustSize();
    // Centring needs the final size, hence the adjustment first: on a 1920x1080 screen at the
    // origin, a 300x120 box moves to (959-149, 539-59) = (810, 480).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box->move(screen->geometry().center() - box->rect().center());
    box->open();
}

ErrorReporter::ErrorReporter(QWidget* window) : QObject(window), window_(window)
{
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &ErrorReporter::showWhenFree);
    qApp->installEventFilter(this);
}

ErrorReporter::~ErrorReporter()
{
    qApp->removeEventFilter(this);
    delete box_;
}

void ErrorReporter::report(const std::string& message)
{
    // The last text stays in shownMessage_ after its box closes, so it counts as a repeat only
    // while box_ is set.
    const bool repeated = (box_ && message == shownMessage_)
                          || std::find(waiting_.begin(), waiting_.end(), message) != waiting_.end();
    if (repeated || waiting_.size() >= kMostWaiting) {
        std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(message).c_str());
        return;
    }
    waiting_.push_back(message);
    // Never inside the caller: at the earliest once it has returned.
    if (!box_)
        retry_->start(0);
}

void ErrorReporter::dismiss()
{
    // The queue must be emptied before done(), whose finished handler restarts the timer;
    // showWhenFree then finds nothing to show.
    waiting_.clear();
    retry_->stop();
    if (box_)
        box_->done(QMessageBox::Ok);
}

bool ErrorReporter::gestureGoingOn() const
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    // A release that goes to another program never reaches the filter, so a key left in the set
    // holds boxes back only until the time limit.
    return !heldKeys_.isEmpty() && keysHeldFor_.elapsed() < kLongestKeyWaitMs;
}

void ErrorReporter::showWhenFree()
{
    if (waiting_.empty() || box_)
        return;
    if (gestureGoingOn()) {
        // The delay is passed again because start(0) elsewhere overwrites the timer's interval.
        retry_->start(kRetryMs);
        return;
    }
    shownMessage_ = waiting_.front();
    waiting_.pop_front();
    QMessageBox* box = makeErrorBox(window_, shownMessage_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The next one, if any, once this one is closed.
    connect(box, &QDialog::finished, this, [this] {
        // Deletion on close is deferred, so the pointer is cleared by hand; otherwise the next
        // showWhenFree could still see a box and give up.
        box_ = nullptr;
        retry_->start(0);
    });
    box_ = box;
    box->show();
}

bool ErrorReporter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Each key event reaches the filter once per receiver it passes
        // through; only the set of held keys matters.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat can send release and press pairs for a key still down; counting them would
        // restart the clock again and again.
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress) {
                // The clock runs from the first key of a held group: a second key pressed 400 ms
                // later leaves 600 ms of waiting.
                if (heldKeys_.isEmpty())
                    keysHeldFor_.start();
                heldKeys_.insert(key->key());
            } else {
                heldKeys_.remove(key->key());
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelmo
