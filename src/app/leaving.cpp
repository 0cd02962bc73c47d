#include "app/leaving.h"

#include "dialogs/transmit.h"

namespace kvx {

void leaveWithoutSaving(ui::Host& host, ui::Dialog* owner, Session& session, LeavePause pause) {
    transmit(host, owner, session.sender, "Leaving the encoder without saving",
             {loseChanges(pause)});
    if (session.link.transport() == TransportKind::Tcp) {
        // The encoder sees the end of the stream after the exit command.
        session.link.closeTcp();
    }
}

}  // namespace kvx
