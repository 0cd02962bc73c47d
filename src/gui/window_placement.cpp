/*
 * Computes where top-level windows open on the screen. keptIn clamps one axis and keptInside
 * applies it to both; centredOn and besideOf build candidate frames and pass each through
 * keptInside. centreOver is the only function here that moves a widget: it sizes the window, grows
 * that size by the owner's frame margins and moves the window to the frame centredOn gives.
 */
#include "gui/window_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kvx::gui {

namespace {

// One coordinate of a span `length` long starting at `start`, moved into [low, low + room).
int keptIn(int start, int length, int low, int room) {
    // When the span fits, min pulls its end back to the room's end and max pulls its start up to
    // low: start 900, length 200, low 0, room 1000 gives 800. When length exceeds room, low + room
    // - length is below low, so the result is low and the start stays visible.
    return std::max(low, std::min(start, low + room - length));
}

std::int64_t area(const QRect& rect) {
    return rect.isEmpty() ? 0 : std::int64_t{rect.width()} * rect.height();
}

}  // namespace

QRect keptInside(const QRect& frame, const QRect& available) {
    return QRect(QPoint(keptIn(frame.x(), frame.width(), available.x(), available.width()),
                        keptIn(frame.y(), frame.height(), available.y(), available.height())),
                 frame.size());
}

QRect centredOn(const QRect& parent, const QSize& size, const QRect& available) {
    const QPoint centre(parent.x() + parent.width() / 2, parent.y() + parent.height() / 2);
    const QRect frame(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
    return keptInside(frame, available);
}

QRect besideOf(const QRect& neighbour, const QSize& size, const QRect& available) {
    const std::array<QRect, 4> places = {
        QRect(QPoint(neighbour.x() + neighbour.width(), neighbour.y()), size),
        QRect(QPoint(neighbour.x() - size.width(), neighbour.y()), size),
        QRect(QPoint(neighbour.x(), neighbour.y() + neighbour.height()), size),
        QRect(QPoint(neighbour.x(), neighbour.y() - size.height()), size),
    };
    QRect best;
    std::int64_t covered = -1;
    for (const QRect& place : places) {
        const QRect kept = keptInside(place, available);
        const std::int64_t overlap = area(kept.intersected(neighbour));
        // covered is below zero only on the first pass. The strict < keeps the earlier place on a
        // tie, and once a place covers 0 no later one can beat it, which gives the right, left,
        // below, above order of preference.
        if (covered < 0 || overlap < covered) {
            best = kept;
            covered = overlap;
        }
    }
    return best;
}

QSize clientRoom(const QRect& available, const QMargins& margins) {
    return available.marginsRemoved(margins).size().expandedTo(QSize(0, 0));
}

bool onRealScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void centreOver(QWidget& window, const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (!onRealScreen() || !owner.isVisible() || screen == nullptr) {
        return;
    }
    window.adjustSize();
    const QWindow* ownerWindow = owner.windowHandle();
    const QMargins frame = ownerWindow != nullptr ? ownerWindow->frameMargins() : QMargins();
    const QRect available = screen->availableGeometry();
    const QRect placed = centredOn(owner.frameGeometry(), window.size().grownBy(frame), available);
    // A top-level window's position is that of its frame.
    window.move(placed.topLeft());
}

}  // namespace kvx::gui
