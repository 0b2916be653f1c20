#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pelmo {

// One thread that runs jobs in the order they are posted, so that they do
// not wait on the poster's thread. Its destructor finishes what was posted
// before it returns.
class JobThread {
public:
    JobThread() : thread_([this] { run(); }) {}
    ~JobThread()
    {
        stop();
        if (thread_.joinable())
            thread_.join();
    }

    // Asks the thread to end once what was posted is done, and waits for
    // that at most `bound`. False when a job is still running then: the
    // thread goes on, and the object must then outlive it (never destroyed).
    [[nodiscard]] bool finishWithin(std::chrono::milliseconds bound)
    {
        stop();
        std::unique_lock lock(mutex_);
        if (!ended_.wait_for(lock, bound, [this] { return finished_; }))
            return false;
        lock.unlock();
        thread_.join();
        return true;
    }
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    finished_ = true;
                    ended_.notify_all();
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace pelmo
