#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// The default time code the VITC module starts counting from: four groups "hours:minutes:
// seconds:frames", each of one or two digits. Returns the code as the module keeps it, each
// group as a plain decimal number ("01:02:03:04" becomes "1:2:3:4"), or nothing for any other
// text. The groups are not checked against the ranges of a clock (TimeCodeOnClock does). A valid
// code has at most 11 characters, so it always fits the module's 29.
std::optional<std::string> ValidateTimeCode(std::string_view text);

// Whether a time code that ValidateTimeCode takes is one the encoder can count from: hours 0-23,
// minutes and seconds 0-59 and frames below the line mode's frame rate (30 in 525-line mode, 25
// in 625-line mode). False for a text ValidateTimeCode refuses.
bool TimeCodeOnClock(std::string_view text, bool line625);

// A user-bit group as typed: a hexadecimal number ("0x" prefix allowed) of value 0 to F; nothing
// for any other text.
std::optional<std::uint8_t> readUserBits(std::string_view text);

// "VITC Stream Parameters" (LAN encoders) or "VITC Stream Configuration" (serial encoders): the
// VITC module's settings, which live almost all in its module record: the two lines the time
// code is inserted on, frame dropping, the default time code and the eight user-bit groups. The
// stream record of the data source `session.editors.currentSource` only marks the source that
// controls the time code. "Apply" refuses, with a message and nothing stored, a time code of the
// wrong form or off the clock and a user box that is not one hex digit; otherwise it stores both;
// nothing is sent: the module's settings reach the encoder with the VITC module block, the source
// with the data-source blocks, when the operator leaves with saving. "Cancel" and the close box
// change nothing. "General  Module Configuration" opens "General VITC Waveform Parameters", which
// talks to the encoder at once.
class VitcStreamEditor : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    explicit VitcStreamEditor(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    Parameters& params() { return session_.params; }
    ModuleSettings& module();
    int currentSource() const { return session_.editors.currentSource; }
    void fillLineLists();
    void showLine(std::string_view listId, int position);
    int chosenLine(std::string_view listId, int stored) const;
    bool sourceAvailable(int source) const;
    void chooseSource(int source);
    void showSource();
    void configurePort();
    void apply();

    Session& session_;
    int openingSource_ = 0;
};

// Opens the VITC stream editor over `owner` on `session.editors.currentSource`, which the caller
// has set (0 for a row without a stream).
void openVitcStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
