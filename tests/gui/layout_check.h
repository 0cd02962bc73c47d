#pragma once

// What every Qt layout test checks of a dialog window as an operator sees it.

#include <QWidget>

#include <string>
#include <string_view>

#include "ui/dialog.h"
#include "ui/form.h"

namespace kvx::gui {

// A dialog without behaviour: the look is all that counts in a layout test.
class LookDialog : public ui::Dialog {
  public:
    using Dialog::Dialog;
};

// The pixels a control has for its text: the whole width of a label or button; what is left of
// a field inside its frame and margins; the text area of a drop-down beside its arrow.
int textRoom(const QWidget& control);

// Shows `window`; every control the operator sees lies inside it, covers no other and shows its
// caption or text in full; group boxes do not overlap. Failures are reported with the control's
// id.
void expectTidy(QWidget& window);

// The window fits the smallest screen the configurator is used on (1024x768, less the title bar).
void expectFitsTheScreen(const QWidget& window);

// Keeps a picture of `window` as screenshots/NAME.png in the working directory, to be looked at.
void savePicture(QWidget& window, const std::string& name);

// Labels the line boxes of `group` as the last insertion block shows them (the longest line
// numbers) and checks every fourth one.
void labelLastBlock(ui::Form& form, std::string_view group, bool line625);

}  // namespace kvx::gui
