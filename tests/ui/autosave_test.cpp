// The state files follow the user's changes within seconds, without a
// close, and the window keeps answering while they are written.

#include "window_fixture.h"

#include "base/paths.h"
#include "storage/file_io.h"

#include <QElapsedTimer>

namespace pelmo::testing {
namespace {

class Autosave : public WindowFixture {};

TEST_F(Autosave, AMillionEntriesFollowAMarkWhileTheWindowAnswers)
{
    EntryBatch batch;
    for (int i = 0; i < 1000000; ++i)
        batch.add("/home/user/Music/track " + std::to_string(i) + ".mp3", false);
    player().playlist().append(std::move(batch));
    player().playlist().setPlayed(123456, true);

    const std::string list = dir.file("PelmoPlayer.pml");
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    qint64 writtenAt = -1;
    while (clock.elapsed() < 3500 && writtenAt < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        if (fileExists(list))
            writtenAt = clock.elapsed();
    }
    ASSERT_GE(writtenAt, 0) << "written within seconds of the change";
    EXPECT_LE(writtenAt, 3500);
    EXPECT_LT(longestGap, 1000) << "the window never stops answering for a second";
    const std::string bytes = readFile(list);
    EXPECT_NE(bytes.find("[T]/home/user/Music/track 123456.mp3\r\n"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1000000);
}

TEST_F(Autosave, ARunOfEditsWritesOnceTheyStop)
{
    player().playlist().add("/m/a.mp3");
    player().setRandomOrder(true);
    const std::string settings = dir.file("PelmoPlayer.ini");
    QTRY_VERIFY_WITH_TIMEOUT(fileExists(settings), 3500);
    EXPECT_NE(readFile(settings).find("Random=1\r\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("PelmoPlayer.pml")), "[F]/m/a.mp3\r\n");
}

} // namespace
} // namespace pelmo::testing
