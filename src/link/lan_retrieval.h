#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/lan_socket.h"
#include "link/retrieval_paths.h"
#include "link/session.h"
#include "platform/tcp_socket.h"

namespace kvx {

// The request lines of the LAN retrieval, sent one per 200 ms tick: the set-up lines, then
// name, "*" and end marker of LAN1-LAN8, BTEST, STATIC, VITC, NDBS, WDBS, WDBS2, WINK, JTTX,
// UNI, CAP and KVX, then "EndSetup". The table does not ask for NABRIDGE, BRDL, PORTA-PORTC,
// MODEM or TTX645: the retrieval asks for them after it (see LanRetrieval).
inline constexpr std::size_t kLanRequestCount = 63;
extern const std::array<std::string_view, kLanRequestCount> LanRequestTable;

// The LAN path of the connection dialog: connects to the encoder over TCP, sends the request
// table one line per 200 ms tick of its owner's timer and hands each block to its parser as soon
// as its end marker has arrived. After the table, on the same connection and in a Setup bracket
// of its own, it asks for the blocks the table leaves out and a saving exit sends (the bridge and
// Brandel modules when enabled, PORTA-PORTC, MODEM, TTX645), one at a time as the serial
// retrieval does, each when the answer before it is in. Everything runs on the window thread,
// from the owner's handlers.
// Its counters live as long as its owner: the attempt counter is never reset, so after two
// attempts a further press of LAN tries the feedback port once more only.
class LanRetrieval final : public LanPath {
  public:
    // The request timer ticks every 200 ms.
    static constexpr std::uint32_t kTickPeriodMs = 200;

    LanRetrieval(LanRetrievalOwner& owner, Session& session);

    // The first steps of the set-up: the sockets library's lines and the local host name in the
    // progress list. False, with "Host name failure - check wsock32" shown, when the host name
    // cannot be read.
    bool announceSockets() override;
    // Whether this attempt asks the operator to confirm the address: all but the retry on the
    // configuration port do.
    bool asksForAddress() const override { return attempts_ != 1; }
    // ip1 to ip4 as varlon.ini holds them; each missing key becomes "102" and is written back.
    std::array<std::string, 4> readAddressKeys() override;
    // The last step of the set-up: connects to the address of varlon.ini on the port of this
    // attempt; the owner's timer then starts the requests.
    void connect() override;
    std::uint32_t tickPeriodMs() const override { return kTickPeriodMs; }

    // A readiness notification of the socket.
    void onSocket(unsigned events) override;
    // A tick of the owner's timer in TCP mode.
    Tick onTick() override;

    // Text received on the socket, in whatever pieces the network cut it. Lines are taken as
    // they complete: a block's answer is parsed once its end line has arrived, and the greeting
    // and the login prompt of older software are recognised wherever a read ends.
    void receive(std::string_view bytes);

    // Another method is chosen: the socket of an earlier LAN attempt goes.
    void abandon() override;

    // What each port tried since the operator pressed LAN came to.
    Failure failure() const override;

    // Rows of the table that routes received text to the block parsers: the table's 19 blocks and
    // the 7 asked for after it.
    static constexpr std::size_t kDispatchRows = 26;

  private:
    // The requests after the table, one per tick; false once "EndSetup" has closed them.
    bool followUp();

    // Reads what the socket holds.
    void read();
    // A complete line has arrived (line_).
    void takeLine();
    // The line being received is the first of no block: the encoder's greeting, or the login
    // prompt of older software?
    void checkGreeting(std::string_view line);
    // The end line of row `row`'s block has arrived.
    void finishBlock(std::size_t row);
    void parseBlock(std::size_t row);
    // Whether row `row`'s block is asked for: always, or its module is enabled (once the
    // encoder's Static block has said which are).
    bool expected(std::size_t row) const;
    // Every block asked for has arrived, whole or cut short.
    bool allArrived() const;
    // The session's report of what this retrieval received.
    void report();
    // The connect failed: "Socket Error" and why; the next tick gives the attempt up.
    void connectFailed();
    // No answer to LAN1 for 21 loops, or none can come any more.
    Tick giveUpAttempt();
    // Adds a line that tells what became of an attempt, and keeps it for failure().
    void tell(std::string line);

    LanRetrievalOwner& owner_;
    Session& session_;
    // Attempts given up so far. 1 selects the configuration port and the "Login" greeting and
    // skips the address question; 0 and 2 or more the feedback port and "Setup".
    int attempts_ = 0;
    // Ticks of the request timer since this attempt connected.
    int attemptTicks_ = 0;
    // This attempt's connect failed: it is given up at the next tick.
    bool connectFailed_ = false;
    // What each attempt since the operator pressed LAN came to, and the message box's text
    // should the last one fail.
    std::vector<std::string> failureLines_;
    std::string_view failureMessage_;
    // The next LanRequestTable entry to send; LanRequestTable.size() is the end of the table.
    // Not reset between attempts.
    std::size_t position_ = 0;
    // Times the LAN1 request has been repeated without an answer.
    int loops_ = 0;
    // The LAN1 block has arrived: the requests may go past LAN1.
    bool lan1Answered_ = false;
    // What the encoder has sent on this connection: the line being received (its first
    // characters: enough for any end line, greeting or prompt), the text of the block being
    // collected (cut at the receive buffer's 1999 characters) and whether it was cut.
    std::string line_;
    AccumulationBuffer block_;
    bool blockCut_ = false;
    bool blockHasLines_ = false;  // a complete line other than blank ones is in block_
    bool greeted_ = false;        // the encoder's greeting has been seen
    bool refused_ = false;        // the encoder asked for a login: older software
    bool closed_ = false;         // the encoder closed the connection, or it broke
    // Per dispatch row: how its answer came in, if it did.
    std::array<std::optional<AnswerOutcome>, kDispatchRows> answers_{};
    // Per dispatch row: the text its answer came in, end line included.
    std::array<std::string, kDispatchRows> answerTexts_{};
    // Ticks waited after the table for answers still on their way.
    int graceTicks_ = 0;
    // The requests after the table: the dispatch rows asked for, how many have gone out, the
    // ticks waited for the last one's answer, and whether the bracket is open or closed.
    std::vector<std::size_t> followUpRows_;
    std::size_t followUpsSent_ = 0;
    int followUpTicks_ = 0;
    bool followUpOpen_ = false;
    bool followUpDone_ = false;
    // ModuleKind bits of the modules whose blocks are listened to: all until the STATIC block
    // has been parsed, then its modulesEnabled.
    std::uint16_t moduleFlags_ = 0x0FFF;
    LanSocket socket_;
};

}  // namespace kvx
