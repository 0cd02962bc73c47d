#include "link/lan_retrieval.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/connection_dialog.h"
#include "link/session.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"
#include "ui/script.h"

namespace kvx {
namespace {

using ui::MessageAnswer;

// Clock milliseconds; at the test's time scale the whole table takes a quarter of a second.
constexpr double kTimeScale = 0.02;
constexpr std::uint32_t kLimitMs = 200000;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KVX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A listening socket on a free port of `address`; with `listening` false the port is taken but
// refuses connections.
int boundSocket(const char* address, bool listening, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        (listening && ::listen(fd, 4) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        ADD_FAILURE() << "socket on " << address << ": errno " << errno;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// The encoder's side of the LAN link, on loopback, run from the test's own thread between turns
// of the host's event loop. It listens on a feedback and a configuration port, keeps everything
// each connection receives, and answers request lines with the chunks a test gives it. A chunk
// goes out only once the configurator has read everything sent before, so every chunk arrives
// as one read, exactly as the test cut it.
class LoopbackEncoder {
  public:
    struct Connection {
        int fd = -1;
        bool configPort = false;
        std::string received;
        std::string partialLine;
        bool greeted = false;
        std::deque<std::string> outgoing;
        bool closeWhenSent = false;
    };

    explicit LoopbackEncoder(const char* address = "127.0.0.1", bool listening = true) {
        feedback_ = boundSocket(address, listening, feedbackPort_);
        config_ = boundSocket(address, listening, configPort_);
    }
    ~LoopbackEncoder() {
        for (const Connection& c : connections_) {
            if (c.fd >= 0) {
                ::close(c.fd);
            }
        }
        ::close(feedback_);
        ::close(config_);
    }
    LoopbackEncoder(const LoopbackEncoder&) = delete;
    LoopbackEncoder& operator=(const LoopbackEncoder&) = delete;

    std::uint16_t feedbackPort() const { return feedbackPort_; }
    std::uint16_t configPort() const { return configPort_; }

    // Sent when a connection's first line arrives.
    void greet(std::string chunk) { greeting_ = std::move(chunk); }
    // Sent each time `line` (without its CR LF) arrives.
    void answer(const std::string& line, std::vector<std::string> chunks) {
        answers_[line] = std::move(chunks);
    }
    // The connection is closed once the answer to `line` is out.
    void closeAfter(std::string line) { closeAfter_ = std::move(line); }

    const std::vector<Connection>& connections() const { return connections_; }

    // Accepts, reads, and sends at most one chunk, when `configuratorFd` has nothing unread.
    void pump(int configuratorFd) {
        accept(feedback_, false);
        accept(config_, true);
        for (Connection& c : connections_) {
            read(c);
        }
        int unread = 0;
        if (configuratorFd < 0 || ::ioctl(configuratorFd, FIONREAD, &unread) != 0 || unread > 0) {
            return;
        }
        for (Connection& c : connections_) {
            if (c.fd < 0 || c.outgoing.empty()) {
                continue;
            }
            const std::string& chunk = c.outgoing.front();
            EXPECT_EQ(::send(c.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(chunk.size()));
            c.outgoing.pop_front();
            if (c.outgoing.empty() && c.closeWhenSent) {
                ::close(c.fd);
                c.fd = -1;
            }
            return;
        }
    }

  private:
    void accept(int listener, bool configPort) {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            // The encoder's own answers go out at once, whatever is still unacknowledged.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            quickAck(fd);
            Connection c;
            c.fd = fd;
            c.configPort = configPort;
            connections_.push_back(std::move(c));
        }
    }

    // Acknowledges what arrives at once. A delayed acknowledgement would hold the
    // configurator's next request back (it waits for the acknowledgement before it sends a
    // small segment) for tens of real milliseconds: many ticks at the test's time scale.
    static void quickAck(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    void read(Connection& c) {
        while (c.fd >= 0) {
            quickAck(c.fd);
            char bytes[4096];
            const ssize_t n = ::recv(c.fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n <= 0) {
                if (n == 0) {
                    ::close(c.fd);
                    c.fd = -1;
                }
                return;
            }
            c.received.append(bytes, static_cast<std::size_t>(n));
            c.partialLine.append(bytes, static_cast<std::size_t>(n));
            for (std::size_t end; (end = c.partialLine.find('\n')) != std::string::npos;) {
                std::string line = c.partialLine.substr(0, end);
                c.partialLine.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                onLine(c, line);
            }
        }
    }

    void onLine(Connection& c, const std::string& line) {
        if (!c.greeted) {
            c.greeted = true;
            if (!greeting_.empty()) {
                c.outgoing.push_back(greeting_);
            }
        }
        if (const auto it = answers_.find(line); it != answers_.end()) {
            c.outgoing.insert(c.outgoing.end(), it->second.begin(), it->second.end());
        }
        if (line == closeAfter_) {
            c.closeWhenSent = true;
        }
    }

    int feedback_ = -1;
    int config_ = -1;
    std::uint16_t feedbackPort_ = 0;
    std::uint16_t configPort_ = 0;
    std::string greeting_;
    std::map<std::string, std::vector<std::string>> answers_;
    std::string closeAfter_ = "\x01";
    std::vector<Connection> connections_;
};

std::string hostName() {
    std::array<char, 50> name{};
    ::gethostname(name.data(), name.size());
    name.back() = '\0';
    return name.data();
}

// The LAN1 request repeated until the attempt is given up: 21 loops, with "Login" sent on each
// tick while the loop counter stands at 10.
std::string unansweredLan1Loops() {
    std::string lines;
    for (int loop = 0; loop < 10; ++loop) {
        lines += "LAN1\r\n*\r\nEndLAN1\r\n";
    }
    lines += "Login\r\nLAN1\r\nLogin\r\n*\r\nLogin\r\nEndLAN1\r\n";
    for (int loop = 0; loop < 10; ++loop) {
        lines += "LAN1\r\n*\r\nEndLAN1\r\n";
    }
    return lines;
}

std::string requests(std::size_t from, std::size_t to) {
    std::string lines;
    for (std::size_t i = from; i <= to; ++i) {
        lines += LanRequestTable[i];
    }
    return lines;
}

const std::string kCleared = "<cleared>";

// The real dialog, counting the socket notifications it gets.
class CountingDialog final : public ConnectionDialog {
  public:
    using ConnectionDialog::ConnectionDialog;
    void onSocket(int fd, unsigned events) override {
        ++socketNotifications;
        ConnectionDialog::onSocket(fd, events);
    }
    int socketNotifications = 0;
};

// A ConnectionDialog on a headless host with a scaled steady clock, its LAN settings pointing at
// a loopback encoder. The progress list's history (lines added, and each clearing) is kept.
class LanRetrievalTest : public ::testing::Test {
  protected:
    LanRetrievalTest() : clock_(kTimeScale), host_(clock_, out_) {}

    // varlon.ini with the address and the ports of `encoder`; `ip` empty leaves ip1-ip4 out.
    void start(LoopbackEncoder& encoder, std::vector<std::string> ip = {"127", "0", "0", "1"}) {
        std::string ini = "[varlon]\r\n";
        for (std::size_t i = 0; i < ip.size(); ++i) {
            ini += "ip" + std::to_string(i + 1) + "=" + ip[i] + "\r\n";
        }
        ini += "feedbackport=" + std::to_string(encoder.feedbackPort()) + "\r\n";
        ini += "configport=" + std::to_string(encoder.configPort()) + "\r\n";
        dir_.write("varlon.ini", ini);
        encoder_ = &encoder;
        session_ = std::make_unique<Session>(clock_, dir_.path());
        dialog_ = std::make_unique<CountingDialog>(*session_);
        host_.showModeless(*dialog_);
        dialog_->form().setObserver([this](std::string_view id) {
            if (id == "progress") {
                recordProgress();
            }
        });
    }

    void pressLan() { host_.click(*dialog_, "lan"); }

    int configuratorFd() {
        auto* socket = dynamic_cast<TcpClientSocket*>(session_->link.tcpSocket());
        return socket != nullptr ? socket->fd() : -1;
    }

    bool runUntil(const std::function<bool()>& done, std::uint32_t limitMs = kLimitMs) {
        return host_.runUntil(
            [&] {
                encoder_->pump(configuratorFd());
                return done();
            },
            limitMs);
    }
    // Runs on for `ms` clock milliseconds.
    void runFor(std::uint32_t ms) {
        runUntil([] { return false; }, ms);
    }

    // Neither port can be reached: each attempt shows "Socket Error" and why, and is given up
    // at once rather than waited out; the box says "Socket Error", the list what each port gave.
    void expectSocketErrors(const std::string& address, const std::string& reason) {
        host_.queueAnswer(MessageAnswer::Yes);
        const std::uint32_t pressed = clock_.tickCount();
        pressLan();
        ASSERT_TRUE(runUntil([&] { return host_.messages().size() == 2; }));
        EXPECT_LT(clock_.tickCount() - pressed, 2000u);
        const std::string feedback = "Cannot connect to " + address + ":" +
                                     std::to_string(encoder_->feedbackPort()) + ": " + reason;
        const std::string config = "Cannot connect to " + address + ":" +
                                   std::to_string(encoder_->configPort()) + ": " + reason;
        const std::vector<std::string> expected = {"TCP/IP sockets (POSIX)",
                                                   "Ready",
                                                   hostName(),
                                                   kCleared,
                                                   "Socket Error",
                                                   feedback,
                                                   "TCP/IP sockets (POSIX)",
                                                   "Ready",
                                                   hostName(),
                                                   kCleared,
                                                   "Socket Error",
                                                   config,
                                                   kCleared,
                                                   feedback,
                                                   config,
                                                   "Configuration Aborted - Select New method"};
        EXPECT_EQ(history_, expected);
        EXPECT_EQ(host_.messages()[1].text, "Socket Error");
        EXPECT_EQ(host_.messages()[1].caption, "Error");
        EXPECT_FALSE(dialog_->busy());
        EXPECT_TRUE(dialog_->form().enabled("lan"));
    }

    bool finished() const { return dialog_->ended(); }
    const std::vector<std::string>& progress() const { return dialog_->form().items("progress"); }
    bool showsProgress(const std::string& line) const {
        const auto& items = progress();
        return std::find(items.begin(), items.end(), line) != items.end();
    }

    SteadyClock clock_;
    std::ostringstream out_;
    ui::HeadlessHost host_;
    test::TempDir dir_;
    LoopbackEncoder* encoder_ = nullptr;
    std::unique_ptr<Session> session_;
    std::unique_ptr<CountingDialog> dialog_;
    std::vector<std::string> history_;

  private:
    void recordProgress() {
        const auto& items = progress();
        if (items.empty() && !shown_.empty()) {
            history_.push_back(kCleared);
        } else if (items.size() > shown_.size()) {
            history_.insert(history_.end(), items.begin() + static_cast<long>(shown_.size()),
                            items.end());
        }
        shown_ = items;
    }
    std::vector<std::string> shown_;
};

// The sources the table leaves out, each with a baud rate of its own.
const std::vector<std::pair<std::string, std::string>> kFollowUpBauds = {{"PORTA", "1200"},
                                                                         {"PORTB", "2400"},
                                                                         {"PORTC", "4800"},
                                                                         {"MODEM", "19200"},
                                                                         {"TTX645", "38400"}};

// An encoder that answers every request of the table.
void answerEverything(LoopbackEncoder& encoder) {
    encoder.greet("Kelvra Corporation KVX5 VBI Encoder\r\n");
    encoder.answer("EndLAN1", {fixture("lan1.txt")});
    for (int n = 2; n <= 8; ++n) {
        const std::string name = "LAN" + std::to_string(n);
        encoder.answer("End" + name, {name + "\r\n*\r\npriority=" + std::to_string(n) + "\r\nEnd" +
                                      name + "\r\n"});
    }
    encoder.answer("EndBTEST", {"BTEST\r\n*\r\nbaud=19200\r\nEndBTEST\r\n"});
    // Enables NDBS, NABRIDGE, CAP, WDBS, WINK, UNI and VITC: not JTTX, not WDBS2.
    encoder.answer("EndSTATIC", {fixture("static_kvx5_lan.txt")});
    for (const char* module : {"VITC", "NDBS", "WDBS", "WDBS2", "WINK", "JTTX"}) {
        const std::string name = module;
        encoder.answer("End" + name, {"\r\n" + name + "\r\n*\r\nmode=" + name + "-mode\r\n\r\nEnd" +
                                      name + "\r\n"});
    }
    encoder.answer("EndUNI", {fixture("uni.txt")});
    encoder.answer("EndCAP", {fixture("module_cap.txt")});
    encoder.answer("EndKVX", {fixture("kvx_general.txt")});
    // After the table: the bridge (enabled; Brandel is not) and the sources it leaves out.
    encoder.answer(
        "EndNABRIDGE",
        {"\r\nNABRIDGE\r\n*\r\ncapturePA=1A0\r\ncapturemode=0x2\r\n\r\nEndNABRIDGE\r\n"});
    for (const auto& [name, baud] : kFollowUpBauds) {
        encoder.answer("End" + name, {name + "\r\n*\r\nbaud=" + baud + "\r\nEnd" + name + "\r\n"});
    }
}

// The requests after the table on that encoder: the bridge, no Brandel, the other sources.
std::string followUps() {
    std::string lines = "Setup\r\n\r\nNABRIDGE\r\n*\r\n\r\nEndNABRIDGE\r\n";
    for (const char* source : {"PORTA", "PORTB", "PORTC", "MODEM", "TTX645"}) {
        const std::string name = source;
        lines += name + "\r\n*\r\nEnd" + name + "\r\n";
    }
    return lines + "EndSetup\r\n";
}

TEST_F(LanRetrievalTest, RetrievesEveryBlockInTableOrderAndCloses) {
    LoopbackEncoder encoder;
    answerEverything(encoder);
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return finished(); }));
    encoder.pump(-1);

    EXPECT_EQ(dialog_->result(), ConnectionDialog::kConnected);
    ASSERT_EQ(host_.messages().size(), 1u);
    EXPECT_EQ(host_.messages()[0].text, "Configure using IP: 127.0.0.1 ?");
    EXPECT_EQ(host_.messages()[0].caption, "Connect");
    EXPECT_EQ(host_.messages()[0].buttons, ui::MessageButtons::YesNo);

    // The answer to LAN1 comes after its end marker, so the LAN1 request goes out twice.
    ASSERT_EQ(encoder.connections().size(), 1u);
    EXPECT_FALSE(encoder.connections()[0].configPort);
    EXPECT_EQ(encoder.connections()[0].received,
              "Setup\r\n" + requests(0, 7) + requests(5, kLanRequestCount - 1) + followUps());

    EXPECT_EQ(progress(),
              (std::vector<std::string>{
                  "Connected to Encoder", "Retrieving Encoder Parameters:", "General KVX ",
                  "LAN Port Settings", "LAN Port Settings", "VITC Settings", "NABTS Settings",
                  "WST  Settings", "WINK Settings", "Universal Settings", "Caption Settings",
                  "Bridge Parameters", "Serial Port Streams"}));
    EXPECT_TRUE(session_->retrieval.complete()) << session_->retrieval.describe();

    const Parameters& params = session_->params;
    EXPECT_EQ(streamSettingsFor(params, DataSource::LAN1).baud, "9600");
    for (int n = 2; n <= 8; ++n) {
        EXPECT_EQ(streamSettingsFor(params, DataSource::LAN1 + n - 1).priority, n);
    }
    EXPECT_EQ(streamSettingsFor(params, DataSource::BTEST).baud, "19200");
    EXPECT_EQ(params.encoder.encoderType, "KVX5 Multi-Stream VBI Encoder (LAN)");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::VITC)->mode, "VITC-mode");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::NDBS)->mode, "NDBS-mode");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->mode, "WINK-mode");
    // The enabled modules of STATIC close the JTTX and WDBS2 rows; the WDBS2 answer is not
    // taken for WDBS either.
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WDBS)->mode, "WDBS-mode");
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::WDBS2)->mode.empty());
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::JTTX)->mode.empty());
    EXPECT_EQ(params.universal.numberwaves, 2);
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::CAP)->text_str1, "http://www.kelvra.com/");
    EXPECT_EQ(params.encoder.ipnum, "192.168.10.31");
    EXPECT_EQ(params.programEncType, 1);
    EXPECT_EQ(params.bridge.capturemode, 2);
    for (int source = DataSource::PORTA; source <= DataSource::TTX645; ++source) {
        EXPECT_EQ(streamSettingsFor(params, source).baud,
                  kFollowUpBauds[static_cast<std::size_t>(source - DataSource::PORTA)].second);
    }
}

