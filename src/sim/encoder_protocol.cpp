/*
 * Runs the block protocol for one connection, or hands the connection to a CommandProtocol when
 * older software is simulated. receive cuts the incoming bytes into lines at CR or LF and drops an
 * overlong line whole. handleLine passes each printable line through the serial login or the TCP
 * greeting, then the status, reset and block handlers, in that order. Block lines open a block by
 * name, answer "*" with its contents, or store "key=value" into the working state of the shared
 * EncoderMemory, and Reset/EndReset keeps or drops those changes. Notices collect until
 * takeNotices empties them.
 */
#include "sim/encoder_protocol.h"

#include <utility>

#include "sim/command_protocol.h"
#include "sim/value_notation.h"

namespace kvx::sim {
namespace {

// The configurator wakes the serial configuration port with "\rlogin\r\r" and looks for "Login".
constexpr std::string_view kLoginRequest = "login";
constexpr std::string_view kLoginAccepted = "\r\nPassword accepted\r\n";

// The greeting of the TCP ports. The configurator knows the encoder by "Kelvra"; the text must
// hold none of the block keywords it sorts answers by (upper-case block names, "KVX").
constexpr std::string_view kTcpGreeting = "\r\nWelcome to the Kelvra encoder\r\n";

// Sent only on "EndStatus"; the "Status" line before it gets no answer.
constexpr std::string_view kStatusText = "\r\nencoder running, video present\r\nEndStatus\r\n";

// Module bits, compared in blockAnswer with the Static block's modulesEnabled value.
constexpr std::uint32_t kNdbsBit = 0x0001;
constexpr std::uint32_t kBridgeBit = 0x0004;

}  // namespace

// Example: a 50-character key is shown as its first 40 characters followed by "..." inside the
// quotes.
std::string quotedKey(std::string_view key) {
    constexpr std::size_t kShown = 40;
    if (key.size() > kShown) {
        return "\"" + std::string(key.substr(0, kShown)) + "...\"";
    }
    return "\"" + std::string(key) + "\"";
}

bool SerialLogin::take(std::string_view line, const ProtocolOptions& options,
                       std::vector<Answer>& answers, std::vector<std::string>& notices) {
    // "login" always restarts the login: the connection is logged out, and the next line is taken
    // as the password unless noLogin is set.
    if (line == kLoginRequest) {
        loggedIn_ = false;
        awaitingPassword_ = !options.noLogin;
        if (!options.noLogin) {
            answers.push_back({std::string(kLoginPrompt), false});
        }
        return true;
    }
    // Only the single line after the prompt counts as the password, and it must equal
    // options.password exactly; after a refusal "login" has to be sent again.
    if (awaitingPassword_) {
        awaitingPassword_ = false;
        loggedIn_ = line == options.password;
        answers.push_back({std::string(loggedIn_ ? kLoginAccepted : kLoginRefused), false});
        if (!loggedIn_) {
            notices.push_back("login refused: wrong password");
        }
        return true;
    }
    return false;
}

EncoderProtocol::EncoderProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options)
    : channel_(channel), memory_(memory), options_(std::move(options)) {
    // With older software the feedback port answers nothing, and the other channels give every
    // byte to a CommandProtocol that shares this memory.
    if (options_.olderSoftware) {
        if (channel_ == Channel::FeedbackPort) {
            mute_ = true;
        } else {
            command_ = std::make_unique<CommandProtocol>(channel_, memory_, options_);
        }
    }
}

EncoderProtocol::~EncoderProtocol() = default;
EncoderProtocol::EncoderProtocol(EncoderProtocol&&) noexcept = default;

std::vector<Answer> EncoderProtocol::receive(std::string_view bytes) {
    std::vector<Answer> answers;
    if (command_) {
        answers = command_->receive(bytes);
    } else if (!mute_) {
        // A partial line is kept across calls. Every CR and every LF ends a line, so a CR LF pair
        // leaves an empty second line, which is skipped.
        for (const char c : bytes) {
            if (c == '\r' || c == '\n') {
                if (!dropping_ && !partial_.empty()) {
                    handleLine(partial_, answers);
                }
                partial_.clear();
                dropping_ = false;
            } else if (dropping_) {
                continue;
            } else if (partial_.size() >= kMaxLineLength) {
                partial_.clear();
                dropping_ = true;
            } else {
                partial_.push_back(c);
            }
        }
    }
    // Lines are still acted on, so state changes and notices still happen; only the answers are
    // thrown away.
    if (options_.silent) {
        answers.clear();
    }
    return answers;
}

std::vector<std::string> EncoderProtocol::takeNotices() {
    if (command_) {
        return command_->takeNotices();
    }
    return std::exchange(notices_, {});
}

std::vector<LoginWord> EncoderProtocol::takeLoginWords() {
    // The block protocol never takes bare words as a user name or password.
    return command_ ? command_->takeLoginWords() : std::vector<LoginWord>{};
}

