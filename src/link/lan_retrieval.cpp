#include "link/lan_retrieval.h"

#include <optional>
#include <string>
#include <utility>

#include "protocol/block_parser.h"
#include "protocol/conversions.h"
#include "protocol/records.h"

namespace kvx {

const std::array<std::string_view, kLanRequestCount> LanRequestTable = {
    // Open a transaction; the encoder drops anything another configurator left half-done.
    "Setup\r\n",
    "EndSetup\r\n",
    "kelvra priority reset NOW\r\n",
    "Setup\r\n",
    "\r\n",
    // LAN1 comes first: until it has answered, its request is repeated (see onTimer).
    "LAN1\r\n",
    "*\r\n",
    "EndLAN1\r\n",
    "LAN2\r\n",
    "*\r\n",
    "EndLAN2\r\n",
    "LAN3\r\n",
    "*\r\n",
    "EndLAN3\r\n",
    "LAN4\r\n",
    "*\r\n",
    "EndLAN4\r\n",
    "LAN5\r\n",
    "*\r\n",
    "EndLAN5\r\n",
    "LAN6\r\n",
    "*\r\n",
    "EndLAN6\r\n",
    "LAN7\r\n",
    "*\r\n",
    "EndLAN7\r\n",
    "LAN8\r\n",
    "*\r\n",
    "EndLAN8\r\n",
    "BTEST\r\n",
    "*\r\n",
    "EndBTEST\r\n",
    // The Static block tells which modules are enabled; the module requests follow it.
    "STATIC\r\n",
    "*\r\n",
    "EndSTATIC\r\n",
    "VITC\r\n",
    "*\r\n",
    "EndVITC\r\n",
    "NDBS\r\n",
    "*\r\n",
    "EndNDBS\r\n",
    "WDBS\r\n",
    "*\r\n",
    "EndWDBS\r\n",
    "WDBS2\r\n",
    "*\r\n",
    "EndWDBS2\r\n",
    "WINK\r\n",
    "*\r\n",
    "EndWINK\r\n",
    "JTTX\r\n",
    "*\r\n",
    "EndJTTX\r\n",
    "UNI\r\n",
    "*\r\n",
    "EndUNI\r\n",
    "CAP\r\n",
    "*\r\n",
    "EndCAP\r\n",
    "KVX\r\n",
    "*\r\n",
    "EndKVX\r\n",
    "EndSetup\r\n",
};

namespace {

// The LAN1 request occupies entries 5 to 7; the position goes past 7 only once LAN1 has answered.
constexpr std::size_t kLan1Request = 5;
constexpr std::size_t kAfterLan1Request = 8;
// While the loop counter stands at this value every tick also sends "Login": an encoder with
// older software that ignored the requests shows itself by asking for a login.
constexpr int kLoginLoop = 10;
// More loops than this give the attempt up.
constexpr int kMaxLoops = 20;

// What the encoder is greeted with once the connection is up: the configuration port of the
// second attempt expects a login, the feedback port a transaction.
constexpr std::string_view kSetupGreeting = "Setup\r\n";
constexpr std::string_view kLoginGreeting = "Login\r\n";

constexpr int kFeedbackPort = 1090;
constexpr int kConfigPort = 1080;

enum class Parser { Module, Static, DataSource, Universal, General, Bridge };

// One row of the table that routes a received answer to its parser: the answer is the text that
// ends with the line "End" + name. A module's row is open only while the module is enabled.
struct DispatchRow {
    std::string_view name;
    std::uint16_t openingFlags;  // the row is open when one of these module flags is set; 0: always
    std::string_view progressLine;
    Parser parser;
    ModuleKind module = ModuleKind::NDBS;  // Parser::Module
    int dataSource = DataSource::None;     // Parser::DataSource
    // Asked for after the table, in a Setup bracket of its own, the way the serial retrieval asks:
    // the record is zero-filled before the answer is parsed into it.
    bool followUp = false;
};

constexpr std::uint16_t flag(ModuleKind kind) {
    return static_cast<std::uint16_t>(moduleBit(kind));
}

// In the order the request table asks for the blocks, then the blocks the table leaves out, in
// the order the serial retrieval asks for them. A saving exit sends every one of them back, so
// each must have come from the encoder first.
constexpr std::array<DispatchRow, LanRetrieval::kDispatchRows> kDispatchTable = {{
    {"LAN1", 0, "LAN Port Settings", Parser::DataSource, {}, DataSource::LAN1},
    {"LAN2", 0, "", Parser::DataSource, {}, DataSource::LAN2},
    {"LAN3", 0, "", Parser::DataSource, {}, DataSource::LAN3},
    {"LAN4", 0, "", Parser::DataSource, {}, DataSource::LAN4},
    {"LAN5", 0, "", Parser::DataSource, {}, DataSource::LAN5},
    {"LAN6", 0, "", Parser::DataSource, {}, DataSource::LAN6},
    {"LAN7", 0, "", Parser::DataSource, {}, DataSource::LAN7},
    {"LAN8", 0, "", Parser::DataSource, {}, DataSource::LAN8},
    {"BTEST", 0, "", Parser::DataSource, {}, DataSource::BTEST},
    {"STATIC", 0, "", Parser::Static},
    {"VITC", flag(ModuleKind::VITC), "VITC Settings", Parser::Module, ModuleKind::VITC},
    {"NDBS", flag(ModuleKind::NDBS) | flag(ModuleKind::NABRIDGE), "NABTS Settings", Parser::Module,
     ModuleKind::NDBS},
    {"WDBS", flag(ModuleKind::WDBS), "WST  Settings", Parser::Module, ModuleKind::WDBS},
    {"WDBS2", flag(ModuleKind::WDBS2), "WST IDL Format A / IDL Format B Settings", Parser::Module,
     ModuleKind::WDBS2},
    {"WINK", flag(ModuleKind::WINK), "WINK Settings", Parser::Module, ModuleKind::WINK},
    {"JTTX", flag(ModuleKind::JTTX), "Japanese Teletext Settings", Parser::Module,
     ModuleKind::JTTX},
    {"UNI", flag(ModuleKind::UNI), "Universal Settings", Parser::Universal},
    {"CAP", flag(ModuleKind::CAP), "Caption Settings", Parser::Module, ModuleKind::CAP},
    {"KVX", 0, "", Parser::General},
    {"NABRIDGE", flag(ModuleKind::NABRIDGE), "Bridge Parameters", Parser::Bridge, {}, {}, true},
    {"BRDL", flag(ModuleKind::BRDL), "BRDL Module", Parser::Module, ModuleKind::BRDL, {}, true},
    {"PORTA", 0, "Serial Port Streams", Parser::DataSource, {}, DataSource::PORTA, true},
    {"PORTB", 0, "", Parser::DataSource, {}, DataSource::PORTB, true},
    {"PORTC", 0, "", Parser::DataSource, {}, DataSource::PORTC, true},
    {"MODEM", 0, "", Parser::DataSource, {}, DataSource::MODEM, true},
    {"TTX645", 0, "", Parser::DataSource, {}, DataSource::TTX645, true},
}};

constexpr std::size_t kLan1Row = 0;
constexpr std::size_t kStaticRow = 9;
constexpr std::size_t kFirstFollowUpRow = 19;

// An answer to a follow-up request is waited for this many ticks at most before the next request
// goes out.
constexpr int kFollowUpTicks = 15;

// The texts of a follow-up request, as the serial retrieval sends them: a module's name and end
// line stand on lines of their own, a data source's do not.
std::string followUpRequest(const DispatchRow& row) {
    const std::string name(row.name);
    if (row.parser == Parser::DataSource) {
        return name + "\r\n*\r\nEnd" + name + "\r\n";
    }
    return "\r\n" + name + "\r\n*\r\n\r\nEnd" + name + "\r\n";
}

// Only the first characters of a line are kept for recognising it: end lines, the greeting and
// the login prompt are short, and a line of noise must not grow without bound.
constexpr std::size_t kLineKept = 256;

// After the last request, answers still on their way are waited for this many ticks at most.
constexpr int kGraceTicks = 15;

// The line without its line end and trailing blanks.
std::string_view trimmedLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return line;
}

// The modules the LAN path listens to, from the Static block's modulesEnabled: "0x" starts a
// hexadecimal number, anything else is decimal (a leading zero does not make it octal).
std::uint16_t lanModuleFlags(std::string_view text) {
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::uint32_t mask =
        hex ? parseHex(text) : static_cast<std::uint32_t>(parseDecimal(text));
    return static_cast<std::uint16_t>(mask);
}

}  // namespace