// A block asked for after the table that never comes makes the retrieval incomplete: its record
// holds no value of the encoder's, and no save may send it.
TEST_F(LanRetrievalTest, AFollowUpBlockThatNeverComesLeavesTheRetrievalIncomplete) {
    LoopbackEncoder encoder;
    answerEverything(encoder);
    encoder.answer("EndPORTB", {"PORTB\r\n*\r\nbaud=1200\r\n"});  // no end line
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return finished(); }));
    encoder.pump(-1);

    EXPECT_EQ(dialog_->result(), ConnectionDialog::kConnected);
    EXPECT_FALSE(session_->retrieval.complete());
    EXPECT_FALSE(session_->retrieval.received("PORTB"));
    EXPECT_TRUE(session_->retrieval.received("PORTC"));
    EXPECT_EQ(session_->retrieval.describe(), "PORTB");
}

// TCP delivers bytes, not the encoder's writes: every answer is taken from the stream once its
// end line is in, however the reads cut it.
TEST_F(LanRetrievalTest, AnswersAreTakenFromTheStreamWhateverTheReads) {
    LoopbackEncoder encoder;
    encoder.greet("Kelvra Corporation KVX5 VBI Encoder\r\n");
    // A block in two chunks: the second carries the end marker.
    encoder.answer("EndLAN1", {"LAN1\r\n*\r\npriority=1\r\n", "baud=9600\r\nEndLAN1\r\n"});
    // The end of LAN2 and all of LAN3 in one chunk.
    encoder.answer("EndLAN2",
                   {"LAN2\r\n*\r\npriority=2\r\n", "EndLAN2\r\nLAN3\r\npriority=3\r\nEndLAN3\r\n"});
    // An answer without a first line of its own.
    encoder.answer("EndLAN6", {"priority=6\r\nEndLAN6\r\n"});
    encoder.answer("EndLAN7", {"LAN7\r\npriority=7\r\nEndLAN7\r\n"});
    // Before STATIC every module row is open.
    encoder.answer("EndBTEST", {"\r\nJTTX\r\nmode=early\r\n\r\nEndJTTX\r\n"});
    encoder.answer("EndSTATIC", {"STATIC\r\nmodulesEnabled=0x0090\r\nEndSTATIC\r\n"});
    // After it only WINK (0x80) and CAP (0x10) are.
    encoder.answer("EndJTTX", {"\r\nJTTX\r\nmode=late\r\n\r\nEndJTTX\r\n"});
    // Last, a WINK answer cut inside, its end in one read with the whole CAP answer.
    encoder.answer("EndCAP", {"\r\nWINK\r\nmode=wink\r\n",
                              "\r\nEndWINK\r\n\r\nCAP\r\nmode=cap\r\n\r\nEndCAP\r\n"});
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return finished(); }));

    const Parameters& params = session_->params;
    const auto priority = [&](int source) { return streamSettingsFor(params, source).priority; };
    EXPECT_EQ(priority(DataSource::LAN1), 1);
    EXPECT_EQ(streamSettingsFor(params, DataSource::LAN1).baud, "9600");
    EXPECT_EQ(priority(DataSource::LAN2), 2);
    EXPECT_EQ(priority(DataSource::LAN3), 3);
    EXPECT_EQ(priority(DataSource::LAN6), 6);
    EXPECT_EQ(priority(DataSource::LAN7), 7);
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::JTTX)->mode, "early");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::CAP)->mode, "cap");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->mode, "wink");
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              "Connected to Encoder", "Retrieving Encoder Parameters:",
                              "General KVX ", "LAN Port Settings", "LAN Port Settings",
                              "Japanese Teletext Settings", "WINK Settings", "Caption Settings"}));
}

