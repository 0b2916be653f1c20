// The session's work thread: work that grows with the list runs there, and
// its step comes back to the session's thread, where the intents, the tick
// and the device's news that came meanwhile wait for it.

#include "session/session.h"

#include <utility>

namespace pelmo {

void Session::startWork(Player::Work work, std::size_t size)
{
    // At the end of the session the work is waited for anyway: at once.
    if (size < backgroundFrom_ || closing_) {
        work()(!closing_);
        return;
    }
    workUnderWay_ = true;
    const std::uint64_t serial = ++workSerial_;
    worker_.start([this, serial, work = std::move(work)] {
        WorkResult result{serial, {}, {}};
        try {
            result.step = work();
        } catch (...) {
            result.failure = std::current_exception();
        }
        {
            const std::lock_guard lock(workMutex_);
            workResult_ = std::move(result);
        }
        QMetaObject::invokeMethod(this, [this, serial] { workDone(serial, true); }, Qt::QueuedConnection);
    });
}

void Session::workDone(std::uint64_t serial, bool mayAsk)
{
    WorkResult result;
    {
        const std::lock_guard lock(workMutex_);
        if (!workUnderWay_ || workResult_.serial != serial)
            return;
        result = std::exchange(workResult_, {});
    }
    workUnderWay_ = false;
    if (!player_)
        return;
    // The step runs as a part of the command that started the work: its
    // failure is that command's.
    guarded([&] {
        if (result.failure)
            std::rethrow_exception(result.failure);
        result.step(mayAsk);
    });
    // What the step holds now (a list it replaced) is let go of there.
    if (result.step)
        worker_.start([step = std::move(result.step)] {});
    if (mayAsk)
        runWaiting();
    afterChange();
    if (workUnderWay_)
        return;
    // The device's news and a tick that came meanwhile, after the commands
    // that came before them.
    if (std::exchange(newsWaited_, false))
        onMediaEvents();
    if (std::exchange(tickWaited_, false))
        onTick();
}

void Session::settleWork()
{
    while (workUnderWay_) {
        worker_.waitForDone();
        workDone(workSerial_, false);
    }
}

} // namespace pelmo