LanRetrieval::LanRetrieval(LanRetrievalOwner& owner, Session& session)
    : owner_(owner), session_(session), socket_(owner, session.link) {}

bool LanRetrieval::announceSockets() {
    return kvx::announceSockets(owner_);
}

std::array<std::string, 4> LanRetrieval::readAddressKeys() {
    return kvx::readAddressKeys(session_.settings);
}

void LanRetrieval::connect() {
    const std::string address = kvx::dottedAddress(session_.settings);
    // The retry on the configuration port belongs to the same press of LAN.
    if (attempts_ != 1) {
        failureLines_.clear();
    }
    attemptTicks_ = 0;
    connectFailed_ = false;
    // What an earlier attempt had received goes with its socket when the new one takes its place.
    line_.clear();
    block_.reset();
    blockCut_ = false;
    blockHasLines_ = false;
    greeted_ = false;
    refused_ = false;
    closed_ = false;
    answers_ = {};
    answerTexts_ = {};
    graceTicks_ = 0;
    followUpOpen_ = false;
    followUpDone_ = false;
    const int portSetting = attempts_ == 1
                                ? session_.settings.readInt("configport", kConfigPort)
                                : session_.settings.readInt("feedbackport", kFeedbackPort);
    if (!socket_.connect(address, portSetting, attempts_ == 1 ? kTraceLanConfig : kTraceLanFeedback,
                         attempts_ == 1 ? kLoginGreeting : kSetupGreeting)) {
        connectFailed();
    }
}

