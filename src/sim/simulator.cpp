/*
 * Runs the simulated encoder's input and output: TCP listeners for the feedback and configuration
 * ports, their accepted connections, and an optional pseudo-terminal serial line reached through a
 * symbolic link. One ppoll loop in run() serves all of them. Each connection, like the serial
 * line, feeds received bytes to an EncoderProtocol and writes the due bytes of its OutputStage. A
 * blocked flag makes the loop wait for POLLOUT before writing again. Stop signals arrive through a
 * signalfd, and inotify events on the serial device rebuild the line's per-session state. create()
 * must succeed before run(), and the link is removed when run() returns and at destruction.
 */
#include "sim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <system_error>

namespace kvx::sim {

namespace {

// How long the bytes a serial session wrote just before it closed may take to reach the master
// side; they still belong to that session (a final save).
constexpr auto kSessionSettleTime = std::chrono::milliseconds(20);

std::string errnoText(int code) {
    return std::generic_category().message(code);
}

const char* channelName(Channel channel) {
    switch (channel) {
        case Channel::FeedbackPort:
            return "feedback port";
        case Channel::ConfigPort:
            return "configuration port";
        case Channel::Serial:
            return "serial line";
    }
    return "";
}

void notice(const std::string& text) {
    std::cerr << "kvxsim: " << text << std::endl;
}

// Also sets close-on-exec. It returns false if any of the three calls fails, and settings made
// before the failure stay applied.
bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// The line of a serial device as the encoder's port runs it: 9600 baud, 8N1, raw, no echo.
void makeRaw(int fd) {
    // If tcgetattr fails, the line is left as it is.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(fd, TCSANOW, &tio);
}

// Reads at most 511 bytes. A missing path or a non-link gives nullopt, which never compares equal
// to a device name.
std::optional<std::string> linkTarget(const std::filesystem::path& link) {
    std::array<char, 512> target{};
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(target.data(), static_cast<std::size_t>(n));
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without the self check, reset() would close the descriptor it is about to keep.
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

// The caller now owns the returned descriptor; this object will not close it.
int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    // Closes the current descriptor before taking the new one, so reset(-1) only closes.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

// Each connection gets its own protocol over the shared memory, and every connection's output
// stage starts from the same seed.
Simulator::Connection::Connection(UniqueFd socket, Channel port, std::string who,
                                  EncoderMemory& memory, const ProtocolOptions& protocolOptions,
                                  const OutputFaults& faults, std::uint64_t seed)
    : fd(std::move(socket)),
      channel(port),
      peer(std::move(who)),
      protocol(port, memory, protocolOptions),
      output(faults, seed) {}

Simulator::Simulator(const SimOptions& options, const Logins& logins, Clock& clock,
                     EncoderMemory& memory)
    : options_(options), clock_(clock), memory_(memory), startTick_(clock.tickCount()) {
    protocolOptions_.olderSoftware = options.olderSoftware;
    protocolOptions_.silent = options.silent;
    protocolOptions_.noLogin = options.noLogin;
    protocolOptions_.password = logins.password;
    protocolOptions_.tcpUser = logins.tcpUser;
    protocolOptions_.tcpPassword = logins.tcpPassword;
}

Simulator::~Simulator() {
    removeLink();
}

std::unique_ptr<Simulator> Simulator::create(const SimOptions& options, const Logins& logins,
                                             Clock& clock, EncoderMemory& memory,
                                             std::string& error) {
    // On failure this returns nullptr with error set; anything already opened closes as sim is
    // destroyed.
    std::unique_ptr<Simulator> sim(new Simulator(options, logins, clock, memory));

    // The signals that end the simulator arrive as readable data in the loop, never between
    // two steps of a write.
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGTERM);
    ::sigaddset(&stopSignals, SIGHUP);
    // The signals are blocked before the signalfd is made, so they no longer end the process
    // directly and are only read in the loop.
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        error = "cannot block the stop signals: " + errnoText(errno);
        return nullptr;
    }
    sim->signals_.reset(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (sim->signals_.get() < 0) {
        error = "cannot watch the stop signals: " + errnoText(errno);
        return nullptr;
    }

    if (options.transcriptFile) {
        // Both passwords are passed so the transcript can hide them.
        sim->transcript_ =
            Transcript::open(*options.transcriptFile, {logins.password, logins.tcpPassword}, error);
        if (!sim->transcript_) {
            return nullptr;
        }
    }
    // Both listeners open or creation fails; the first failure stops it.
    if (options.tcp && (!sim->openListener(Channel::FeedbackPort, options.feedbackPort, error) ||
                        !sim->openListener(Channel::ConfigPort, options.configPort, error))) {
        return nullptr;
    }
    if (options.ptyPath) {
        // Who opens and closes the device marks the start and the end of a session (a fresh
        // login, the modem back in command mode). Without the watch the line still works.
        sim->deviceEvents_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        // The descriptor stays negative here, and later code checks for that before using it.
        if (sim->deviceEvents_.get() < 0) {
            notice("cannot watch the serial device (" + errnoText(errno) +
                   "); sessions are not told apart");
        }
        if (!sim->openSerialLine(error)) {
            return nullptr;
        }
    }
    return sim;
}

bool Simulator::openListener(Channel channel, std::uint16_t port, std::string& error) {
    const std::string where =
        options_.bindAddress + ":" + std::to_string(port) + " (" + channelName(channel) + ")";
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        error = "cannot create a socket for " + where + ": " + errnoText(errno);
        return false;
    }
    // SO_REUSEADDR lets a restarted simulator bind while old connections to the port linger.
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, options_.bindAddress.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.bindAddress;
        return false;
    }
    // getsockname reads back the bound port, so port 0 yields the port the kernel chose, and
    // readyLine() reports it.
    socklen_t size = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd.get(), 8) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = "cannot listen on " + where + ": " + errnoText(errno);
        return false;
    }
    listeners_.push_back(Listener{std::move(fd), channel, ntohs(address.sin_port)});
    return true;
}

