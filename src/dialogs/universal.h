#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dialogs/stream_editor.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "Universal Stream Configuration": one stream of the Universal module on the data source
// `session.editors.currentSource`. Besides the frame it chooses the stream's waveform from the
// encoder's own table (only the names ending in ".wfm" are offered), its amplitude and start time,
// whether the encoder adds its protocol, and the fixed bytes the encoder puts before the data
// (as many as the waveform's line leaves beside its own header). The module has no module-wide
// editor; the stream goes out with the data-source blocks.
class UniversalStreamEditor : public StreamEditor {
  public:
    explicit UniversalStreamEditor(Session& session);

  protected:
    void openModule(bool newStream) override;
    void onModuleCommand(std::string_view id, ui::Notification notification) override;
    bool checkModuleFields() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    const UniversalWaveform& selectedWave();
    void chooseWaveform();
    void fillStartList();
    void selectWaveformValues();
    void fillFixedByteCounts(int count);
    void selectNominal();
    void choosePacing(bool on);

    // The table entry of each "Waveform" item, in list order.
    std::vector<int> listedEntries_;
    // The table entry whose start times and header room the dialog shows.
    int selectedEntry_ = 0;
    // The fixed bytes "Apply" found in "Fixed Bytes", in the order typed.
    std::vector<std::uint8_t> fixedBytes_;
};

// Opens the Universal stream editor over `owner` on `session.editors.currentSource`, which the
// caller has set (0 for a row without a stream).
void openUniversalStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
