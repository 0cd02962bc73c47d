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
constexpr int kFinishStep = 24;
// The encoder has this many ticks to greet before the attempt goes on regardless.
constexpr int kGreetingTicks = 10;
// Ticks without LAN1's address: on the tenth "?LAN1" goes once more, the fifteenth ends the
// attempt.
constexpr int kLan1RepeatTick = 10;
constexpr int kLan1LastTick = 15;
// After the last request, the ticks an answer still on its way is waited for at most.
constexpr int kGraceTicks = 10;

// What is received and not yet taken is kept up to this many characters (a few answers' worth);
// an answer is parsed as far as the receive buffer holds it.
constexpr std::size_t kPendingLimit = 8 * ReceiveBuffer::kSize;

// Steps 10 to 23, one request per tick.
constexpr std::array<std::string_view, kFinishStep - kFirstRequestStep> kRequests{
    "&WDBS2", "&WDBS", "&JTTX", "&CAP",  "&WINK", "?LAN3",  "?LAN2",
    "?LAN4",  "?LAN5", "?LAN6", "?LAN7", "?LAN8", "?BTEST", "&KVX3",
};

// The modules and ports those requests and the first ones ("?LAN1", "&NDBS") ask for.
constexpr std::array<LegacyModule, 6> kAskedModules{LegacyModule::NDBS, LegacyModule::WDBS2,
                                                    LegacyModule::WDBS, LegacyModule::JTTX,
                                                    LegacyModule::CAP,  LegacyModule::WINK};
constexpr std::array<std::size_t, 9> kAskedPorts{0, 1, 2, 3, 4, 5, 6, 7, kBtest};

// Unclear: the names of two different modules or ports stand on lines of one answer.
enum class Route { None, Unclear, Ignored, Status, General, Module, Port };

struct Routing {
    Route route = Route::None;
    LegacyModule module = LegacyModule::NDBS;  // Route::Module
    std::size_t port = 0;                      // Route::Port
    int step = 0;                              // its progress line; 0 none

    bool record() const { return route == Route::Module || route == Route::Port; }
    bool sameRecord(const Routing& other) const {
        return route == other.route && module == other.module && port == other.port;
    }
};

// The names an answer is known by, in the order the encoder's configurators look for them: the
// caption answer first, then the login exchange (its prompts may name the maker), the status
// answer (it also names the model), BTEST, the general answer, the other modules and ports.
// WDBS2 comes before WDBS, whose name it holds.
struct Name {
    std::string_view text;
    Routing routing;
};

constexpr Routing moduleRoute(LegacyModule kind) {
    return {Route::Module, kind, 0, legacyModuleStep(kind)};
}

constexpr Routing portRoute(std::size_t index, int step = 0) {
    return {Route::Port, LegacyModule::NDBS, index, step};
}

constexpr std::array<Name, 20> kNames{{
    {"CAP", moduleRoute(LegacyModule::CAP)},
    {"Login", {Route::Ignored}},
    {"Password", {Route::Ignored}},
    {"Congrad", {Route::Ignored}},
    {"Kelvra", {Route::Status, LegacyModule::NDBS, 0, kLoggedInStep}},
    {"BTEST", portRoute(kBtest)},
    {"KVX", {Route::General, LegacyModule::NDBS, 0, kGeneralStep}},
    {"NDBS", moduleRoute(LegacyModule::NDBS)},
    {"WDBS2", moduleRoute(LegacyModule::WDBS2)},
    {"WDBS", moduleRoute(LegacyModule::WDBS)},
    {"JTTX", moduleRoute(LegacyModule::JTTX)},
    {"WINK", moduleRoute(LegacyModule::WINK)},
    {"LAN1", portRoute(kLan1, kFirstPortStep)},
    {"LAN2", portRoute(1)},
    {"LAN3", portRoute(2)},
    {"LAN4", portRoute(3)},
    {"LAN5", portRoute(4)},
    {"LAN6", portRoute(5)},
    {"LAN7", portRoute(6)},
    {"LAN8", portRoute(kLan8)},
}};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The first name of kNames that `text` holds; kNames.size() when none.
std::size_t firstName(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (contains(text, kNames[i].text)) {
            return i;
        }
    }
    return kNames.size();
}

