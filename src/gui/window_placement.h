#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kvx::gui {

// Where top-level windows open. Every rectangle is a window's frame - title bar and borders
// included - in screen coordinates; `available` is the screen less its panels.

// `frame` moved as little as it takes to lie inside `available`. A frame larger than `available`
// keeps its top left corner inside, so that the title bar and its close box stay reachable.
QRect keptInside(const QRect& frame, const QRect& available);

// A window of `size` centred on `parent` (the screen's available area for a window without
// one), kept inside `available`.
QRect centredOn(const QRect& parent, const QSize& size, const QRect& available);

// A window of `size` beside `neighbour`: to its right, else to its left, else below, else above
// it, level with its top or left edge as far as `available` allows. Each place is kept inside
// `available`; the first that covers none of `neighbour` is taken, else the one that covers the
// least of it.
QRect besideOf(const QRect& neighbour, const QSize& size, const QRect& available);

// The largest client area whose frame, `margins` wider, fits in `available`.
QSize clientRoom(const QRect& available, const QMargins& margins);

// Whether windows go on a real screen: not where Qt draws them without a display (for tests and
// pictures), on a screen of no particular size and without frames.
bool onRealScreen();

// Moves `window`, not yet shown, to open centred on `owner` (a shown window) inside the screen's
// available area, for a frame like the owner's. For the windows the host makes itself: message
// boxes and the progress window, which the window manager would otherwise put where it likes.
void centreOver(QWidget& window, const QWidget& owner);

}  // namespace kvx::gui
