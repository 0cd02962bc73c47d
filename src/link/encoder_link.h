#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "link/receive_buffer.h"
#include "link/trace.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"

namespace kvx {

enum class TransportKind { Serial, Tcp };

// How a block's answer came in: whole (its end line arrived), cut (its end line arrived, but the
// answer was longer than the receive buffer holds, so part of it is lost), or not at all (no end
// line within the time allowed).
enum class AnswerOutcome { Whole, Cut, Missing };

// The one connection to the encoder. Whatever the transport, the rest of the configurator talks to
// the encoder through these primitives. The encoder sends no acknowledgements: every line sent is
// paced with a fixed wait, and answers are read only while the parameters are retrieved.
//
// On the serial transport the session thread alone uses the port and the receive buffer while it
// retrieves; afterwards only the window thread sends. On TCP everything runs on the window thread.
class EncoderLink {
  public:
    static constexpr std::size_t kMarkerReadSize = 1000;
    static constexpr std::uint32_t kMarkerPauseMs = 50;
    // How long an answer may take to arrive: as long as eleven reads of a silent line with their
    // pauses between them (2 ms per byte plus 5 ms each).
    static constexpr std::uint32_t kMarkerTimeLimitMs = 11 * (2 * kMarkerReadSize + 5) + 10 * 50;

    explicit EncoderLink(Clock& clock) : clock_(clock) {}
    EncoderLink(const EncoderLink&) = delete;
    EncoderLink& operator=(const EncoderLink&) = delete;

    TransportKind transport() const { return transport_; }
    Clock& clock() { return clock_; }

    // A serial or modem attempt begins: from now on the link sends on the serial port, which the
    // connect phase attaches. A socket of an earlier LAN attempt must be closed first.
    void selectSerial() { transport_ = TransportKind::Serial; }
    // The serial port opened by the connect phase; `traceName` tells the trace whether the line
    // runs through a modem.
    void attachSerial(std::unique_ptr<SerialPort> port, std::string_view traceName = kTraceSerial);
    bool hasSerial() const { return serialPort_ != nullptr; }
    // Serial: the line has hung up; nothing more will come.
    bool lineDown() const { return serialPort_ != nullptr && serialPort_->hungUp(); }

    // Whether a text could not be sent because the encoder is no longer there: the TCP connection
    // is gone, or the serial line refused a write or hung up. Cleared by attaching a transport.
    bool sendFailed() const;
    // Whether the encoder has gone since the last text was sent: the TCP connection was closed or
    // reset, or the serial line hung up or refused a write. Looks without waiting longer than one
    // short read; whatever the encoder sent meanwhile is read and dropped. Watched after a saving
    // exit's last text, while the encoder stores the changes: a connection lost in that time may
    // have cut the exit command short.
    bool connectionGone();
    // Failure paths of the session: purge what was received, then close the port.
    void closeSerial();

    // The socket of the LAN set-up. From then on the transport is TCP for the rest of the run.
    // `traceName` tells the trace which of the encoder's ports it leads to.
    void attachTcp(std::unique_ptr<StreamSocket> socket, std::string_view traceName = kTraceTcp);
    // The socket attached last, as it was attached.
    StreamSocket* tcpSocket() { return tcpAttached_; }
    // Leaving the encoder or giving up a LAN attempt: the encoder sees the end of the stream,
    // then the socket is closed.
    void closeTcp();

    // Every transport attached from now on is traced. Set before the first connection.
    void setTrace(std::shared_ptr<Trace> trace) { trace_ = std::move(trace); }
    // A text about to be sent that the trace must never show (a password, a login name).
    void keepSecret(std::string_view secret);

    // Sends the text as it stands (callers carry their own line ends); nothing for an empty text.
    // The result is not checked: a line that does not reach the encoder is simply lost.
    void SendText(std::string_view text);

    // Blocks the caller for at least `ms` milliseconds of the session clock (sleeping).
    void WaitMilliseconds(std::uint32_t ms) { waitMilliseconds(clock_, ms); }

    // Serial: zero-fills the first `max` bytes of the receive buffer (at most 1999) and reads up to
    // that many bytes into its start with one read under the port time-outs. Returns the count.
    std::size_t ReadAvailable(std::size_t max);

    // Serial: the same read as the command-protocol encoder's line is read: returns at once with
    // what has arrived (at most `max` bytes, at most 1999); only while nothing has, waits up to
    // `firstByteMs` for the first byte. Returns the count.
    std::size_t ReadArrived(std::size_t max, std::uint32_t firstByteMs);

    // Serial: reads until `marker` has arrived, in reads of up to 1000 bytes, 50 ms apart from the
    // second read on, for at most kMarkerTimeLimitMs: an answer that arrives whole ends the reading
    // as soon as its marker is in, however the line cuts it into reads. Bytes that no longer fit
    // the receive buffer are still searched for the marker (the answer is then Cut). Once the stop
    // flag is set, or the line has hung up, it gives up before its next pause or read.
    AnswerOutcome WaitForMarker(std::string_view marker);

    // The session thread's stop request, while the thread runs (nullptr otherwise): a run the
    // connection dialog gave up on must not sit out the eleven reads of a block.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

    // Serial: throws away what the port received and nobody read.
    void PurgeInput();

    // Zero-fills the serial receive buffer.
    void ClearReceiveBuffer() { receiveBuffer_.clear(); }

    // TCP: one socket read into the zero-filled chunk buffer (at most 1999 bytes). A failed read
    // leaves the chunk empty. Returns what receive() returned.
    long ReadChunk();

    const ReceiveBuffer& receiveBuffer() const { return receiveBuffer_; }
    const ChunkBuffer& chunk() const { return chunk_; }

  private:
    std::size_t readPort(char* dst, std::size_t max);
    bool stopRequested() const { return stop_ != nullptr && stop_->load(); }

    Clock& clock_;
    TransportKind transport_ = TransportKind::Serial;
    std::unique_ptr<SerialPort> serialPort_;
    std::atomic<bool> serialWriteFailed_{false};
    // The attached socket, or the trace's wrapper around it.
    std::unique_ptr<StreamSocket> tcpSocket_;
    StreamSocket* tcpAttached_ = nullptr;
    std::shared_ptr<Trace> trace_;
    ReceiveBuffer receiveBuffer_;
    ChunkBuffer chunk_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace kvx
