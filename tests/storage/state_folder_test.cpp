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
    TempDir dir;
    std::string program = dir.file("bin");
    std::string home = dir.file("home");

    void SetUp() override
    {
        std::filesystem::create_directory(program);
        std::filesystem::create_directory(home);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(program.c_str(), 0755);
        ::chmod(home.c_str(), 0777);
    }
    // Runs the choice as a user who cannot write the program folder; the
    // folder chosen comes back as the child's message.
    std::string chosenAsNobody(const std::string& configHome)
    {
        return failureInChild(
            [&] {
                const StateFolderChoice choice = chooseStateFolder(program, configHome, home);
                throw Error(choice.problem.empty() ? choice.folder : "problem: " + choice.problem);
            },
            {.asNobody = true});
    }
};

TEST_F(StateFolder, AWritableProgramFolderHoldsTheState)
{
    EXPECT_EQ(chooseStateFolder(program, home + "/config", home).folder, program);
}

TEST_F(StateFolder, AReadOnlyProgramFolderSendsTheStateToTheConfigFolder)
{
    PELMO_ROOT_ONLY();
    dir.write("bin/PelmoPlayer.ini", "[SETTEI]\r\nRandom=1\r\n");
    dir.write("bin/PelmoPlayer.pml", "[T]/m/a.mp3\r\n");
    EXPECT_EQ(chosenAsNobody(""), home + "/.config/PelmoPlayer");
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.pml"), "[T]/m/a.mp3\r\n")
        << "the files beside the program are taken along on the first start";
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.ini"), "[SETTEI]\r\nRandom=1\r\n");

    dir.write("home/.config/PelmoPlayer/PelmoPlayer.pml", "[F]/m/b.mp3\r\n");
    EXPECT_EQ(chosenAsNobody(""), home + "/.config/PelmoPlayer");
    EXPECT_EQ(readFile(home + "/.config/PelmoPlayer/PelmoPlayer.pml"), "[F]/m/b.mp3\r\n")
        << "later starts keep the user's own files";
}

TEST_F(StateFolder, XdgConfigHomeCountsWhenAbsolute)
{
    PELMO_ROOT_ONLY();
    EXPECT_EQ(chosenAsNobody(home + "/xdg"), home + "/xdg/PelmoPlayer");
    EXPECT_EQ(chosenAsNobody("relative/path"), home + "/.config/PelmoPlayer");
}

} // namespace
} // namespace pelmo::testing
