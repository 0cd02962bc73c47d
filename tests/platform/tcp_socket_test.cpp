#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kvx {
namespace {

// True only when poll reports the single descriptor ready within the timeout. Timeout and poll
// errors both give false.
bool waitFor(int fd, short events, int timeoutMs = 2000) {
    pollfd pfd{fd, events, 0};
    return ::poll(&pfd, 1, timeoutMs) == 1;
}

// A loopback socket bound to a free port, listening unless told otherwise: the encoder's side.
class LoopbackPeer {
  public:
    // The zero-initialised port lets bind pick a free port, which getsockname reads back. A
    // failure is recorded but construction goes on. Without listening, the bound port refuses
    // connections.
    explicit LoopbackPeer(bool listening = true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (listening && ::listen(fd_, 4) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "loopback socket: errno " << errno;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPeer() {
        if (connection_ >= 0) {
            ::close(connection_);
        }
        ::close(fd_);
    }

    std::uint16_t port() const { return port_; }

    bool accept() {
        if (!waitFor(fd_, POLLIN)) {
            return false;
        }
        connection_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }

    void send(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE in the test process.
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes are there, the stream ends or nothing comes for two seconds.
    std::string receive(std::size_t count) {
        std::string got;
        while (got.size() < count && waitFor(connection_, POLLIN)) {
            char chunk[256];
            const ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    // True when the stream has ended: a read finds end of stream.
    bool sawEndOfStream() {
        char byte;
        // Only a recv of 0 counts as end of stream. Arriving data or a timeout gives false.
        return waitFor(connection_, POLLIN) && ::recv(connection_, &byte, 1, 0) == 0;
    }

    void closeConnection() {
        ::close(connection_);
        // Reset to -1 so the destructor does not close it again.
        connection_ = -1;
    }

  private:
    int fd_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

// A client connected to a listening peer, with the connection accepted.
class TcpClientSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto state = client_.connect("127.0.0.1", peer_.port());
        // On loopback the connect may complete at once or be in progress. The POLLOUT wait and a
        // zero connectError confirm it completed either way.
        ASSERT_NE(state, TcpClientSocket::ConnectState::Failed) << client_.error();
        ASSERT_TRUE(waitFor(client_.fd(), POLLOUT));
        ASSERT_EQ(client_.connectError(), 0);
        ASSERT_TRUE(peer_.accept());
    }

    // What the client receives, waiting for readiness the way the host's event loop does.
    long receiveWhenReady(char* dst, std::size_t max) {
        if (!waitFor(client_.fd(), POLLIN)) {
            return -2;
        }
        return client_.receive(dst, max);
    }

    LoopbackPeer peer_;
    TcpClientSocket client_;
};

TEST_F(TcpClientSocketTest, SendsAndReceivesBytes) {
    EXPECT_EQ(client_.send("Setup\r\n"), 7);
    EXPECT_EQ(peer_.receive(7), "Setup\r\n");

    char buffer[1999];
    // The socket does not block: a receive with nothing queued returns -1 and sets EAGAIN.
    EXPECT_EQ(client_.receive(buffer, sizeof buffer), -1) << "nothing there yet";
    EXPECT_EQ(client_.error(), EAGAIN);

    peer_.send("KVX\r\nEndKVX\r\n");
    const long n = receiveWhenReady(buffer, sizeof buffer);
    ASSERT_EQ(n, 13);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "KVX\r\nEndKVX\r\n");
}

TEST_F(TcpClientSocketTest, PeerCloseReadsAsZero) {
    peer_.send("last");
    peer_.closeConnection();
    char buffer[16];
    // Buffered data is delivered first; only the following receive returns 0 for the close.
    EXPECT_EQ(receiveWhenReady(buffer, sizeof buffer), 4);
    EXPECT_EQ(receiveWhenReady(buffer, sizeof buffer), 0);
}

TEST_F(TcpClientSocketTest, ShutdownSendEndsThePeersStreamButKeepsReceiving) {
    client_.shutdownSend();
    EXPECT_TRUE(peer_.sawEndOfStream());
    peer_.send("bye");
    char buffer[16];
    EXPECT_EQ(receiveWhenReady(buffer, sizeof buffer), 3);
    // Shutting down the send side leaves receiving open, but further sends fail with EPIPE.
    EXPECT_EQ(client_.send("more"), -1);
    EXPECT_EQ(client_.error(), EPIPE);
}

TEST_F(TcpClientSocketTest, ClosedSocketRefusesTransfersAndClosesOnlyOnce) {
    client_.close();
    EXPECT_EQ(client_.fd(), -1);
    EXPECT_TRUE(peer_.sawEndOfStream());
    // A second close is a no-op, so no descriptor is closed twice.
    client_.close();
    char buffer[4];
    EXPECT_EQ(client_.send("x"), -1);
    EXPECT_EQ(client_.receive(buffer, sizeof buffer), -1);
}

TEST_F(TcpClientSocketTest, ReceiveIntoNoRoomIsNotMistakenForClose) {
    peer_.send("x");
    char buffer[1];
    ASSERT_TRUE(waitFor(client_.fd(), POLLIN));
    // A zero-size receive returns -1, not 0, so it cannot be taken for a peer close. The byte
    // stays queued for the next call.
    EXPECT_EQ(client_.receive(buffer, 0), -1);
    EXPECT_EQ(client_.receive(buffer, 1), 1);
}

TEST(TcpClientSocket, RefusedPortReportsConnectionRefused) {
    LoopbackPeer notListening(false);
    TcpClientSocket client;
    const auto state = client.connect("127.0.0.1", notListening.port());
    // A refusal on loopback may be reported immediately or only after POLLOUT, so both paths are
    // accepted.
    if (state == TcpClientSocket::ConnectState::Failed) {
        EXPECT_EQ(client.error(), ECONNREFUSED);
    } else {
        ASSERT_EQ(state, TcpClientSocket::ConnectState::InProgress);
        ASSERT_TRUE(waitFor(client.fd(), POLLOUT));
        EXPECT_EQ(client.connectError(), ECONNREFUSED);
    }
}

TEST(TcpClientSocket, AddressThatIsNotDottedIpv4FailsWithEinval) {
    // An empty string, an octet over 255, too few parts, a hostname, a trailing space and an IPv6
    // address are each rejected before a socket exists, so fd stays -1.
    for (const char* address : {"", "300.1.2.3", "1.2.3", "encoder", "102.102.102.102 ", "::1"}) {
        TcpClientSocket client;
        EXPECT_EQ(client.connect(address, 1080), TcpClientSocket::ConnectState::Failed) << address;
        EXPECT_EQ(client.error(), EINVAL) << address;
        EXPECT_EQ(client.fd(), -1) << address;
    }
}

TEST(TcpClientSocket, ReconnectClosesTheFirstSocket) {
    LoopbackPeer first;
    LoopbackPeer second;
    TcpClientSocket client;
    ASSERT_NE(client.connect("127.0.0.1", first.port()), TcpClientSocket::ConnectState::Failed);
    ASSERT_TRUE(first.accept());
    // Connecting again closes the first socket, which the first peer sees as end of stream.
    ASSERT_NE(client.connect("127.0.0.1", second.port()), TcpClientSocket::ConnectState::Failed);
    EXPECT_TRUE(first.sawEndOfStream());
    ASSERT_TRUE(waitFor(client.fd(), POLLOUT));
    EXPECT_EQ(client.connectError(), 0);
}

}  // namespace
}  // namespace kvx
