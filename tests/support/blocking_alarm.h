#pragma once
// Ends the test process when a call blocks where it must not: a FIFO opened
// without its other end waits forever, and the case would otherwise hang
// until ctest's time-out. Armed for its scope; each case runs in a process
// of its own, so the alarm is the case's alone.

#include <csignal>
#include <unistd.h>

namespace pelmo::testing {

class BlockingAlarm {
public:
    explicit BlockingAlarm(unsigned seconds = 60)
    {
        std::signal(SIGALRM, [](int) {
            constexpr char message[] = "a call blocked: the alarm ended the case\n";
            static_cast<void>(::write(2, message, sizeof message - 1));
            ::_exit(1);
        });
        ::alarm(seconds);
    }
    ~BlockingAlarm() { ::alarm(0); }
    BlockingAlarm(const BlockingAlarm&) = delete;
    BlockingAlarm& operator=(const BlockingAlarm&) = delete;
};

} // namespace pelmo::testing