// modulesEnabled without "0x" is decimal, a leading zero included: "0144" is 144 (WINK 0x80 and
// CAP 0x10), not octal 100 (BRDL 0x40, WDBS 0x20 and the bridge 0x04, which opens NDBS).
TEST_F(LanRetrievalTest, ModuleFlagsWithoutHexPrefixAreDecimal) {
    LoopbackEncoder encoder;
    encoder.greet("Kelvra Corporation KVX5 VBI Encoder\r\n");
    encoder.answer("EndLAN1", {"LAN1\r\n*\r\npriority=1\r\nEndLAN1\r\n"});
    encoder.answer("EndSTATIC", {"STATIC\r\nmodulesEnabled=0144\r\nEndSTATIC\r\n"});
    for (const char* module : {"NDBS", "WDBS", "WINK"}) {
        const std::string name = module;
        encoder.answer("End" + name, {"\r\n" + name + "\r\n*\r\nmode=" + name + "-mode\r\n\r\nEnd" +
                                      name + "\r\n"});
    }
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return finished(); }));

    const Parameters& params = session_->params;
    EXPECT_EQ(params.encoder.modulesEnabled, "0144");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->mode, "WINK-mode");
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::WDBS)->mode.empty());
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::NDBS)->mode.empty());
    EXPECT_TRUE(showsProgress("WINK Settings"));
    EXPECT_FALSE(showsProgress("WST  Settings"));
    EXPECT_FALSE(showsProgress("NABTS Settings"));
}

