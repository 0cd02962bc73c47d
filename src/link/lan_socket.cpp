/*
 * Runs the TCP connect of a LAN path in two steps. connect() makes a non-blocking socket, hands it
 * to the link and asks the owner to watch it for writing. onSocket() then turns that readiness
 * into either a connect failure, or the greeting sent and a switch to watching for reading. read()
 * takes chunks through the link and tells "nothing yet" (an empty view) apart from a closed or
 * broken connection (nothing). socket_ only borrows the link's socket and is checked against
 * link_.tcpSocket(), so a late notification for a replaced socket does nothing.
 */
#include "link/lan_socket.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

#include "link/encoder_link.h"
#include "platform/tcp_socket.h"

namespace kvx {

namespace {

// The port to connect to; nothing for a setting that is no TCP port.
std::optional<std::uint16_t> tcpPort(int setting) {
    // Only 1 to 65535 pass: 0 or 70000 give nothing, 1090 gives port 1090.
    if (setting < 1 || setting > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(setting);
}

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

LanSocket::LanSocket(LanRetrievalOwner& owner, EncoderLink& link) : owner_(owner), link_(link) {}

bool LanSocket::connect(const std::string& address, int portSetting, std::string_view traceName,
                        std::string_view greeting) {
    // The old socket is unwatched before the link is given the new one, so the owner stops
    // reporting its descriptor.
    stopWatching();
    greeting_ = greeting;
    auto socket = std::make_unique<TcpClientSocket>();
    socket_ = socket.get();
    connected_ = false;
    failure_.clear();
    target_ = address + ":" + std::to_string(portSetting);
    // The socket is attached even when the connect below fails, so that abandon() finds it in the
    // link and can close it.
    link_.attachTcp(std::move(socket), traceName);

    const std::optional<std::uint16_t> port = tcpPort(portSetting);
    if (!port) {
        failure_ = "the port setting is no TCP port (1 to 65535)";
        return false;
    }
    // A connect still in progress is not a failure here; EINVAL is reported as a badly formed
    // address.
    if (socket_->connect(address, *port) == TcpClientSocket::ConnectState::Failed) {
        failure_ = socket_->error() == EINVAL
                       ? "not an IPv4 address (ip1 to ip4 each take a number from 0 to 255)"
                       : systemReason(socket_->error());
        return false;
    }
    owner_.watchSocket(socket_->fd(), LanRetrievalOwner::kWritable);
    return true;
}

LanSocket::Event LanSocket::onSocket(unsigned events) {
    // A notification that was on its way when the socket was replaced or closed.
    if (socket_ == nullptr || socket_ != link_.tcpSocket() || socket_->fd() < 0) {
        return Event::None;
    }
    if (connected_) {
        return (events & LanRetrievalOwner::kReadable) != 0 ? Event::Readable : Event::None;
    }
    if ((events & LanRetrievalOwner::kWritable) == 0) {
        return Event::None;
    }
    // Writability before the connection is up means the connect has ended; connectError() says
    // whether it worked.
    if (const int error = socket_->connectError(); error != 0) {
        failure_ = systemReason(error);
        stopWatching();
        return Event::ConnectFailed;
    }
    // The greeting goes out first, then the interest becomes readable only, so writable reports
    // stop; Readable lets the caller read at once.
    connected_ = true;
    link_.SendText(greeting_);
    owner_.watchSocket(socket_->fd(), LanRetrievalOwner::kReadable);
    return Event::Readable;
}

std::optional<std::string_view> LanSocket::read() {
    const long received = link_.ReadChunk();
    if (received > 0) {
        // Only the bytes this read stored; the rest of the chunk's 2000 bytes is NUL fill.
        return link_.chunk().bytes().substr(0, static_cast<std::size_t>(received));
    }
    // Would-block means no data yet; zero (the encoder closed) or any other error ends the
    // connection.
    if (received < 0 && (socket_->error() == EAGAIN || socket_->error() == EWOULDBLOCK)) {
        return std::string_view();  // nothing there yet
    }
    stopWatching();
    return std::nullopt;
}

void LanSocket::abandon() {
    stopWatching();
    // The socket is closed only if the link still holds this attempt's socket.
    if (socket_ != nullptr && socket_ == link_.tcpSocket()) {
        link_.closeTcp();
    }
    socket_ = nullptr;
    connected_ = false;
}

void LanSocket::stopWatching() {
    if (socket_ != nullptr && socket_->fd() >= 0) {
        owner_.unwatchSocket(socket_->fd());
    }
}

}  // namespace kvx