// Nothing can come over a connection that was never made: rather than wait out the requests,
// the attempt is given up at the next tick.
void LanRetrieval::connectFailed() {
    connectFailed_ = true;
    owner_.clearProgress();
    owner_.addProgress("Socket Error");
    tell("Cannot connect to " + socket_.target() + ": " + socket_.failure());
}

void LanRetrieval::tell(std::string line) {
    owner_.addProgress(line);
    failureLines_.push_back(std::move(line));
}

LanPath::Failure LanRetrieval::failure() const {
    return {failureMessage_, failureLines_};
}

void LanRetrieval::onSocket(unsigned events) {
    switch (socket_.onSocket(events)) {
        case LanSocket::Event::None:
            return;
        case LanSocket::Event::ConnectFailed:
            // Refused or unreachable: reported as a connect that fails at once.
            connectFailed();
            return;
        case LanSocket::Event::Readable:
            read();
            return;
    }
}

void LanRetrieval::read() {
    const std::optional<std::string_view> bytes = socket_.read();
    if (!bytes) {
        // The encoder closed the connection, or it broke: nothing more will come. The requests
        // go on unanswered, and the retrieval ends at the end of the table saying what is
        // missing.
        closed_ = true;
        return;
    }
    if (!bytes->empty()) {
        receive(*bytes);
    }
}

void LanRetrieval::receive(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\0') {
            continue;
        }
        if (line_.size() < kLineKept) {
            line_ += c;
        }
        if (!block_.append(std::string_view(&c, 1))) {
            blockCut_ = true;
        }
        if (c == '\n') {
            takeLine();
            line_.clear();
        }
    }
    // A prompt waits for an answer on its own line, without a line end.
    if (!blockHasLines_) {
        checkGreeting(trimmedLine(line_));
    }
}

