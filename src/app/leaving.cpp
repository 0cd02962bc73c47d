#include "app/leaving.h"

#include <cstdint>

namespace kvx {

namespace {

constexpr std::uint32_t kPauseMs = 500;

}  // namespace

void leaveWithoutSaving(EncoderLink& link, LeavePause pause) {
    if (pause == LeavePause::HalfSecond) {
        link.WaitMilliseconds(kPauseMs);
    }
    link.SendText("Reset\r\n");
    link.SendText("LoseChanges\r\n");
    link.SendText("EndReset\r\n");
    if (link.transport() == TransportKind::Tcp) {
        // The encoder sees the end of the stream after the exit command.
        link.closeTcp();
    }
}

}  // namespace kvx
