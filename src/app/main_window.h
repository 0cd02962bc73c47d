#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "dialogs/line_map.h"
#include "link/session.h"
#include "ui/dialog.h"

namespace kvx {

// Shows the encoder's identity, line mode, insertion block and network settings in the main
// window's fields.
void showEncoderFields(ui::Form& window, const EncoderSettings& encoder);

// The configurator's main window, shown modeless for the whole run. One second after it opens it
// asks for the connection to the encoder; once the parameters are in, it shows them, checks that
// the encoder's software is one it can set up, and from then on every action of the operator
// starts here. Its close box ends the program without telling the encoder anything.
class MainWindow : public ui::Dialog {
  public:
    // Gives the window time to appear before the connection dialog covers it.
    static constexpr int kStartupTimerId = 1;
    static constexpr std::uint32_t kStartupDelayMs = 1000;

    explicit MainWindow(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onTimer(int timerId) override;
    void onClose() override;

    // What follows a successful connection: the caption output port is kept out of the streams,
    // the window shows the parameters, the version check is posted, and after a TCP connection
    // the operator is warned of missing video.
    void showConnectedEncoder();

    // Rebuilds the stream rows from the records, shows the encoder's identity, line mode,
    // insertion block and network settings, and enables the buttons that apply to it.
    void refreshMainWindow();

  private:
    void markCaptionOutputPort();
    void showStreamRows();
    void refreshFields();
    void enableButtons();
    void limitStreamRows();
    bool editable() const;
    void moduleChosen(int row);
    void openStreamEditor(int row);
    void checkVersion();
    void warnOfMissingVideo();
    void reportIncompleteRetrieval();

    Session& session_;
    bool connected_ = false;  // the connection dialog has retrieved the parameters
    // Made when the operator first opens it.
    std::unique_ptr<LineMapDialog> lineMap_;
};

}  // namespace kvx
