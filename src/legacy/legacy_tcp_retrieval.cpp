#include "legacy/legacy_tcp_retrieval.h"

#include <algorithm>
#include <optional>

#include "legacy/command_answers.h"
#include "link/receive_buffer.h"
#include "link/session.h"
#include "protocol/conversions.h"

namespace kvx::legacy {

namespace {

constexpr std::string_view kPortKey = "tcpport";
constexpr std::size_t kPortBuffer = 6;
constexpr std::string_view kDefaultPort = "1080";

// The encoder's login over TCP. The name and the password are the encoder's own unless varlon.ini
// holds others; neither is ever written back or shown.
constexpr std::string_view kUserKey = "tcpUser";
constexpr std::string_view kDefaultUser = "zuf";
constexpr std::string_view kPasswordKey = "tcpPassword";
constexpr std::string_view kDefaultPassword = "maqet";
constexpr std::size_t kUserBuffer = 100;
constexpr std::size_t kPasswordBuffer = 256;

// The login name and the password go out as they are, and the trace shows neither.
void sendSecret(EncoderLink& link, const std::string& text) {
    link.keepSecret(text);
    link.SendText(text);
}

// The steps of the tick table.
constexpr int kLoginStep = 0;
constexpr int kUserStep = 1;
constexpr int kPasswordStep = 2;
constexpr int kStatusRequestStep = 3;
constexpr int kFirstGreetingStep = 4;
constexpr int kLastGreetingStep = 7;
constexpr int kLan1Step = 8;
constexpr int kCheckStep = 9;
constexpr int kFirstRequestStep = 10;
// The encoder has this many ticks to greet before the attempt goes on regardless.
constexpr int kGreetingTicks = 10;
// Ticks without LAN1's address: on the tenth "?LAN1" goes once more, the fifteenth ends the
// attempt.
constexpr int kLan1RepeatTick = 10;
constexpr int kLan1LastTick = 15;
// After the last request, the ticks an answer still on its way is waited for at most.
constexpr int kGraceTicks = 10;

// Of what the encoder sends during the login, this much is kept to tell how far the login came.
constexpr std::size_t kLoginTextKept = 1024;

// What is received and not yet taken is kept up to this many characters (a few answers' worth);
// an answer is parsed as far as the receive buffer holds it.
constexpr std::size_t kPendingLimit = 8 * ReceiveBuffer::kSize;

// Steps 10 to 23, one request per tick.
constexpr std::array<std::string_view, 14> kRequests{
    "&WDBS2", "&WDBS", "&JTTX", "&CAP",  "&WINK", "?LAN3",  "?LAN2",
    "?LAN4",  "?LAN5", "?LAN6", "?LAN7", "?LAN8", "?BTEST", "&KVX3",
};

// The modules and ports those requests and the first ones ("?LAN1", "&NDBS") ask for.
constexpr std::array<LegacyModule, 6> kAskedModules{LegacyModule::NDBS, LegacyModule::WDBS2,
                                                    LegacyModule::WDBS, LegacyModule::JTTX,
                                                    LegacyModule::CAP,  LegacyModule::WINK};
constexpr std::array<std::size_t, 9> kAskedPorts{0, 1, 2, 3, 4, 5, 6, 7, kBtest};

// After them, one per tick, the records that saving writes back and the table above leaves
// out, in the order the serial line asks for them: the bridge, Brandel and the Universal
// inserter while the encoder has them enabled, then the serial ports, the modem and the TTX645
// input. Without them a save would write those records back empty.
struct LaterRequest {
    std::string_view word;
    AnswerName name;
};
constexpr std::array<LaterRequest, 8> kLaterRequests{{
    {"&NABRIDGE", AnswerName::bridge()},
    {"&BRDL", AnswerName::ofModule(LegacyModule::BRDL)},
    {"&UIP", AnswerName::ofModule(LegacyModule::UIP)},
    {"?PORTA", AnswerName::ofPort(kPortA)},
    {"?PORTB", AnswerName::ofPort(kPortA + 1)},
    {"?PORTC", AnswerName::ofPort(kPortA + 2)},
    {"?MODEM", AnswerName::ofPort(kModem)},
    {"?TTX645", AnswerName::ofPort(kTtx645)},
}};

// The name the retrieval report knows a record by, as the serial line's retrieval and the save
// name it; empty for what is no record.
std::string_view reportName(const AnswerName& name) {
    switch (name.kind) {
        case AnswerName::Kind::Status:
            return RetrievalReport::kIdentity;
        case AnswerName::Kind::General:
            return "KVX3";
        case AnswerName::Kind::Module:
            return moduleGenerals[*moduleGeneralIndex(name.module)].keyword;
        case AnswerName::Kind::Bridge:
            return "NABRIDGE";
        case AnswerName::Kind::Port:
            return portNames[name.port];
        default:
            return {};
    }
}

// The progress step an answer shows, as the serial line's retrieval shows it; 0 for none.
int progressStep(const AnswerName& name) {
    switch (name.kind) {
        case AnswerName::Kind::Status:
            return kLoggedInStep;
        case AnswerName::Kind::General:
            return kGeneralStep;
        case AnswerName::Kind::Module:
            return legacyModuleStep(name.module);
        case AnswerName::Kind::Bridge:
            return legacyModuleStep(LegacyModule::NABRIDGE);
        case AnswerName::Kind::Port:
            return kFirstPortStep + static_cast<int>(name.port);
        default:
            return 0;
    }
}

// Whether the encoder has the module or the bridge an answer names enabled: the answer to one it
// has not is the prompt alone, and not one the records wait for.
bool enabledFor(const LegacyStatus& status, const AnswerName& name) {
    const std::uint32_t enabled = enabledModules(status);
    switch (name.kind) {
        case AnswerName::Kind::Module:
            return (enabled & generalEnableBits(name.module)) != 0;
        case AnswerName::Kind::Bridge:
            return (enabled & legacyBit(LegacyModule::NABRIDGE)) != 0;
        default:
            return true;
    }
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Whether a prompt that comes alone can be the end of an answer taken without it: not when each
// names a different record.
bool sameAnswer(std::string_view unprompted, std::string_view prompt) {
    const AnswerName earlier = nameOfAnswer(unprompted, true);
    const AnswerName named = nameOfAnswer(prompt, false);
    return earlier.kind == AnswerName::Kind::None || named.kind == AnswerName::Kind::None ||
           earlier == named;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

LegacyTcpRetrieval::LegacyTcpRetrieval(LanRetrievalOwner& owner, Session& session,
                                       LegacyRecords& records)
    : owner_(owner), session_(session), records_(records), socket_(owner, session.link) {}

bool LegacyTcpRetrieval::announceSockets() {
    return kvx::announceSockets(owner_);
}

std::array<std::string, 4> LegacyTcpRetrieval::readAddressKeys() {
    return kvx::readAddressKeys(session_.settings);
}

void LegacyTcpRetrieval::connect() {
    const std::string address = kvx::dottedAddress(session_.settings);
    std::string portSetting = session_.settings.read(kPortKey, "error", kPortBuffer);
    if (contains(portSetting, "err")) {
        portSetting = kDefaultPort;
        session_.settings.write(kPortKey, kDefaultPort);
    }
    // Each attempt starts afresh: what an earlier one received goes with its socket.
    records_ = {};
    session_.retrieval.clear();
    pending_.clear();
    keptSize_ = 0;
    shown_ = {};
    step_ = kLoginStep;
    greetingTicks_ = 0;
    lan1Ticks_ = 0;
    greeted_ = false;
    graceTicks_ = 0;
    lastUnprompted_.clear();
    requests_.clear();
    noted_.clear();
    failed_ = false;
    closed_ = false;
    ticks_ = 0;
    loginText_.clear();
    if (!socket_.connect(address, parseDecimal(portSetting), kTraceTcp, "Start")) {
        connectFailed();
    }
}

void LegacyTcpRetrieval::connectFailed() {
    owner_.addProgress("Socket Error");
    owner_.addProgress("Cannot connect to " + socket_.target() + ": " + socket_.failure());
    failed_ = true;
}

void LegacyTcpRetrieval::onSocket(unsigned events) {
    switch (socket_.onSocket(events)) {
        case LanSocket::Event::None:
            return;
        case LanSocket::Event::ConnectFailed:
            // Refused or unreachable: the next tick gives the attempt up.
            connectFailed();
            return;
        case LanSocket::Event::Readable:
            read();
            return;
    }
}

void LegacyTcpRetrieval::read() {
    const std::optional<std::string_view> bytes = socket_.read();
    // Nothing comes when the encoder closed the connection, or it broke: the requests go on, and
    // the checks of the table end the attempt when what it needs is missing.
    if (!bytes) {
        closed_ = true;
    } else if (!bytes->empty()) {
        receive(*bytes);
    }
}

void LegacyTcpRetrieval::receive(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != '\0' && pending_.size() < kPendingLimit) {
            pending_ += c;
        }
        if (c != '\0' && step_ <= kCheckStep && loginText_.size() < kLoginTextKept) {
            loginText_ += c;
        }
    }
}

void LegacyTcpRetrieval::take(std::string_view whole, bool prompted) {
    const AnswerName name = nameOfAnswer(whole, true);
    // Parsed as the receive buffer would hold it.
    const std::string_view answer = whole.substr(0, ReceiveBuffer::kMaxText);
    switch (name.kind) {
        case AnswerName::Kind::Status:
            parseStatusAnswer(answer, records_.status);
            greeted_ = true;
            break;
        case AnswerName::Kind::General:
            parseGeneralAnswer(answer, records_.general);
            break;
        case AnswerName::Kind::Module:
            parseModuleAnswer(answer, records_.module(name.module));
            break;
        case AnswerName::Kind::Bridge:
            parseBridgeAnswer(answer, records_.bridge);
            break;
        case AnswerName::Kind::Port:
            parsePortAnswer(answer, records_.ports[name.port]);
            break;
        default:
            return;
    }
    AnswerOutcome outcome = AnswerOutcome::Whole;
    if (whole.find('=') == std::string_view::npos) {
        outcome = AnswerOutcome::Missing;
    } else if (!prompted || whole.size() > ReceiveBuffer::kMaxText) {
        outcome = AnswerOutcome::Cut;
    } else if (name.kind == AnswerName::Kind::General && records_.general.software.empty()) {
        // A general answer without the part number is not all of it: no verdict on the
        // encoder's software may rest on it.
        outcome = AnswerOutcome::Cut;
    }
    if (enabledFor(records_.status, name)) {
        session_.retrieval.record(reportName(name), outcome);
        if (std::find(noted_.begin(), noted_.end(), reportName(name)) == noted_.end()) {
            noted_.push_back(reportName(name));
        }
    }
    showStep(progressStep(name));
}

void LegacyTcpRetrieval::takeArrival() {
    const std::string text = std::move(pending_);
    pending_.clear();
    // What was taken without its prompt at an earlier tick; only the next text can complete it.
    const std::string unprompted = blank(text) ? std::string() : std::move(lastUnprompted_);
    if (!blank(text)) {
        lastUnprompted_.clear();
    }
    // Each answer ends with the encoder's prompt: the text up to the end of a prompt is one
    // answer, whatever came before or after it. A prompt that comes first, alone, is the late
    // end of the answer taken without it.
    std::size_t taken = 0;
    forEachPlainLine(text, [&](std::string_view line, std::size_t end) {
        if (!isPromptLine(line)) {
            return;
        }
        const std::string_view answer = std::string_view(text).substr(taken, end - taken);
        if (taken == 0 && !unprompted.empty() &&
            blank(answer.substr(0, answer.size() - line.size())) && sameAnswer(unprompted, line)) {
            take(unprompted + std::string(answer), true);
        } else {
            take(answer, true);
        }
        taken = end;
    });
    if (taken > 0) {
        keptSize_ = 0;
    }
    const std::string_view rest = std::string_view(text).substr(taken);
    if (blank(rest)) {
        keptSize_ = 0;
        return;
    }
    // Text without its prompt is an answer still on its way, whether its lines name it yet or
    // not: it waits while more comes. Once a tick brings nothing new it is taken as it stands,
    // by any name it holds, as cut short, unless its prompt comes next. The login exchange,
    // which ends in no prompt, is taken at once.
    const bool login = nameOfAnswer(rest, false).kind == AnswerName::Kind::Ignored;
    if (!login && rest.size() > keptSize_) {
        keptSize_ = rest.size();
        pending_ = rest;
        return;
    }
    keptSize_ = 0;
    take(rest, false);
    if (!login) {
        lastUnprompted_ = rest;
    }
}

std::vector<std::string_view> LegacyTcpRetrieval::expectedRecords() const {
    std::vector<std::string_view> names{RetrievalReport::kIdentity, "KVX3"};
    for (const LegacyModule module : kAskedModules) {
        const AnswerName name = AnswerName::ofModule(module);
        if (enabledFor(records_.status, name)) {
            names.push_back(reportName(name));
        }
    }
    for (const std::size_t port : kAskedPorts) {
        names.push_back(portNames[port]);
    }
    for (const LaterRequest& request : kLaterRequests) {
        if (enabledFor(records_.status, request.name)) {
            names.push_back(reportName(request.name));
        }
    }
    return names;
}

bool LegacyTcpRetrieval::awaitingAnswers() const {
    const RetrievalReport& report = session_.retrieval;
    const std::vector<std::string_view> names = expectedRecords();
    return !blank(pending_) || std::any_of(names.begin(), names.end(),
                                           [&report](auto name) { return !report.received(name); });
}

void LegacyTcpRetrieval::noteMissingAnswers() {
    for (const std::string_view name : expectedRecords()) {
        if (std::find(noted_.begin(), noted_.end(), name) == noted_.end()) {
            session_.retrieval.record(name, AnswerOutcome::Missing);
        }
    }
}

void LegacyTcpRetrieval::showStep(int step) {
    const std::optional<std::string_view> line = legacyStepLine(step);
    if (line && !shown_[static_cast<std::size_t>(step)]) {
        shown_[static_cast<std::size_t>(step)] = true;
        owner_.addProgress(*line);
    }
}

LanPath::Tick LegacyTcpRetrieval::onTick() {
    if (failed_) {
        abandon();
        return Tick::Abandoned;
    }
    takeArrival();
    ++ticks_;
    EncoderLink& link = session_.link;
    switch (step_) {
        case kLoginStep:
            link.SendText("Login");
            break;
        case kUserStep:
            sendSecret(link, session_.settings.read(kUserKey, kDefaultUser, kUserBuffer));
            break;
        case kPasswordStep:
            sendSecret(link,
                       session_.settings.read(kPasswordKey, kDefaultPassword, kPasswordBuffer));
            break;
        case kStatusRequestStep:
            link.SendText("~");
            break;
        case kLan1Step:
            link.SendText("?LAN1");
            break;
        case kCheckStep:
            return checkFirstAnswers();
        default:
            if (step_ >= kFirstGreetingStep && step_ <= kLastGreetingStep) {
                // The encoder has a few ticks to greet; the step waits while it has not.
                if (!greeted_ && greetingTicks_ < kGreetingTicks) {
                    ++greetingTicks_;
                    return Tick::Requesting;
                }
                break;
            }
            if (const std::size_t request = static_cast<std::size_t>(step_ - kFirstRequestStep);
                request < requests_.size()) {
                link.SendText(requests_[request]);
                break;
            }
            // After the last request, answers still on their way are waited for a few ticks.
            if (awaitingAnswers() && graceTicks_ < kGraceTicks) {
                ++graceTicks_;
                return Tick::Requesting;
            }
            noteMissingAnswers();
            return Tick::Finished;
    }
    ++step_;
    return Tick::Requesting;
}

LanPath::Tick LegacyTcpRetrieval::checkFirstAnswers() {
    if (!records_.status.identity.contains("KVX")) {
        owner_.addProgress("Failed to connect - Check TCP/IP parameters");
        return giveUp(failedStep());
    }
    const FixedText<18>& ipnum = records_.ports[kLan1].ipnum;
    if (!ipnum.contains(".")) {
        ++lan1Ticks_;
        if (lan1Ticks_ == kLan1RepeatTick) {
            session_.link.SendText("?LAN1");
        }
        if (lan1Ticks_ >= kLan1LastTick) {
            if (!ipnum.empty()) {
                owner_.addProgress(ipnum.view());
            }
            return giveUp("Failed to receive LAN parameters");
        }
        return Tick::Requesting;
    }
    session_.link.SendText("&NDBS");
    // The table's requests, then those of the records it leaves out that this encoder has.
    requests_.assign(kRequests.begin(), kRequests.end());
    for (const LaterRequest& request : kLaterRequests) {
        if (enabledFor(records_.status, request.name)) {
            requests_.push_back(request.word);
        }
    }
    step_ = kFirstRequestStep;
    return Tick::Requesting;
}

std::string LegacyTcpRetrieval::failedStep() const {
    const std::string& target = socket_.target();
    const std::string closed = closed_ ? ", and closed the connection" : "";
    if (!socket_.connected()) {
        const int seconds = (ticks_ * static_cast<int>(kTickPeriodMs) + 500) / 1000;
        return "Connect: no connection to " + target + " within " + std::to_string(seconds) + " s";
    }
    if (contains(loginText_, "Login incorrect")) {
        return "Password: " + target +
               " refused the login (\"Login incorrect\"): check tcpUser and tcpPassword in "
               "varlon.ini";
    }
    if (!contains(loginText_, "Login")) {
        return "Login: " + target + " sent no login prompt" + closed;
    }
    if (!contains(loginText_, "Password")) {
        return "Login: " + target + " asked for no password after the user name" + closed;
    }
    if (!contains(loginText_, "Congrad")) {
        return "Password: " + target + " did not answer the password" + closed;
    }
    if (greeted_) {
        return "Status: the status answer of " + target + " names no KVX encoder";
    }
    return "Status: " + target + " did not answer the status request" + closed;
}

LanPath::Tick LegacyTcpRetrieval::giveUp(std::string_view line) {
    owner_.addProgress(line);
    abandon();
    return Tick::Abandoned;
}

void LegacyTcpRetrieval::abandon() {
    socket_.abandon();
}

}  // namespace kvx::legacy
