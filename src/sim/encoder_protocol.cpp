#include "sim/encoder_protocol.h"

#include <utility>

namespace kvx::sim {
namespace {

// The configurator wakes the serial configuration port with "\rlogin\r\r" and looks for "Login".
constexpr std::string_view kLoginRequest = "login";
constexpr std::string_view kLoginPrompt = "\r\nLogin: ";
constexpr std::string_view kLoginAccepted = "\r\nPassword accepted\r\n";
constexpr std::string_view kLoginRefused = "\r\nLogin incorrect\r\n";

// The greeting of the TCP ports. The configurator knows the encoder by "Kelvra"; the text must
// hold none of the block keywords it sorts answers by (upper-case block names, "KVX").
constexpr std::string_view kTcpGreeting = "\r\nWelcome to the Kelvra encoder\r\n";

// Software that speaks the older command protocol marks what it does not understand with "!".
constexpr std::string_view kStatusText = "\r\nencoder running, video present\r\nEndStatus\r\n";
constexpr std::string_view kOlderStatusText = "\r\nStatus ?\r\n!unknown command\r\n";

constexpr std::uint32_t kNdbsBit = 0x0001;
constexpr std::uint32_t kBridgeBit = 0x0004;

}  // namespace

EncoderProtocol::EncoderProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options)
    : channel_(channel), memory_(memory), options_(std::move(options)) {}

std::vector<Answer> EncoderProtocol::receive(std::string_view bytes) {
    std::vector<Answer> answers;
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
    if (options_.silent) {
        answers.clear();
    }
    return answers;
}

std::vector<std::string> EncoderProtocol::takeNotices() {
    return std::exchange(notices_, {});
}

void EncoderProtocol::handleLine(std::string_view line, std::vector<Answer>& answers) {
    // The configuration interface speaks printable text; a line with other bytes means nothing.
    for (const char c : line) {
        if (c < 0x20 || c > 0x7E) {
            return;
        }
    }
    if (channel_ == Channel::Serial) {
        if (handleSerialLogin(line, answers) || !loggedIn_) {
            return;
        }
    } else {
        handleGreeting(line, answers);
    }
    if (handleStatus(line, answers)) {
        return;
    }
    if (options_.olderSoftware) {
        return;  // the command protocol knows none of the block protocol's lines
    }
    if (handleReset(line)) {
        return;
    }
    if (line == "Setup") {
        return;
    }
    if (line == "EndSetup") {
        openBlock_.clear();
        return;
    }
    handleBlockLine(line, answers);
}

bool EncoderProtocol::handleSerialLogin(std::string_view line, std::vector<Answer>& answers) {
    if (line == kLoginRequest) {
        loggedIn_ = false;
        awaitingPassword_ = !options_.noLogin;
        if (!options_.noLogin) {
            answers.push_back({std::string(kLoginPrompt), false});
        }
        return true;
    }
    if (awaitingPassword_) {
        awaitingPassword_ = false;
        loggedIn_ = line == options_.password;
        answers.push_back({std::string(loggedIn_ ? kLoginAccepted : kLoginRefused), false});
        if (!loggedIn_) {
            notices_.push_back("login refused: wrong password");
        }
        return true;
    }
    return false;
}

bool EncoderProtocol::handleGreeting(std::string_view line, std::vector<Answer>& answers) {
    if (greeted_ || (line != "Setup" && line != "Login")) {
        return false;
    }
    if (!options_.olderSoftware) {
        greeted_ = true;
        answers.push_back({std::string(kTcpGreeting), false});
    } else if (channel_ == Channel::ConfigPort) {
        // Older software asks whoever connects to log in first.
        greeted_ = true;
        answers.push_back({std::string(kLoginPrompt), false});
    }
    return true;
}

bool EncoderProtocol::handleStatus(std::string_view line, std::vector<Answer>& answers) {
    if (line == "Status") {
        return true;
    }
    if (line != "EndStatus") {
        return false;
    }
    const std::string_view text = options_.olderSoftware ? kOlderStatusText : kStatusText;
    answers.push_back({std::string(text), false});
    return true;
}

bool EncoderProtocol::handleReset(std::string_view line) {
    if (line == "Reset") {
        inReset_ = true;
        resetAction_.clear();
        return true;
    }
    if (!inReset_) {
        return false;
    }
    if (line == "SaveChangesPerm" || line == "SaveChangesTemp" || line == "LoseChanges") {
        resetAction_ = line;
        return true;
    }
    if (line != "EndReset") {
        return false;
    }
    inReset_ = false;
    openBlock_.clear();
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
    if (!openBlock_.empty() && line.starts_with("End")) {
        const auto closed = canonicalBlockName(line.substr(3));
        if (closed && *closed == openBlock_) {
            openBlock_.clear();
            return true;
        }
    }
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
    if (equals == std::string_view::npos || equals == 0 || openBlock_ == "Static") {
        return false;  // the identity block cannot be written
    }
    Block* block = memory_.working().findOrCreate(openBlock_);
    if (block == nullptr || !block->set(line.substr(0, equals), line.substr(equals + 1))) {
        notices_.push_back("block " + openBlock_ + " is full; a line was dropped");
        return false;
    }
    return true;
}

Answer EncoderProtocol::blockAnswer(std::string_view canonicalName,
                                    std::string_view askedName) const {
    const EncoderState& state = memory_.working();
    std::uint32_t bit = moduleBitOfBlock(canonicalName);
    // The NABTS module settings also serve an encoder that runs only the data bridge.
    if (bit == kNdbsBit) {
        bit |= kBridgeBit;
    }
    const Block* block = state.find(canonicalName);
    const bool enabled = bit == 0 || (state.modulesEnabled() & bit) != 0;
    if (block == nullptr || !enabled) {
        return {"End" + std::string(askedName) + "\r\n", true};
    }
    return {block->answer(askedName), true};
}

}  // namespace kvx::sim
