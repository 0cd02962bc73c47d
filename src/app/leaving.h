#pragma once

#include "link/session.h"
#include "protocol/exit_commands.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// Leaves the encoder without saving: it drops every change of this run ("Reset", "LoseChanges",
// "EndReset", sent in the host's busy loop over `owner`), and a TCP connection is then shut down
// for sending and closed. Nothing else is sent and no report is written; a serial port stays open
// until the program ends. The caller ends the program.
void leaveWithoutSaving(ui::Host& host, ui::Dialog* owner, Session& session, LeavePause pause);

}  // namespace kvx
