#pragma once

#include "app/session.h"
#include "ui/dialog.h"

namespace kvx {

// The dialog in which the operator chooses how to reach the encoder (LAN, Modem or Serial Port)
// and follows the connection attempt in its progress list. It is shown modally over the main
// window; closing it ends the program.
class ConnectionDialog : public ui::Dialog {
  public:
    // The session is the one whose link and records the connection fills.
    explicit ConnectionDialog(Session& session);

    void onClose() override;
};

}  // namespace kvx
