/*
 * Drives the autosave schedule with made-up time points, so no test has to sleep. Each poll hands
 * due() the current version and time, and true means a write should happen now; settled() then
 * tells the schedule which version has been dealt with. The order of the polls matters, because
 * the quiet second is measured from the poll that first saw the new version.
 */
#include "player/autosave.h"

#include <gtest/gtest.h>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = AutosaveSchedule::Clock;

TEST(Autosave, WritesOnceTheStateIsQuiet)
{
    const Clock::time_point t0{};
    AutosaveSchedule schedule(1);
    EXPECT_FALSE(schedule.due(1, t0)) << "nothing changed";
    EXPECT_FALSE(schedule.due(2, t0 + 500ms)) << "just changed";
    EXPECT_FALSE(schedule.due(2, t0 + 1000ms));
    EXPECT_TRUE(schedule.due(2, t0 + 1500ms)) << "quiet for a second";
    schedule.settled(2);
    EXPECT_FALSE(schedule.due(2, t0 + 2000ms)) << "written";
}

TEST(Autosave, ARunOfEditsWritesWithinTheBound)
{
    const Clock::time_point t0{};
    AutosaveSchedule schedule(0);
    std::uint64_t version = 0;
    int writes = 0;
    Clock::time_point firstWrite{};
    // The version never rests for a second, so only the bound can bring a write: the first change
    // is seen at 500 ms and must be written by 3000 ms.
    for (auto t = 500ms; t <= 4000ms; t += 500ms) {
        ++version; // changes at every tick
        if (schedule.due(version, t0 + t)) {
            if (writes++ == 0)
                firstWrite = t0 + t;
            schedule.settled(version);
        }
    }
    EXPECT_GE(writes, 1);
    EXPECT_LE(firstWrite - t0, 3000ms) << "the first change waits at most the bound";
    EXPECT_LE(writes, 2) << "coalesced, not one write per change";
}

TEST(Autosave, AChangeBackToTheSavedStateNeedsNoWrite)
{
    const Clock::time_point t0{};
    AutosaveSchedule schedule(5);
    EXPECT_FALSE(schedule.due(6, t0));
    // Long past the quiet second, yet 5 is the version the schedule started with.
    EXPECT_FALSE(schedule.due(5, t0 + 3000ms));
}

TEST(Autosave, AFailedWriteWaitsForTheNextChange)
{
    const Clock::time_point t0{};
    AutosaveSchedule schedule(0);
    EXPECT_FALSE(schedule.due(1, t0));
    EXPECT_TRUE(schedule.due(1, t0 + 1000ms));
    schedule.settled(1); // the write failed; not retried for the same state
    EXPECT_FALSE(schedule.due(1, t0 + 5000ms));
    EXPECT_FALSE(schedule.due(2, t0 + 5500ms));
    EXPECT_TRUE(schedule.due(2, t0 + 6500ms));
}

} // namespace
} // namespace pelmo::testing
