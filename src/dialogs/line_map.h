#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "protocol/line_map.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "Line Map": which VBI line carries what, in both fields' insertion windows for the line mode
// and insertion block of the records. Each window line shows its number and its owners (the
// streams with their source and module, the auxiliary input, the modules' BERT lines, VITC),
// tinted by the kind of owner, with a legend of the tints; a free line stays blank. The window
// is modeless, so it can stay open beside the main window, which refreshes it whenever it
// refreshes itself. It changes nothing and sends nothing. "Close", Return, Escape and the close
// box end it.
class LineMapDialog : public ui::Dialog {
  public:
    explicit LineMapDialog(const Parameters& params);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

    // Shows the records as they are now.
    void refresh();

    // The map as shown: the line mode and insertion block, then the table of lineMapTable().
    std::string textForm() const override;

  private:
    const Parameters& params_;
    LineMap map_;
};

// Shows the Line Map of `params`: made on first use and kept in `lineMap` by the window that
// opens it (the map reads `params` for as long as it lives); one that is open already is shown
// again, refreshed and in front.
void showLineMap(ui::Host& host, std::unique_ptr<LineMapDialog>& lineMap, const Parameters& params);

}  // namespace kvx
