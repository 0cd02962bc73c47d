#include "link/connection_dialog.h"

#include "resources/connection_templates.h"
#include "ui/host.h"

namespace kvx {

ConnectionDialog::ConnectionDialog(Session&) : ui::Dialog(resources::connectionTemplate()) {}

// Without a connection there is nothing to configure: the close box ends the program, and the
// encoder is told nothing.
void ConnectionDialog::onClose() {
    host().quit(0);
    end(0);
}

}  // namespace kvx