void LanRetrieval::takeLine() {
    const std::string_view line = trimmedLine(line_);
    for (std::size_t row = 0; row < kDispatchTable.size(); ++row) {
        // Noise between answers may stand before an end line.
        if (line.ends_with("End" + std::string(kDispatchTable[row].name))) {
            finishBlock(row);
            return;
        }
    }
    if (line.empty()) {
        return;
    }
    if (!blockHasLines_) {
        checkGreeting(line);
    }
    blockHasLines_ = true;
}

void LanRetrieval::checkGreeting(std::string_view line) {
    if (!greeted_ && line.find("Kelvra") != std::string_view::npos) {
        greeted_ = true;
        owner_.clearProgress();
        owner_.addProgress("Connected to Encoder");
        owner_.addProgress("Retrieving Encoder Parameters:");
        owner_.addProgress("General KVX ");
    } else if (!refused_ && line.find("Login") != std::string_view::npos) {
        // Older encoder software asks for a login instead: this configurator cannot talk to it.
        // The attempt stays marked busy, so only closing the dialog is left.
        refused_ = true;
        owner_.clearProgress();
        owner_.addProgress("Error the encoder has an older revision ");
        owner_.addProgress("Use setup software oldkvx32");
        owner_.stopRequests();
        owner_.addProgress("Configuration Aborted - Get old Setup Software");
    }
}

void LanRetrieval::finishBlock(std::size_t row) {
    const DispatchRow& entry = kDispatchTable[row];
    if (entry.openingFlags == 0 || (moduleFlags_ & entry.openingFlags) != 0) {
        if (!entry.progressLine.empty()) {
            owner_.addProgress(entry.progressLine);
        }
        parseBlock(row);
        answers_[row] = blockCut_ ? AnswerOutcome::Cut : AnswerOutcome::Whole;
        answerTexts_[row] = block_.text();
    }
    if (row == kLan1Row) {
        lan1Answered_ = true;
    }
    block_.reset();
    blockCut_ = false;
    blockHasLines_ = false;
}

bool LanRetrieval::expected(std::size_t row) const {
    const std::uint16_t flags = kDispatchTable[row].openingFlags;
    return flags == 0 || (answers_[kStaticRow].has_value() && (moduleFlags_ & flags) != 0);
}

bool LanRetrieval::allArrived() const {
    for (std::size_t row = 0; row < kDispatchTable.size(); ++row) {
        if (expected(row) && !answers_[row]) {
            return false;
        }
    }
    return true;
}

void LanRetrieval::report() {
    RetrievalReport& report = session_.retrieval;
    report.clear();
    for (std::size_t row = 0; row < kDispatchTable.size(); ++row) {
        if (expected(row)) {
            report.record(row == kStaticRow ? RetrievalReport::kIdentity : kDispatchTable[row].name,
                          answers_[row].value_or(AnswerOutcome::Missing));
        }
    }
    for (std::size_t row = 0; row < kDispatchTable.size(); ++row) {
        if (answers_[row]) {
            report.keepText(
                row == kStaticRow ? RetrievalReport::kIdentity : kDispatchTable[row].name,
                answerTexts_[row]);
        }
    }
    if (closed_) {
        report.connectionLost();
    }
}

// Over TCP the records of the table's blocks are not cleared first: a key the encoder leaves out
// keeps its value. The follow-up blocks are read as the serial retrieval reads them: into cleared
// records, but TTX645 over what it held.
void LanRetrieval::parseBlock(std::size_t row) {
    const DispatchRow& entry = kDispatchTable[row];
    const std::string_view text = block_.text();
    Parameters& params = session_.params;
    switch (entry.parser) {
        case Parser::Module:
            if (entry.followUp) {
                *moduleSettingsFor(params, entry.module) = {};
            }
            parseModuleBlock(text, entry.module, params);
            return;
        case Parser::Bridge:
            params.bridge = {};
            parseBridgeBlock(text, params.bridge);
            return;
        case Parser::Static:
            parseStaticBlock(text, params.encoder);
            // From now on only the modules the encoder has enabled are listened to.
            moduleFlags_ = lanModuleFlags(params.encoder.modulesEnabled.view());
            return;
        case Parser::DataSource: {
            StreamSettings& stream = streamSettingsFor(params, entry.dataSource);
            if (entry.followUp && entry.dataSource != DataSource::TTX645) {
                stream = {};
            }
            parseDataSourceBlock(text, stream);
            return;
        }
        case Parser::Universal:
            parseUniversalBlock(text, params.universal);
            return;
        case Parser::General:
            parseGeneralBlock(text, params.encoder, params.programEncType);
            return;
    }
}

