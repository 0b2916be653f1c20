// A file that hangs, as one on a stalled network mount does, holds only its
// own open: the next open goes to a fresh pipeline and plays at once, what
// the hung open says once the file answers never reaches the player, and a
// player is destroyed without waiting for it. The file lives on a FUSE file
// system of the test's own (tests/support/stall_fs.cpp): its open, or its
// reads, wait until the test releases it, 20 s at the most.

#include "media/gst_media_player.h"

#include "device_events.h"
#include "fake_view.h"
#include "media.h"
#include "player/player.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pelmo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the file hangs unless released: more than ten times what a
// destroyed player may wait for its device (3 s), so that "while the file
// still hangs" tells a player held by the file from one that is not.
constexpr int kStallSeconds = 40;

std::int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// stall_fs mounted on a folder of the test's own. Unmounted, and the
// program ended, by unmount() or at the latest by the destructor: a hung
// call then fails with EIO, so nothing stays held once the test is over.
class StalledMount {
public:
    explicit StalledMount(const TempDir& dir)
        : dir_(dir), mountPoint_(dir.file("mnt")), release_(dir.file("release")), reached_(dir.file("reached")),
          log_(dir.file("stall_fs.log"))
    {
    }
    ~StalledMount() { unmount(); }
    StalledMount(const StalledMount&) = delete;
    StalledMount& operator=(const StalledMount&) = delete;

    // Mounts the file system, its file hanging in `where` ("open" or
    // "read"). Empty when it is mounted or its program runs without a
    // mount (see mounted()); else why it cannot be mounted here.
    std::string mount(const std::string& where)
    {
#ifndef PELMO_STALL_FS
        static_cast<void>(where);
        return "built without FUSE 3 (pkg-config found no fuse3): no file can be made to hang";
#else
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return "/dev/fuse is missing or closed to this user: no file system can be mounted";
        ::mkdir(mountPoint_.c_str(), 0755);
        const std::string program = PELMO_STALL_FS;
        std::vector<std::string> args{program, "--stall-in=" + where, "--stall-for=" + std::to_string(kStallSeconds),
                                      "--reached=" + reached_, release_, mountPoint_};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test, should the test end without unmounting.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            if (const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
            }
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (pid_ < 0)
            return "fork failed";
        bool exited = false;
        mounted_ = waitUntil([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                return true;
            }
            struct stat st {};
            return ::stat(file().c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }, 10s) && !exited;
        if (exited) {
            pid_ = -1;
            return "stall_fs could not mount a FUSE file system here: " + readAll(log_);
        }
        return {};
#endif
    }
    [[nodiscard]] bool mounted() const { return mounted_; }

    // The file that hangs.
    [[nodiscard]] std::string file() const { return mountPoint_ + "/stall.wav"; }
    // Until a call on the file has begun to wait.
    // Whether the file still hangs: reached, neither released nor gone on
    // by itself yet.
    [[nodiscard]] bool stillHangs() const
    {
        return reachedAt_ && ::access(release_.c_str(), F_OK) != 0
               && Clock::now() < *reachedAt_ + std::chrono::seconds(kStallSeconds);
    }
    [[nodiscard]] bool waitUntilReached() const
    {
        if (!waitUntil([&] { return ::access(reached_.c_str(), F_OK) == 0; }, 10s))
            return false;
        if (!reachedAt_)
            reachedAt_ = Clock::now();
        return true;
    }
    // The waiting call, and every one after it, goes on.
    void release() const { dir_.write("release", ""); }

    void unmount()
    {
        if (pid_ <= 0)
            return;
        // The program first: its end fails the call that waits and cuts the
        // mount off. Until then any fork of this process waits too (for
        // fusermount3 as for any other program): the copy of the hung
        // file's descriptor that the child closes as it starts waits for
        // its flush behind the call that hangs.
        ::kill(pid_, SIGTERM);
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 10s)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        mounted_ = false;
        // It unmounts as it ends; should it not have, lazily, for a file
        // the device left open keeps the mount busy.
        const std::string command = "fusermount3 -u -z -q '" + mountPoint_ + "' >/dev/null 2>&1";
        static_cast<void>(std::system(command.c_str()));
    }

private:
    const TempDir& dir_;
    std::string mountPoint_;
    std::string release_;
    std::string reached_;
    mutable std::optional<Clock::time_point> reachedAt_;
    std::string log_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

// Where the file hangs: in its open, or in each of its reads.
class StalledFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (const std::string why = fs.mount(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(fs.mounted()) << "stall_fs runs but its file system never appeared";
    }
    void TearDown() override { fs.unmount(); }

    // Once a file has opened on the device, an open of the stalled file
    // runs into the stall, for longer than any open of a local file takes.
    void stallAnOpen()
    {
        player->setFileName(tone);
        ASSERT_NO_THROW(player->open());
        player->setFileName(fs.file());
        player->startOpen();
        ASSERT_TRUE(fs.waitUntilReached()) << "the open reaches the file";
        std::this_thread::sleep_for(700ms);
        events.pump();
        ASSERT_TRUE(player->opening()) << "the stalled open is still under way";
        ASSERT_EQ(events.count(MediaEvent::Kind::OpenDone), 0);
        ASSERT_EQ(events.count(MediaEvent::Kind::OpenFailed), 0);
    }

    // Then the tone: told open within the bound, not after the stall, and it plays.
    void openTheToneOverTheStall()
    {
        player->setFileName(tone);
        const auto start = Clock::now();
        player->startOpen();
        ASSERT_TRUE(events.waitFor(MediaEvent::Kind::OpenDone, 1, std::chrono::seconds(kStallSeconds + 20)));
        EXPECT_TRUE(fs.stillHangs()) << "the tone was told open after " << millisecondsSince(start)
                                     << " ms, once the file that hangs let go";
        EXPECT_EQ(events.count(MediaEvent::Kind::OpenFailed), 0);
        EXPECT_EQ(player->fileName(), tone);
        EXPECT_NEAR(player->length(), 2000, 2);
        player->play();
        EXPECT_EQ(player->mode(), Mode::Playing);
        ASSERT_TRUE(waitUntil([&] { return player->position() > 300; }, 10s)) << "the tone plays";
    }

    TempDir dir;
    StalledMount fs{dir};
    const std::string tone = TestMedia::get().path("tone.wav");
    std::unique_ptr<GstMediaPlayer> player = std::make_unique<GstMediaPlayer>("fakesink sync=true");
    EventLog events{*player};
};