TEST_F(LanRetrievalTest, OlderEncoderAskingForALoginEndsWithTheButtonsInert) {
    LoopbackEncoder encoder;
    encoder.greet("\r\nLogin: ");
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(
        runUntil([&] { return showsProgress("Configuration Aborted - Get old Setup Software"); }));
    const std::vector<std::string> lines = {"Error the encoder has an older revision ",
                                            "Use setup software oldkvx32",
                                            "Configuration Aborted - Get old Setup Software"};
    EXPECT_EQ(progress(), lines);
    EXPECT_TRUE(dialog_->busy());
    // The method buttons can do nothing more, and show it.
    for (const char* button : {"lan", "modem", "serialPort"}) {
        EXPECT_FALSE(dialog_->form().enabled(button)) << button;
    }

    // The timer has stopped before its first request, and LAN does nothing more.
    pressLan();
    runFor(2000);
    encoder.pump(-1);
    EXPECT_FALSE(finished());
    EXPECT_EQ(progress(), lines);
    EXPECT_EQ(host_.messages().size(), 1u);
    ASSERT_EQ(encoder.connections().size(), 1u);
    EXPECT_EQ(encoder.connections()[0].received, "Setup\r\n");
}

TEST_F(LanRetrievalTest, SilentEncoderIsRetriedOnTheConfigPortThenTimesOut) {
    LoopbackEncoder encoder;
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return host_.messages().size() == 2; }));
    encoder.pump(-1);

    // The second attempt goes to the configuration port with a login, without asking.
    ASSERT_EQ(encoder.connections().size(), 2u);
    EXPECT_FALSE(encoder.connections()[0].configPort);
    EXPECT_EQ(encoder.connections()[0].received,
              "Setup\r\n" + requests(0, 4) + unansweredLan1Loops());
    EXPECT_LT(encoder.connections()[0].fd, 0) << "the first connection is closed";
    EXPECT_TRUE(encoder.connections()[1].configPort);
    EXPECT_EQ(encoder.connections()[1].received, "Login\r\n" + unansweredLan1Loops());

    ASSERT_EQ(host_.messages().size(), 2u);
    EXPECT_EQ(host_.messages()[0].text, "Configure using IP: 127.0.0.1 ?");
    EXPECT_EQ(host_.messages()[1].text, "Request timed out");
    EXPECT_EQ(host_.messages()[1].caption, "Error");
    EXPECT_EQ(host_.messages()[1].icon, ui::MessageIcon::Error);
    // Each attempt says where it got no answer and how long it waited: 5 set-up ticks and 21
    // loops of the LAN1 request, then the 21 loops on the configuration port.
    const std::string feedback =
        "No answer from 127.0.0.1:" + std::to_string(encoder.feedbackPort()) + " within 14 s";
    const std::string config =
        "No answer from 127.0.0.1:" + std::to_string(encoder.configPort()) + " within 13 s";
    const std::vector<std::string> setUpLines = {"TCP/IP sockets (POSIX)", "Ready", hostName()};
    std::vector<std::string> expected = setUpLines;
    expected.push_back(feedback);
    expected.insert(expected.end(), setUpLines.begin(), setUpLines.end());
    expected.insert(expected.end(), {config, kCleared, feedback, config,
                                     "Configuration Aborted - Select New method"});
    EXPECT_EQ(history_, expected);

    // The attempt counter is not reset: a further press asks again, tries the feedback port
    // once and gives up after one attempt.
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return host_.messages().size() == 4; }));
    runFor(1000);
    encoder.pump(-1);
    EXPECT_EQ(host_.messages()[2].text, "Configure using IP: 127.0.0.1 ?");
    EXPECT_EQ(host_.messages()[3].text, "Request timed out");
    ASSERT_EQ(encoder.connections().size(), 3u);
    EXPECT_FALSE(encoder.connections()[2].configPort);
    EXPECT_EQ(encoder.connections()[2].received, "Setup\r\n" + unansweredLan1Loops());
    EXPECT_FALSE(dialog_->busy());
    EXPECT_FALSE(finished());
}

