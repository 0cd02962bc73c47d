// Leaving without saving over a real TCP connection: the encoder receives the whole exit command
// and then the end of the stream.

#include "app/leaving.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/session.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

bool waitFor(int fd, short events) {
    pollfd pfd{fd, events, 0};
    return ::poll(&pfd, 1, 2000) == 1;
}

// The encoder's side: a listening loopback socket on a free port.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "loopback listener";
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (connection_ >= 0) {
            ::close(connection_);
        }
        ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }

    bool accept() {
        connection_ = waitFor(fd_, POLLIN) ? ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        return connection_ >= 0;
    }

    // Everything up to the end of the stream; false when it does not end within two seconds.
    bool receiveAll(std::string& got) {
        while (waitFor(connection_, POLLIN)) {
            char chunk[256];
            const ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return n == 0;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return false;
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

  private:
    int fd_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

TEST(LeaveWithoutSaving, EncoderGetsTheExitCommandThenTheEndOfTheStream) {
    Listener encoder;
    auto socket = std::make_unique<TcpClientSocket>();
    ASSERT_NE(socket->connect("127.0.0.1", encoder.port()), TcpClientSocket::ConnectState::Failed);
    ASSERT_TRUE(encoder.accept());
    ASSERT_TRUE(waitFor(socket->fd(), POLLOUT));
    ASSERT_EQ(socket->connectError(), 0);

    ManualClock clock(10);
    test::TempDir home;
    Session session(clock, home.path());
    session.link.attachTcp(std::move(socket));
    std::ostringstream out;
    ui::HeadlessHost host(clock, out);
    // An answer the configurator never read does not keep the command from arriving.
    encoder.send("EndKVX\r\n");
    leaveWithoutSaving(host, nullptr, session, LeavePause::HalfSecond);

    EXPECT_EQ(clock.tickCount(), 510u);
    EXPECT_EQ(session.link.tcpSocket(), nullptr);
    // The operator saw what was sent while the window waited.
    EXPECT_EQ(host.busyTexts(),
              (std::vector<std::string>{
                  "Leaving the encoder without saving", "Waiting for the encoder: 1 s",
                  "Sending LoseChanges: step 2 of 4", "Sending LoseChanges: step 3 of 4",
                  "Sending LoseChanges: step 4 of 4", "Done"}));
    EXPECT_FALSE(host.busy());
    std::string got;
    EXPECT_TRUE(encoder.receiveAll(got));
    EXPECT_EQ(got, "Reset\r\nLoseChanges\r\nEndReset\r\n");
}

}  // namespace
}  // namespace kvx
