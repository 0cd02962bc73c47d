#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/encoder_state.h"

namespace kvx::sim {

// Where the configurator reached the encoder.
enum class Channel {
    Serial,        // the configuration port behind a serial line (directly or through the modem)
    FeedbackPort,  // TCP port 1090
    ConfigPort,    // TCP port 1080
};

// What the encoder sends back: a whole answer, cut into chunks only by the output stage.
struct Answer {
    std::string text;
    bool isBlock = false;  // a block answer (block lines and end line), not a prompt or greeting

    friend bool operator==(const Answer&, const Answer&) = default;
};

struct ProtocolOptions {
    bool olderSoftware = false;  // command-protocol software: no blocks, "!" in the status text
    bool silent = false;         // never answers
    bool noLogin = false;        // no login prompt on the serial line
    std::string password = "JQM4OPENUP";
};

// The encoder's side of one connection of the block protocol. It takes the bytes the
// configurator sends, line by line (a line ends at CR or LF; empty lines do not count), and gives
// back the answers. It never grows without bound: an overlong line is dropped whole.
class EncoderProtocol {
  public:
    static constexpr std::size_t kMaxLineLength = Block::kMaxLineLength;

    EncoderProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options);

    std::vector<Answer> receive(std::string_view bytes);

    // What happened that the simulator's operator should hear of ("changes saved permanently",
    // "could not write the state file ..."), oldest first; emptied by the call.
    std::vector<std::string> takeNotices();

  private:
    void handleLine(std::string_view line, std::vector<Answer>& answers);
    bool handleSerialLogin(std::string_view line, std::vector<Answer>& answers);
    bool handleGreeting(std::string_view line, std::vector<Answer>& answers);
    bool handleStatus(std::string_view line, std::vector<Answer>& answers);
    bool handleReset(std::string_view line);
    bool handleBlockLine(std::string_view line, std::vector<Answer>& answers);
    Answer blockAnswer(std::string_view canonicalName, std::string_view askedName) const;

    Channel channel_;
    EncoderMemory& memory_;
    ProtocolOptions options_;

    std::string partial_;    // the line being received
    bool dropping_ = false;  // the line being received is overlong: skip to its end
    bool awaitingPassword_ = false;
    bool loggedIn_ = false;
    bool greeted_ = false;
    std::string resetAction_;  // the command between "Reset" and "EndReset"
    bool inReset_ = false;
    std::string openBlock_;  // canonical name of the block named last, empty when none
    std::string askedName_;  // that name as the configurator spelled it
    std::vector<std::string> notices_;
};

}  // namespace kvx::sim
