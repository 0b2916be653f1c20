/*
 * Checks that afterFirstFrame runs its work once, after the window's first paint or when the time
 * limit passes, and drops it if the window is destroyed first. The tests drive the event loop
 * themselves and compare the work's run count with the window's paint count.
 */
#include "app/first_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace pelmo::testing {
namespace {

class CountedWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++paints;
    }
};

// Lets the event loop run until `done` or `ms` have passed.
template <typename Done>
void runEventsUntil(Done done, int ms)
{
    // processEvents does not wait for events, so the loop polls; the time bound ends it even if
    // `done` stays false, so callers check the outcome themselves.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(FirstFrame, TheWorkRunsOnceAfterTheWindowHasPainted)
{
    CountedWindow window;
    window.resize(200, 100);
    int runs = 0;
    int paintsBefore = -1;
    // The 60 s limit lies far beyond the 10 s wait below, so only a paint can set off the work in
    // time.
    afterFirstFrame(window, [&] {
        ++runs;
        paintsBefore = window.paints;
    }, 60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing before the window shows";
    window.show();
    runEventsUntil([&] { return runs > 0; }, 10000);
    EXPECT_EQ(runs, 1);
    EXPECT_GE(paintsBefore, 1) << "the first frame was painted first";
    window.update();
    runEventsUntil([&] { return window.paints > paintsBefore; }, 2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "once";
}

TEST(FirstFrame, AWindowThatNeverPaintsHasTheWorkRunAtTheLatest)
{
    CountedWindow window;
    int runs = 0;
    // The window is not shown yet, so only the 100 ms limit can start this run.
    afterFirstFrame(window, [&] { ++runs; }, 100);
    runEventsUntil([&] { return runs > 0; }, 10000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window.paints, 0);
    window.show();
    runEventsUntil([&] { return window.paints > 0; }, 2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "a later paint runs nothing";
}

TEST(FirstFrame, NothingRunsWhenTheWindowIsGoneFirst)
{
    int runs = 0;
    {
        auto window = std::make_unique<CountedWindow>();
        afterFirstFrame(*window, [&] { ++runs; }, 50);
    }
    // Waits well past the 50 ms limit, so a timer that outlived the window would show up in
    // `runs`.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace pelmo::testing
