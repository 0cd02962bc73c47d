#pragma once

#include <cstddef>
#include <memory>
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
    // A parameter answer: a block (its lines and end line) or a command-protocol record (its key
    // lines and prompt line); not a login prompt, greeting or error text.
    bool isBlock = false;

    friend bool operator==(const Answer&, const Answer&) = default;
};

// The login prompt of the serial line (and of older software's TCP login), and the answer to a
// wrong password.
inline constexpr std::string_view kLoginPrompt = "\r\nLogin: ";
inline constexpr std::string_view kLoginRefused = "\r\nLogin incorrect\r\n";

// The factory login of the command protocol over TCP.
inline constexpr std::string_view kDefaultTcpUser = "zuf";
inline constexpr std::string_view kDefaultTcpPassword = "maqet";

struct ProtocolOptions {
    bool olderSoftware = false;  // command-protocol software (see EncoderProtocol)
    bool silent = false;         // never answers
    bool noLogin = false;        // no login prompt (serial line; TCP login of older software)
    std::string password = "JQM4OPENUP";
    std::string tcpUser = std::string(kDefaultTcpUser);
    std::string tcpPassword = std::string(kDefaultTcpPassword);
};

// A word that the encoder took as a user name or password, and how the transcript shows it.
struct LoginWord {
    std::string text;
    std::string_view shownAs;  // "<user>" or "<password>"

    friend bool operator==(const LoginWord&, const LoginWord&) = default;
};

// The login of the serial configuration port, the same for both protocols: the line "login" asks
// for the prompt (none with the no-login fault), and the line after it must be the password.
class SerialLogin {
  public:
    // Takes a complete line. True when it belonged to the login; its answer and any notice are
    // added.
    bool take(std::string_view line, const ProtocolOptions& options, std::vector<Answer>& answers,
              std::vector<std::string>& notices);
    bool loggedIn() const { return loggedIn_; }
    void logOut() { loggedIn_ = false; }

  private:
    bool awaitingPassword_ = false;
    bool loggedIn_ = false;
};

// A key named in a notice for the simulator's operator: quoted, and cut so that the notice stays
// one short line.
std::string quotedKey(std::string_view key);

class CommandProtocol;

// The encoder's side of one connection. It takes the bytes the configurator sends, line by line
// (a line ends at CR or LF; empty lines do not count), and gives back the answers. It never grows
// without bound: an overlong line is dropped whole.
//
// The encoder speaks the block protocol, unless it runs older software (olderSoftware): then its
// configuration port and serial line speak the command protocol (CommandProtocol), and its
// feedback port says nothing at all.
class EncoderProtocol {
  public:
    static constexpr std::size_t kMaxLineLength = Block::kMaxLineLength;

    EncoderProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options);
    ~EncoderProtocol();
    EncoderProtocol(EncoderProtocol&&) noexcept;
    EncoderProtocol& operator=(EncoderProtocol&&) = delete;

    std::vector<Answer> receive(std::string_view bytes);

    // What happened that the simulator's operator should hear of ("changes saved permanently",
    // "could not write the state file ..."), oldest first; emptied by the call.
    std::vector<std::string> takeNotices();

    // The user names and passwords that the encoder took as bare words (the command protocol's
    // TCP login) since the last call, so that the transcript can hide them.
    std::vector<LoginWord> takeLoginWords();

  private:
    void handleLine(std::string_view line, std::vector<Answer>& answers);
    bool handleGreeting(std::string_view line, std::vector<Answer>& answers);
    bool handleStatus(std::string_view line, std::vector<Answer>& answers);
    bool handleReset(std::string_view line);
    bool handleBlockLine(std::string_view line, std::vector<Answer>& answers);
    Answer blockAnswer(std::string_view canonicalName, std::string_view askedName) const;

    Channel channel_;
    EncoderMemory& memory_;
    ProtocolOptions options_;
    std::unique_ptr<CommandProtocol> command_;  // older software: serves everything
    bool mute_ = false;                         // older software's feedback port

    std::string partial_;    // the line being received
    bool dropping_ = false;  // the line being received is overlong: skip to its end
    SerialLogin login_;
    bool greeted_ = false;
    std::string resetAction_;  // the command between "Reset" and "EndReset"
    bool inReset_ = false;
    std::string openBlock_;  // canonical name of the block named last, empty when none
    std::string askedName_;  // that name as the configurator spelled it
    std::vector<std::string> notices_;
};

}  // namespace kvx::sim
