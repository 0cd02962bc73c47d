#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/session.h"
#include "protocol/bert_module_writer.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// The general parameters of a module with bit-error test lines ("NABTS General Parameters",
// "WST General Parameters", "WST IDL Format A / IDL Format B General Parameters", "Wink General
// Parameters", "BRDL General Parameters"): the module record's BERT lines and frames, and the
// amplitude and start time of the module's waveform; for Brandel also its network ID, which only
// the module block sends when the operator saves. It holds the encoder's module block open while
// it is shown: the opening lines go out when it opens, the values on each "Apply" (and change the
// video at once), the end line when it is left. "Exit" also gives the module's streams its
// waveform.
//
// On an encoder with command-protocol software (`session.protocol`) there is no "Setup" bracket:
// the editor opens the module's record with its "^" line, "Apply" also sends the network ID,
// leaving sends the leaving line, and "Exit" then writes the waveform into the port record of
// every data source that runs one of the module's streams.
class BertModuleEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    BertModuleEditor(Session& session, const BertModule& module);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleSettings& record();
    bool line625() const;
    void send(const Transmission& transmission);
    std::uint32_t keptBits(VideoField field, std::uint32_t mask) const;
    void clickBertLine(VideoField field, int bit);
    void apply();
    void exit();
    // The amplitude and start texts the module's streams take on "Exit".
    struct StreamWaveform {
        std::string amplitude;
        std::string startTime;
    };
    StreamWaveform streamWaveform();
    void copyWaveformIntoStreams(const StreamWaveform& waveform);

    Session& session_;
    const BertModule& module_;
    // The auxiliary input's lines as they were when the dialog opened: BERT lines may not use
    // them.
    std::uint32_t auxLinesField1_ = 0;
    std::uint32_t auxLinesField2_ = 0;
};

// Opens the module-wide editor of `module` over `owner` inside its own "Setup" ... "EndSetup"
// bracket.
void openBertModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                          const BertModule& module);

}  // namespace kvx
