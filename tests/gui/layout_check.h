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

// Draws `dialog` as the operator sees it: tidy, on the smallest screen, its picture kept as NAME.
void expectGoodLook(ui::Dialog& dialog, const std::string& name);

// The stream editors' four variants: LAN or serial encoder, 525 or 625 lines, and the picture
// name's ending for each ("lan_525", ...).
struct EditorVariant {
    const char* suffix;
    bool lan;
    bool line625;
};
inline constexpr EditorVariant kEditorVariants[] = {
    {"lan_525", true, false},
    {"lan_625", true, true},
    {"serial_525", false, false},
    {"serial_625", false, true},
};

// Labels the buttons `idOf(LAN1)` ... `idOf(LAN8)` the dialog has with the longest LAN port.
void labelLanPorts(ui::Form& form, std::string (*idOf)(int));

// Fills the amplitude and start-time lists with the longest entries the encoder's waveforms give
// and selects the last ones.
void fillWaveformLists(ui::Form& form, std::string_view amplitudeId, std::string_view startId);

// Labels the line boxes of `group` as the last insertion block shows them (the longest line
// numbers) and checks every fourth one.
void labelLastBlock(ui::Form& form, std::string_view group, bool line625);

}  // namespace kvx::gui
