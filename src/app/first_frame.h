#pragma once
// What a start does once its window is on the screen: the work the first
// frame does not need (starting GStreamer, the desktop's media keys, the
// hand-over socket) waits until the window has painted, so that it neither
// delays the window nor competes with it for the processor.

#include <functional>

class QWidget;

namespace pelmo {

// Runs `work` from the event loop once `window` has painted its first frame,
// or after `latest` milliseconds if it has not by then (a window started
// minimized, a platform that does not paint it). Once. Nothing runs if the
// window is gone first.
void afterFirstFrame(QWidget& window, std::function<void()> work, int latest = 1000);

} // namespace pelmo
