#pragma once

#include "link/encoder_link.h"

namespace kvx {

// Whether the encoder gets a moment before the exit command. "Exit + Lose Changes" waits
// 500 ms; leaving an encoder whose software this configurator cannot set up does not.
enum class LeavePause { HalfSecond, None };

// Leaves the encoder without saving: it drops every change of this run ("Reset",
// "LoseChanges", "EndReset"), and a TCP connection is shut down for sending and closed. Nothing
// else is sent and no report is written; a serial port stays open until the program ends. The
// caller ends the program.
void leaveWithoutSaving(EncoderLink& link, LeavePause pause);

}  // namespace kvx
