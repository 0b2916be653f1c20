// Work that grows with the list, run on the session's work thread (every
// piece of it here, however small): what is given meanwhile, a close, the
// end of the session and a failure come out as if the work had been done
// at once, in the order they came.

#include "window_fixture.h"

#include "storage/file_io.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pelmo::testing {
namespace {

// Sets the size from which work goes to the thread to nought, gives commands while a list is read
// or cleaned up, and checks that they act on the list that work leaves behind. Most tests start
// the work with drop() or a command, make sure through workUnderWay() that it is still open, act,
// and wait with settled(). A close, a quit and the end of the session in the middle of it are
// judged by the state file they write. The starting list has two entries, the first marked and
// selected.
class BackgroundWork : public WindowFixture {
protected:
    void SetUp() override
    {
        // Comes first, as it makes the session and the window that the lines below use.
        WindowFixture::SetUp();
        session->setBackgroundWorkFrom(0);
        player().playlist().append(std::vector<Entry>{{"/m/old1.wav", true}, {"/m/old2.wav", false}});
        player().playlist().select(0);
        // Puts " 1/2" on the counter, one marked entry of two, which a later test expects to see
        // unchanged during a read.
        player().showPlayedCount();
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const Entry& e : player().playlist().entries())
            out.push_back(e.path);
        return out;
    }
    QString counter() const { return child<QLabel>("Label5")->text(); }
    // A list of `count` entries /x/1.wav, /x/2.wav...
    std::string listFile(const std::string& name, int count) const
    {
        // Every line is unmarked, so the counter shows 0 of `count` once the list is taken. The
        // path of the written file is returned.
        std::string bytes;
        for (int i = 1; i <= count; ++i)
            bytes += "[F]/x/" + std::to_string(i) + ".wav\r\n";
        return dir.write(name, bytes);
    }
    void drop(const std::string& path)
    {
        // The path is captured by value: the command can run after drop() has returned and its
        // argument is gone.
        session->apply([path](Player& p) { p.fileDropped(path); });
    }
    bool settled()
    {
        // Keeps the event loop running while it waits, which waitUntil() does not: that one only
        // sleeps between its polls.
        return QTest::qWaitFor([&] { return !session->workUnderWay(); }, 30000);
    }
};

struct Meanwhile {
    const char* name;
    // Given while the dropped list (/x/1.wav.. /x/3.wav) is read.
    std::function<void(Session&, const std::string& secondList)> command;
    // The paths in the list once all work is done, and below them the tracks the device was told
    // to open, in order.
    std::vector<std::string> list;
    std::vector<std::string> opened;
    // Found by googletest when it prints a parameter, so that a failure shows the row's name and
    // not the bytes of the struct.
    friend void PrintTo(const Meanwhile& m, std::ostream* out) { *out << m.name; }
};

// BackgroundWork already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CommandMeanwhile : public BackgroundWork, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(CommandMeanwhile, RunsOnTheListItFollows)
{
    const std::string second = dir.write("second.pml", "[F]/y/1.wav\r\n[T]/y/2.wav\r\n");
    drop(listFile("list.pml", 3));
    // Without this a read that had already ended would let the row pass without testing anything.
    ASSERT_TRUE(session->workUnderWay());
    GetParam().command(*session, second);
    // No event loop has run since the drop, so the old list must still stand, with the command not
    // yet carried out.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/m/old1.wav", "/m/old2.wav"})) << "nothing before the list";
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), GetParam().list);
    EXPECT_EQ(media.opened, GetParam().opened);
}

