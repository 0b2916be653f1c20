#pragma once

namespace pelmo {

// The whole program: sets up the toolkit and GStreamer, creates the main
// window, runs the event loop. Always returns 0.
int runApplication(int argc, char** argv);

} // namespace pelmo
