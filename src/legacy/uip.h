#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "legacy/legacy_records.h"
#include "link/session.h"
#include "protocol/command_editor_writer.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "resources/uip_templates.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx::legacy {

// The Universal inserter (UIP), which only encoders with command-protocol software run. Its
// streams take data from a serial input and insert it on lines 10 to 25 of each field, whatever
// the line mode and the insertion block; its general parameters are the waveform (amplitude and
// start time) and the line of its sample-data generator.

// The `streamType` of a port record that runs a UIP stream.
inline constexpr std::uint32_t kUipStreamType = legacyBit(LegacyModule::UIP);

// The line that bit `bit` (0-15) of a UIP line mask stands for, numbered as the configurator
// numbers a field's lines: line 10 + bit, and in 625-line mode field 2's lines 313 above field
// 1's (line 10 of field 2 is line 323).
inline int uipLine(bool line625, VideoField field, int bit) {
    // 525-line mode numbers the lines of both fields alike.
    const int field2Offset = line625 ? firstWindowLine(true, 0, VideoField::Two) -
                                           firstWindowLine(true, 0, VideoField::One)
                                     : 0;
    return resources::kUipFirstLine + bit + (field == VideoField::Two ? field2Offset : 0);
}

// The bit of the insertion window of `block` (the numbering of the auxiliary lines and of the
// other modules' streams) that holds UIP bit `bit` of `field`; nothing when that line lies outside
// the window, where no other use can hold it.
std::optional<int> uipWindowBit(bool line625, std::uint32_t block, VideoField field, int bit);

// "UIP Stream Configuration": the UIP stream on the data source
// `session.editors.currentSource` (0 for none), kept in the legacy records until the operator
// saves. The data-source buttons, the priority, the line checks and "Apply" follow the shared
// stream editors' rules: a line a caption stream or the auxiliary input holds is refused when its
// box is clicked and again on "Apply" (a record the encoder reported may hold one); a stream that
// changes its source moves to that port record with its waveform and header and leaves the old
// one empty. A port that runs another module's stream opens as a new UIP stream: no lines, every
// frame, the UIP's waveform. "Configure" sets up the chosen serial input; "General  Module
// Configuration" opens "UIP General Configuration". `session.params` serves as the view of the
// records that the shared rules read; the records stay the truth.
class UipStreamEditor : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    UipStreamEditor(Session& session, LegacyRecords& records);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    Parameters& view() { return session_.params; }
    int currentSource() const { return session_.editors.currentSource; }
    PortRecord* portOf(int source);
    bool line625() const;
    std::optional<int> windowBit(VideoField field, int bit) const;
    bool lineHeld(VideoField field, int bit, bool show);
    std::uint32_t& mask(VideoField field) { return field == VideoField::One ? field1_ : field2_; }
    void showLines();
    void chooseSource(int source);
    void configurePort();
    void clickLine(VideoField field, int bit);
    void setAllLines();
    void clearAllLines();
    bool refuseHeldLine();
    bool confirm(std::string_view text, std::string_view caption);
    void apply();
    void store(int priority, std::uint32_t frames);

    Session& session_;
    LegacyRecords& records_;
    int openingSource_ = 0;
    int openingPriority_ = 0;
    // The opening record carried no UIP stream.
    bool newStream_ = true;
    // UIP line masks as the boxes show them (bit i = line 10 + i).
    std::uint32_t field1_ = 0;
    std::uint32_t field2_ = 0;
};

// Opens the UIP stream editor over `owner` on port record `port` (0-13, LAN1 ... BTEST); a port
// beyond them opens it without a source, as for a row without a stream.
void openUipStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                         LegacyRecords& records, std::size_t port);

// "UIP General Configuration": the UIP's waveform and the line of its sample-data generator. It
// holds the encoder's UIP record open while it is shown: "^UIP" and the lines the records hold
// when it opens; the lines, the waveform's name (when one is held), the amplitude and the start
// count on each "Apply" (they change the video at once); on "Exit" the record is left and every
// port record that runs a UIP stream is given the waveform, in the records and on the encoder. The
// close box leaves the record and gives the streams nothing. The records keep the amplitude and
// the start count as "0x" and hexadecimal digits, which the encoder reads as the live lines send
// them, and the sample line in the UIP record's line masks ("0X%04X").
class UipGeneralEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    UipGeneralEditor(Session& session, LegacyRecords& records);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleGeneral& record() { return records_.module(LegacyModule::UIP); }
    ModuleSettings waveformLimits() const;
    void send(const Transmission& transmission);
    void apply();
    void exit();

    Session& session_;
    LegacyRecords& records_;
    // The sample line chosen, as a UIP line mask; nothing while none was chosen.
    std::optional<std::uint32_t> sample_;
};

// Opens "UIP General Configuration" over `owner`.
void openUipGeneralEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                          LegacyRecords& records);

}  // namespace kvx::legacy