// No file exists under /x, so RemoveMissing leaves an empty list; the fake device still records
// /x/2.wav as opened.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandMeanwhile,
    ::testing::Values(
        // The selection the list's arrival cleared: Delete finds none.
        Meanwhile{"Delete", [](Session& s, const std::string&) { s.run(&Player::deleteSelected); },
                  {"/x/1.wav", "/x/2.wav", "/x/3.wav"}, {}},
        Meanwhile{"SelectAndDelete",
                  [](Session& s, const std::string&) {
                      // Goes through apply() so that it waits its turn: a select(0) made directly
                      // would choose a line of the old list, and the new list's arrival would
                      // clear it. Here it chooses /x/1.wav, which the delete then removes.
                      s.apply([](Player& p) { p.playlist().select(0); });
                      s.run(&Player::deleteSelected);
                  },
                  {"/x/2.wav", "/x/3.wav"}, {}},
        Meanwhile{"SelectAndPlay",
                  [](Session& s, const std::string&) {
                      // Counted from 0, so this is /x/2.wav.
                      s.apply([](Player& p) { p.playlist().select(1); });
                      s.run(&Player::play);
                  },
                  {"/x/1.wav", "/x/2.wav", "/x/3.wav"}, {"/x/2.wav"}},
        Meanwhile{"ASecondOpen",
                  [](Session& s, const std::string& second) {
                      // The second list replaces the first and is not added to it, and the wait in
                      // the test has to last through both reads.
                      s.apply([second](Player& p) { p.fileDropped(second); });
                  },
                  {"/y/1.wav", "/y/2.wav"}, {}},
        Meanwhile{"RemoveMissing", [](Session& s, const std::string&) { s.run(&Player::removeMissing); },
                  {}, {}}),
    [](const ::testing::TestParamInfo<Meanwhile>& info) { return std::string(info.param.name); });

TEST_F(BackgroundWork, TheCounterShowsTheListOnceItIsTaken)
{
    drop(listFile("list.pml", 3));
    EXPECT_EQ(counter(), QStringLiteral(" 1/2")) << "unchanged meanwhile";
    ASSERT_TRUE(settled());
    // The old list's mark went with its entry, and the three new lines are unmarked.
    EXPECT_EQ(counter(), QStringLiteral(" 0/3"));
    EXPECT_EQ(list()->model()->rowCount(), 3);
}

TEST_F(BackgroundWork, AFailedReadIsToldAndWhatCameAfterItRunsOnTheListAsItWas)
{
    const std::string folder = dir.file("folder.pml");
    // A folder with a list's extension is taken for a list, but cannot be read as a file.
    std::filesystem::create_directory(folder);
    drop(folder);
    ASSERT_TRUE(session->workUnderWay());
    session->run(&Player::deleteSelected);
    EXPECT_EQ(nextErrorBox(), QString::fromStdString("ファイル " + folder + " は開けません."));
    EXPECT_FALSE(session->workUnderWay());
    EXPECT_EQ(paths(), std::vector<std::string>{"/m/old2.wav"});
}

TEST_F(BackgroundWork, AnM3uMissingFileIsLeftOutAsAtOnce)
{
    const std::string there = dir.write("there.wav", "x");
    const std::string m3u = dir.write("list.m3u", there + "\r\n" + dir.file("gone.wav") + "\r\nthere.wav\r\n");
    drop(m3u);
    ASSERT_TRUE(settled());
    // The middle line names no file and goes. The first and the last name the same file, and both
    // stay: a duplicate is not dropped.
    EXPECT_EQ(paths(), (std::vector<std::string>{there, there})) << "a relative line is the list file's folder's";
}

TEST_F(BackgroundWork, RemoveMissingKeepsTheCurrentEntryAndTheRelativeRule)
{
    const std::string kept = dir.write("kept.wav", "x");
    player().playlist().clear();
    player().playlist().append(std::vector<Entry>{
        {"/nonexistent/a.wav", true}, {kept, false}, {"relative.wav", false}, {"/nonexistent/b.wav", false}});
    // The current entry is the relative one, which names a file in the
    // current folder.
    dir.write("relative.wav", "x");
    player().setCurrentFolder(dir.path());
    player().setPlayIndex(2);
    session->run(&Player::removeMissing);
    ASSERT_TRUE(session->workUnderWay());
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), (std::vector<std::string>{kept, "relative.wav"}));
    // Of the entries 0 and 3 that go, one stood before the current entry, so its index moves from
    // 2 to 1.
    EXPECT_EQ(player().playIndex(), 1);
    // The only marked entry was one of those removed.
    EXPECT_EQ(counter(), QStringLiteral(" 0/2"));
}

