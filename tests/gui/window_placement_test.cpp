// Where windows open, as rectangles: a 1366x768 screen with a 44 px panel at its foot.

#include "gui/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

// PrintTo sits in the namespace QRect is declared in so that GoogleTest finds it by
// argument-dependent lookup. QT_BEGIN_NAMESPACE opens that namespace, or nothing when Qt is built
// without one. QRect(100, 50, 400, 300) prints as 400x300+100+50.
QT_BEGIN_NAMESPACE
// So that a failure shows the rectangles.
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}
QT_END_NAMESPACE

namespace kvx::gui {
namespace {

// The 44 px panel comes off the foot: 768 - 44 = 724 px of height, starting at y = 0.
const QRect kAvailable(0, 0, 1366, 724);

// An overlapping frame is shifted, never resized: over the panel, 600 + 300 = 900 > 724, so y
// becomes 724 - 300 = 424. A frame larger than the area has its top-left corner put on the area's
// own.
TEST(WindowPlacement, KeptInsideMovesAFrameOnlyAsFarAsItMust) {
    const struct {
        const char* name;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside already", QRect(100, 50, 400, 300), QRect(100, 50, 400, 300)},
        {"title bar above the top", QRect(280, -24, 806, 700), QRect(280, 0, 806, 700)},
        {"over the panel", QRect(100, 600, 400, 300), QRect(100, 424, 400, 300)},
        {"off the left", QRect(-50, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"off the right", QRect(1200, 100, 400, 300), QRect(966, 100, 400, 300)},
        {"taller than the screen", QRect(100, -30, 400, 790), QRect(100, 0, 400, 790)},
        {"larger both ways", QRect(-10, 40, 1400, 800), QRect(0, 0, 1400, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptInside(c.frame, kAvailable), c.expected);
    }
}

// The dialog's centre goes on the parent's centre, and the result is then kept inside the area. On
// its parent, 280 + 403 - 200 = 483 and 12 + 350 - 150 = 212. At the left edge, the centred x of
// -100 becomes 0.
TEST(WindowPlacement, ADialogOpensCentredOnItsParentAndOnTheScreen) {
    const struct {
        const char* name;
        QRect parent;
        QSize size;
        QRect expected;
    } cases[] = {
        {"on the screen", kAvailable, QSize(806, 700), QRect(280, 12, 806, 700)},
        {"on its parent", QRect(280, 12, 806, 700), QSize(400, 300), QRect(483, 212, 400, 300)},
        {"parent at the left edge", QRect(0, 100, 200, 200), QSize(400, 300),
         QRect(0, 50, 400, 300)},
        {"parent at the bottom right", QRect(1166, 624, 200, 100), QSize(400, 300),
         QRect(966, 424, 400, 300)},
        {"parent near the top", QRect(500, 0, 400, 60), QSize(300, 400), QRect(550, 0, 300, 400)},
        {"taller than the screen", kAvailable, QSize(400, 800), QRect(483, 0, 400, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredOn(c.parent, c.size, kAvailable), c.expected);
    }
    // A panel at the top of the screen instead.
    const QRect belowAPanel(0, 44, 1366, 724);
    // A dialog too tall for the area is pinned to y = 44, the area's top, not to 0.
    EXPECT_EQ(centredOn(belowAPanel, QSize(400, 800), belowAPanel), QRect(483, 44, 400, 800));
}

// Beside means right or left of the main window at its top, or below or above at its left edge
// when neither side is wide enough. With no side wide enough, the side with more room is taken:
// 280 against 280 gives x = 1366 - 550 = 816, and 500 against 60 gives x = 0.
TEST(WindowPlacement, TheLineMapOpensBesideTheMainWindowAndCoversItAsLittleAsItCan) {
    const struct {
        const char* name;
        QRect main;
        QSize size;
        QRect expected;
    } cases[] = {
        {"room on the right", QRect(0, 0, 600, 500), QSize(500, 400), QRect(600, 0, 500, 400)},
        {"room on the left only", QRect(700, 100, 600, 500), QSize(500, 400),
         QRect(200, 100, 500, 400)},
        {"room below only", QRect(300, 0, 800, 300), QSize(700, 400), QRect(300, 300, 700, 400)},
        {"room above only", QRect(300, 400, 800, 324), QSize(700, 350), QRect(300, 50, 700, 350)},
        {"beside, moved up as far as the screen needs", QRect(0, 500, 600, 224), QSize(500, 400),
         QRect(600, 324, 500, 400)},
        // The centred main window leaves 280 px each side: the right side is as good as the
        // left one, and the Line Map covers 270 px of the main window there, not all of it.
        {"no room either side", QRect(280, 12, 806, 700), QSize(550, 600),
         QRect(816, 12, 550, 600)},
        {"more room on the left", QRect(500, 12, 806, 700), QSize(550, 600),
         QRect(0, 12, 550, 600)},
        {"larger than the screen", QRect(280, 12, 806, 700), QSize(1400, 800),
         QRect(0, 0, 1400, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = besideOf(c.main, c.size, kAvailable);
        EXPECT_EQ(placed, c.expected);
    }
}

TEST(WindowPlacement, TheClientAreaIsTheAvailableAreaLessTheFrame) {
    // 1364 = 1366 - 1 - 1 and 695 = 724 - 24 - 5. Margins wider than the area give 0, not a
    // negative size.
    EXPECT_EQ(clientRoom(kAvailable, QMargins(1, 24, 1, 5)), QSize(1364, 695));
    EXPECT_EQ(clientRoom(QRect(0, 0, 20, 20), QMargins(15, 15, 15, 15)), QSize(0, 0));
}

}  // namespace
}  // namespace kvx::gui
