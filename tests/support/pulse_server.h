#pragma once
// A PulseAudio server of the test's own with a null sink ("null", its
// monitor "null.monitor"), the only sound output the test's devices find.

#include "temp_dir.h"
#include "wait_until.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmo::testing {

// What a shell command writes to its standard output.
inline std::string output(const std::string& command)
{
    std::string text;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        ::pclose(out);
    }
    return text;
}

class PulseServer {
public:
    explicit PulseServer(const TempDir& dir) : folder_(dir.path()), socket_(dir.file("native")) {}
    ~PulseServer() { kill(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    [[nodiscard]] std::string address() const { return "unix:" + socket_; }

    bool start()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", folder_.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", folder_.c_str(), 1);
            const std::string load = "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--use-pid-file=no", load.c_str(), "--load=module-null-sink sink_name=null",
                     "--load=module-always-sink", "--log-target=stderr", "--log-level=0", nullptr);
            ::_exit(127);
        }
        return pid_ > 0 && waitUntil([this] { return pactl("info").find("Server String") != std::string::npos; });
    }

    // As a crash or `kill -9` ends it.
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The server as the process's only sound output (also on a machine with
    // a sound card: ALSA's devices are hidden), until forgetOutput().
    void makeTheOnlyOutput() const
    {
        ::setenv("PULSE_SERVER", address().c_str(), 1);
        ::setenv("ALSA_CONFIG_PATH", "/nonexistent", 1);
    }
    static void forgetOutput()
    {
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("ALSA_CONFIG_PATH");
    }

    [[nodiscard]] std::string pactl(const std::string& args) const
    {
        return output("PULSE_SERVER='" + address() + "' pactl " + args + " 2>/dev/null");
    }

private:
    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

} // namespace pelmo::testing
