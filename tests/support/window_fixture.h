#pragma once
// The real main window over the fake device, shown offscreen in a throw-away
// program folder, with helpers to reach its controls and answer its dialogs.

#include "ui/main_window.h"

#include "fake_media_player.h"
#include "temp_dir.h"

#include <QApplication>
#include <QDialog>
#include <QListView>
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
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        window = std::make_unique<MainWindow>(media, dir.path());
        window->restoreState();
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
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QListView* list() const { return child<QListView>("CheckListBox1"); }

    // Answers the next modal window (box or dialog) once it shows: `inspect`
    // looks at it, then it is rejected unless `inspect` closed it.
    void onNextModal(std::function<void(QWidget*)> inspect)
    {
        auto* timer = new QTimer(window.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, window.get(), [timer, inspect] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            inspect(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
        });
        timer->start();
    }
};

} // namespace pelmo::testing
