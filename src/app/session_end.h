#pragma once
// The end of the session: SIGTERM and SIGHUP, and the session manager's
// request to save, reach the event loop, where the state files are written
// as at a close before the program ends with 0.

#include <functional>

class QObject;

namespace pelmo {

// Installs the signal handlers at once, so that a signal that comes before
// the window exists (during a start-up error box, say) is not lost: it is
// acted on as soon as the event loop runs, nested loops included.
// `saveState` is called once, then every event loop is told to quit.
void watchSessionEnd(QObject* context, std::function<void()> saveState);

// True once the session has ended; the program must not start its loop then.
[[nodiscard]] bool sessionEnded();

} // namespace pelmo