TEST_P(StalledFile, DoesNotHoldTheNextOpenAndWhatItSaysLateIsNotHeard)
{
    ASSERT_NO_FATAL_FAILURE(stallAnOpen());
    ASSERT_NO_FATAL_FAILURE(openTheToneOverTheStall());
    player->pause();
    const std::int32_t held = player->position();

    // The file answers: the open left behind ends (stall.wav is a second of
    // silence, so it would even succeed) and tells its player's queue.
    fs.release();
    static_cast<void>(player->waitForEvent(10s));
    waitUntil([&] {
        events.pump();
        return false;
    }, 500ms);
    EXPECT_EQ(events.count(MediaEvent::Kind::OpenDone), 1) << "only the tone's open is told";
    EXPECT_EQ(events.count(MediaEvent::Kind::OpenFailed), 0);
    EXPECT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(player->fileName(), tone);
    EXPECT_EQ(player->mode(), Mode::Paused);
    EXPECT_NEAR(player->length(), 2000, 2) << "the tone's length, not the stalled file's";
    EXPECT_NEAR(player->position(), held, 5);
}

TEST_P(StalledFile, APlayerIsDestroyedWithoutWaitingForTheOpenItLeftBehind)
{
    ASSERT_NO_FATAL_FAILURE(stallAnOpen());
    ASSERT_NO_FATAL_FAILURE(openTheToneOverTheStall());
    const auto start = Clock::now();
    player.reset();
    EXPECT_TRUE(fs.stillHangs()) << "destroyed after " << millisecondsSince(start) << " ms, once the file let go";
}

TEST_P(StalledFile, APlayerWhoseOpenHangsIsDestroyedWithinItsBound)
{
    player->setFileName(fs.file());
    player->startOpen();
    ASSERT_TRUE(fs.waitUntilReached());
    const auto start = Clock::now();
    player.reset();
    EXPECT_TRUE(fs.stillHangs()) << "destroyed after " << millisecondsSince(start) << " ms, once the file let go";
}

INSTANTIATE_TEST_SUITE_P(HangingIn, StalledFile, ::testing::Values("open", "read"));

// The same on the player: the user goes on to the next entry while the
// first hangs; the next plays at once, and the hung one, which fails once
// its file system goes away, is never shown as started nor reported.
class StalledEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = fs.mount("open"); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(fs.mounted()) << "stall_fs runs but its file system never appeared";
        player.playlist().append(std::vector<Entry>{Entry{fs.file(), false}, Entry{tone, false}});
    }
    void TearDown() override { fs.unmount(); }

    void takeNewsFor(std::chrono::milliseconds span)
    {
        waitUntil([&] {
            takeNews(player, failures);
            return false;
        }, span);
    }

    TempDir dir;
    StalledMount fs{dir};
    TempDir program;
    const std::string tone = TestMedia::get().path("tone.wav");
    GstMediaPlayer device{"fakesink sync=true"};
    FakeView view;
    Player player{device, view, program.path()};
    std::vector<std::string> failures;
};

TEST_F(StalledEntry, TheNextEntryPlaysAtOnceAndTheHungOneIsNeverShown)
{
    player.setPlayIndex(0);
    player.playEntry();
    ASSERT_TRUE(fs.waitUntilReached());
    takeNewsFor(700ms);
    ASSERT_TRUE(player.opening());

    const auto start = Clock::now();
    player.next();
    ASSERT_EQ(player.playIndex(), 1);
    ASSERT_TRUE(waitUntil([&] {
        takeNews(player, failures);
        return !player.opening();
    }, std::chrono::seconds(kStallSeconds + 20)));
    EXPECT_TRUE(fs.stillHangs()) << "the next entry opened after " << millisecondsSince(start)
                                 << " ms, once the file that hangs let go";
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + tone);
    EXPECT_EQ(device.mode(), Mode::Playing);
    ASSERT_TRUE(waitUntil([&] { return device.position() > 300; }, 10s)) << "the next entry plays";
    player.pause();
    const std::string totalTime = view.totalTime;
    const std::int32_t seekMax = view.seekMax;

    fs.unmount();
    static_cast<void>(device.waitForEvent(10s));
    takeNewsFor(500ms);
    EXPECT_EQ(failures, std::vector<std::string>{}) << "the hung open's failure is not reported";
    EXPECT_EQ(view.caption, "PelmoPlayer ... " + tone);
    EXPECT_EQ(view.totalTime, totalTime);
    EXPECT_EQ(view.seekMax, seekMax);
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_FALSE(player.playlist().entries()[0].played) << "the hung entry never started";
    EXPECT_TRUE(player.playlist().entries()[1].played);
    EXPECT_EQ(device.mode(), Mode::Paused);
}

} // namespace
} // namespace pelmo::testing
