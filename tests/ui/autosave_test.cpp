// The state files follow the user's changes without a close. How soon, and
// how long the window may not answer meanwhile, are bench_window's figures.

#include "window_fixture.h"

#include "base/paths.h"
#include "storage/file_io.h"

namespace pelmo::testing {
namespace {

class Autosave : public WindowFixture {};

TEST_F(Autosave, AMillionEntriesFollowAMark)
{
    EntryBatch batch;
    for (int i = 0; i < 1000000; ++i)
        batch.add("/home/user/Music/track " + std::to_string(i) + ".mp3", false);
    player().playlist().append(std::move(batch));
    player().playlist().setPlayed(123456, true);

    const std::string list = dir.file("PelmoPlayer.pml");
    // A minute ends a hung test; the write comes within seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileExists(list); }, 60000));
    const std::string bytes = readFile(list);
    EXPECT_NE(bytes.find("[T]/home/user/Music/track 123456.mp3\r\n"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1000000);
}

TEST_F(Autosave, ARunOfEditsWritesOnceTheyStop)
{
    player().playlist().add("/m/a.mp3");
    player().setRandomOrder(true);
    const std::string settings = dir.file("PelmoPlayer.ini");
    const std::string list = dir.file("PelmoPlayer.pml");
    // One write per file, each whole: the two come one after the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileExists(settings) && fileExists(list); }, 60000));
    EXPECT_NE(readFile(settings).find("Random=1\r\n"), std::string::npos);
    EXPECT_EQ(readFile(list), "[F]/m/a.mp3\r\n");
}

} // namespace
} // namespace pelmo::testing