bool Simulator::openSerialLine(std::string& error) {
    auto line = std::make_unique<SerialLine>();
    // A fresh pseudo-terminal each time gives each hang-up a new device name.
    line->master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    if (line->master.get() < 0 || !setNonBlocking(line->master.get()) ||
        ::grantpt(line->master.get()) != 0 || ::unlockpt(line->master.get()) != 0) {
        error = "cannot create a pseudo-terminal: " + errnoText(errno);
        return false;
    }
    std::array<char, 256> name{};
    if (::ptsname_r(line->master.get(), name.data(), name.size()) != 0) {
        error = "cannot name the pseudo-terminal: " + errnoText(errno);
        return false;
    }
    line->device = name.data();
    // The simulator keeps the device side open itself, so a client closing it does not hang up the
    // master side.
    line->holder.reset(::open(line->device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (line->holder.get() < 0) {
        error = "cannot open " + line->device + ": " + errnoText(errno);
        return false;
    }
    makeRaw(line->holder.get());
    // The link is made only once the device is open and raw. On any failure the current serial_
    // stays as it was.
    if (!linkDevice(line->device, error)) {
        return false;
    }
    if (deviceEvents_.get() >= 0) {
        line->watch = ::inotify_add_watch(deviceEvents_.get(), line->device.c_str(),
                                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    }
    // The old line's watch goes only after the new one is added; replacing serial_ then destroys
    // the old line.
    if (serial_ && serial_->watch >= 0) {
        ::inotify_rm_watch(deviceEvents_.get(), serial_->watch);
    }
    serial_ = std::move(line);
    startSerialSession();
    return true;
}

bool Simulator::linkDevice(const std::string& device, std::string& error) {
    const std::filesystem::path& link = *options_.ptyPath;
    struct stat st {};
    // A missing path is fine, but an existing path that is not a symbolic link is never
    // overwritten.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "refusing to replace " + link.string() + ": it is not a symbolic link";
        return false;
    }
    // A new link under a temporary name, renamed over the old one: whoever opens the path
    // finds either device, never nothing.
    std::filesystem::path temporary = link;
    // The process id keeps the temporary names of two simulators apart.
    temporary += ".kvxsim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(device.c_str(), temporary.c_str()) != 0) {
        error = "cannot create the link " + link.string() + ": " + errnoText(errno);
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot create the link " + link.string() + ": " + errnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void Simulator::removeLink() {
    if (!serial_ || !options_.ptyPath) {
        return;
    }
    // Only our own link goes; a path someone has pointed elsewhere meanwhile stays.
    if (linkTarget(*options_.ptyPath) == serial_->device) {
        ::unlink(options_.ptyPath->c_str());
    }
}

// Resets everything tied to one session: modem, protocol, output queue, login redaction, byte
// count, blocked state and any pending session end.
void Simulator::startSerialSession() {
    SerialLine& line = *serial_;
    if (options_.modem) {
        line.modem.emplace(options_.connectDelayMs, options_.dialOutcome);
    }
    line.protocol.emplace(Channel::Serial, memory_, protocolOptions_);
    line.output.emplace(options_.output, options_.seed);
    line.login = LoginLineRedactor();
    line.received = 0;
    line.blocked = false;
    line.overflowReported = false;
    line.sessionEndsAt.reset();
}

// Makes a new pseudo-terminal and points the link at it. If that fails, the loop stops with status
// 1.
bool Simulator::hangUpSerialLine() {
    std::string error;
    if (!openSerialLine(error)) {
        notice("cannot set the serial line up again: " + error);
        stopping_ = true;
        status_ = 1;
        return false;
    }
    notice("serial line hung up; " + options_.ptyPath->string() + " now leads to " +
           serial_->device);
    return true;
}

// Lists each listener with its actual bound port, in opening order, then the link path.
std::string Simulator::readyLine() const {
    std::string line = "kvxsim ready";
    for (const Listener& listener : listeners_) {
        line += listener.channel == Channel::FeedbackPort ? " feedback=" : " config=";
        line += options_.bindAddress + ":" + std::to_string(listener.port);
    }
    if (options_.ptyPath) {
        line += " pty=" + options_.ptyPath->string();
    }
    return line;
}

void Simulator::record(Direction direction, std::string_view bytes, LoginLineRedactor* login,
                       const std::vector<LoginWord>& words) {
    // After one failed write, the transcript is never written again.
    if (!transcript_ || transcriptFailed_) {
        return;
    }
    // The login line is redacted first, then every login word the protocol reported is replaced.
    std::string shown = login != nullptr ? login->redact(bytes) : std::string(bytes);
    for (const LoginWord& word : words) {
        shown = redactText(shown, word.text, word.shownAs);
    }
    if (!transcript_->record(now() - startTick_, direction, shown)) {
        transcriptFailed_ = true;
        notice("cannot write the transcript any more: " + errnoText(errno));
    }
}

void Simulator::reportNotices(EncoderProtocol& protocol) {
    for (const std::string& text : protocol.takeNotices()) {
        notice(text);
    }
}

void Simulator::pushAnswers(const std::vector<Answer>& answers, OutputStage& output,
                            bool& overflowReported, const std::string& where) {
    // All answers of one batch share one timestamp, and the overflow notice appears once per flag.
    const std::uint32_t t = now();
    for (const Answer& answer : answers) {
        if (!output.push(answer, t) && !overflowReported) {
            overflowReported = true;
            notice("nothing is read on the " + where + "; answers are dropped");
        }
    }
}

// Returns the smallest wait in clock milliseconds, or nullopt when nothing is pending. Blocked
// outputs are left out because POLLOUT wakes the loop for them.
std::optional<std::uint32_t> Simulator::nextDue(std::uint32_t t) const {
    std::optional<std::uint32_t> wait;
    const auto consider = [&wait](std::optional<std::uint32_t> due) {
        if (due && (!wait || *due < *wait)) {
            wait = due;
        }
    };
    if (serial_) {
        if (serial_->modem) {
            consider(serial_->modem->msUntilDue(t));
        }
        if (!serial_->blocked) {
            consider(serial_->output->msUntilDue(t));
        }
    }
    for (const auto& connection : connections_) {
        if (!connection->blocked) {
            consider(connection->output.msUntilDue(t));
        }
    }
    return wait;
}

bool Simulator::writeDue(int fd, bool socket, OutputStage& output, bool& blocked) {
    for (;;) {
        // t is taken once per write, so the pause that consumed() starts counts from that moment.
        const std::uint32_t t = now();
        const std::string_view bytes = output.due(t);
        if (bytes.empty()) {
            return true;
        }
        const ssize_t n = socket
                              ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                              : ::write(fd, bytes.data(), bytes.size());
        // Returns false only for an error other than EINTR or would-block, and the caller treats
        // that as the end of the line.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked = true;
                return true;
            }
            return false;
        }
        const auto written = static_cast<std::size_t>(n);
        // Only the bytes actually written reach the transcript.
        record(Direction::Sent, bytes.substr(0, written), nullptr);
        output.consumed(written, t);
        // A short write means the kernel buffer is full, so the loop waits for POLLOUT.
        if (written < bytes.size()) {
            blocked = true;
            return true;
        }
    }
}

