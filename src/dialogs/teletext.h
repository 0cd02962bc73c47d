#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "dialogs/packet_stream.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// The stream editors of the two teletext modules, which only work in 625-line video: their line
// boxes are always those of the 625-line window, and every line of the window is kept in either
// line mode. The byte sync is the teletext framing code ("Framing Code (27)").

// "WST Stream Configuration": one WST data broadcast stream. Besides the frame it edits the
// framing code, the three-character packet address, the data channel (8 to 11) and the data
// mode. The serial dialog's data pacing buttons follow the working copy only: the WST module
// keeps the stored `dataPacing`.
class WstStreamEditor : public PacketStreamEditor {
  public:
    explicit WstStreamEditor(Session& session);

    void onCommand(std::string_view id, ui::Notification notification) override;

  protected:
    void openModule(bool newStream) override;
    void onPacketCommand(std::string_view id, ui::Notification notification) override;
    bool confirmModuleWarnings() override;
    bool checkModuleFields() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    // The code of the data mode the stream is stored with.
    int mode_ = 0;
    // The data channel "Apply" found in range.
    int dataChannel_ = 0;
};

// "WST IDL A / IDL B Stream Configuration": one stream of the IDL format A / format B module.
// Format A packets carry a packet address of up to six hex digits and a data channel, with or
// without Kelvra bundle FEC; format B packets carry PMAG, a packet address group, an auxiliary
// address and padding; 45-byte transparent packets carry none of them. Each mode enables only its
// own controls, and "Apply" stores only what the mode uses: the other settings keep the stream's
// values.
class IdlStreamEditor : public PacketStreamEditor {
  public:
    explicit IdlStreamEditor(Session& session);

  protected:
    void openModule(bool newStream) override;
    void onPacketCommand(std::string_view id, ui::Notification notification) override;
    bool confirmModuleWarnings() override;
    void storeModuleFields(StreamSettings& record) override;

  private:
    enum class Format { A, B, Transparent45 };

    void enable(std::initializer_list<std::string_view> ids, bool enabled);
    void switchToFormatA();
    void switchToFormatB();
    void switchToTransparent45();
    std::string listText(std::string_view listId, std::string_view kept) const;

    Format format_ = Format::A;
};

// Open the editors over `owner` on `session.editors.currentSource`, which the caller has set (0
// for a row without a stream).
void openWstStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);
void openIdlStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
