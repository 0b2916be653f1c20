/*
 * Signals become an ordinary exit from the event loop: the handler writes a byte to a pipe, and a
 * notifier on the read end runs the stored action and quits. catchSessionEndSignals must come
 * before watchSessionEnd, which does nothing without the pipe. A session manager's save request
 * runs the same action directly.
 */
#include "app/session_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pelmo {

namespace {

int signalPipe[2] = {-1, -1};
bool ended = false;
std::function<void()> endAction;

void onTerminate(int signal)
{
    // Only async-signal-safe calls such as write are allowed here, so no Qt and no allocation.
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

void endSession()
{
    if (ended)
        return;
    // Set before the action, so an event loop nested in it cannot start this again.
    ended = true;
    if (endAction)
        endAction();
    QCoreApplication::exit(0);
}

} // namespace

void catchSessionEndSignals()
{
    // Non-blocking, so a full pipe cannot hang the handler. If this fails, the signals keep their
    // previous handling.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Ctrl+C in the terminal that started the program ends it as a logout would.
    sigaction(SIGINT, &action, nullptr);
}

void watchSessionEnd()
{
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        endSession();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) {
            // Only runs the action: ended stays false and the loop continues, as a logout can
            // still be cancelled.
            if (endAction)
                endAction();
        });
}

void setSessionEndAction(std::function<void()> saveState)
{
    endAction = std::move(saveState);
}

bool sessionEnded()
{
    return ended;
}

} // namespace pelmo
