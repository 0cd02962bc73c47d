#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "link/encoder_link.h"
#include "link/retrieval_report.h"
#include "link/sender.h"
#include "link/session_thread.h"
#include "link/settings.h"
#include "platform/clock.h"
#include "protocol/records.h"

namespace kvx {

// What the editors keep from one dialog to the next for the whole run.
struct EditorMemory {
    // The data source a stream editor works on: set by its opener, changed by its source buttons.
    int currentSource = 0;
    // The values last kept by the range checks of the packet-address and byte-sync fields; each
    // is the fallback of the next check of its kind, in whichever stream editor.
    std::uint32_t lastPacketAddress = 0;
    std::uint32_t lastByteSync = 0;
    // One-shot refusals of the General Encoder Parameters dialog: after its refusal message the
    // next press of "LAN Version"/"Serial Version" (or of "525") is ignored and clears the flag.
    bool encoderTypeRefused = false;
    bool line525Refused = false;
};

// The protocol the encoder's software speaks: the block protocol (`varlon32`) or the older
// command protocol (`oldkvx32`). The editors the two configurators share choose their live lines
// by it.
enum class WireProtocol { Blocks, Commands };

// Everything one configurator run holds: its clock, its home directory with varlon.ini, the one
// link to the encoder and the parameter records. Whatever the encoder's operators call
// "program-wide" is one per session; tests build as many sessions as they like.
struct Session {
    Session(Clock& clock, std::filesystem::path home)
        : clock(clock),
          home(std::move(home)),
          settings(this->home),
          link(clock),
          sender(link),
          openSerialPort(termiosOpener(clock)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Clock& clock;
    std::filesystem::path home;
    Settings settings;
    EncoderLink link;
    // Plays every transmission to the encoder, on the link's current transport.
    Sender sender;
    Parameters params;
    WireProtocol protocol = WireProtocol::Blocks;
    // What the last retrieval did not receive whole. Written by the serial session thread before
    // its result, or by the LAN retrieval on the window thread.
    RetrievalReport retrieval;
    EditorMemory editors;

    // Shared between the serial session thread and the connection dialog.
    std::atomic<int> sessionResult{0};
    std::atomic<int> sessionProgress{0};
    SerialPortOpener openSerialPort;
    // Declared last: destroyed first, so a running thread stops before what it uses goes.
    SessionThread sessionThread{*this};
};

}  // namespace kvx