// Calls `each` with every line of `text` (up to its LF) that holds no "=": the lines that name
// an answer (a heading, a prompt) rather than carry a value. `each` also gets where the line
// ends, past its LF.
template <typename Each>
void forEachPlainLine(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(start, end - start);
        if (!contains(line, "=")) {
            each(line, end);
        }
        start = end;
    }
}

// The encoder's prompt, which ends every answer: a line whose text ends in ">".
bool isPrompt(std::string_view line) {
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    return last != std::string_view::npos && line[last] == '>';
}

// Where an answer goes: the first name its plain lines hold; with `anywhere`, when they hold
// none, the first name anywhere in it. Plain lines that name two different modules or ports
// hold two answers that cannot be told apart.
Routing routeOf(std::string_view text, bool anywhere) {
    std::size_t best = kNames.size();
    forEachPlainLine(
        text, [&](std::string_view line, std::size_t) { best = std::min(best, firstName(line)); });
    if (best == kNames.size()) {
        best = anywhere ? firstName(text) : kNames.size();
        return best == kNames.size() ? Routing{} : kNames[best].routing;
    }
    const Routing routing = kNames[best].routing;
    bool unclear = false;
    forEachPlainLine(text, [&](std::string_view line, std::size_t) {
        const std::size_t name = firstName(line);
        if (routing.record() && name < kNames.size() && kNames[name].routing.record() &&
            !kNames[name].routing.sameRecord(routing)) {
            unclear = true;
        }
    });
    return unclear ? Routing{Route::Unclear} : routing;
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
    generalTaken_ = false;
    graceTicks_ = 0;
    failed_ = false;
    if (!socket_.connect(address, parseDecimal(portSetting), kTraceTcp, "Start")) {
        owner_.addProgress("Socket Error");
        failed_ = true;
    }
}

void LegacyTcpRetrieval::onSocket(unsigned events) {
    switch (socket_.onSocket(events)) {
        case LanSocket::Event::None:
            return;
        case LanSocket::Event::ConnectFailed:
            // Refused or unreachable: the next tick gives the attempt up.
            owner_.addProgress("Socket Error");
            failed_ = true;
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
    if (bytes && !bytes->empty()) {
        receive(*bytes);
    }
}

void LegacyTcpRetrieval::receive(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != '\0' && pending_.size() < kPendingLimit) {
            pending_ += c;
        }
    }
}

namespace {

// Notes in the retrieval report how an answer routed to a record came in. The answer to a module
// not enabled is the prompt alone: it is not one the records wait for.
void noteAnswer(RetrievalReport& report, const LegacyStatus& status, const Routing& routing,
                std::string_view whole, bool prompted) {
    const AnswerOutcome outcome = whole.find('=') == std::string_view::npos ? AnswerOutcome::Missing
                                  : !prompted || whole.size() > ReceiveBuffer::kMaxText
                                      ? AnswerOutcome::Cut
                                      : AnswerOutcome::Whole;
    switch (routing.route) {
        case Route::Status:
            report.record(RetrievalReport::kIdentity, outcome);
            break;
        case Route::General:
            report.record("KVX3", outcome);
            break;
        case Route::Module:
            if ((enabledModules(status) & legacyBit(routing.module)) != 0) {
                report.record(moduleGenerals[*moduleGeneralIndex(routing.module)].keyword, outcome);
            }
            break;
        case Route::Port:
            report.record(portNames[routing.port], outcome);
            break;
        default:
            break;
    }
}

}  // namespace