TEST_F(BackgroundWork, TheEndOfATrackMeanwhileChoosesFromTheListItFollows)
{
    media.defaultLength = 1200;
    player().playlist().setPlayed(0, false);
    player().setPlayIndex(0);
    player().playEntry();
    media.advance(900);
    // At 900 of 1200 ms the tick sees the track near its end; the 300 ms below then bring the end
    // itself while the list is still being read.
    player().tick();
    // Long enough that the track ends before the read does.
    drop(listFile("list.pml", 50000));
    ASSERT_TRUE(session->workUnderWay());
    media.advance(300);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.opened.size() == 2; }, 10000));
    // The next track comes from the new list: /x/1.wav, not /m/old2.wav, which followed in the old
    // one.
    EXPECT_EQ(media.opened, (std::vector<std::string>{"/m/old1.wav", "/x/1.wav"}));
    // Index 0 is now /x/1.wav, marked by its start.
    EXPECT_TRUE(player().playlist().played(0));
}

TEST_F(BackgroundWork, AListOpenedRemotelyStartsOnceItIsTaken)
{
    player().playlist().setPlayed(0, false);
    const std::string list = listFile("remote.pml", 3);
    // The list has entries: the question is answered yes.
    onNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // The button is found by its caption, access letter included. The click closes the box, so
        // onNextModal() has nothing left to reject.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("はい(&Y)"))
                button->click();
    });
    session->openUri(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !media.opened.empty(); }, 10000));
    EXPECT_EQ(media.opened, std::vector<std::string>{"/x/1.wav"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"/x/1.wav", "/x/2.wav", "/x/3.wav"}));
}

TEST_F(BackgroundWork, FilesHandedOverWithAListAreAddedToTheListTheyCameWith)
{
    const std::string song = dir.write("song.wav", "x");
    // With an empty list nothing is asked before the new one is taken.
    player().playlist().clear();
    session->openPaths({song, listFile("list.pml", 2)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player().playlist().count() == 3; }, 10000));
    ASSERT_TRUE(settled());
    // The song was named first but comes last: the list replaces what is there, so files are added
    // after it.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/x/1.wav", "/x/2.wav", song}));
}

TEST_F(BackgroundWork, ACloseMeanwhileWritesTheListItWouldHaveHad)
{
    drop(listFile("list.pml", 3));
    ASSERT_TRUE(session->workUnderWay());
    // No event loop runs between the check above and this call, so close() has to see the read
    // through itself before it writes the file.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readAll(dir.file("PelmoPlayer.pml")), "[F]/x/1.wav\r\n[F]/x/2.wav\r\n[F]/x/3.wav\r\n");
}

TEST_F(BackgroundWork, QuitMeanwhileRunsAfterItAndWritesTheListItWouldHaveHad)
{
    drop(listFile("list.pml", 2));
    session->quit();
    // Unlike close(), quit() takes its place behind the work and returns with the window still
    // open.
    EXPECT_TRUE(window->isVisible()) << "the quit waits for the list";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(readAll(dir.file("PelmoPlayer.pml")), "[F]/x/1.wav\r\n[F]/x/2.wav\r\n");
}

TEST_F(BackgroundWork, TheEndOfTheSessionMeanwhileWritesTheListItWouldHaveHad)
{
    drop(listFile("list.pml", 2));
    ASSERT_TRUE(session->workUnderWay());
    // Has to finish the read and write the file before it returns, as the file is read right after
    // it.
    session->saveStateAtSessionEnd();
    EXPECT_EQ(readAll(dir.file("PelmoPlayer.pml")), "[F]/x/1.wav\r\n[F]/x/2.wav\r\n");
}

TEST_F(BackgroundWork, AtTheEndOfTheSessionAListFromOutsideIsNotTakenUnasked)
{
    bool asked = false;
    onNextModal([&](QWidget*) { asked = true; });
    const std::string list = listFile("list.pml", 2);
    // Given from outside, unlike a drop, the list needs a yes to replace entries. At the end of
    // the session nobody can give one, so the old list is what gets written.
    session->openPaths({list});
    ASSERT_TRUE(session->workUnderWay());
    session->saveStateAtSessionEnd();
    // Five rounds of the 10 ms timer in onNextModal(), so that a box shown late would still be
    // noticed.
    QTest::qWait(50);
    EXPECT_FALSE(asked);
    EXPECT_EQ(readAll(dir.file("PelmoPlayer.pml")), "[T]/m/old1.wav\r\n[F]/m/old2.wav\r\n");
}

} // namespace
} // namespace pelmo::testing
