#include "app/main_window.h"

#include "link/connection_dialog.h"
#include "protocol/records.h"
#include "resources/main_window_template.h"
#include "ui/host.h"

namespace kvx {

namespace {

// Gives the window time to appear before the connection dialog covers it.
constexpr int kStartupTimer = 1;
constexpr std::uint32_t kStartupDelayMs = 1000;

}  // namespace

MainWindow::MainWindow(Session& session)
    : ui::Dialog(resources::mainWindowTemplate()), session_(session) {}

void MainWindow::onInit() {
    // A stream editor opened on an empty row starts from record 0: all 30 frames.
    streamSettingsFor(session_.params, DataSource::None).frames = "0x3FFFFFFF";
    host().setTimer(*this, kStartupTimer, kStartupDelayMs);
}

// The start-up timer is the window's only timer, and it fires once.
void MainWindow::onTimer(int) {
    host().killTimer(*this, kStartupTimer);
    ConnectionDialog connection(session_);
    host().runModal(connection, this);
}

void MainWindow::onClose() {
    end(0);
    host().quit(0);
}

}  // namespace kvx
