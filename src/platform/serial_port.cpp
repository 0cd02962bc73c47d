#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace kvx {

namespace {

using RealClock = std::chrono::steady_clock;

constexpr std::uint32_t kInterByteTimeoutMs = 10;
constexpr std::uint32_t kTimeoutPerByteMs = 2;
constexpr std::uint32_t kTimeoutExtraMs = 5;

// The total time-out of a transfer of `count` bytes: 2 ms per byte plus 5 ms.
std::uint32_t totalTimeoutMs(std::size_t count) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t perByte = std::min<std::uint64_t>(count, kMax);
    return static_cast<std::uint32_t>(
        std::min(perByte * kTimeoutPerByteMs + kTimeoutExtraMs, kMax));
}

// Waits up to `timeout` for `events` on `fd`. Returns poll's result; the events seen in `revents`.
int waitForEvents(int fd, short events, RealClock::duration timeout, short& revents) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    pollfd pfd{fd, events, 0};
    const int r = ::ppoll(&pfd, 1, &ts, nullptr);
    revents = pfd.revents;
    return r;
}

// Waits until the device has sent what was written, as a synchronous write on the encoder's line
// does: the caller's pacing wait after a text must begin when the text is out. True when the
// output queue emptied before `deadline` (or the device keeps no queue it can tell about).
bool drainOutput(int fd, RealClock::time_point deadline) {
    for (;;) {
        int pending = 0;
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending <= 0) {
            return true;
        }
        const auto left = deadline - RealClock::now();
        if (left <= RealClock::duration::zero()) {
            return false;
        }
        // A character is 10 bits on the line: about 1042 us at 9600 baud.
        const auto sending = std::chrono::microseconds(1042) * pending;
        std::this_thread::sleep_for(std::min<RealClock::duration>(left, sending));
    }
}

// The name of the group that owns `device`, empty when it cannot be found.
std::string owningGroupName(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        return {};
    }
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int rc = ::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->gr_name == nullptr) {
            return "gid " + std::to_string(st.st_gid);
        }
        return found->gr_name;
    }
}

constexpr const char* kNotASerialDevice = "not a serial device";

std::string openFailureReason(int code, const std::string& device) {
    switch (code) {
        case EACCES:
        case EPERM: {
            const std::string group = owningGroupName(device);
            if (group.empty()) {
                return "permission denied";
            }
            return "permission denied (add the user to group " + group + ")";
        }
        case EBUSY:
            return "busy (in use by another program)";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device";
        case EISDIR:
            return kNotASerialDevice;
        default:
            return std::generic_category().message(code);
    }
}

