#pragma once

#include <atomic>
#include <filesystem>

#include "link/encoder_link.h"
#include "link/retrieval_report.h"
#include "link/sender.h"
#include "link/session_thread.h"
#include "link/settings.h"
#include "platform/clock.h"
#include "protocol/records.h"

namespace kvx {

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
    // What the last retrieval did not receive whole. Written by the serial session thread before
    // its result, or by the LAN retrieval on the window thread.
    RetrievalReport retrieval;

    // Shared between the serial session thread and the connection dialog.
    std::atomic<int> sessionResult{0};
    std::atomic<int> sessionProgress{0};
    SerialPortOpener openSerialPort;
    // Declared last: destroyed first, so a running thread stops before what it uses goes.
    SessionThread sessionThread{*this};
};

}  // namespace kvx
