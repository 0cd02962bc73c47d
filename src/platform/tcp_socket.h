#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// What the link needs of a connected byte stream. The real one is TcpClientSocket; tests use a
// recording socket.
class StreamSocket {
  public:
    virtual ~StreamSocket() = default;

    // Sends the bytes without waiting; returns the count accepted, -1 on failure.
    virtual long send(std::string_view bytes) = 0;

    // Receives what is there, up to `max` bytes, without waiting; -1 when nothing is there or on
    // failure, 0 when the peer has closed.
    virtual long receive(char* dst, std::size_t max) = 0;

    // Stops sending (the peer sees the end of the stream); receiving goes on.
    virtual void shutdownSend() = 0;

    // Whether a send or a receive has failed because the connection is gone (reset, closed by
    // the peer), not merely because the socket could take no more, or had nothing, for the moment.
    virtual bool connectionLost() const { return false; }
};

// A non-blocking IPv4 TCP client. A host event loop watches fd(): writable once a connect
// started with connect() has finished (then connectError() tells how), readable when data or
// the peer's close is there.
class TcpClientSocket final : public StreamSocket {
  public:
    enum class ConnectState { Connected, InProgress, Failed };

    TcpClientSocket() = default;
    ~TcpClientSocket() override;
    TcpClientSocket(const TcpClientSocket&) = delete;
    TcpClientSocket& operator=(const TcpClientSocket&) = delete;

    // Creates the socket (closing one still open) and starts connecting to the dotted IPv4 address
    // and port. On Failed the socket is closed again and error() holds errno (EINVAL for an address
    // that is not a dotted IPv4 address).
    ConnectState connect(const std::string& dottedAddress, std::uint16_t port);

    // After the socket became writable: 0 when the connection is up, else its errno. Reading it
    // clears the socket's pending error.
    int connectError() const;

    long send(std::string_view bytes) override;
    // A `max` of 0 is a failure (-1), since 0 would mean the peer has closed.
    long receive(char* dst, std::size_t max) override;

    // Stops sending (the peer sees the end of the stream); receiving goes on.
    void shutdownSend() override;
    // Closes the socket; closing a closed socket does nothing.
    void close();

    int fd() const { return fd_; }
    // The errno of the last call that failed (EAGAIN after a receive that found nothing).
    int error() const { return error_; }
    bool connectionLost() const override { return connectionLost_; }

  private:
    int fd_ = -1;
    int error_ = 0;
    bool connectionLost_ = false;
};

}  // namespace kvx
