#pragma once

#include "app/session.h"
#include "ui/dialog.h"

namespace kvx {

// The configurator's main window, shown modeless for the whole run. One second after it opens it
// asks for the connection to the encoder; its close box ends the program without telling the
// encoder anything.
class MainWindow : public ui::Dialog {
  public:
    explicit MainWindow(Session& session);

    void onInit() override;
    void onTimer(int timerId) override;
    void onClose() override;

  private:
    Session& session_;
};

}  // namespace kvx