// 9600 baud, 8 data bits, no parity, 1 stop bit, raw bytes both ways, starting from the line's
// current settings `tio`. No flow control: the encoder's line has no usable XON/XOFF characters,
// and CTS is often not wired on adapters, where hardware flow control would hold every write back
// for good.
void applyLineSettings(int fd, termios tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // A device that refuses the settings keeps its own; the link goes on with the line as it is.
    ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

std::string serialDevicePath(std::string_view portSetting) {
    if (!portSetting.empty() && portSetting.front() == '/') {
        return std::string(portSetting);
    }
    if (portSetting.size() < 4 || portSetting.size() > 5) {
        return {};
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = static_cast<char>(portSetting[i] | 0x20);
        if (c != "com"[i]) {
            return {};
        }
    }
    int number = 0;
    for (const char c : portSetting.substr(3)) {
        if (c < '0' || c > '9') {
            return {};
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1) {
        return {};
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

TermiosSerialPort::~TermiosSerialPort() {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

std::unique_ptr<TermiosSerialPort> TermiosSerialPort::open(const std::string& device, Clock& clock,
                                                           SerialOpenError& error) {
    // Non-blocking so that neither the open (waiting for carrier) nor a read can hang; every
    // transfer waits with poll under its time-out instead.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error.code = code;
        error.device = device;
        error.reason = openFailureReason(code, device);
        return nullptr;
    }
    // Only a terminal line is written to: a path that names a file, a pipe or a device without
    // line settings (a mistyped `port` value) is closed untouched, so that the login text never
    // lands in it.
    struct stat st {};
    termios tio{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        error.code = ENOTTY;
        error.device = device;
        error.reason = kNotASerialDevice;
        return nullptr;
    }
    // No other program may open the line while the configurator talks to the encoder. Devices
    // that know no exclusive mode are used as they are.
    ::ioctl(fd, TIOCEXCL);
    applyLineSettings(fd, tio);
    // Raise DTR (and RTS) so the encoder sees a terminal; a pseudo-terminal refuses, harmlessly.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<TermiosSerialPort>(new TermiosSerialPort(fd, clock));
}

bool TermiosSerialPort::write(std::string_view bytes) {
    const auto deadline = RealClock::now() + clock_.realDuration(totalTimeoutMs(bytes.size()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        const auto left = deadline - RealClock::now();
        if (left <= RealClock::duration::zero()) {
            return false;
        }
        short revents = 0;
        const int r = waitForEvents(fd_, POLLOUT, left, revents);
        if (r < 0 && errno != EINTR) {
            return false;
        }
        if (r > 0 && (revents & POLLOUT) == 0) {
            return false;  // hung up or in error: no write can succeed
        }
    }
    return drainOutput(fd_, deadline);
}

std::size_t TermiosSerialPort::read(char* dst, std::size_t max) {
    const auto deadline = RealClock::now() + clock_.realDuration(totalTimeoutMs(max));
    const auto interByte = clock_.realDuration(kInterByteTimeoutMs);
    std::size_t got = 0;
    while (got < max) {
        auto wait = deadline - RealClock::now();
        if (got > 0) {
            wait = std::min<RealClock::duration>(wait, interByte);
        }
        if (wait <= RealClock::duration::zero()) {
            break;
        }
        short revents = 0;
        const int r = waitForEvents(fd_, POLLIN, wait, revents);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (r == 0) {
            if (got > 0) {
                break;  // the line fell silent after a byte
            }
            continue;  // the loop ends at the total time-out
        }
        if ((revents & POLLIN) == 0) {
            hungUp_ = (revents & (POLLHUP | POLLERR)) != 0;
            break;  // hung up or in error, nothing to read
        }
        const ssize_t n = ::read(fd_, dst + got, max - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        hungUp_ = n == 0 || errno == EIO;
        break;  // end of the stream or a failed read
    }
    return got;
}

std::size_t TermiosSerialPort::readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) {
    const auto deadline = RealClock::now() + clock_.realDuration(firstByteMs);
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd_, dst + got, max - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // With neither a minimum count nor a time-out set on the line, an empty queue reads as 0
        // bytes: nothing has arrived. A line that hung up is told by the poll below.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            hungUp_ = errno == EIO;
            break;  // a failed read
        }
        if (got > 0) {
            break;  // all that has arrived
        }
        const auto wait = deadline - RealClock::now();
        if (wait <= RealClock::duration::zero()) {
            break;
        }
        short revents = 0;
        const int r = waitForEvents(fd_, POLLIN, wait, revents);
        if (r < 0 && errno != EINTR) {
            break;
        }
        // A line that hung up reads as empty and polls as readable for ever: what it held has
        // been read above, so a hang-up ends the read whatever else the poll says.
        if (r > 0 && ((revents & (POLLHUP | POLLERR)) != 0 || (revents & POLLIN) == 0)) {
            hungUp_ = (revents & (POLLHUP | POLLERR)) != 0;
            break;
        }
    }
    return got;
}

void TermiosSerialPort::purgeInput() {
    ::tcflush(fd_, TCIFLUSH);
}

// A termios line keeps no error state that blocks later transfers; every failure is reported by
// the call that met it.
void TermiosSerialPort::clearError() {}

}  // namespace kvx
