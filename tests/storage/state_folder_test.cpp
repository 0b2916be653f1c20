/*
 * Checks where the player keeps its state: beside the program, or in a folder under the user's
 * config home. The cases build a throw-away tree with a program folder and a home, call the
 * storage functions on it and look at the answer and at the files left behind. Root ignores
 * permission bits, so cases that depend on them make the call in a forked child that has become
 * user 65534. Only text comes back from the child, while the files it made stay on disk for the
 * parent to read.
 */
#include "as_nobody.h"
#include "root_only.h"
#include "temp_dir.h"

#include "storage/file_io.h"
#include "storage/state_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace pelmo::testing {
namespace {

class StateFolder : public ::testing::Test {
protected:
    // Declared first because the initialisers of program and home call dir.file().
    TempDir dir;
    std::string program = dir.file("bin");
    std::string home = dir.file("home");

    void SetUp() override
    {
        // mkdtemp makes the outer folder 0700, so user 65534 reaches nothing below it until it is
        // 0755. The explicit modes also do not depend on the umask.
        std::filesystem::create_directory(program);
        std::filesystem::create_directory(home);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(program.c_str(), 0755);
        ::chmod(home.c_str(), 0777);
    }
    // Runs the choice as a user who cannot write the program folder; the
    // folder chosen comes back as the child's message.
    std::string chosenAsNobody(const std::string& configHome, bool installed = false)
    {
        return failureInChild(
            [&] {
                const StateFolderChoice choice = chooseStateFolder(program, installed, configHome, home);
                // Throwing carries the result out of the child. The "problem: " prefix keeps a
                // failed choice from comparing equal to an expected path.
                throw Error(choice.problem.empty() ? choice.folder : "problem: " + choice.problem);
            },
            {.asNobody = true});
    }
};

TEST_F(StateFolder, AWritableProgramFolderHoldsTheState)
{
    EXPECT_EQ(chooseStateFolder(program, false, home + "/config", home).folder, program);
}

// What an install leaves: the program in bin/, its desktop entry in share/.
constexpr const char* kEntry = "../share/applications/io.example.Player.desktop";

TEST_F(StateFolder, AnInstalledProgramIsToldByItsDesktopEntry)
{
    EXPECT_FALSE(isInstalledProgram(program, "bin", kEntry)) << "a build folder or a copied folder";
    std::filesystem::create_directories(dir.file("share/applications"));
    EXPECT_FALSE(isInstalledProgram(program, "bin", kEntry)) << "another program's share folder";
    dir.write("share/applications/io.example.Player.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(isInstalledProgram(program, "bin", kEntry));
    std::filesystem::create_directory(dir.file("copy"));
    // copy/../share leads to the same desktop entry as bin/../share, so the entry alone does not
    // decide: the folder's own name must match too.
    EXPECT_FALSE(isInstalledProgram(dir.file("copy"), "bin", kEntry)) << "a copy beside the installed tree";
    EXPECT_FALSE(isInstalledProgram(program, "games", kEntry)) << "installed with another program folder";
}

TEST_F(StateFolder, AnInstalledProgramKeepsItsStateInTheConfigFolderAlsoWhereItMayWrite)
{
    // As root in /usr/local/bin, or a user's own ~/.local/bin: the program
    // folder is writable, and still nothing is written beside the program.
    dir.write("bin/PelmoPlayer.pml", "[T]/m/mine.mp3\r\n");
    const StateFolderChoice choice = chooseStateFolder(program, true, home + "/config", home);
    EXPECT_EQ(choice.folder, home + "/config/PelmoPlayer");
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(readFile(home + "/config/PelmoPlayer/PelmoPlayer.pml"), "[T]/m/mine.mp3\r\n")
        << "the user's own list beside the program, written by an older version, is taken along";
    // The test wrote no ini, so one found here would come from the call itself.
    EXPECT_FALSE(std::filesystem::exists(program + "/PelmoPlayer.ini"));
}

TEST_F(StateFolder, AnInstalledProgramTakesNoOtherUsersStateAlong)
{
    // The skip returns from the function it stands in, so the macro belongs in the test body,
    // before any child is started.
    PELMO_ROOT_ONLY();
    // Root's files beside a program in /usr/local/bin.
    dir.write("bin/PelmoPlayer.ini", "[SETTEI]\r\nRandom=1\r\n");
    dir.write("bin/PelmoPlayer.pml", "[T]/root/a.mp3\r\n");
    EXPECT_EQ(chosenAsNobody("", true), home + "/.config/PelmoPlayer");
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/PelmoPlayer/PelmoPlayer.pml"));
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/PelmoPlayer/PelmoPlayer.ini"));
}

TEST_F(StateFolder, AReadOnlyProgramFolderSendsTheStateToTheConfigFolder)
{
    PELMO_ROOT_ONLY();
    // The same root-owned files as in the case above, but the program is not installed, so here
    // they are taken along.
    dir.write("bin/PelmoPlayer.ini", "[SETTEI]\r\nRandom=1\r\n");
    dir.write("bin/PelmoPlayer.pml", "[T]/m/a.mp3\r\n");
    EXPECT_EQ(chosenAsNobody(""), home + "/.config/PelmoPlayer");
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.pml"), "[T]/m/a.mp3\r\n")
        << "the files beside the program are taken along on the first start";
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.ini"), "[SETTEI]\r\nRandom=1\r\n");

    // The program folder still holds the [T] list, so a second copy would show as /m/a.mp3 instead
    // of this text.
    dir.write("home/.config/PelmoPlayer/PelmoPlayer.pml", "[F]/m/b.mp3\r\n");
    EXPECT_EQ(chosenAsNobody(""), home + "/.config/PelmoPlayer");
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.pml"), "[F]/m/b.mp3\r\n")
        << "later starts keep the user's own files";
}

// A state folder that cannot take a new file (left behind by a run as
// another user, say) is found out at start, and the probe leaves nothing.
TEST_F(StateFolder, AFolderThatTakesNoNewFileIsFoundOut)
{
    PELMO_ROOT_ONLY();
    const std::string folder = dir.file("state");
    std::filesystem::create_directory(folder);
    dir.write("state/PelmoPlayer.ini", "x");
    ::chmod(folder.c_str(), 0755);
    ::chmod(dir.file("state/PelmoPlayer.ini").c_str(), 0666);
    const auto probed = [&] {
        return failureInChild([&] { throw Error(takesNewFiles(folder) ? "takes" : "takes none"); },
                              {.asNobody = true});
    };
    // Creating a file needs write permission on the folder (0755 here), whatever the mode of the
    // files in it (0666).
    EXPECT_EQ(probed(), "takes none") << "the file in it is writable, the folder is not";
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(probed(), "takes");
    // The one entry is the ini written above; a probe file left behind would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(StateFolder, XdgConfigHomeCountsWhenAbsolute)
{
    PELMO_ROOT_ONLY();
    EXPECT_EQ(chosenAsNobody(home + "/xdg"), home + "/xdg/PelmoPlayer");
    // A relative path is passed over and gives the same folder as an empty one.
    EXPECT_EQ(chosenAsNobody("relative/path"), home + "/.config/PelmoPlayer");
}

} // namespace
} // namespace pelmo::testing
