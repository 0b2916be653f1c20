// Stored window geometry on the screens at hand: numbers from an edited
// settings file never overflow, and the window takes the stored place with
// a size it can have.

#include "window_fixture.h"

#include "ui/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <climits>

namespace pelmo::testing {
namespace {

TEST(FittedGeometry, StoredNumbersFromAnywhere)
{
    const QRect area(0, 0, 1024, 768);
    const QSize minimum(200, 150);
    struct Case {
        WindowGeometry stored;
        WindowGeometry fitted;
    };
    const std::vector<Case> cases{
        {{193, 140, 396, 405}, {193, 140, 396, 405}},
        {{900, 700, 400, 300}, {900, 700, 400, 300}},
        {{-300, 10, 400, 300}, {-300, 10, 400, 300}},
        {{100, 120, 50, 40}, {100, 120, 200, 150}},
        {{100, -20, 400, 300}, {100, 0, 400, 300}},
        {{0, 0, 100000, 100000}, {0, 0, 1024, 768}},
        {{INT_MAX, 100, 400, 300}, {0, 0, 400, 300}},
        {{100, INT_MAX, 400, 300}, {0, 0, 400, 300}},
        {{INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX}, {0, 0, 1024, 768}},
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 1024, 768}},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {0, 0, 200, 150}},
        {{INT_MIN, 0, INT_MAX, 300}, {0, 0, 1024, 300}},
        {{-1000, 0, 1001, 300}, {-1000, 0, 1001, 300}},
        {{-1000, 0, 1000, 300}, {0, 0, 1000, 300}},
    };
    for (const Case& c : cases) {
        const WindowGeometry& s = c.stored;
        EXPECT_EQ(fittedGeometry(s, area, minimum), c.fitted)
            << "Left=" << s.left << " Top=" << s.top << " Width=" << s.width << " Height=" << s.height;
    }
    // No screens known: the minimum counts, and numbers are kept where
    // rectangle arithmetic cannot overflow.
    constexpr int reach = 1 << 24;
    EXPECT_EQ(fittedGeometry({INT_MAX, INT_MIN, INT_MAX, 10}, QRect(), minimum),
              (WindowGeometry{reach, -reach, reach - 1, 150}));
    EXPECT_EQ(fittedGeometry({-300, 5000, 400, 300}, QRect(), minimum), (WindowGeometry{-300, 5000, 400, 300}));
    // A second screen to the right, lower down.
    const QRect two = area | QRect(1024, 200, 800, 600);
    EXPECT_EQ(fittedGeometry({1500, 300, 400, 300}, two, minimum), (WindowGeometry{1500, 300, 400, 300}));
}

class StoredGeometry : public WindowFixture {
protected:
    QRect screensArea() const
    {
        QRect area;
        for (const QScreen* screen : QGuiApplication::screens())
            area |= screen->availableGeometry();
        return area;
    }
};

TEST_F(StoredGeometry, ExtremeStoredNumbersGiveAWindowOnTheScreens)
{
    for (const WindowGeometry g : {WindowGeometry{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                                   WindowGeometry{INT_MIN, INT_MIN, INT_MIN, INT_MIN},
                                   WindowGeometry{2147483647, 140, 396, 405}}) {
        window->setWindowGeometry(g);
        EXPECT_TRUE(screensArea().contains(window->frameGeometry())) << g.left << "," << g.top;
        const WindowGeometry back = window->windowGeometry();
        EXPECT_EQ(back, (WindowGeometry{window->frameGeometry().x(), window->frameGeometry().y(),
                                        window->frameGeometry().width(), window->frameGeometry().height()}));
    }
}

TEST_F(StoredGeometry, ASizeBelowTheMinimumKeepsTheStoredPlace)
{
    window->setWindowGeometry({100, 120, 20, 10});
    const WindowGeometry back = window->windowGeometry();
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.top, 120);
    // The smallest client area, with the frame around it.
    const QSize outerMinimum = window->minimumSizeHint().expandedTo(window->minimumSize())
                               + (window->frameGeometry().size() - window->size());
    EXPECT_EQ(back.width, outerMinimum.width());
    EXPECT_EQ(back.height, outerMinimum.height());
    // What is written back is taken as it is at the next start.
    window->setWindowGeometry(back);
    EXPECT_EQ(window->windowGeometry(), back);
}

} // namespace
} // namespace pelmo::testing
