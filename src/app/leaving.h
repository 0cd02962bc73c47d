#pragma once

#include "link/session.h"
#include "protocol/exit_commands.h"
#include "protocol/saving.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// The blocks whose records came whole from the encoder in this run: only those may go back.
BlockWasRead readInThisRun(const Session& session);

// Leaves the encoder without saving: it drops every change of this run ("Reset", "LoseChanges",
// "EndReset", sent in the host's busy loop over `owner`), and a TCP connection is then shut down
// for sending and closed. Nothing else is sent and no report is written; a serial port stays open
// until the program ends. The caller ends the program.
void leaveWithoutSaving(ui::Host& host, ui::Dialog* owner, Session& session, LeavePause pause);

// The encoder needs this long after the exit command of a saving exit before the link may go.
inline constexpr std::uint32_t kSaveSettleMs = 15000;

// How a saving exit ended.
enum class SaveOutcome {
    Refused,   // the streams take more insertion lines than the encoder has: nothing was sent
    Saved,     // everything went out and the connection held while the encoder stored it
    NotSaved,  // the encoder went away during the save: it is not known to hold the changes
};

// The program's exit status after a save that is not known to have reached the encoder.
inline constexpr int kExitNotSaved = 7;

// Leaves the encoder with the changes of this run saved: refuses with the budget message (caption
// "Error") when the streams take more insertion lines than the encoder has; otherwise sends every
// block whose record was read whole in this run and the exit command in the host's busy loop over
// `owner` (whose title says the configuration is being saved), then gives the encoder 15 s with a
// countdown, watching the connection, writes the configuration report KVX.CFG and closes a TCP
// connection: the caller ends the program. A report that cannot be written does not undo the
// save; the operator is told (caption "Warning"). When the encoder goes away during the upload or
// while it stores the changes (the connection closes, the line hangs up), the rest is not sent,
// no report is written, the operator is told (caption "Error") and the caller ends the program
// as well.
SaveOutcome saveAndLeave(ui::Host& host, ui::Dialog& owner, Session& session, SaveMode mode);

// "Factory Reset": after the operator's Yes, puts the records back to factory values and sends
// the general block and the module blocks of the enabled modules (those read whole in this run)
// in the host's busy loop. Returns whether it ran (false after No).
bool factoryReset(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
