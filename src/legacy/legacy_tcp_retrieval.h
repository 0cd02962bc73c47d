#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "legacy/legacy_records.h"
#include "legacy/legacy_session.h"
#include "link/lan_socket.h"
#include "link/retrieval_paths.h"

namespace kvx {
struct Session;
}  // namespace kvx

namespace kvx::legacy {

// The LAN method of the legacy configurator: connects to the encoder's configuration port,
// greets it with "Start", logs in and sends one bare request word per 800 ms tick of its owner's
// timer, and routes what the encoder sends back by its content to the parser of the record it
// holds. Everything runs on the window thread, from the owner's handlers. UIP, BRDL, the bridge,
// PORTA-PORTC, MODEM and TTX645 are not asked for: their records stay empty.
//
// What arrives is taken at each tick, however the network cut or joined it. Every answer ends
// with the encoder's prompt (a line ending in ">", such as "LAN3>"): the text up to the end of a
// prompt is one answer, so answers that arrive run together are parsed apart, and an answer
// split over several reads is parsed whole. An answer goes to the record named on its lines
// without "=" (the encoder's own order of names deciding), else to the first name anywhere in
// it, and is parsed as far as the receive buffer holds it. Text after the last prompt goes by
// the names on such lines at once; when it names nothing it waits for the rest of its answer
// while more comes. Text that names two different modules or ports on such lines, or nothing at
// all, is parsed into no record: no record takes another's values. After the last request the
// general answer, and an answer still coming, are waited for a few ticks.
class LegacyTcpRetrieval final : public LanPath {
  public:
    static constexpr std::uint32_t kTickPeriodMs = 800;

    LegacyTcpRetrieval(LanRetrievalOwner& owner, Session& session, LegacyRecords& records);
    LegacyTcpRetrieval(const LegacyTcpRetrieval&) = delete;
    LegacyTcpRetrieval& operator=(const LegacyTcpRetrieval&) = delete;

    bool announceSockets() override;
    // Every attempt asks the operator to confirm the address.
    bool asksForAddress() const override { return true; }
    // ip1 to ip4; a value holding "err" (a missing key) becomes "102" and is written back.
    std::array<std::string, 4> readAddressKeys() override;
    // Connects to ip1-ip4 on "tcpport" (a value holding "err" becomes "1080", written back).
    // Starts from empty records. A connect that fails shows "Socket Error"; the next tick then
    // gives the attempt up.
    void connect() override;
    std::uint32_t tickPeriodMs() const override { return kTickPeriodMs; }
    void onSocket(unsigned events) override;
    Tick onTick() override;
    void abandon() override;

    // Text received on the socket, in whatever pieces the network cut it; taken at the next tick.
    void receive(std::string_view bytes);

  private:
    // Routes and parses what arrived since the last tick.
    void takeArrival();
    // The retrieval is over: every record it waits for and never got is noted as missing.
    void noteMissingAnswers();
    // The progress line of `step`, once per attempt.
    void showStep(int step);

    void read();
    // The encoder's identity and LAN1's address are in, or the attempt is over.
    Tick checkFirstAnswers();
    Tick giveUp(std::string_view line);

    LanRetrievalOwner& owner_;
    Session& session_;
    LegacyRecords& records_;
    LanSocket socket_;
    bool failed_ = false;  // the connect failed: "Socket Error" is shown
    // The next step of the tick table, and the ticks counted in its waiting steps.
    int step_ = 0;
    int greetingTicks_ = 0;
    int lan1Ticks_ = 0;
    bool greeted_ = false;       // the status answer (it holds "Kelvra") has come
    bool generalTaken_ = false;  // the general answer has come
    int graceTicks_ = 0;         // ticks waited after the last request
    // What arrived since the last tick, after the text kept from before it: an answer still
    // waiting for its prompt, keptSize_ characters long at the last tick (0: none kept).
    std::string pending_;
    std::size_t keptSize_ = 0;
    // The progress steps shown in this attempt.
    std::array<bool, kLastLegacyStep + 1> shown_{};
};

}  // namespace kvx::legacy
