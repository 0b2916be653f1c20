#pragma once
// The end of the session: SIGTERM, SIGHUP and SIGINT, and the session
// manager's request to save, reach the event loop, where the state files are
// written as at a close before the program ends with 0.

#include <functional>

namespace pelmo {

// Catches the signals from the first instant of the program: one that
// comes before the application object exists is kept, not fatal.
void catchSessionEndSignals();

// Acts on the signals caught (and the session manager's request); call it
// as soon as the application object exists, so that a signal that comes
// before the window (during a start-up error box, say) is not lost: it is
// acted on as soon as an event loop runs, nested loops included, and every
// event loop is told to quit.
void watchSessionEnd();

// What the end does before the loops quit: writing the state files. Until
// it is set (no window yet), nothing is written. Called at most once.
void setSessionEndAction(std::function<void()> saveState);

// True once the session has ended; the program must not start a loop then,
// nor go on after one that returned.
[[nodiscard]] bool sessionEnded();

} // namespace pelmo
