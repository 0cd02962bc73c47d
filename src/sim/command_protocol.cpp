#include "sim/command_protocol.h"

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "platform/files.h"
#include "protocol/conversions.h"

namespace kvx::sim {
namespace {

constexpr std::string_view kStatusRecord = "Status";
constexpr std::string_view kGeneralRecord = "KVX3";

// The TCP login's prompt for the password, and its greeting: the configurator passes over every
// chunk that holds "Login", "Password" or "Congrad".
constexpr std::string_view kPasswordPrompt = "\r\nPassword: ";
constexpr std::string_view kGreeting = "\r\nCongradulations, you are logged in\r\n";

// What the block configurator's status request gets: it takes the "!" as the sign of older
// software and refers the operator to oldkvx32.
constexpr std::string_view kUnknownCommand = "\r\nStatus ?\r\n!unknown command\r\n";

// The requests and commands that are whole words.
constexpr std::string_view kLogin = "Login";
constexpr std::string_view kWords[] = {"EndStatus", kLogin, "Start", "EXIT", "~", ">", "$", "*"};

// The records that "&" asks for and "^" opens, with their enable bits (0: always there). The
// NABTS general parameters also serve an encoder that runs only the data bridge. WDBS2 comes
// before WDBS, so that the longer name is recognised first.
struct GeneralRecord {
    std::string_view name;
    std::uint32_t bits;
};
constexpr GeneralRecord kGeneralRecords[] = {
    {kGeneralRecord, 0}, {"NABRIDGE", 0x004}, {"NDBS", 0x001 | 0x004}, {"UIP", 0x002},
    {"JTTX", 0x008},     {"CAP", 0x010},      {"WDBS2", 0x100},        {"WDBS", 0x020},
    {"WINK", 0x080},     {"BRDL", 0x040},
};

// The data-source ports that "?" asks for and "%" opens.
constexpr std::string_view kPorts[] = {"LAN1",  "LAN2",  "LAN3",   "LAN4",  "LAN5",
                                       "LAN6",  "LAN7",  "LAN8",   "PORTA", "PORTB",
                                       "PORTC", "MODEM", "TTX645", "BTEST"};

// Keys of the general answer whose values it carries without "=".
constexpr std::string_view kBareValueKeys[] = {"line625", "dataLevelZero", "havevideo"};

// Spellings of one key: the configurator writes some keys under another name than a record
// shows them. The first spelling that the record has is the one set.
constexpr std::array<std::string_view, 2> kKeySpellings[] = {
    {"startTime", "start"},
    {"waveform", "waveName"},
    {"nominalAmplitude", "nomAmplitude"},
    {"nominalStart", "nomStart"},
    {"actualNominalStart", "actNomStart"},
};
// The Universal inserter's keys carry this prefix ("WSTstart", "WSTamplitude").
constexpr std::string_view kUipPrefix = "WST";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool isPrintable(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The name of `names` that `text` begins with (the longest one that fits), or nothing.
template <typename Names, typename NameOf>
std::optional<std::string_view> leadingName(std::string_view text, const Names& names,
                                            NameOf nameOf) {
    std::optional<std::string_view> found;
    for (const auto& entry : names) {
        const std::string_view name = nameOf(entry);
        if (startsWithIgnoringCase(text, name) && (!found || name.size() > found->size())) {
            found = name;
        }
    }
    return found;
}

std::optional<std::string_view> leadingGeneralRecord(std::string_view text) {
    return leadingName(text, kGeneralRecords, [](const GeneralRecord& r) { return r.name; });
}

std::optional<std::string_view> leadingPort(std::string_view text) {
    return leadingName(text, kPorts, [](std::string_view name) { return name; });
}

// The length of the request or command that `text` begins with; 0 when it begins with none.
std::size_t leadingWordLength(std::string_view text) {
    for (const std::string_view word : kWords) {
        if (text.starts_with(word)) {
            return word.size();
        }
    }
    if (text.size() < 2) {
        return 0;
    }
    const std::string_view name = text.substr(1);
    std::optional<std::string_view> found;
    if (text[0] == '&' || text[0] == '^') {
        found = leadingGeneralRecord(name);
    } else if (text[0] == '?' || text[0] == '%') {
        found = leadingPort(name);
    }
    return found ? 1 + found->size() : 0;
}

// The spellings to look for when `key` is written, the key itself first.
std::vector<std::string> spellingsOf(std::string_view key) {
    std::vector<std::string> spellings{std::string(key)};
    const auto addWithAlternatives = [&spellings](std::string_view base, std::string_view prefix) {
        for (const auto& group : kKeySpellings) {
            for (const std::string_view spelling : group) {
                if (equalsIgnoringCase(spelling, base)) {
                    for (const std::string_view other : group) {
                        spellings.push_back(std::string(prefix) + std::string(other));
                    }
                }
            }
        }
    };
    addWithAlternatives(key, "");
    if (key.starts_with(kUipPrefix)) {
        const std::string_view base = key.substr(kUipPrefix.size());
        spellings.emplace_back(base);
        addWithAlternatives(base, "");
    } else {
        spellings.push_back(std::string(kUipPrefix) + std::string(key));
        addWithAlternatives(key, kUipPrefix);
    }
    return spellings;
}

}  // namespace

CommandProtocol::CommandProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options)
    : channel_(channel), memory_(memory), options_(std::move(options)) {}

std::vector<Answer> CommandProtocol::receive(std::string_view bytes) {
    std::vector<Answer> answers;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (c == pairEnd_) {
                pairEnd_ = 0;
                continue;
            }
            pairEnd_ = c == '\r' ? '\n' : '\r';
            if (!dropping_) {
                // The live editors end their lines in CR LF, the uploads in LF CR.
                handleLine(partial_, c == '\r' ? LineKind::Live : LineKind::Upload, answers);
            }
            partial_.clear();
            dropping_ = false;
            continue;
        }
        pairEnd_ = 0;
        if (dropping_) {
            continue;
        }
        if (partial_.size() >= kMaxLineLength) {
            partial_.clear();
            dropping_ = true;
        } else {
            partial_.push_back(c);
        }
    }
    // Over TCP a chunk ends a bare word; a key line waits for its line end. What is left of an
    // overlong text ends with its chunk too.
    if (channel_ != Channel::Serial) {
        if (dropping_) {
            dropping_ = false;
        } else if (!partial_.empty() &&
                   (tcpLogin_ != TcpLogin::None || partial_.find('=') == std::string::npos)) {
            if (isPrintable(partial_)) {
                handleWords(partial_, LineKind::Upload, answers);
            }
            partial_.clear();
        }
    }
    return answers;
}

