/*
 * Imitates a Hayes modem on a byte stream. receive() collects CR-ended commands and answers them
 * through handleCommand(). An ATD command starts a dial, and the caller must then call poll(), at
 * the time msUntilDue() gives, to get CONNECT, BUSY or NO CARRIER. The mode decides what incoming
 * bytes do: they build a command, they are dropped while dialling, or on line they pass to the
 * encoder until hangUp().
 */
#include "sim/hayes_modem.h"

#include <cctype>

namespace kvx::sim {

namespace {

// Only the text is upper-cased, so `prefix` must be given in upper case; "atd5" then matches
// "ATD".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

Answer modemAnswer(std::string_view result) {
    return Answer{"\r\n" + std::string(result) + "\r\n", false};
}

}  // namespace

HayesModem::Step HayesModem::receive(std::string_view bytes, std::uint32_t now) {
    Step step;
    // When a command in this chunk starts a dial, the loop stops and the rest of the chunk is
    // lost. On line, the whole remainder goes to the encoder in one piece.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (mode_ == Mode::Online) {
            step.forEncoder.append(bytes.substr(i));
            break;
        }
        if (mode_ == Mode::Dialling) {
            break;
        }
        if (c == '\r') {
            handleCommand(step.answers, now);
        } else if (c != '\n') {
            if (command_.size() < kMaxCommandLength) {
                command_ += c;
            } else {
                overlong_ = true;
            }
        }
    }
    return step;
}

void HayesModem::handleCommand(std::vector<Answer>& answers, std::uint32_t now) {
    // command_ is cleared after the move because a moved-from string is left in an unspecified
    // state, and the next command must start empty.
    const std::string line = std::move(command_);
    const bool overlong = overlong_;
    command_.clear();
    overlong_ = false;
    if (line.empty() && !overlong) {
        return;
    }
    if (overlong || !startsWithNoCase(line, "AT")) {
        answers.push_back(modemAnswer("ERROR"));
    } else if (startsWithNoCase(line, "ATD")) {
        mode_ = Mode::Dialling;
        dialledAt_ = now;
    } else {
        answers.push_back(modemAnswer("OK"));
    }
}

std::vector<Answer> HayesModem::poll(std::uint32_t now) {
    std::vector<Answer> answers;
    // Unsigned subtraction keeps the delay right across a clock wrap: dialled at 4294967000 and
    // polled at 500 gives 796 elapsed.
    if (mode_ != Mode::Dialling || now - dialledAt_ < connectDelayMs_) {
        return answers;
    }
    switch (outcome_) {
        case DialOutcome::Connect:
            answers.push_back(modemAnswer("CONNECT 9600"));
            mode_ = Mode::Online;
            break;
        case DialOutcome::Busy:
            answers.push_back(modemAnswer("BUSY"));
            mode_ = Mode::Command;
            break;
        case DialOutcome::NoCarrier:
            answers.push_back(modemAnswer("NO CARRIER"));
            mode_ = Mode::Command;
            break;
    }
    return answers;
}

std::optional<std::uint32_t> HayesModem::msUntilDue(std::uint32_t now) const {
    if (mode_ != Mode::Dialling) {
        return std::nullopt;
    }
    const std::uint32_t elapsed = now - dialledAt_;
    return elapsed >= connectDelayMs_ ? 0 : connectDelayMs_ - elapsed;
}

void HayesModem::hangUp() {
    mode_ = Mode::Command;
    command_.clear();
    overlong_ = false;
}

}  // namespace kvx::sim
