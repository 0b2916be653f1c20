// The clear question and what comes while it is open: the window asks, the
// answer is an intent of its own, and the intents that came meanwhile run
// after it in the order they came; no command runs an event loop inside.

#include "window_fixture.h"

#include "fake_view.h"
#include "storage/file_io.h"

#include <QMenu>
#include <QMenuBar>

namespace pelmo::testing {
namespace {

// A session over a window that only records what it is asked.
class Asking : public ::testing::Test {
public:
    TempDir dir;
    FakeMediaPlayer media;
    FakeView view;
    Session session{media, dir.path()};

    void SetUp() override { session.attachView(view); }
    void TearDown() override { session.detachView(); }
    Player& player() { return session.player(); }
    std::string marks()
    {
        std::string out;
        for (const Entry& e : player().playlist().entries())
            out += (e.played ? "[T]" : "[F]") + e.path + " ";
        return out;
    }
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const Entry& e : player().playlist().entries())
            out.push_back(e.path);
        return out;
    }
    std::string song(const std::string& name) { return dir.write(name, "x"); }
};

TEST_F(Asking, ClearAsksFirstWithYesAsTheDefaultAndOnlyYesClears)
{
    session.clearList();
    EXPECT_TRUE(view.clearQuestions.empty()) << "an empty list asks nothing";

    player().playlist().append({{"/m/a.wav", true}, {"/m/b.wav", false}});
    player().playlist().select(1);
    player().setPlayIndex(0);
    session.clearList();
    EXPECT_EQ(view.clearQuestions, std::vector<View::Answer>{View::Answer::Yes}) << "Return clears";
    EXPECT_EQ(player().playlist().count(), 2) << "nothing before the answer";
    session.answerClearQuestion(false);
    EXPECT_EQ(player().playlist().count(), 2);
    EXPECT_EQ(player().playIndex(), 0);
    session.answerClearQuestion(true);
    EXPECT_EQ(player().playlist().count(), 2) << "an answer with no question open does nothing";

    session.clearList();
    session.answerClearQuestion(true);
    EXPECT_EQ(player().playlist().count(), 0);
    EXPECT_EQ(player().playIndex(), -1);
    EXPECT_EQ(view.counter, " 0/0");
}

TEST_F(Asking, AListFromOutsideReplacesAListWithEntriesOnlyAfterAYesAndTheFilesWithItComeAfter)
{
    player().playlist().append({{"/m/a.wav", true}});
    const std::string list = dir.write("other.pml", "[F]/x\r\n[T]/y\r\n");
    const std::string extra = song("extra.wav");

    session.openPaths({extra, list});
    EXPECT_EQ(view.clearQuestions, std::vector<View::Answer>{View::Answer::No}) << "Return keeps the list";
    EXPECT_EQ(paths(), std::vector<std::string>{"/m/a.wav"}) << "the file named with it waits for the answer";
    session.answerClearQuestion(false);
    EXPECT_EQ(marks(), "[T]/m/a.wav [F]" + extra + " ") << "No keeps the list; the file is added";

    session.openPaths({list, extra});
    session.answerClearQuestion(true);
    EXPECT_EQ(marks(), "[F]/x [T]/y [F]" + extra + " ") << "the list replaces, then the file is added";
    EXPECT_EQ(view.counter, " 1/3");
}

TEST_F(Asking, AListFromOutsideReplacesAnEmptyListAtOnceAndOneThatCannotBeReadAsksNothing)
{
    session.openPaths({dir.write("l.pml", "[F]/x\r\n")});
    EXPECT_TRUE(view.clearQuestions.empty());
    EXPECT_EQ(paths(), std::vector<std::string>{"/x"});

    QByteArray failure;
    QObject::connect(&session, &Session::failed, [&](const QByteArray& m) { failure = m; });
    const std::string missing = dir.file("missing.pml");
    session.openPaths({missing});
    EXPECT_TRUE(view.clearQuestions.empty());
    EXPECT_EQ(failure.toStdString(), "ファイル " + missing + " は開けません");
    EXPECT_EQ(paths(), std::vector<std::string>{"/x"});
}

// What arrives while the question is open: the end of the playing track goes
// on at once (the music goes on); a second start's files and a media key wait,
// and run after the answer in the order they came.
TEST_F(Asking, WhatComesWhileTheQuestionIsOpenRunsAfterItsAnswerInTheOrderItCame)
{
    const std::string a = song("a.wav"), b = song("b.wav"), first = song("first.wav"), second = song("second.wav");
    player().playlist().append({{a, false}, {b, false}});
    player().setPlayIndex(0);
    player().playEntry();
    session.clearList();
    ASSERT_EQ(view.clearQuestions.size(), 1U);

    session.openPaths({first});
    session.run(&Player::next);
    session.openPaths({second});
    // The track plays to its end: the tick sees it near the end, the device
    // tells the end, and the next starts.
    media.advance(media.length() - 100);
    player().tick();
    media.advance(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.opened.size() == 2; }, 10000)) << "the end of a track goes on";
    EXPECT_EQ(media.opened, (std::vector<std::string>{a, b}));
    EXPECT_EQ(player().playlist().count(), 2) << "the rest waits";

    session.answerClearQuestion(false);
    // Next after the first file was added plays it; the second comes after.
    EXPECT_EQ(media.opened, (std::vector<std::string>{a, b, first}));
    EXPECT_EQ(marks(), "[T]" + a + " [T]" + b + " [T]" + first + " [F]" + second + " ");
}

