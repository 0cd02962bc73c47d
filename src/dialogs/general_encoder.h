#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "link/session.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "ui/dialog.h"

namespace kvx {

// "General Encoder Parameters": the encoder-wide settings of the KVX block. The dialog holds the
// encoder's KVX block open while it is shown: it sends the block's name when it opens, the
// auxiliary lines, data zero level and insertion block on each "Apply", and the end lines when it
// is left. The insertion block and data zero level change in the records as soon as the operator
// chooses them, the auxiliary lines on "Apply". The line mode and encoder type change only in the
// records here; they reach the encoder with the general block when the operator saves.
//
// On an encoder with command-protocol software (`session.protocol`) the dialog opens the general
// record with "^KVX3" instead, "Apply" also sends the line mode and the encoder type, and leaving
// sends the leaving line.
class GeneralEncoderDialog : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    explicit GeneralEncoderDialog(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    bool kvx5() const;
    void send(const Transmission& transmission);

    void fillBlockList(std::uint32_t block);
    void rebuildLabels();
    // Checks the boxes of the bits of `mask` that the line mode leaves enabled.
    void showAuxLines(VideoField field, std::uint32_t mask);
    void showLineMode();
    void showEncoderType();

    void changeBlock();
    void clickAuxLine(VideoField field, int bit);
    void clearAuxLines();
    void apply();
    void chooseDataZeroLevel(bool high);
    void chooseLineMode(bool line625);
    void shiftVitcAmplitude(bool line625);
    void chooseEncoderType(bool lan);

    Session& session_;
    // Per field, the bits whose boxes the line mode disables at the current block.
    std::array<std::uint32_t, 2> disabledBits_{};
};

}  // namespace kvx
