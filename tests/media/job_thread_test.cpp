#include "media/job_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace pelmo::testing {
namespace {

using namespace std::chrono_literals;

TEST(JobThread, FinishesWhatWasPostedInOrder)
{
    std::vector<int> done;
    JobThread worker;
    for (int i = 0; i < 5; ++i)
        worker.post([&done, i] { done.push_back(i); });
    ASSERT_TRUE(worker.finishWithin(10s));
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A job that hangs (a file on a stalled mount) does not hold the caller past
// the bound; the thread ends on its own once the job returns.
TEST(JobThread, AHangingJobIsNotWaitedForPastTheBound)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto later = std::make_shared<bool>(false);
    auto worker = std::make_unique<JobThread>();
    worker->post([released] { released.wait(); });
    worker->post([later] { *later = true; });
    EXPECT_FALSE(worker->finishWithin(100ms));
    EXPECT_FALSE(*later) << "still held by the hanging job";

    release.set_value();
    ASSERT_TRUE(worker->finishWithin(10s)) << "the thread ends after the job returns";
    EXPECT_TRUE(*later) << "what was posted after it still ran";
    worker.reset();
}

} // namespace
} // namespace pelmo::testing