TEST_F(LanRetrievalTest, RefusedConnectionSaysSoForEachPortAtOnce) {
    // Nobody listens: the refusal comes once the connect has run.
    LoopbackEncoder closed("127.0.0.1", false);
    start(closed);
    expectSocketErrors("127.0.0.1", "Connection refused");
}

TEST_F(LanRetrievalTest, AddressThatIsNoneSaysSoForEachPortAtOnce) {
    // The connect fails at once.
    LoopbackEncoder closed("127.0.0.1", false);
    start(closed, {"127", "0", "0", "300"});
    expectSocketErrors("127.0.0.300",
                       "not an IPv4 address (ip1 to ip4 each take a number from 0 to 255)");
}

TEST_F(LanRetrievalTest, AddressOctetsAreReadAsNumbers) {
    // Every address 127.x.y.z is this machine.
    LoopbackEncoder encoder("127.0.0.7");
    start(encoder, {"127", "abc", "000", "007"});
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] {
        return !encoder.connections().empty() &&
               encoder.connections()[0].received.rfind("Setup\r\n", 0) == 0;
    }));
    EXPECT_EQ(host_.messages()[0].text, "Configure using IP: 127.abc.000.007 ?");
}

// Without any address in varlon.ini there is none to confirm: LAN opens the address dialog with
// empty fields, and Abort ends the attempt with nothing written and nothing tried.
TEST_F(LanRetrievalTest, WithoutAnAddressLanAsksForOne) {
    LoopbackEncoder encoder;
    start(encoder, {});
    std::string error;
    const auto script = ui::Script::parse(
        "click @lan\n"
        "expect dialog \"LAN Configuration Address\"\n"
        "expect text @ip1 \"\"\n"
        "expect text @ip4 \"\"\n"
        "click @abort\n"
        "expect progress \"Configuration Aborted - Select New method\"\n",
        "abort.txt", error);
    ASSERT_TRUE(script) << error;
    ui::ScriptRunner runner(*script, host_, out_);
    host_.setScript(&runner);
    runFor(kLimitMs);
    host_.setScript(nullptr);

    EXPECT_EQ(runner.exitCode(), 0) << out_.str();
    EXPECT_TRUE(runner.finished());
    EXPECT_EQ(progress(), (std::vector<std::string>{"Configuration Aborted - Select New method"}));
    EXPECT_FALSE(dialog_->busy());
    EXPECT_TRUE(encoder.connections().empty());
    EXPECT_TRUE(host_.messages().empty());
    for (const char* key : {"ip1", "ip2", "ip3", "ip4"}) {
        EXPECT_EQ(session_->settings.read(key, "<missing>", 10), "<missing>") << key;
    }
}