void Simulator::serviceOutputs() {
    if (serial_) {
        // Modem answers due now are queued before writing, so they can go out in the same round.
        if (serial_->modem) {
            pushAnswers(serial_->modem->poll(now()), *serial_->output, serial_->overflowReported,
                        "serial line");
        }
        if (!serial_->blocked &&
            !writeDue(serial_->master.get(), false, *serial_->output, serial_->blocked)) {
            notice("the serial line refused a write: " + errnoText(errno));
            hangUpSerialLine();
        }
    }
    for (auto& connection : connections_) {
        if (!connection->blocked && !connection->closing &&
            !writeDue(connection->fd.get(), true, connection->output, connection->blocked)) {
            connection->closing = true;
        }
    }
}

void Simulator::dropClosedConnections() {
    // Erasing a connection closes its socket through its UniqueFd.
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& connection) {
        if (connection->closing) {
            notice("connection from " + connection->peer + " closed");
        }
        return connection->closing;
    });
}

void Simulator::acceptConnection(Listener& listener) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    UniqueFd fd(::accept4(listener.fd.get(), reinterpret_cast<sockaddr*>(&peer), &size,
                          SOCK_NONBLOCK | SOCK_CLOEXEC));
    // A failed accept is ignored; the loop tries again when the listener is next readable.
    if (fd.get() < 0) {
        return;
    }
    std::array<char, INET_ADDRSTRLEN> text{};
    ::inet_ntop(AF_INET, &peer.sin_addr, text.data(), text.size());
    const std::string who = std::string(text.data()) + ":" + std::to_string(ntohs(peer.sin_port));
    // Returning here closes the refused socket as fd goes out of scope.
    if (connections_.size() >= kMaxConnections) {
        notice("refused a connection from " + who + " on the " + channelName(listener.channel) +
               ": " + std::to_string(kMaxConnections) + " connections are open");
        return;
    }
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    notice("connection from " + who + " on the " + channelName(listener.channel));
    connections_.push_back(std::make_unique<Connection>(std::move(fd), listener.channel, who,
                                                        memory_, protocolOptions_, options_.output,
                                                        options_.seed));
}

