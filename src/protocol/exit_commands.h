#pragma once

#include "protocol/steps.h"

namespace kvx {

// What the encoder is told to do with the changes of this run when the configurator leaves it.
enum class ExitCommand { SavePermanently, SaveTemporarily, LoseChanges };

// The exit command: "Reset", the command's own line, "EndReset", sent together. The
// transmission is named after the command's own line ("SaveChangesPerm", "LoseChanges").
Transmission exitCommand(ExitCommand command);

// Whether the encoder gets a moment before the exit command. "Exit + Lose Changes" waits
// 500 ms; leaving an encoder whose software this configurator cannot set up does not.
enum class LeavePause { HalfSecond, None };

// Leaving without saving: the optional pause, then the "LoseChanges" exit command.
Transmission loseChanges(LeavePause pause);

}  // namespace kvx
