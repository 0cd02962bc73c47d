#pragma once

// What every Qt layout test checks of a dialog window as an operator sees it.

#include <QWidget>

namespace kvx::gui {

// The pixels a control has for its text: the whole width of a label or button; what is left of
// a field inside its frame and margins; the text area of a drop-down beside its arrow.
int textRoom(const QWidget& control);

// Shows `window`; every control the operator sees lies inside it, covers no other and shows its
// caption or text in full; group boxes do not overlap. Failures are reported with the control's
// id.
void expectTidy(QWidget& window);

}  // namespace kvx::gui