LanRetrieval::Tick LanRetrieval::onTick() {
    if (position_ >= LanRequestTable.size()) {
        if (followUp()) {
            return Tick::Requesting;
        }
        // Answers to the last requests may still be on their way over a slow line.
        if (!allArrived() && !closed_ && graceTicks_ < kGraceTicks) {
            ++graceTicks_;
            return Tick::Requesting;
        }
        ++position_;
        report();
        return Tick::Finished;
    }
    ++attemptTicks_;
    // No answer can come: the connect failed, or the encoder closed the connection before LAN1.
    if (connectFailed_ || (closed_ && !lan1Answered_)) {
        return giveUpAttempt();
    }
    session_.link.SendText(LanRequestTable[position_]);
    if (lan1Answered_ || position_ < kAfterLan1Request) {
        ++position_;
    }
    if (position_ == kAfterLan1Request && !lan1Answered_) {
        position_ = kLan1Request;
        ++loops_;
    }
    if (loops_ == kLoginLoop) {
        session_.link.SendText(kLoginGreeting);
    }
    if (loops_ > kMaxLoops) {
        return giveUpAttempt();
    }
    return Tick::Requesting;
}

bool LanRetrieval::followUp() {
    if (followUpDone_) {
        return false;
    }
    if (!followUpOpen_) {
        // The table's Static block has said which modules the encoder has enabled.
        followUpRows_.clear();
        for (std::size_t row = kFirstFollowUpRow; row < kDispatchTable.size(); ++row) {
            const std::uint16_t flags = kDispatchTable[row].openingFlags;
            if (flags == 0 || (moduleFlags_ & flags) != 0) {
                followUpRows_.push_back(row);
            }
        }
        session_.link.SendText("Setup\r\n");
        followUpOpen_ = true;
        followUpsSent_ = 0;
        followUpTicks_ = 0;
        return true;
    }
    // One request at a time, as the serial retrieval asks: the next goes out once the answer to
    // the one before it is in, or has been waited for long enough.
    if (followUpsSent_ > 0 && !answers_[followUpRows_[followUpsSent_ - 1]] && !closed_ &&
        followUpTicks_ < kFollowUpTicks) {
        ++followUpTicks_;
        return true;
    }
    if (followUpsSent_ < followUpRows_.size()) {
        session_.link.SendText(followUpRequest(kDispatchTable[followUpRows_[followUpsSent_]]));
        ++followUpsSent_;
        followUpTicks_ = 0;
        return true;
    }
    session_.link.SendText("EndSetup\r\n");
    followUpDone_ = true;
    return true;
}

LanRetrieval::Tick LanRetrieval::giveUpAttempt() {
    if (connectFailed_) {
        failureMessage_ = "Socket Error";
    } else if (closed_) {
        failureMessage_ = "Socket Error";
        tell(socket_.target() + " closed the connection before answering the requests");
    } else {
        failureMessage_ = "Request timed out";
        // The time the attempt was given, in whole seconds.
        const int seconds = (attemptTicks_ * static_cast<int>(kTickPeriodMs) + 500) / 1000;
        tell("No answer from " + socket_.target() + " within " + std::to_string(seconds) + " s");
    }
    loops_ = 0;
    ++attempts_;
    if (attempts_ > 1) {
        return Tick::TimedOut;
    }
    // The first attempt went to the feedback port. The configuration port, whose greeting is a
    // login, is tried next with the same address.
    abandon();
    return Tick::RetryConfigPort;
}

void LanRetrieval::abandon() {
    socket_.abandon();
}

}  // namespace kvx
