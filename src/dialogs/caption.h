#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/insert_line.h"
#include "link/session.h"
#include "protocol/records.h"
#include "protocol/steps.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// Whether the caption module may insert on the window lines of `mask` (the same lines in both
// fields): the message naming the first owner that holds one of them, in the order the encoder
// tests its owners (streams of other modules, the auxiliary input, the NABTS, WST and WST IDL
// bit-error test lines, VITC; field 1, then field 2), or nothing when they are free. Caption
// streams and the caption output port never conflict, and the stream on `captionSource` is not
// looked at.
std::optional<std::string_view> captionLineConflict(const Parameters& params, std::uint32_t mask,
                                                    int captionSource);

// "Caption Stream Configuration": the caption module's pair of streams, a caption stream and an
// optional XDS stream (the one whose `mode` has bit 0x400), each on a data source of its own, and
// the one window line both insert on. Opened on `session.editors.currentSource` (0 for a row
// without a stream), it takes every other caption stream as the partner. "Apply" stores both
// members in their records and the line in the CAP module's `insertLine`; nothing is sent: the
// streams reach the encoder with the data-source blocks when the operator leaves with saving.
// "Cancel" and the close box change nothing. "General  Module Configuration" opens the
// module-wide dialog, which talks to the encoder at once.
class CaptionStreamEditor : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kStored = 1;

    explicit CaptionStreamEditor(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    struct Member {
        int source = 0;         // the data source chosen now; 0 for none
        int openingSource = 0;  // the data source it had when the dialog opened
        StreamSettings working;
    };

    Parameters& params() { return session_.params; }
    void formPair(int opened);
    void openInsertLine();
    void labelButtons();

    bool sourceAccepted(int source, int otherMemberSource) const;
    void chooseCaption(int source);
    void chooseXds(int source);
    void showSources();
    void clickInsertLine(int bit);
    void configureCaption();
    void configureXds();
    bool confirm(std::string_view text, std::string_view caption);
    void apply();

    Session& session_;
    Member caption_;
    Member xds_;
    // The encoder's software has no XDS stream: its whole group stays disabled.
    bool xdsUnsupported_ = false;
    // The insert line, and the index the CAP module keeps for it (0-15).
    InsertLineChoice insertLine_;
    int insertIndex_ = 0;
};

// "General Caption Parameters": the caption module's settings (the CAP record): the waveform, the
// sample-data generator, the upstream decode line, the caption data output port, field and
// protocol, the start-up mode and the modem parity check. It holds the encoder's CAP block open
// while it is shown: the opening lines go out when it opens, the waveform and the sample line on
// each "Apply" (they change the video at once), "EndCAP" when it is left. The other settings
// reach the encoder with the CAP module block when the operator saves. "Exit" also gives every
// caption stream the module's waveform. On an encoder with command-protocol software
// (`session.protocol`) the dialog speaks the caption module's record instead
// (`waveformEditorLines`).
//
// The port chosen for the output is reserved at once (its record marked as the output port, so
// no stream can take it); left without "Apply" after the last choice, the dialog gives the
// reservation back to the port the CAP record names.
class CaptionGeneralEditor : public ui::Dialog {
  public:
    // How the dialog ended: "Exit", or the window's close box.
    static constexpr int kExited = 1;
    static constexpr int kClosed = 0;

    // `captionSource` and `xdsSource` are the sources chosen in the stream dialog: neither can
    // be the output port.
    CaptionGeneralEditor(Session& session, int captionSource, int xdsSource);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  private:
    ModuleSettings& module();
    void send(const Transmission& transmission);
    void labelButtons();
    void clickSampleLine(int bit);
    void showSampleLine();
    void chooseOutput(int source);
    void showOutput();
    void chooseField(int field);
    void apply();
    void exit();
    void copyWaveformIntoStreams(const std::string& amplitude);
    void restoreReservation();

    Session& session_;
    int captionSource_;
    int xdsSource_;
    // The window line of the sample data ("Apply" sends it), and the button that shows it: none
    // after a warning about the auxiliary input.
    std::uint32_t sampleMask_ = 0;
    int sampleShown_ = -1;
    // After the auxiliary-line warning the next click on a sample line is swallowed.
    bool swallowSampleClick_ = false;
    int upstreamIndex_ = 0;
    // The output port's code (-1 for none) and the data source it reserves (0 for none).
    int outputCode_ = -1;
    int reservedSource_ = 0;
    int outputField_ = 1;
};

// Opens the caption stream editor over `owner` on `session.editors.currentSource`, which the
// caller has set (0 for a row without a stream).
void openCaptionStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

// Opens "General Caption Parameters" over `owner` inside its own "Setup" ... "EndSetup" bracket,
// with the caption and XDS sources chosen in the stream dialog.
void openCaptionGeneralEditor(ui::Host& host, ui::Dialog& owner, Session& session,
                              int captionSource, int xdsSource);

}  // namespace kvx
