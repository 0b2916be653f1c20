// Failures are shown after the gesture that caused them has ended, one box
// at a time, never inside the call that failed; intents that come while a
// question is open wait for it; Quit closes a box that is up.

#include "window_fixture.h"

#include "base/paths.h"
#include "storage/file_io.h"

#include <QScrollBar>

namespace pelmo::testing {
namespace {

// Makes the scripted media refuse files or lose its output, then checks which boxes the user gets
// and in what order. The tests rely on the list that SetUp builds: entry 0 fails to open, entry 1
// plays. Commands go through session->run, as the window's own would, and nextErrorBox reads and
// closes one box per call, so successive calls give the order; an empty string means that none
// came in the time allowed.
class ErrorReporting : public WindowFixture {
public:
    void SetUp() override
    {
        WindowFixture::SetUp();
        player().playlist().append({Entry{"/m/bad.wav", false}, Entry{"/m/good.wav", false}});
        // The reason has no full stop here but has one in the boxes expected below: it is added on
        // the way to the box.
        media.openFailures["/m/bad.wav"] = "Could not determine type of stream";
    }
    QScrollBar* seekBar() const { return child<QScrollBar>("ScrollBar1"); }
    // Plays the bad entry: its box is read and closed.
    void failToOpen()
    {
        player().playlist().select(0);
        session->run(&Player::play);
        // A failed ASSERT leaves this helper alone; the calling test still goes on.
        ASSERT_EQ(nextErrorBox(), QStringLiteral("Could not determine type of stream."));
    }
};

TEST_F(ErrorReporting, ABoxNeverOpensInsideTheCallThatFailed)
{
    player().playlist().select(0);
    session->run(&Player::play);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the caller has returned first";
    EXPECT_EQ(nextErrorBox(), QStringLiteral("Could not determine type of stream."));
}

TEST_F(ErrorReporting, AHeldSeekBarAfterAFailedOpenGivesOneBoxOnceReleased)
{
    failToOpen();
    // Near the right end, far from the handle of a bar at its start, so the press pages and
    // repeats instead of dragging.
    const QPoint trough(seekBar()->width() - 30, seekBar()->height() / 2);
    QTest::mousePress(seekBar(), Qt::LeftButton, {}, trough);
    // Long enough for the bar's auto-repeat to fire many times.
    QTest::qWait(1200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box while the button is held";
    QTest::mouseRelease(seekBar(), Qt::LeftButton, {}, trough);
    // The seek's own message; the one from the failed open was already taken away by failToOpen.
    EXPECT_EQ(nextErrorBox(), QStringLiteral("MCI デバイスがありません."));
    EXPECT_EQ(nextErrorBox(1000), QString()) << "one box, not one per repeat";

    session->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

TEST_F(ErrorReporting, AFailureWhileABoxIsUpComesAfterItAndARepeatNotAtAll)
{
    // Lands at index 2, behind the two entries of SetUp.
    player().playlist().add("/m/worse.wav");
    media.openFailures["/m/worse.wav"] = "Your GStreamer installation is missing a plug-in";
    player().playlist().select(0);
    session->run(&Player::play);
    // Waits without closing the box, which nextErrorBox would do; the next two failures must
    // happen while it is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
    session->run(&Player::play);
    player().playlist().select(2);
    session->run(&Player::play);
    EXPECT_EQ(nextErrorBox(), QStringLiteral("Could not determine type of stream."));
    EXPECT_EQ(nextErrorBox(), QStringLiteral("Your GStreamer installation is missing a plug-in.")) << "one at a time";
    EXPECT_EQ(nextErrorBox(1000), QString()) << "the repeat of the first is not shown again";
}

TEST_F(ErrorReporting, ASoundOutputLostWhilePlayingIsShownOnce)
{
    player().playlist().select(1);
    session->run(&Player::play);
    ASSERT_EQ(media.mode(), Mode::Playing);
    media.advance(2000);
    media.loseOutput("サウンド出力との接続が切れました");
    EXPECT_EQ(nextErrorBox(), QStringLiteral("サウンド出力との接続が切れました."));
    // 1500 ms spans about three of the window's 500 ms ticks.
    EXPECT_EQ(nextErrorBox(1500), QString()) << "once, not at every tick";
    EXPECT_EQ(media.mode(), Mode::Stopped);
}

TEST_F(ErrorReporting, QuitWhileABoxIsUpClosesTheBoxAndTheWindow)
{
    player().playlist().select(0);
    session->run(&Player::play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
    session->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(fileExists(dir.file("PelmoPlayer.pml"))) << "a normal close";
}

TEST_F(ErrorReporting, AnIntentDuringAQuestionRunsOnceItIsAnswered)
{
    player().setPlayIndex(0);
    std::vector<std::string> openedWhileAsked;
    onNextModal([&](QWidget* modal) {
        // A media key pressed while the question is up.
        session->run(&Player::next);
        openedWhileAsked = media.opened;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    session->clearList();
    waitForModals();
    EXPECT_TRUE(openedWhileAsked.empty()) << "nothing runs inside the question";
    EXPECT_EQ(media.opened, std::vector<std::string>{"/m/good.wav"}) << "it runs after";
}

TEST_F(ErrorReporting, QuitDuringAQuestionCancelsItAndCloses)
{
    onNextModal([&](QWidget*) { session->quit(); });
    session->clearList();
    waitForModals();
    EXPECT_EQ(player().playlist().count(), 2) << "cancelled, not answered Yes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

TEST_F(ErrorReporting, ARaiseWhileAQuestionIsOpenBringsTheQuestionForward)
{
    // A second start or a remote control's Raise while the window waits
    // for an answer: the question comes forward with it, above it.
    QWidget* active = nullptr;
    onNextModal([&](QWidget* modal) {
        window->activateWindow();
        session->raise();
        QTest::qWait(200);
        active = QApplication::activeWindow();
        EXPECT_EQ(active, modal) << "the question, which the window waits for, is active";
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    session->clearList();
    waitForModals();
    EXPECT_NE(active, nullptr);
}

} // namespace
} // namespace pelmo::testing