void EncoderProtocol::handleLine(std::string_view line, std::vector<Answer>& answers) {
    // The configuration interface speaks printable text; a line with other bytes means nothing.
    for (const char c : line) {
        if (c < 0x20 || c > 0x7E) {
            return;
        }
    }
    // On the serial line, login lines are consumed and every other line is ignored until the
    // password has been accepted.
    if (channel_ == Channel::Serial) {
        if (login_.take(line, options_, answers, notices_) || !login_.loggedIn()) {
            return;
        }
    } else {
        // The greeting's result is ignored, so a "Setup" that greets still reaches the "Setup"
        // check below.
        handleGreeting(line, answers);
    }
    if (handleStatus(line, answers)) {
        return;
    }
    if (handleReset(line)) {
        return;
    }
    if (line == "Setup") {
        return;
    }
    // Closes any open block, whatever its name.
    if (line == "EndSetup") {
        openBlock_.clear();
        return;
    }
    handleBlockLine(line, answers);
}

bool EncoderProtocol::handleGreeting(std::string_view line, std::vector<Answer>& answers) {
    // The greeting is sent at most once per connection.
    if (greeted_ || (line != "Setup" && line != "Login")) {
        return false;
    }
    greeted_ = true;
    answers.push_back({std::string(kTcpGreeting), false});
    return true;
}

bool EncoderProtocol::handleStatus(std::string_view line, std::vector<Answer>& answers) {
    if (line == "Status") {
        return true;
    }
    if (line != "EndStatus") {
        return false;
    }
    answers.push_back({std::string(kStatusText), false});
    return true;
}

bool EncoderProtocol::handleReset(std::string_view line) {
    if (line == "Reset") {
        inReset_ = true;
        resetAction_.clear();
        return true;
    }
    // Outside a Reset, and for any other line inside one, the line goes on to the block handler.
    if (!inReset_) {
        return false;
    }
    // The last of these words before "EndReset" wins; an "EndReset" with none of them leaves
    // memory untouched.
    if (line == "SaveChangesPerm" || line == "SaveChangesTemp" || line == "LoseChanges") {
        resetAction_ = line;
        return true;
    }
    if (line != "EndReset") {
        return false;
    }
    inReset_ = false;
    openBlock_.clear();
    // The working copy becomes active and saved before the file is written, so a failed write
    // still keeps the changes until restart.
    if (resetAction_ == "SaveChangesPerm") {
        notices_.push_back(memory_.savePermanently()
                               ? "changes saved permanently"
                               : "could not write the state file; the changes stay until restart");
    } else if (resetAction_ == "SaveChangesTemp") {
        memory_.saveTemporarily();
        notices_.push_back("changes kept until restart");
    } else if (resetAction_ == "LoseChanges") {
        memory_.loseChanges();
        notices_.push_back("changes dropped");
    }
    return true;
}

bool EncoderProtocol::handleBlockLine(std::string_view line, std::vector<Answer>& answers) {
    // An end line closes the block only when it names the open block, in any case; any other end
    // line falls through.
    if (!openBlock_.empty() && line.starts_with("End")) {
        const auto closed = canonicalBlockName(line.substr(3));
        if (closed && *closed == openBlock_) {
            openBlock_.clear();
            return true;
        }
    }
    // Naming a block opens it and replaces an open block that had no end line; askedName_ keeps
    // the spelling for the answer's end line.
    if (const auto name = canonicalBlockName(line)) {
        openBlock_ = *name;
        askedName_ = line;
        return true;
    }
    if (openBlock_.empty()) {
        return false;
    }
    if (line == "*") {
        answers.push_back(blockAnswer(openBlock_, askedName_));
        return true;
    }
    const std::size_t equals = line.find('=');
    // Lines with no "=" or with an empty key are ignored.
    if (equals == std::string_view::npos || equals == 0 || openBlock_ == "Static") {
        return false;  // the identity block cannot be written
    }
    Block* block = memory_.working().findOrCreate(openBlock_);
    const std::string_view key = line.substr(0, equals);
    // A block that findOrCreate cannot make is reported like a full one.
    switch (block == nullptr ? StoreResult::Full
                             : storeUploadedValue(Protocol::Blocks, *block, key,
                                                  line.substr(equals + 1), LineKind::Upload)) {
        case StoreResult::Stored:
            return true;
        case StoreResult::UnknownKey:
            notices_.push_back("block " + openBlock_ + " has no key " + quotedKey(key) +
                               "; the line was ignored");
            return false;
        case StoreResult::Full:
            break;
    }
    notices_.push_back("block " + openBlock_ + " is full; a line was dropped");
    return false;
}

Answer EncoderProtocol::blockAnswer(std::string_view canonicalName,
                                    std::string_view askedName) const {
    const EncoderState& state = memory_.working();
    // Bit 0 means no module owns the block, and then it is always served.
    std::uint32_t bit = moduleBitOfBlock(canonicalName);
    // The NABTS module settings also serve an encoder that runs only the data bridge.
    if (bit == kNdbsBit) {
        bit |= kBridgeBit;
    }
    const Block* block = state.find(canonicalName);
    const bool enabled = bit == 0 || (state.modulesEnabled() & bit) != 0;
    // A missing or disabled block is answered with its end line alone, in the configurator's
    // spelling, such as "EndNDBS".
    if (block == nullptr || !enabled) {
        return {"End" + std::string(askedName) + "\r\n", true};
    }
    return {block->answer(askedName), true};
}

}  // namespace kvx::sim