void LegacyTcpRetrieval::takeArrival() {
    // One answer: routed by all of it, parsed as the receive buffer would hold it.
    const auto take = [this](std::string_view whole, bool prompted) {
        const Routing routing = routeOf(whole, true);
        const std::string_view answer = whole.substr(0, ReceiveBuffer::kMaxText);
        noteAnswer(session_.retrieval, records_.status, routing, whole, prompted);
        switch (routing.route) {
            case Route::None:
            case Route::Unclear:
            case Route::Ignored:
                break;
            case Route::Status:
                parseStatusAnswer(answer, records_.status);
                greeted_ = true;
                break;
            case Route::General:
                parseGeneralAnswer(answer, records_.general);
                generalTaken_ = true;
                break;
            case Route::Module:
                parseModuleAnswer(answer, records_.module(routing.module));
                break;
            case Route::Port:
                parsePortAnswer(answer, records_.ports[routing.port]);
                break;
        }
        if (routing.step != 0) {
            showStep(routing.step);
        }
    };
    const std::string text = std::move(pending_);
    pending_.clear();
    // Each answer ends with the encoder's prompt: the text up to the end of a prompt is one
    // answer, whatever came before or after it.
    std::size_t taken = 0;
    forEachPlainLine(text, [&](std::string_view line, std::size_t end) {
        if (isPrompt(line)) {
            take(std::string_view(text).substr(taken, end - taken), true);
            taken = end;
        }
    });
    if (taken > 0) {
        keptSize_ = 0;
    }
    const std::string_view rest = std::string_view(text).substr(taken);
    if (blank(rest)) {
        keptSize_ = 0;
        return;
    }
    // Text without its prompt is taken by the names on its plain lines. Text that names nothing
    // yet is the start of an answer whose prompt is still on its way: it waits while more comes,
    // and once a tick brings nothing new it is taken by any name it holds, or dropped.
    if (routeOf(rest, false).route == Route::None && rest.size() > keptSize_) {
        keptSize_ = rest.size();
        pending_ = rest;
        return;
    }
    keptSize_ = 0;
    take(rest, false);
}

// Every record asked for over TCP that holds the encoder's values must have come: the status,
// the general parameters, the enabled modules among those asked for and the ports asked for.
void LegacyTcpRetrieval::noteMissingAnswers() {
    RetrievalReport& report = session_.retrieval;
    const auto expect = [&report](std::string_view name) {
        if (!report.received(name)) {
            report.record(name, AnswerOutcome::Missing);
        }
    };
    expect(RetrievalReport::kIdentity);
    expect("KVX3");
    const std::uint32_t enabled = enabledModules(records_.status);
    for (const LegacyModule module : kAskedModules) {
        if ((enabled & legacyBit(module)) != 0) {
            expect(moduleGenerals[*moduleGeneralIndex(module)].keyword);
        }
    }
    for (const std::size_t port : kAskedPorts) {
        expect(portNames[port]);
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
        case kFinishStep:
            // The general answer, asked for last, may still be on its way.
            if ((!generalTaken_ || !blank(pending_)) && graceTicks_ < kGraceTicks) {
                ++graceTicks_;
                return Tick::Requesting;
            }
            noteMissingAnswers();
            return Tick::Finished;
        default:
            if (step_ >= kFirstGreetingStep && step_ <= kLastGreetingStep) {
                // The encoder has a few ticks to greet; the step waits while it has not.
                if (!greeted_ && greetingTicks_ < kGreetingTicks) {
                    ++greetingTicks_;
                    return Tick::Requesting;
                }
                break;
            }
            link.SendText(kRequests[static_cast<std::size_t>(step_ - kFirstRequestStep)]);
            break;
    }
    ++step_;
    return Tick::Requesting;
}

LanPath::Tick LegacyTcpRetrieval::checkFirstAnswers() {
    if (!records_.status.identity.contains("KVX")) {
        return giveUp("Failed to connect - Check TCP/IP parameters");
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
    step_ = kFirstRequestStep;
    return Tick::Requesting;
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
