/*
 * Builds the exit transmissions: exitCommand wraps the command's line in a Reset bracket, and
 * loseChanges reuses it, optionally with a pause in front.
 */
#include "protocol/exit_commands.h"

#include <cstdint>
#include <string>

namespace kvx {

namespace {

constexpr std::uint32_t kPauseMs = 500;

}  // namespace

Transmission exitCommand(ExitCommand command) {
    // Any command other than the two saving ones keeps this default name.
    std::string name = "LoseChanges";
    if (command == ExitCommand::SavePermanently) {
        name = "SaveChangesPerm";
    } else if (command == ExitCommand::SaveTemporarily) {
        name = "SaveChangesTemp";
    }
    Transmission reset{name, {}};
    reset.add("Reset\r\n").add(name + "\r\n").add("EndReset\r\n");
    return reset;
}

Transmission loseChanges(LeavePause pause) {
    Transmission leave = exitCommand(ExitCommand::LoseChanges);
    if (pause == LeavePause::HalfSecond) {
        // The pause is an empty-text step put at the front, so its 500 ms wait comes before the
        // Reset line.
        leave.steps.insert(leave.steps.begin(), Step{"", kPauseMs});
    }
    return leave;
}

}  // namespace kvx
