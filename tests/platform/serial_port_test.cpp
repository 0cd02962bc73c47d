/*
 * Tests TermiosSerialPort against a pseudo-terminal, and also its open errors and
 * serialDevicePath's mapping of port settings. The fixture opens the master side, which stands in
 * for the encoder, and the port opens the slave path as a raw 9600 8N1 line. Read and write
 * timeouts follow the Clock given at open, so SteadyClock with a scale below 1 shrinks them in
 * wall time and keeps the timing tests short. ManualClock is used where only the open result
 * matters. Hang-ups are simulated by closing the master and setting master_ to -1.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A pseudo-terminal: the port under test opens the slave side, the test plays the encoder on
// the master side.
class SerialPortOnPty : public ::testing::Test {
  protected:
    // O_NOCTTY keeps the test process from taking the pty as its controlling terminal. grantpt and
    // unlockpt must both succeed before the slave can be opened, and ptsname_r gives its path.
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        char name[256];
        ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);
        slavePath_ = name;
    }

    // Tests that simulate a hang-up close the master themselves and set master_ to -1, so it is
    // not closed twice.
    void TearDown() override {
        if (master_ >= 0) {
            ::close(master_);
        }
    }

    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void. Callers assert the result is non-null.
    std::unique_ptr<TermiosSerialPort> openPort(Clock& clock) {
        SerialOpenError error;
        auto port = TermiosSerialPort::open(slavePath_, clock, error);
        EXPECT_NE(port, nullptr) << error.reason;
        return port;
    }

    void encoderSends(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the encoder received, collected until `count` bytes are there or `limit` passes.
    std::string encoderReceives(std::size_t count, milliseconds limit = milliseconds(1000)) {
        std::string got;
        const auto deadline = steady_clock::now() + limit;
        // Polls in 50 ms slices so the deadline is rechecked even when nothing comes. A read of
        // zero or an error ends collection early.
        while (got.size() < count && steady_clock::now() < deadline) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            char chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    int master_ = -1;
    std::string slavePath_;
};

TEST_F(SerialPortOnPty, ExchangesBytesUnchangedBothWays) {
    SteadyClock clock;
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);

    // Raw line: carriage returns, line feeds and NUL bytes pass untranslated and unechoed.
    const std::string login("\rlogin\r\r\0\n", 10);
    // write reports success as a bool once the whole string has gone out.
    EXPECT_TRUE(port->write(login));
    EXPECT_EQ(encoderReceives(login.size()), login);

    const std::string answer("Login:\r\n\0tail", 13);
    encoderSends(answer);
    char buffer[400] = {};
    // One read returns all 13 bytes, NUL included, because the line is raw.
    const std::size_t n = port->read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), answer);
    // With echo on, the answer would reappear on the master side; the 50 ms wait must come back
    // empty.
    EXPECT_EQ(encoderReceives(1, milliseconds(50)), "") << "nothing echoed back";
}

TEST_F(SerialPortOnPty, OpensTheLineAt9600EightNoneOneWithoutFlowControl) {
    SteadyClock clock;
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    termios tio{};
    // fd() exposes the descriptor so the attributes set at open can be read back and checked flag
    // by flag.
    ASSERT_EQ(::tcgetattr(port->fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(SerialPortOnPty, SilentLineReadsNothingAfterTheTotalTimeout) {
    SteadyClock clock(0.1);  // 805 clock ms for 400 bytes last 80.5 ms
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    char buffer[400];
    const auto start = steady_clock::now();
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0u);
    const auto elapsed = steady_clock::now() - start;
    // The lower bound proves the read waited out the full scaled timeout. The upper bound only
    // catches a read that ignores the clock scale.
    EXPECT_GE(elapsed, std::chrono::microseconds(80500));
    EXPECT_LT(elapsed, milliseconds(2000));
}

TEST_F(SerialPortOnPty, ReadEndsSoonAfterTheSenderStops) {
    SteadyClock clock;  // unscaled: 805 ms in total, 10 ms between bytes
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    encoderSends("EndKVX\r\n");
    char buffer[400];
    const auto start = steady_clock::now();
    // Eight bytes are far below the 400 requested, yet the read must return once the sender stops,
    // well before the 805 ms total.
    EXPECT_EQ(std::string(buffer, port->read(buffer, sizeof buffer)), "EndKVX\r\n");
    EXPECT_LT(steady_clock::now() - start, milliseconds(400));
}

TEST_F(SerialPortOnPty, ReadKeepsWhatExceedsTheRequestForTheNextRead) {
    SteadyClock clock(0.1);
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    encoderSends("0123456789");
    char buffer[16];
    // Six bytes exceed the 4-byte request and must be returned by the following read, not lost.
    EXPECT_EQ(std::string(buffer, port->read(buffer, 4)), "0123");
    EXPECT_EQ(std::string(buffer, port->read(buffer, sizeof buffer)), "456789");
}

TEST_F(SerialPortOnPty, PurgeInputDropsWhatWasNotRead) {
    SteadyClock clock(0.1);
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    encoderSends("stale answer");
    pollfd pfd{port->fd(), POLLIN, 0};
    // Waits until the bytes are readable on the slave. Otherwise they could arrive after
    // purgeInput and be returned by the next read, failing the test.
    ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
    port->purgeInput();
    char buffer[64];
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0u);
    encoderSends("fresh");
    EXPECT_EQ(std::string(buffer, port->read(buffer, sizeof buffer)), "fresh");
}

TEST_F(SerialPortOnPty, WriteGivesUpAtItsTimeoutWhenTheLineIsStuck) {
    // Nobody reads the master side, so the queues fill up. 1 MiB at 2 ms per byte is some 35
    // minutes of clock time; scaled down it lasts about 2 ms.
    SteadyClock clock(1e-6);
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    const auto start = steady_clock::now();
    EXPECT_FALSE(port->write(std::string(1 << 20, 'x')));
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

TEST_F(SerialPortOnPty, ReadAfterTheOtherSideHungUpReturnsNothing) {
    SteadyClock clock;
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    ::close(master_);
    master_ = -1;
    char buffer[400];
    const auto start = steady_clock::now();
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0u);
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
    // Writing after a hang-up must fail rather than block.
    EXPECT_FALSE(port->write("\rlogin\r\r"));
}

// The command protocol's reads: back at once with what has arrived, waiting only while nothing
// has, and never longer than the wait for the first byte.
TEST_F(SerialPortOnPty, ReadArrivedReturnsWhatHasArrivedWithoutWaitingForMore) {
    SteadyClock clock;  // unscaled
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    char buffer[400];
    auto start = steady_clock::now();
    // With nothing arrived, readArrived waits its full limit, here 100, before returning 0.
    EXPECT_EQ(port->readArrived(buffer, sizeof buffer, 100), 0u);
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
    encoderSends("KVX3>\r\n");
    start = steady_clock::now();
    // Returns as soon as bytes are there, far inside the 5000 limit.
    EXPECT_EQ(std::string(buffer, port->readArrived(buffer, sizeof buffer, 5000)), "KVX3>\r\n");
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
    EXPECT_FALSE(port->hungUp());
}

// An encoder that hangs up after a few bytes: those bytes are read, then the read ends at once
// with the line marked hung up, rather than reading an empty line over and over until its wait
// runs out.
TEST_F(SerialPortOnPty, ReadArrivedAfterAHangUpEndsAtOnce) {
    SteadyClock clock;
    auto port = openPort(clock);
    ASSERT_NE(port, nullptr);
    encoderSends("Status>");
    pollfd pfd{port->fd(), POLLIN, 0};
    // Ensures the bytes reached the slave before the hang-up.
    ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
    ::close(master_);
    master_ = -1;
    char buffer[400];
    std::string got;
    const auto start = steady_clock::now();
    // Three reads, each allowed 5000, together finishing under a second shows none of them waited
    // out its limit after the hang-up.
    for (int read = 0; read < 3; ++read) {
        got.append(buffer, port->readArrived(buffer, sizeof buffer, 5000));
    }
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
    EXPECT_TRUE(port->hungUp());
    // The bytes sent before closing may or may not survive the hang-up, so either result is
    // accepted.
    EXPECT_TRUE(got.empty() || got == "Status>") << got;
}

TEST(SerialPortOpen, MissingDeviceIsNoSuchDevice) {
    ManualClock clock;
    SerialOpenError error;
    // On failure open returns null and fills error with the errno, the device path and a readable
    // reason.
    EXPECT_EQ(TermiosSerialPort::open("/dev/no-such-kvx-port", clock, error), nullptr);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.device, "/dev/no-such-kvx-port");
    EXPECT_EQ(error.reason, "no such device");
}

TEST(SerialPortOpen, DeniedDeviceNamesTheGroupToJoin) {
    // Root bypasses file permission bits, so the open would not be denied.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open any device";
    }
    const test::TempDir dir;
    const std::string device = (dir.path() / "ttyS0").string();
    // A file created with mode 0000 makes the open fail with EACCES. Its owning group, looked up
    // below, must appear in the reason.
    const int fd = ::open(device.c_str(), O_CREAT | O_WRONLY, 0000);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);

    ManualClock clock;
    SerialOpenError error;
    EXPECT_EQ(TermiosSerialPort::open(device, clock, error), nullptr);
    EXPECT_EQ(error.code, EACCES);
    EXPECT_EQ(error.reason,
              std::string("permission denied (add the user to group ") + owner->gr_name + ")");
}

// A `port` value that names something other than a terminal line is refused before a byte goes
// out: the login text must never overwrite a file the operator mistyped.
TEST(SerialPortOpen, RefusesWhatIsNotASerialDevice) {
    const test::TempDir dir;
    const std::string contents = "[Varlon]\nport=com1\n";
    // dir.write returns the written file's path.
    const std::string file = dir.write("varlon.ini", contents).string();
    const struct {
        const char* what;
        std::string device;
    } cases[] = {
        {"regular file", file},
        {"directory", dir.path().string()},
        {"character device without line settings", "/dev/null"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh clock and error so no state leaks between cases.
        SteadyClock clock(0.1);
        SerialOpenError error;
        EXPECT_EQ(TermiosSerialPort::open(c.device, clock, error), nullptr) << c.what;
        EXPECT_NE(error.code, 0) << c.what;
        EXPECT_EQ(error.device, c.device) << c.what;
        EXPECT_EQ(error.reason, "not a serial device") << c.what;
    }
    // Unchanged contents prove nothing was written to the mistyped file.
    EXPECT_EQ(test::readFile(file), contents);
}

// Traced cases: comN, in any letter case and with a leading zero allowed, maps to /dev/ttyS(N-1)
// for N from 1 to 99. The /dev paths shown pass unchanged. Zero, out-of-range or malformed
// numbers, other words, the empty string and a bare ttyS0 all give an empty string.
TEST(SerialDevicePath, MapsPortSettingsToDevices) {
    const struct {
        const char* setting;
        const char* device;
    } cases[] = {
        {"com1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"Com10", "/dev/ttyS9"},
        {"com99", "/dev/ttyS98"},
        {"com01", "/dev/ttyS0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
        {"com", ""},
        {"com0", ""},
        {"com00", ""},
        {"com100", ""},
        {"comx", ""},
        {"com1x", ""},
        {"com-1", ""},
        {"cob1", ""},
        {"error", ""},
        {"err", ""},
        {"", ""},
        {"ttyS0", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serialDevicePath(c.setting), c.device) << c.setting;
    }
}

}  // namespace
}  // namespace kvx
