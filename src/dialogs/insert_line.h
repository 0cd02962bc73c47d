#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "ui/dialog.h"
#include "ui/form.h"

namespace kvx {

// The one window line a caption or Brandel stream inserts on, chosen with the radio buttons of
// resources/insert_line_buttons.h. A line another use of the encoder holds is refused once, with
// the message that names its owner; further clicks on it do nothing while the dialog is open.

// Labels each line button "Line N" for the encoder's window (field 1). A line below 6 carries the
// encoder's own signals, and the window's first line is never taken on its own: their buttons are
// disabled.
void labelInsertLines(ui::Form& form, const EncoderSettings& encoder);

class InsertLineChoice {
  public:
    // The owner of a line when the stream may not take it.
    using Conflict = std::function<std::optional<std::string_view>()>;

    // Starts from the lines a stored stream has (a stream the encoder reported may have several;
    // they are kept until a line is chosen) with no line refused, and shows them.
    void open(ui::Form& form, std::uint32_t lines);

    // A click on the button of window line `bit`. The window's first line and a line refused
    // before keep the choice as it is; otherwise `conflict` decides: a line it names an owner of
    // is refused (its message shown in an error box over `dialog`), any other becomes the one
    // line. True when the line was taken.
    bool click(ui::Dialog& dialog, int bit, const Conflict& conflict);

    std::uint32_t lines() const { return lines_; }

  private:
    void show(ui::Form& form) const;

    std::uint32_t lines_ = 0;
    std::array<bool, resources::kWindowLines> refused_{};
};

}  // namespace kvx
