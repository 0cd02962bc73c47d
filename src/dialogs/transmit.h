#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/sender.h"
#include "protocol/steps.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// Sends `transmissions` in order with the session's sender, off the window thread inside the
// host's busy loop: the operator sees `title`, the block being sent with its step, and a
// countdown during long waits, and the windows keep repainting. Returns when everything has gone
// out, or false when the program ended under it and the rest was not sent.
bool transmit(ui::Host& host, ui::Dialog* owner, Sender& sender, std::string_view title,
              const std::vector<Transmission>& transmissions);

// The busy indication's detail line for a point of a transmission: "Sending NAME: step N of M",
// or during a wait of a second or more, and during every step that only waits, "Waiting for the
// encoder: N s".
std::string progressText(const SendProgress& progress);

}  // namespace kvx