// varlon.ini cannot be written (a directory stands in its place): after one warning, the address
// typed into the address dialog is the one connected to.
TEST_F(LanRetrievalTest, TypedAddressIsUsedWhenVarlonIniCannotKeepIt) {
    LoopbackEncoder encoder("127.0.0.9");
    start(encoder, {});
    const std::filesystem::path ini = dir_.path() / "varlon.ini";
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    // The run keeps the encoder's ports although the file refuses them.
    EXPECT_FALSE(session_->settings.write("feedbackport", std::to_string(encoder.feedbackPort())));
    EXPECT_FALSE(session_->settings.write("configport", std::to_string(encoder.configPort())));
    std::string error;
    const auto script = ui::Script::parse(
        "answer ok \"Cannot save the connection settings to\"\n"
        "click @lan\n"
        "expect dialog \"LAN Configuration Address\"\n"
        "type @ip1 \"127\"\n"
        "type @ip2 \"0\"\n"
        "type @ip3 \"0\"\n"
        "type @ip4 \"9\"\n"
        "click @ok\n",
        "unwritable.txt", error);
    ASSERT_TRUE(script) << error;
    ui::ScriptRunner runner(*script, host_, out_);
    host_.setScript(&runner);
    ASSERT_TRUE(runUntil([&] {
        return !encoder.connections().empty() &&
               encoder.connections()[0].received.rfind("Setup\r\n", 0) == 0;
    })) << out_.str();
    host_.setScript(nullptr);

    EXPECT_EQ(runner.exitCode(), 0) << out_.str();
    ASSERT_EQ(host_.messages().size(), 1u);
    EXPECT_EQ(host_.messages()[0].caption, "Warning");
    EXPECT_EQ(host_.messages()[0].text, "Cannot save the connection settings to " + ini.string() +
                                            ": Is a directory. They are used for this run only.");
    EXPECT_TRUE(std::filesystem::is_directory(ini));
}

TEST_F(LanRetrievalTest, EncoderClosingMidwayStillEndsAtTheEndOfTheTable) {
    LoopbackEncoder encoder;
    answerEverything(encoder);
    encoder.closeAfter("EndSTATIC");
    start(encoder);
    host_.queueAnswer(MessageAnswer::Yes);
    pressLan();
    ASSERT_TRUE(runUntil([&] { return finished(); }));

    EXPECT_EQ(dialog_->result(), ConnectionDialog::kConnected);
    // The closed socket is no longer watched: a handful of notifications, not one per turn.
    EXPECT_LT(dialog_->socketNotifications, 100);
    const Parameters& params = session_->params;
    EXPECT_EQ(streamSettingsFor(params, DataSource::LAN1).baud, "9600");
    EXPECT_EQ(params.encoder.encoderType, "KVX5 Multi-Stream VBI Encoder (LAN)");
    EXPECT_TRUE(moduleSettingsFor(params, ModuleKind::VITC)->mode.empty());
    EXPECT_TRUE(params.encoder.ipnum.empty());
}

}  // namespace
}  // namespace kvx