void Simulator::readConnection(Connection& connection) {
    std::array<char, kReadSize> buffer{};
    const ssize_t n = ::recv(connection.fd.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // A result of 0 means the peer closed; any other error closes the connection too.
    if (n <= 0) {
        connection.closing = true;
        return;
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
    std::string_view taken = bytes;
    bool drop = false;
    if (options_.dropAfter) {
        // received never passes dropAfter, because taken is cut at the limit, so this subtraction
        // stays in range. With dropAfter 10, received 6 and an 8-byte chunk, left is 4: four bytes
        // reach the encoder and the connection closes. Hitting the limit exactly also drops the
        // connection.
        const std::uint64_t left = *options_.dropAfter - connection.received;
        if (bytes.size() >= left) {
            taken = bytes.substr(0, static_cast<std::size_t>(left));
            drop = true;
        }
    }
    connection.received += taken.size();
    // The encoder reads the chunk first, so that the transcript knows the login words it took.
    const std::vector<Answer> answers = connection.protocol.receive(taken);
    // The transcript still records the whole chunk, including bytes past the limit.
    record(Direction::Received, bytes, &connection.login, connection.protocol.takeLoginWords());
    pushAnswers(answers, connection.output, connection.overflowReported,
                channelName(connection.channel));
    reportNotices(connection.protocol);
    if (drop) {
        notice("dropping the connection from " + connection.peer + " after " +
               std::to_string(*options_.dropAfter) + " bytes (fault drop-after)");
        connection.closing = true;
    }
}

bool Simulator::readSerialLine() {
    std::array<char, kReadSize> buffer{};
    // Returns true only when bytes were handled.
    const ssize_t n = ::read(serial_->master.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return false;
    }
    // A read of 0 or a hard error counts as a hang-up and replaces the line.
    if (n <= 0) {
        notice("the serial line failed: " + std::string(n == 0 ? "end of data" : errnoText(errno)));
        hangUpSerialLine();
        return false;
    }
    handleSerialBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    return true;
}

void Simulator::handleSerialBytes(std::string_view bytes) {
    SerialLine& line = *serial_;
    // Recorded before the modem sees the bytes, and no login words are passed here.
    record(Direction::Received, bytes, &line.login);
    std::string_view taken = bytes;
    bool drop = false;
    if (options_.dropAfter) {
        const std::uint64_t left = *options_.dropAfter - line.received;
        if (bytes.size() >= left) {
            taken = bytes.substr(0, static_cast<std::size_t>(left));
            drop = true;
        }
    }
    line.received += taken.size();
    std::string forEncoder(taken);
    // The modem answers command-mode input itself and passes on only what the encoder should see,
    // which may be nothing.
    if (line.modem) {
        HayesModem::Step step = line.modem->receive(taken, now());
        pushAnswers(step.answers, *line.output, line.overflowReported, "serial line");
        forEncoder = std::move(step.forEncoder);
    }
    // Notices are gathered only when the encoder received bytes.
    if (!forEncoder.empty()) {
        pushAnswers(line.protocol->receive(forEncoder), *line.output, line.overflowReported,
                    "serial line");
        reportNotices(*line.protocol);
    }
    if (drop) {
        notice("hanging up the serial line after " + std::to_string(*options_.dropAfter) +
               " bytes (fault drop-after)");
        hangUpSerialLine();
    }
}

void Simulator::handleDeviceEvents() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(deviceEvents_.get(), buffer.data(), buffer.size());
    if (n <= 0) {
        return;
    }
    // Events vary in length: a header plus len name bytes. Each header is copied into an aligned
    // local before use.
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
        inotify_event event{};
        std::copy_n(buffer.data() + at, sizeof event, reinterpret_cast<char*>(&event));
        at += sizeof(inotify_event) + event.len;
        // On queue overflow, openings and closings were lost, so a new session starts.
        if ((event.mask & IN_Q_OVERFLOW) != 0 && serial_) {
            startSerialSession();
            continue;
        }
        if (!serial_ || event.wd != serial_->watch) {
            continue;
        }
        if ((event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) {
            // The session ends once what it wrote last has come through. The line is free
            // again: a real device forgets its exclusive mode at its last close, and this one is
            // never closed for good, as the simulator holds it open.
            notice("serial line closed");
            ::ioctl(serial_->holder.get(), TIOCNXCL);
            // The settle deadline uses the steady clock in real time, not the simulator clock.
            serial_->sessionEndsAt = std::chrono::steady_clock::now() + kSessionSettleTime;
        }
        if ((event.mask & IN_OPEN) != 0) {
            // A new session: whatever the line still held belongs to the one before.
            notice("serial line opened");
            // An open clears any pending session end, because startSerialSession() resets it.
            startSerialSession();
        }
    }
}

// Each round: end a settled session, write what is due, drop closed connections, poll, handle
// events, drop again, then accept.
int Simulator::run() {
    enum class Source { Signals, DeviceEvents, Serial, Listener, Connection };
    std::vector<pollfd> fds;
    std::vector<std::pair<Source, std::size_t>> sources;
    while (!stopping_) {
        if (serial_ && serial_->sessionEndsAt &&
            std::chrono::steady_clock::now() >= *serial_->sessionEndsAt) {
            startSerialSession();
        }
        serviceOutputs();
        dropClosedConnections();
        if (stopping_) {
            break;
        }

        fds.clear();
        sources.clear();
        const auto watch = [&](int fd, short events, Source source, std::size_t index) {
            fds.push_back(pollfd{fd, events, 0});
            sources.emplace_back(source, index);
        };
        watch(signals_.get(), POLLIN, Source::Signals, 0);
        if (deviceEvents_.get() >= 0) {
            watch(deviceEvents_.get(), POLLIN, Source::DeviceEvents, 0);
        }
        if (serial_) {
            // POLLOUT is requested only while blocked; an always-writable descriptor would
            // otherwise wake the loop without pause.
            watch(serial_->master.get(), serial_->blocked ? POLLIN | POLLOUT : POLLIN,
                  Source::Serial, 0);
        }
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            watch(listeners_[i].fd.get(), POLLIN, Source::Listener, i);
        }
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            watch(connections_[i]->fd.get(), connections_[i]->blocked ? POLLIN | POLLOUT : POLLIN,
                  Source::Connection, i);
        }

        std::optional<std::chrono::microseconds> wait;
        if (const auto due = nextDue(now())) {
            // Converts the simulator clock's milliseconds into real microseconds. With no due time
            // and no session end, ppoll waits without a timeout.
            wait = clock_.realDuration(*due);
        }
        if (serial_ && serial_->sessionEndsAt) {
            const auto left = std::chrono::ceil<std::chrono::microseconds>(
                *serial_->sessionEndsAt - std::chrono::steady_clock::now());
            // A session end that has already passed gives a zero wait.
            wait = std::max(std::chrono::microseconds(0), wait ? std::min(*wait, left) : left);
        }
        timespec timeout{};
        if (wait) {
            timeout.tv_sec = static_cast<time_t>(wait->count() / 1000000);
            timeout.tv_nsec = static_cast<long>((wait->count() % 1000000) * 1000);
        }
        // A null signal mask leaves the mask unchanged; stop signals arrive only through the
        // signalfd.
        const int ready = ::ppoll(fds.data(), fds.size(), wait ? &timeout : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            notice("waiting for events failed: " + errnoText(errno));
            status_ = 1;
            break;
        }

        // Openings and closings of the serial device first: a session's bytes then meet the
        // session they belong to.
        for (std::size_t i = 0; i < fds.size() && !stopping_; ++i) {
            const short revents = fds[i].revents;
            if (revents == 0) {
                continue;
            }
            const auto [source, index] = sources[i];
            if (source == Source::Signals) {
                signalfd_siginfo info{};
                // One signal is read per round, and that is enough to stop.
                if (::read(signals_.get(), &info, sizeof info) > 0) {
                    notice("stopping on signal " + std::to_string(info.ssi_signo));
                    stopping_ = true;
                }
            } else if (source == Source::DeviceEvents) {
                handleDeviceEvents();
            } else if (source == Source::Serial) {
                // The descriptor comparison catches a line replaced earlier in this round.
                if (!serial_ || fds[i].fd != serial_->master.get()) {
                    continue;  // the line was set up again meanwhile
                }
                if ((revents & POLLOUT) != 0) {
                    serial_->blocked = false;
                }
                // Pending input is read even when a hang-up is also flagged; the hang-up is
                // handled alone only when there is nothing to read.
                if ((revents & POLLIN) != 0) {
                    readSerialLine();
                } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    notice("the serial line hung up");
                    hangUpSerialLine();
                }
            } else if (source == Source::Connection) {
                // index stays valid because connections are erased and added only after this loop.
                Connection& connection = *connections_[index];
                if ((revents & POLLOUT) != 0) {
                    connection.blocked = false;
                }
                if ((revents & POLLIN) != 0) {
                    readConnection(connection);
                } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    connection.closing = true;
                }
            }
        }
        // New connections last, so that the indexes above stay valid while they are handled,
        // and after the closed ones have made room.
        dropClosedConnections();
        for (std::size_t i = 0; i < fds.size() && !stopping_; ++i) {
            if (sources[i].first == Source::Listener && (fds[i].revents & POLLIN) != 0) {
                acceptConnection(listeners_[sources[i].second]);
            }
        }
    }
    // A second removeLink() from the destructor does nothing, as the path no longer leads to the
    // device.
    removeLink();
    return status_;
}

}  // namespace kvx::sim