std::vector<std::string> CommandProtocol::takeNotices() {
    return std::exchange(notices_, {});
}

std::vector<LoginWord> CommandProtocol::takeLoginWords() {
    return std::exchange(loginWords_, {});
}

bool CommandProtocol::loggedIn() const {
    return channel_ == Channel::Serial ? serialLogin_.loggedIn() : tcpLoggedIn_;
}

void CommandProtocol::handleLine(std::string_view line, LineKind kind,
                                 std::vector<Answer>& answers) {
    if (line.empty()) {
        openRecord_.clear();  // a bare line end leaves the record
        return;
    }
    // The configuration interface speaks printable text; a line with other bytes means nothing.
    if (!isPrintable(line)) {
        return;
    }
    if (channel_ == Channel::Serial &&
        (serialLogin_.take(line, options_, answers, notices_) || !serialLogin_.loggedIn())) {
        return;
    }
    handleWords(line, kind, answers);
}

void CommandProtocol::handleWords(std::string_view text, LineKind kind,
                                  std::vector<Answer>& answers) {
    while (!text.empty()) {
        if (tcpLogin_ != TcpLogin::None) {
            text.remove_prefix(takeLoginWord(text, answers));
            continue;
        }
        // A text with "=" is a key line ("StartTime=1c" is no "Start").
        const std::size_t length =
            text.find('=') == std::string_view::npos ? leadingWordLength(text) : 0;
        if (length == 0) {
            if (loggedIn()) {
                handleKeyLine(text, kind);
            }
            return;
        }
        const std::string_view word = text.substr(0, length);
        if (word == kLogin) {
            if (channel_ != Channel::Serial) {
                startTcpLogin(answers);
            }
        } else if (loggedIn()) {
            handleWord(word, answers);
        }
        text.remove_prefix(length);
    }
}

void CommandProtocol::startTcpLogin(std::vector<Answer>& answers) {
    openRecord_.clear();
    tcpLoggedIn_ = false;
    if (!options_.noLogin) {
        tcpLogin_ = TcpLogin::AwaitingUser;
        answers.push_back({std::string(kLoginPrompt), false});
    }
}

