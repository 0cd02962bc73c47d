#pragma once

#include <cstdint>
#include <string_view>

#include "dialogs/stream_editor.h"
#include "link/session.h"
#include "protocol/bert_module_writer.h"
#include "protocol/records.h"
#include "ui/dialog.h"

namespace kvx {

// What the stream editors of the modules that send packets with a byte sync and a packet address
// (NABTS, WINK, WST, IDL) share on top of the frame: the two range-checked hex fields, the data
// pacing buttons of a serial encoder's dialog, and "General  Module Configuration", which opens
// the module's module-wide editor. A module's editor derives from it and handles its own commands
// in onPacketCommand.
class PacketStreamEditor : public StreamEditor {
  public:
    // How the module checks its packet address, and which memory of the run its checks use.
    struct PacketFields {
        // The highest packet address.
        std::uint32_t packetAddressHigh = 0xFFF;
        // The WST editor keeps its packet address in the memory the others use for the byte sync,
        // and its byte sync in theirs.
        bool swappedMemory = false;
        // Leaving the field shows the kept address with as many digits as the field held (the
        // IDL editor); otherwise with as many as the highest address has.
        bool digitsAsTyped = false;
    };

    PacketStreamEditor(Session& session, ui::DialogTemplate dialogTemplate, Shape shape,
                       const BertModule& module, PacketFields fields);

  protected:
    void onModuleCommand(std::string_view id, ui::Notification notification) final;
    // Commands of the module's own controls.
    virtual void onPacketCommand(std::string_view id, ui::Notification notification) {
        (void)id;
        (void)notification;
    }
    // Whether the byte sync is checked as it is typed in the current data mode.
    virtual bool byteSyncChecked() const { return true; }

    // Opening: "Byte Sync" shows the stream's byte sync in `format` ("%X" or "%x"), or
    // `newByteSync` for a new stream; the data pacing buttons (when the dialog has them) show the
    // working copy's `dataPacing`, which keeps what they show.
    void showByteSync(bool newStream, const char* format, std::string_view newByteSync);
    void showPacing();
    // The program has written the field: leaving it shows its text as it stands.
    void byteSyncWritten() { byteSyncEdited_ = false; }
    void packetAddressWritten() { packetAddressEdited_ = false; }

    // The encoder reads a packet address of exactly three characters; false after the message.
    bool packetAddressHasThreeCharacters();
    // The byte sync as stored: "0x" and the field's text, read with base 0 and cut to 8 bits (an
    // empty field gives 0).
    std::uint8_t typedByteSync() const;
    // `dataPacing` as stored: a LAN encoder and the test source pace nothing.
    std::string_view storedPacing();

  private:
    std::uint32_t& byteSyncMemory();
    std::uint32_t& packetAddressMemory();
    void byteSyncChanged();
    void packetAddressChanged();
    void leaveByteSync();
    void leavePacketAddress();
    void choosePacing(bool on);

    const BertModule& module_;
    PacketFields fields_;
    // Whether the operator has changed the field since the program last wrote it: only then does
    // leaving the field show the number kept, so merely passing through a field keeps its text.
    bool byteSyncEdited_ = false;
    bool packetAddressEdited_ = false;
    // The characters the packet address field held at its last check.
    int packetAddressLength_ = 0;
};

}  // namespace kvx
