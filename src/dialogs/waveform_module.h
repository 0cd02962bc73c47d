#pragma once

#include <cstdint>

#include "link/session.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "protocol/waveform_editor_writer.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// The waveform editor of the VITC and the Japanese teletext modules ("General VITC Waveform
// Parameters", "Japanese Teletext General Parameters"): the amplitude and start time of the
// module's waveform and, for the teletext module, the line of its sample-data generator. It holds
// the encoder's module block open while it is shown: the opening lines go out when it opens, the
// values on each "Apply" (they change the video at once), the end line when it is left. "Exit"
// also gives the module's streams its waveform; the close box does not.
class WaveformModuleEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    WaveformModuleEditor(Session& session, const WaveformModule& module);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleSettings& record();
    bool line625() const;
    ModuleSettings waveformLimits();
    void send(const Transmission& transmission);
    void labelSampleButtons();
    void apply();
    void exit();
    void copyWaveformIntoStreams();

    Session& session_;
    const WaveformModule& module_;
    // The window line of the sample data "Apply" sends; 0 for none.
    std::uint32_t sampleMask_ = 0;
};

// Opens the waveform editor of `module` over `owner` inside its own "Setup" ... "EndSetup"
// bracket.
void openWaveformModuleEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                              const WaveformModule& module);

}  // namespace kvx
