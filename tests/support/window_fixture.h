#pragma once
// The real main window over the fake device, shown offscreen in a throw-away
// program folder, with helpers to reach its controls and answer its dialogs.

#include "ui/main_window.h"

#include "fake_media_player.h"
#include "temp_dir.h"

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pelmo::testing {

class WindowFixture : public ::testing::Test {
public:
    TempDir dir;
    FakeMediaPlayer media;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        session = std::make_unique<Session>(media, dir.path());
        window = std::make_unique<MainWindow>(*session);
        session->restoreState();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // Gone without a close, so no state file is written.
        window->hide();
        window.reset();
        session.reset();
    }

    Player& player() const { return session->player(); }

    // The error box the window shows next (it comes once the gesture that
    // failed has ended), read and closed; empty when none comes within
    // `waitMs` (a box that is due comes within a few tens of milliseconds).
    QString nextErrorBox(int waitMs = 5000)
    {
        QMessageBox* box = nullptr;
        const auto shown = [&box] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->objectName() == QLatin1String("errorBox") && box->isVisible();
        };
        for (int i = 0; i < waitMs / 10 && !shown(); ++i)
            QTest::qWait(10);
        if (!shown())
            return {};
        const QString text = box->text();
        box->accept();
        QCoreApplication::processEvents();
        return text;
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QListView* list() const { return child<QListView>("CheckListBox1"); }

    // A double click as a mouse makes it: its second press ends in a release
    // too (QTest's leaves the button held).
    static void doubleClick(QWidget* widget, QPoint at)
    {
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    // Answers the next modal window (box or dialog) once it shows: `inspect`
    // looks at it, then it is rejected unless `inspect` closed it. The window
    // opens its boxes and dialogs without waiting for them: waitForModals()
    // waits until every one so answered has been.
    void onNextModal(std::function<void(QWidget*)> inspect)
    {
        ++unanswered_;
        auto* timer = new QTimer(window.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, inspect] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            inspect(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
            --unanswered_;
        });
        timer->start();
    }
    void waitForModals()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return unanswered_ == 0; }, 10000)) << "a box or dialog never showed";
        QCoreApplication::processEvents();
    }

private:
    int unanswered_ = 0;
};

} // namespace pelmo::testing
