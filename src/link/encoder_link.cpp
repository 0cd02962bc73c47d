/*
 * Implements the encoder link. Attached ports and sockets are wrapped for the trace when one is
 * set, and the attach and close methods keep the stored transport and its flags in step. Sending
 * goes to TCP or serial according to transport_. Serial reads pass through readPort into the
 * receive buffer, which WaitForMarker then searches for an answer's end line. TCP reads go into
 * the separate chunk buffer.
 */
#include "link/encoder_link.h"

#include <algorithm>
#include <array>
#include <string>

namespace kvx {

// Does nothing without a port; otherwise unread input is purged before the port is released.
void EncoderLink::closeSerial() {
    if (serialPort_) {
        serialPort_->purgeInput();
        serialPort_.reset();
    }
}

// Only the port and its write-failure flag change here; transport_ is set by selectSerial.
// Clearing the flag keeps a failed write on an earlier port from marking this one as failed.
void EncoderLink::attachSerial(std::unique_ptr<SerialPort> port, std::string_view traceName) {
    if (trace_ && port) {
        port = std::make_unique<TracedSerialPort>(std::move(port), trace_, traceName);
    }
    serialPort_ = std::move(port);
    serialWriteFailed_ = false;
}

void EncoderLink::attachTcp(std::unique_ptr<StreamSocket> socket, std::string_view traceName) {
    // Taken before wrapping, so tcpSocket() returns the caller's socket rather than the trace
    // wrapper.
    tcpAttached_ = socket.get();
    if (trace_ && socket) {
        socket = std::make_unique<TracedSocket>(std::move(socket), trace_, traceName);
    }
    tcpSocket_ = std::move(socket);
    transport_ = TransportKind::Tcp;
}

void EncoderLink::closeTcp() {
    if (tcpSocket_) {
        tcpSocket_->shutdownSend();
        tcpSocket_.reset();
        tcpAttached_ = nullptr;
    }
}

void EncoderLink::keepSecret(std::string_view secret) {
    if (trace_) {
        trace_->addSecret(secret);
    }
}

void EncoderLink::SendText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (transport_ == TransportKind::Tcp) {
        if (!tcpSocket_) {
            return;
        }
        // A non-blocking socket may take a line in parts; whatever it refuses is lost, as
        // nothing here waits for the encoder.
        while (!text.empty()) {
            const long sent = tcpSocket_->send(text);
            if (sent <= 0) {
                return;
            }
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
        return;
    }
    // A refused write is remembered for sendFailed, and the port error is cleared so later writes
    // can still be tried.
    if (serialPort_ && !serialPort_->write(text)) {
        serialWriteFailed_ = true;
        serialPort_->clearError();
    }
}

bool EncoderLink::sendFailed() const {
    if (transport_ == TransportKind::Tcp) {
        return tcpSocket_ != nullptr && tcpSocket_->connectionLost();
    }
    return serialWriteFailed_ || lineDown();
}

bool EncoderLink::connectionGone() {
    constexpr std::size_t kDropRead = 64;
    std::array<char, kDropRead> scratch{};
    if (transport_ == TransportKind::Tcp) {
        if (!tcpSocket_) {
            return true;
        }
        // Drains the socket until it reports closure (0) or has nothing more (negative), where
        // connectionLost decides.
        for (;;) {
            const long n = tcpSocket_->receive(scratch.data(), scratch.size());
            if (n == 0) {
                return true;  // the encoder closed the connection
            }
            if (n < 0) {
                return tcpSocket_->connectionLost();
            }
        }
    }
    if (!serialPort_) {
        return true;
    }
    // One read drops whatever is waiting, so a hang-up can register before the failure flags are
    // checked.
    readPort(scratch.data(), scratch.size());
    return sendFailed();
}

std::size_t EncoderLink::readPort(char* dst, std::size_t max) {
    if (!serialPort_) {
        return 0;
    }
    const std::size_t n = serialPort_->read(dst, max);
    if (n == 0) {
        serialPort_->clearError();
    }
    // Clamps the count, so a port reporting more than was asked for cannot overrun the caller's
    // space.
    return std::min(n, max);
}

std::size_t EncoderLink::ReadAvailable(std::size_t max) {
    // Clamped so prepareRead never zero-fills past the buffer's capacity.
    max = std::min(max, ReceiveBuffer::kMaxText);
    return readPort(receiveBuffer_.prepareRead(max), max);
}

std::size_t EncoderLink::ReadArrived(std::size_t max, std::uint32_t firstByteMs) {
    max = std::min(max, ReceiveBuffer::kMaxText);
    char* dst = receiveBuffer_.prepareRead(max);
    if (!serialPort_) {
        return 0;
    }
    const std::size_t n = serialPort_->readArrived(dst, max, firstByteMs);
    if (n == 0) {
        serialPort_->clearError();
    }
    return std::min(n, max);
}

AnswerOutcome EncoderLink::WaitForMarker(std::string_view marker) {
    if (receiveBuffer_.contains(marker)) {
        return AnswerOutcome::Whole;
    }
    // What did not fit the buffer: searched for the marker, keeping only as much between reads
    // as a marker cut across two reads needs.
    const std::size_t overlap = marker.empty() ? 0 : marker.size() - 1;
    std::string spill;
    bool cut = false;
    std::array<char, kMarkerReadSize> scratch{};
    const std::uint32_t start = clock_.tickCount();
    // The time limit ends the loop; reads only serves to skip the pause before the first read.
    for (int reads = 0; clock_.tickCount() - start < kMarkerTimeLimitMs; ++reads) {
        if (stopRequested() || lineDown()) {
            break;
        }
        if (reads > 0) {
            WaitMilliseconds(kMarkerPauseMs);
        }
        scratch.fill('\0');
        const std::size_t count = readPort(scratch.data(), scratch.size());
        const std::size_t taken = receiveBuffer_.appendText(scratch.data(), count);
        if (receiveBuffer_.contains(marker)) {
            return AnswerOutcome::Whole;
        }
        // The buffer is full. The first time this happens, the spill is seeded with the buffer's
        // tail, so a marker split between the buffer and the overflow is still found.
        if (taken < count) {
            if (!cut) {
                const std::string_view text = receiveBuffer_.text();
                spill = text.substr(text.size() - std::min(overlap, text.size()));
                cut = true;
            }
            for (std::size_t i = taken; i < count; ++i) {
                if (scratch[i] != '\0') {
                    spill += scratch[i];
                }
            }
            if (spill.find(marker) != std::string::npos) {
                return AnswerOutcome::Cut;
            }
            // Trims the spill to the overlap, so its size stays bounded however long the answer
            // runs.
            spill.erase(0, spill.size() - std::min(overlap, spill.size()));
        }
    }
    return AnswerOutcome::Missing;
}

void EncoderLink::PurgeInput() {
    if (serialPort_) {
        serialPort_->purgeInput();
    }
}

long EncoderLink::ReadChunk() {
    char* dst = chunk_.prepareRead();
    if (!tcpSocket_) {
        return -1;
    }
    const long n = tcpSocket_->receive(dst, ChunkBuffer::kMaxRead);
    // Preparing the chunk again empties it, so the caller never reads leftovers after a failed
    // receive.
    if (n < 0) {
        chunk_.prepareRead();
    }
    return n;
}

}  // namespace kvx
