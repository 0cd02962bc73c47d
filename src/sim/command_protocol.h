#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/encoder_protocol.h"
#include "sim/encoder_state.h"
#include "sim/value_notation.h"

namespace kvx::sim {

// The encoder's side of one connection of the command protocol that older encoder software
// speaks (oldkvx32's protocol), on the configuration port or the serial line. The encoder's
// records are the blocks of its memory named in kRecordNames.
//
// Requests: "~" (the status), "&KVX3" (the general parameters), "&NDBS" ... "&WDBS2" and
// "&NABRIDGE" (a module's general parameters, served while the module is enabled), "?LAN1" ...
// "?BTEST" (a data-source port). Each is answered with the record's lines and a prompt line, the
// record's name and ">", which holds no "=": the configurator reads an answer until it holds
// more lines than "=" characters. The general answer writes line625, dataLevelZero and havevideo
// without "=" ("line625 1"), as the configurator expects them.
//
// Writes: "^KVX3", "^NDBS" ... "^NABRIDGE" and "%LAN1" ... "%BTEST" open a record for writing;
// each "key=value" line then sets the key, under the record's own spelling of it ("BERTframes"
// sets "BERTFrames", "StartTime" sets "startTime", "waveName" a record's "waveform"); a key the
// record lacks is added. An empty line, "EXIT" or any request leaves the record. ">" applies
// the changes, "$" stores them permanently, "*" leaves the configuration interface.
//
// Lines end at CR or LF; a CR LF or LF CR pair is one line end, so that the bare "\n\r" that
// leaves a record is told from the end of a "key=value\n\r" line. Over TCP the configurator
// sends its requests as bare words, each in a chunk of its own: the text at the end of a chunk is
// complete unless it holds a "=" (a key line whose line end is still to come), and words that
// arrive run together ("EXIT^NDBS") are told apart by their known forms.
//
// Login: on the serial line as in the block protocol ("\rlogin\r\r", then the password line);
// over TCP the word "Login" gets a prompt and the next two words are the user name and the
// password. Before the login nothing is answered; the block configurator's status request
// ("EndStatus") is answered with the "!" of an unknown command.
class CommandProtocol {
  public:
    static constexpr std::size_t kMaxLineLength = Block::kMaxLineLength;

    CommandProtocol(Channel channel, EncoderMemory& memory, ProtocolOptions options);

    std::vector<Answer> receive(std::string_view bytes);

    // As EncoderProtocol's.
    std::vector<std::string> takeNotices();
    std::vector<LoginWord> takeLoginWords();

  private:
    enum class TcpLogin { None, AwaitingUser, AwaitingPassword };

    bool loggedIn() const;
    void handleLine(std::string_view line, LineKind kind, std::vector<Answer>& answers);
    void handleWords(std::string_view text, LineKind kind, std::vector<Answer>& answers);
    void startTcpLogin(std::vector<Answer>& answers);
    std::size_t takeLoginWord(std::string_view text, std::vector<Answer>& answers);
    void handleWord(std::string_view word, std::vector<Answer>& answers);
    void handleKeyLine(std::string_view line, LineKind kind);
    Answer recordAnswer(std::string_view name) const;
    bool serves(std::string_view name) const;

    Channel channel_;
    EncoderMemory& memory_;
    ProtocolOptions options_;

    std::string partial_;    // the line being received
    bool dropping_ = false;  // the line being received is overlong: skip to its end
    char pairEnd_ = 0;       // the line end that would complete a CR LF or LF CR pair, or 0
    SerialLogin serialLogin_;
    TcpLogin tcpLogin_ = TcpLogin::None;
    bool tcpLoggedIn_ = false;
    std::string user_;        // the user name of the TCP login under way
    std::string openRecord_;  // canonical name of the record open for writing, empty when none
    std::vector<std::string> notices_;
    std::vector<LoginWord> loginWords_;
};

}  // namespace kvx::sim