std::size_t CommandProtocol::takeLoginWord(std::string_view text, std::vector<Answer>& answers) {
    // Each word comes in a chunk of its own; should two run together, the expected one is taken
    // from the front.
    const std::string_view expected =
        tcpLogin_ == TcpLogin::AwaitingUser ? options_.tcpUser : options_.tcpPassword;
    const std::string_view word =
        text.size() > expected.size() && text.starts_with(expected) ? expected : text;
    if (tcpLogin_ == TcpLogin::AwaitingUser) {
        user_ = word;
        loginWords_.push_back({std::string(word), "<user>"});
        tcpLogin_ = TcpLogin::AwaitingPassword;
        answers.push_back({std::string(kPasswordPrompt), false});
        return word.size();
    }
    loginWords_.push_back({std::string(word), "<password>"});
    tcpLogin_ = TcpLogin::None;
    tcpLoggedIn_ = user_ == options_.tcpUser && word == options_.tcpPassword;
    answers.push_back({std::string(tcpLoggedIn_ ? kGreeting : kLoginRefused), false});
    if (!tcpLoggedIn_) {
        notices_.push_back("TCP login refused: wrong user name or password");
    }
    return word.size();
}

void CommandProtocol::handleWord(std::string_view word, std::vector<Answer>& answers) {
    openRecord_.clear();  // every request or command leaves the record open for writing
    const std::string_view name = word.substr(1);
    switch (word[0]) {
        case '~':
            answers.push_back(recordAnswer(kStatusRecord));
            return;
        case '&':
        case '?':
            answers.push_back(recordAnswer(*canonicalRecordName(name)));
            return;
        case '^':
        case '%':
            openRecord_ = *canonicalRecordName(name);
            return;
        case '>':
            memory_.saveTemporarily();
            notices_.push_back("changes applied");
            return;
        case '$':
            notices_.push_back(
                memory_.savePermanently()
                    ? "changes saved permanently"
                    : "could not write the state file; the changes stay until restart");
            return;
        case '*':
            serialLogin_.logOut();
            tcpLoggedIn_ = false;
            notices_.push_back("configuration interface left");
            return;
        default:
            break;
    }
    if (word == "EndStatus") {
        answers.push_back({std::string(kUnknownCommand), false});
    }
    // "EXIT" only leaves the record; "Start", which the configurator sends on connecting, asks
    // for nothing.
}

void CommandProtocol::handleKeyLine(std::string_view line, LineKind kind) {
    const std::size_t equals = line.find('=');
    if (openRecord_.empty() || equals == std::string_view::npos || equals == 0) {
        return;
    }
    const std::string_view key = line.substr(0, equals);
    Block* record = memory_.working().findOrCreate(openRecord_);
    std::string spelling(key);
    for (const std::string& candidate : spellingsOf(key)) {
        if (record->value(candidate)) {
            spelling = candidate;
            break;
        }
    }
    // The general answer writes some keys without "=": a key added there goes before them.
    const std::span<const std::string_view> bare =
        openRecord_ == kGeneralRecord ? std::span<const std::string_view>(kBareValueKeys)
                                      : std::span<const std::string_view>();
    switch (storeUploadedValue(Protocol::Commands, *record, spelling, line.substr(equals + 1), kind,
                               bare)) {
        case StoreResult::Stored:
            return;
        case StoreResult::UnknownKey:
            notices_.push_back("record " + openRecord_ + " has no key " + quotedKey(key) +
                               "; the line was ignored");
            return;
        case StoreResult::Full:
            break;
    }
    notices_.push_back("record " + openRecord_ + " is full; a line was dropped");
}

bool CommandProtocol::serves(std::string_view name) const {
    for (const GeneralRecord& record : kGeneralRecords) {
        if (record.name == name && record.bits != 0) {
            const Block* status = memory_.working().find(kStatusRecord);
            const std::optional<std::string_view> enabled =
                status != nullptr ? status->value("Enabled") : std::nullopt;
            return enabled && (parseBase0(*enabled) & record.bits) != 0;
        }
    }
    return true;
}

Answer CommandProtocol::recordAnswer(std::string_view name) const {
    std::string text;
    const Block* record = serves(name) ? memory_.working().find(name) : nullptr;
    if (record != nullptr) {
        for (const BlockLine& line : record->lines()) {
            text += line.key;
            if (line.hasValue) {
                bool bare = false;
                if (name == kGeneralRecord) {
                    for (const std::string_view key : kBareValueKeys) {
                        bare = bare || equalsIgnoringCase(line.key, key);
                    }
                }
                text += bare ? ' ' : '=';
                text += line.value;
            }
            text += "\r\n";
        }
    }
    text += name;
    text += ">\r\n";
    return {std::move(text), true};
}

}  // namespace kvx::sim
