// The program's style draws as the desktop's: the icons it makes on demand
// are the desktop style's own, at every size and state, and a menu bar too
// narrow for its menus shows its overflow button with that icon.

#include "ui/program_style.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace pelmo::testing {
namespace {

QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every way a widget reads an icon, for one size, mode and state, as one
// comparable value.
struct Drawn {
    QImage plain;
    QImage doubled;
    QSize actual;
    QList<QSize> sizes;
    bool operator==(const Drawn&) const = default;
};

Drawn drawn(const QIcon& icon, int size, QIcon::Mode mode, QIcon::State state)
{
    return {imageOf(icon.pixmap(QSize(size, size), mode, state)),
            imageOf(icon.pixmap(QSize(size, size), 2.0, mode, state)), icon.actualSize(QSize(size, size), mode, state),
            icon.availableSizes(mode, state)};
}

TEST(ProgramStyle, GivesTheDesktopStylesIcons)
{
    ProgramStyle style;
    QStyle* desktop = style.baseStyle();
    ASSERT_NE(desktop, nullptr);
    // The two made on demand, and two of those passed on as they are.
    for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                         QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DirIcon,
                                         QStyle::SP_FileDialogToParent}) {
        const QIcon ours = style.standardIcon(which);
        const QIcon theirs = desktop->standardIcon(which);
        EXPECT_FALSE(ours.isNull()) << which;
        for (int size : {8, 16, 24, 32})
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                for (QIcon::State state : {QIcon::Off, QIcon::On})
                    EXPECT_TRUE(drawn(ours, size, mode, state) == drawn(theirs, size, mode, state))
                        << which << " at " << size << " px, mode " << mode << ", state " << state;
        // A copy draws the same.
        const QIcon copy = ours;
        EXPECT_EQ(imageOf(copy.pixmap(16)), imageOf(theirs.pixmap(16))) << which;
    }
}

TEST(ProgramStyle, NarrowMenuBarShowsItsOverflowButtonWithTheIcon)
{
    ASSERT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr) << "the tests run in the program's style";
    QMainWindow window;
    for (const char* title : {"ファイル(&F)", "演奏(&P)", "リスト(&I)", "歌詞(&R)"})
        window.menuBar()->addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("item"));
    window.resize(90, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton* overflow = nullptr;
    for (QToolButton* button : window.menuBar()->findChildren<QToolButton*>())
        if (button->isVisible())
            overflow = button;
    ASSERT_NE(overflow, nullptr) << "no overflow button in a bar too narrow for its menus";
    const QIcon expected = static_cast<QProxyStyle*>(QApplication::style())
                               ->baseStyle()
                               ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.menuBar());
    EXPECT_EQ(imageOf(overflow->icon().pixmap(overflow->iconSize())), imageOf(expected.pixmap(overflow->iconSize())));
    // And it is drawn: the button's face is not blank.
    const QImage face = overflow->grab().toImage();
    bool marked = false;
    for (int y = 0; y < face.height() && !marked; ++y)
        for (int x = 0; x < face.width() && !marked; ++x)
            marked = face.pixel(x, y) != face.pixel(0, 0);
    EXPECT_TRUE(marked);
}

} // namespace
} // namespace pelmo::testing
