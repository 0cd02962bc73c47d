#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// holds. Everything runs on the window thread, from the owner's handlers. After the encoder's
// table of requests come, one per tick, the records saving writes back that the table leaves
// out: the bridge, Brandel and the Universal inserter while enabled, PORTA-PORTC, MODEM and
// TTX645.
//
// What arrives is taken at each tick, however the network cut or joined it. Every answer ends
// with the encoder's prompt (a line ending in ">", such as "LAN3>"): the text up to the end of a
// prompt is one answer, so answers that arrive run together are parsed apart, and an answer
// split over several reads is parsed whole. An answer goes to the record named on its lines
// without "=" (nameOfAnswer), else to the first name anywhere in it, and is parsed as far as
// the receive buffer holds it. Text after the last prompt waits for the rest of its answer while
// more comes; once a tick brings nothing new it is taken, cut short, and a prompt that then
// comes alone completes it. Text that names two different modules or ports on such lines, or
// nothing at all, is parsed into no record: no record takes another's values. After the last
// request, answers still missing are waited for a few ticks.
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
    // Parses one answer into the record it names and notes in the retrieval report how it came
    // in; `prompted`: its prompt came.
    void take(std::string_view whole, bool prompted);
    // The records this retrieval waits for, by their names in the retrieval report: the status,
    // the general parameters, and every enabled module, the bridge and every port it asks for.
    std::vector<std::string_view> expectedRecords() const;
    // One of them has not come whole yet, or an answer is still coming.
    bool awaitingAnswers() const;
    // The retrieval is over: every record it waits for and got no answer for is noted as
    // missing.
    void noteMissingAnswers();
    // The progress line of `step`, once per attempt.
    void showStep(int step);

    void read();
    // The encoder's identity and LAN1's address are in, or the attempt is over.
    Tick checkFirstAnswers();
    Tick giveUp(std::string_view line);
    // The connect failed: "Socket Error" and why; the next tick gives the attempt up.
    void connectFailed();
    // Which step of the connection failed (connect, login, password, status) and why, when no
    // identity has come by the check.
    std::string failedStep() const;

    LanRetrievalOwner& owner_;
    Session& session_;
    LegacyRecords& records_;
    LanSocket socket_;
    bool failed_ = false;  // the connect failed: "Socket Error" is shown
    bool closed_ = false;  // the encoder closed the connection, or it broke
    int ticks_ = 0;        // ticks since the connect
    // What the encoder sent until the check of the first answers: its login prompts and its
    // answer to the login.
    std::string loginText_;
    // The next step of the tick table, and the ticks counted in its waiting steps.
    int step_ = 0;
    int greetingTicks_ = 0;
    int lan1Ticks_ = 0;
    bool greeted_ = false;  // the status answer (it holds "Kelvra") has come
    int graceTicks_ = 0;    // ticks waited after the last request
    // From step 10 on, one per tick: the table's requests and the later ones this encoder needs.
    std::vector<std::string_view> requests_;
    // What arrived since the last tick, after the text kept from before it: an answer still
    // waiting for its prompt, keptSize_ characters long at the last tick (0: none kept).
    std::string pending_;
    std::size_t keptSize_ = 0;
    // The answer last taken without its prompt, until more text comes.
    std::string lastUnprompted_;
    // The records whose answers are noted in the retrieval report, whole or not.
    std::vector<std::string_view> noted_;
    // The progress steps shown in this attempt.
    std::array<bool, kLastLegacyStep + 1> shown_{};
};

}  // namespace kvx::legacy
