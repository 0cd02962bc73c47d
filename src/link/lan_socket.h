#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "link/retrieval_paths.h"

namespace kvx {

class EncoderLink;
class TcpClientSocket;

// The TCP connection of a LAN path, shared by both protocols: a non-blocking socket handed to the
// session's link, connected while the owner watches it for writing, then watched for reading.
// Everything runs on the window thread.
class LanSocket {
  public:
    // What a readiness notification of the socket came to.
    enum class Event {
        None,           // not for this socket, or nothing to do
        ConnectFailed,  // refused or unreachable: the socket is no longer watched
        Readable,       // the connection is up (the greeting is out) or data waits: read()
    };

    LanSocket(LanRetrievalOwner& owner, EncoderLink& link);

    // Gives the link a new socket in place of an earlier attempt's (which goes with whatever it
    // had received), named `traceName` in the trace, and starts connecting to `address` on the
    // port `portSetting`. Once connected, `greeting` goes out and the socket is read. False when
    // the connect failed at once: the setting is no TCP port, or the address is refused.
    bool connect(const std::string& address, int portSetting, std::string_view traceName,
                 std::string_view greeting);
    // A readiness notification from the owner.
    Event onSocket(unsigned events);
    // One read of the socket: what arrived, empty when nothing is there yet; nothing when the
    // encoder closed the connection or it broke (the socket is no longer watched then).
    std::optional<std::string_view> read();
    // Another method is chosen: the socket of this attempt is closed.
    void abandon();

    // The address and port of the last connect, as "10.0.0.5:1090".
    const std::string& target() const { return target_; }
    // Whether the connection came up (the greeting went out).
    bool connected() const { return connected_; }
    // Why the last connect failed, in the system's words ("Connection refused"), or what in the
    // settings kept it from starting.
    const std::string& failure() const { return failure_; }

  private:
    void stopWatching();

    LanRetrievalOwner& owner_;
    EncoderLink& link_;
    TcpClientSocket* socket_ = nullptr;  // owned by the link
    bool connected_ = false;             // the connect has completed and the greeting is out
    std::string greeting_;
    std::string target_;
    std::string failure_;
};

}  // namespace kvx
