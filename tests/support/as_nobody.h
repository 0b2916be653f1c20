#pragma once
// Runs a piece of code in a child process, optionally as the unprivileged
// user 65534 (root ignores permission bits) and under a file-size limit, and
// gives back the message of the Error it threw ("" for none).

#include "base/error.h"

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmo::testing {

struct ChildOptions {
    bool asNobody = false;
    long fileSizeLimit = -1;
};

inline std::string failureInChild(const std::function<void()>& body, ChildOptions options = {})
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (options.asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        if (options.fileSizeLimit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string message;
        try {
            body();
        } catch (const std::exception& e) {
            message = e.what();
        }
        [[maybe_unused]] const auto n = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return message;
}

} // namespace pelmo::testing
