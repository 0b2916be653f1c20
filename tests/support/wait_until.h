#pragma once
// Polling for what another thread does, for the tests of the real device.

#include <chrono>
#include <thread>

namespace pelmo::testing {

// Polls as the window's tick does, until `done` holds or `limit` is up; true
// when it held. The limits the tests give are ten times and more what a busy
// machine needs: they end a hung test, they do not judge speed (the benchmarks do).
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

} // namespace pelmo::testing
