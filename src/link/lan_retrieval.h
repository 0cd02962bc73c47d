#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/session.h"
#include "platform/tcp_socket.h"

namespace kvx {

class ConnectionDialog;

// The request lines of the LAN retrieval, sent one per 200 ms tick: the set-up lines, then
// name, "*" and end marker of LAN1-LAN8, BTEST, STATIC, VITC, NDBS, WDBS, WDBS2, WINK, JTTX,
// UNI, CAP and KVX, then "EndSetup". The LAN path does not ask for NABRIDGE, BRDL, PORTA-PORTC,
// MODEM or TTX645.
inline constexpr std::size_t kLanRequestCount = 63;
extern const std::array<std::string_view, kLanRequestCount> LanRequestTable;

// The LAN path of the connection dialog: connects to the encoder over TCP, sends the request
// table on the dialog's 200 ms timer and hands each block to its parser as soon as its end marker
// has arrived. Everything runs on the window thread, from the dialog's handlers. Its counters
// live as long as the dialog: the attempt counter is never reset, so after two attempts a further
// press of LAN tries the feedback port once more only.
class LanRetrieval {
  public:
    LanRetrieval(ConnectionDialog& dialog, Session& session);

    // The set-up (private message 1524).
    void setUp();
    // A readiness notification of the socket.
    void onSocket(unsigned events);
    // A tick of the dialog's timer in TCP mode.
    void onTimer();

  private:
    // Rows of the table that routes received text to the block parsers.
    static constexpr std::size_t kDispatchRows = 19;

    // Steps of the set-up.
    bool readHostName();
    std::array<std::string, 4> readAddressKeys();
    bool confirmAddress();
    std::string dottedAddress();
    void openSocket(const std::string& address);

    // The connection has come up (or failed): greet the encoder and start reading.
    void onConnected();
    // One socket read and its dispatch.
    void receive();
    void dispatchChunk();
    // Appends the chunk to row `row`'s block and parses the block once its end marker is in.
    void takeChunk(std::size_t row);
    void parseBlock(std::size_t row);
    // No answer to LAN1 for 21 loops.
    void giveUpAttempt();
    void stopWatching();

    ConnectionDialog& dialog_;
    Session& session_;
    // Attempts given up so far. 1 selects the configuration port and the "Login" greeting and
    // skips the address question; 0 and 2 or more the feedback port and "Setup".
    int attempts_ = 0;
    // The next LanRequestTable entry to send; LanRequestTable.size() is the end of the table.
    // Not reset between attempts.
    std::size_t position_ = 0;
    // Times the LAN1 request has been repeated without an answer.
    int loops_ = 0;
    // Text of the LAN1 block has arrived: the requests may go past LAN1.
    bool lan1Answered_ = false;
    // Per dispatch row: its block has started and its end marker has not arrived yet.
    std::array<bool, kDispatchRows> inProgress_{};
    // ModuleKind bits of the modules whose blocks are listened to: all until the STATIC block
    // has been parsed, then its modulesEnabled.
    std::uint16_t moduleFlags_ = 0x0FFF;
    TcpClientSocket* socket_ = nullptr;  // owned by the session's link
    bool connected_ = false;             // the connect has completed and the greeting is out
};

}  // namespace kvx
