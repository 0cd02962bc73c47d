#include "link/encoder_link.h"

#include <algorithm>
#include <array>

namespace kvx {

void EncoderLink::closeSerial() {
    if (serialPort_) {
        serialPort_->purgeInput();
        serialPort_.reset();
    }
}

void EncoderLink::attachTcp(std::unique_ptr<StreamSocket> socket) {
    tcpSocket_ = std::move(socket);
    transport_ = TransportKind::Tcp;
}

void EncoderLink::closeTcp() {
    if (tcpSocket_) {
        tcpSocket_->shutdownSend();
        tcpSocket_.reset();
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
    if (serialPort_ && !serialPort_->write(text)) {
        serialPort_->clearError();
    }
}

std::size_t EncoderLink::readPort(char* dst, std::size_t max) {
    if (!serialPort_) {
        return 0;
    }
    const std::size_t n = serialPort_->read(dst, max);
    if (n == 0) {
        serialPort_->clearError();
    }
    return std::min(n, max);
}

std::size_t EncoderLink::ReadAvailable(std::size_t max) {
    max = std::min(max, ReceiveBuffer::kMaxText);
    return readPort(receiveBuffer_.prepareRead(max), max);
}

void EncoderLink::WaitForMarker(std::string_view marker) {
    if (receiveBuffer_.contains(marker)) {
        return;
    }
    std::array<char, kMarkerReadSize> scratch{};
    for (int reads = 0; reads < kMarkerReads;) {
        if (stopRequested()) {
            return;
        }
        if (reads > 0) {
            WaitMilliseconds(kMarkerPauseMs);
        }
        scratch.fill('\0');
        receiveBuffer_.appendText(scratch.data(), readPort(scratch.data(), scratch.size()));
        ++reads;
        if (receiveBuffer_.contains(marker)) {
            return;
        }
    }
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
    if (n < 0) {
        chunk_.prepareRead();
    }
    return n;
}

}  // namespace kvx
