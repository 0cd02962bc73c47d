/*
 * A non-blocking IPv4 TCP client on a raw descriptor, where fd_ of -1 means no socket. connect
 * parses the dotted address, opens a non-blocking socket and starts connecting, reporting
 * Connected, InProgress or Failed. Once the caller's event loop sees the descriptor writable,
 * connectError reads the outcome. send and receive never wait, retry only on EINTR, and keep errno
 * in error_, while connectionLost_ tells a dropped connection apart from a full or empty buffer.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kvx {

TcpClientSocket::~TcpClientSocket() {
    close();
}

TcpClientSocket::ConnectState TcpClientSocket::connect(const std::string& dottedAddress,
                                                       std::uint16_t port) {
    // A socket still open from an earlier connect is closed first, so the new descriptor does not
    // leave it behind.
    close();
    error_ = 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton answers 1 only for a valid dotted IPv4 address; anything else is refused before a
    // socket exists.
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) {
        error_ = EINVAL;
        return ConnectState::Failed;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        fd_ = -1;
        return ConnectState::Failed;
    }
    // Every line to the encoder is short and followed by a fixed pause: send each at once rather
    // than wait to gather more.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return ConnectState::Connected;
    }
    // An interrupted connect goes on in the background, just like one in progress.
    if (errno == EINPROGRESS || errno == EINTR) {
        return ConnectState::InProgress;
    }
    error_ = errno;
    close();
    return ConnectState::Failed;
}

int TcpClientSocket::connectError() const {
    if (fd_ < 0) {
        // With no socket, the error recorded when connect failed is reported, or EBADF if none was
        // recorded.
        return error_ != 0 ? error_ : EBADF;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    // SO_ERROR yields the outcome of the background connect: 0 when it succeeded.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        return errno;
    }
    return pending;
}

long TcpClientSocket::send(std::string_view bytes) {
    if (fd_ < 0) {
        error_ = EBADF;
        connectionLost_ = true;
        return -1;
    }
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE
        // signal.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            // The count may be smaller than bytes.size(); the caller must send the rest later.
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            error_ = errno;
            // EAGAIN only means the send buffer is full, so the connection is not marked lost.
            connectionLost_ = errno != EAGAIN && errno != EWOULDBLOCK;
            return -1;
        }
    }
}

long TcpClientSocket::receive(char* dst, std::size_t max) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    if (max == 0) {
        // recv would answer 0, which reads as the peer's close.
        error_ = EINVAL;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(fd_, dst, max, MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            error_ = errno;
            connectionLost_ = errno != EAGAIN && errno != EWOULDBLOCK;
            return -1;
        }
    }
}

void TcpClientSocket::shutdownSend() {
    // A failed shutdown is recorded in error_ only.
    if (fd_ >= 0 && ::shutdown(fd_, SHUT_WR) != 0) {
        error_ = errno;
    }
}

void TcpClientSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace kvx