TEST_F(Asking, AQuestionThatComesWhileADialogIsOpenWaitsForItAndTheDialogsChoiceForTheAnswer)
{
    const std::string kept = song("kept.wav"), chosen = song("chosen.wav"), handed = song("handed.wav");
    player().playlist().append({{kept, false}});
    session.dialogOpened();
    session.openPaths({handed});
    EXPECT_EQ(paths(), (std::vector<std::string>{kept, handed})) << "a file runs at once while a dialog is open";
    session.openPaths({dir.write("l.pml", "[F]/x\r\n"), handed});
    EXPECT_TRUE(view.clearQuestions.empty()) << "one question or dialog at a time";

    session.dialogClosed([chosen](Player& p) { p.addFile(chosen); });
    EXPECT_EQ(view.clearQuestions.size(), 1U) << "asked once the dialog closed";
    EXPECT_EQ(paths(), (std::vector<std::string>{kept, handed})) << "the choice came after the list";
    session.answerClearQuestion(true);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/x", handed, chosen}));
}

TEST_F(Asking, TheEndOfTheSessionWritesWhatWaitedForTheQuestion)
{
    const std::string handed = song("handed.wav");
    player().playlist().append({{"/m/a.wav", true}});
    session.clearList();
    session.openPaths({handed});
    session.saveStateAtSessionEnd();
    EXPECT_EQ(readAll(player().autoPlaylistPath()), "[T]/m/a.wav\r\n[F]" + handed + "\r\n")
        << "the question is cancelled, then what waited runs, then the list is written";
    EXPECT_EQ(player().playlist().count(), 2);

    // The same with the question still waiting for a dialog.
    session.dialogOpened();
    session.openPaths({dir.write("l.pml", "[F]/x\r\n"), handed});
    session.saveStateAtSessionEnd();
    EXPECT_EQ(readAll(player().autoPlaylistPath()), "[T]/m/a.wav\r\n[F]" + handed + "\r\n[F]" + handed + "\r\n");
    EXPECT_TRUE(view.clearQuestions.size() == 1) << "nothing is asked at the end";
}

// The real window: no command, whichever asks or opens a dialog, runs an
// event loop inside itself (a timer due at once would fire in one).
class AskingWindow : public WindowFixture {};

TEST_F(AskingWindow, NoCommandRunsAnEventLoopInside)
{
    // Files that exist, so that removing the missing ones keeps them.
    player().playlist().append({{dir.write("a.wav", "x"), false}, {dir.write("b.wav", "x"), true}});
    int items = 0;
    for (const QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || item->objectName().isEmpty() || item->objectName() == QLatin1String("Q1"))
                continue;
            ++items;
            const int count = player().playlist().count();
            bool inside = true;
            bool ranInside = false;
            QTimer::singleShot(0, window.get(), [&] {
                ranInside = inside;
                // In a loop of a box or dialog: closed, so that the command returns.
                if (QWidget* modal = QApplication::activeModalWidget(); inside && modal)
                    modal->close();
            });
            item->trigger();
            inside = false;
            EXPECT_FALSE(ranInside) << item->objectName().toStdString();
            // Whatever it opened is closed as a cancel.
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::processEvents();
            if (item->objectName() == QLatin1String("C1"))
                EXPECT_EQ(player().playlist().count(), count) << "the question was cancelled";
        }
    }
    EXPECT_EQ(items, 18);
}

TEST_F(AskingWindow, ACancelledDialogChangesNothing)
{
    player().playlist().append({{"/m/a.wav", false}});
    player().setLastFolder("/before");
    const std::string folder = player().currentFolder();
    for (const Qt::Key key : {Qt::Key_O, Qt::Key_F, Qt::Key_L, Qt::Key_S}) {
        onNextModal([](QWidget* modal) { modal->close(); });
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 10000));
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
        waitForModals();
    }
    EXPECT_EQ(player().playlist().count(), 1);
    EXPECT_EQ(player().lastFolder(), "/before");
    EXPECT_EQ(player().currentFolder(), folder) << "only a choice moves the current folder";
}

TEST_F(AskingWindow, QuitClosesAnOpenDialogAsACancelAndCloses)
{
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    session->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(player().playlist().count(), 0);
    EXPECT_TRUE(fileExists(dir.file("PelmoPlayer.pml"))) << "a normal close";
}

} // namespace
} // namespace pelmo::testing
