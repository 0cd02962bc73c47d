#include "legacy/legacy_session.h"

#include <array>
#include <cstdint>
#include <string>

#include "legacy/command_answers.h"
#include "link/serial_login.h"
#include "link/session.h"

namespace kvx::legacy {

namespace {

// Waits are cut into slices of at most this many milliseconds, so a stop is seen quickly.
constexpr std::uint32_t kWaitSliceMs = 50;

// What the encoder echoed of the login and its answer to the status poll are read 400 bytes at a
// time.
constexpr std::size_t kStatusRead = 400;

constexpr int kStatusTries = 30;

// A read returns at once with what has arrived; only while nothing has does it wait for the
// first byte, as long as the line's read time-out allows: 2 ms per byte asked for plus 5 ms.
constexpr std::uint32_t readTimeoutMs(std::size_t bytes) {
    return static_cast<std::uint32_t>(2 * bytes + 5);
}

// After ATDT the modem is given two seconds before its "CONNECT" is looked for.
constexpr std::uint32_t kDialAnswerMs = 2000;

constexpr std::string_view kStatusRequest = "\r\n~\r\n";
constexpr std::string_view kGeneralRequest = "\r\n&KVX3\r\n";

// The module requests in the order of their steps, each asked for while the encoder has the
// module enabled. With the bridge enabled, NDBS is asked for as well.
constexpr std::array<LegacyModule, 9> kModuleRequests{
    LegacyModule::NABRIDGE, LegacyModule::NDBS, LegacyModule::WDBS,
    LegacyModule::WDBS2,    LegacyModule::WINK, LegacyModule::BRDL,
    LegacyModule::JTTX,     LegacyModule::UIP,  LegacyModule::CAP,
};

// Port records LAN1 to BTEST follow the module steps.
static_assert(kFirstPortStep + static_cast<int>(kPortCount) - 1 == kLastLegacyStep);

struct StepLine {
    int step;
    std::string_view line;
};
constexpr std::array<StepLine, 14> kStepLines{{
    {kLoggedInStep, "Logged into Encoder"},
    {kStatusStep, "Downloading Parameters"},
    {kGeneralStep, "KVX Parameters"},
    {legacyModuleStep(LegacyModule::NABRIDGE), "Bridge Parameters"},
    {legacyModuleStep(LegacyModule::NDBS), "NABTS Module"},
    {legacyModuleStep(LegacyModule::WDBS), "WST Module"},
    {legacyModuleStep(LegacyModule::WDBS2), "WST IDL Format A / IDL Format B Module"},
    {legacyModuleStep(LegacyModule::WINK), "WINK Module"},
    {legacyModuleStep(LegacyModule::BRDL), "BRDL Module"},
    {legacyModuleStep(LegacyModule::JTTX), "Japanese Teletext Module"},
    {legacyModuleStep(LegacyModule::UIP), "UIP Module"},
    {legacyModuleStep(LegacyModule::CAP), "CAP Module"},
    {kFirstPortStep, "LAN Streams"},
    {kFirstPortStep + static_cast<int>(kPortA), "Serial Port Streams"},
}};

// One run of the session: the login on the serial line, then the retrieval of every record.
// Each phase returns false when the run is over, either with a result or because the run was
// told to stop.
class Retrieval {
  public:
    Retrieval(Session& session, LegacyRecords& records, const std::atomic<bool>& stop,
              SerialFailure& failure)
        : session_(session),
          link_(session.link),
          records_(records),
          stop_(stop),
          failure_(failure) {}

    // The result code, or nothing when the run was stopped (its port is closed then).
    std::optional<int> run() {
        if (connect()) {
            retrieve();
        }
        if (!result_) {
            link_.closeSerial();
        }
        return result_;
    }

  private:
    bool stopped() const { return stop_.load(); }

    // Waits `ms` clock milliseconds in slices. False when the run was told to stop.
    bool wait(std::uint32_t ms) {
        return waitInSlices(link_.clock(), ms, kWaitSliceMs, [this] { return stopped(); });
    }

    bool end(int result, bool closeThePort) {
        if (closeThePort) {
            link_.closeSerial();
        }
        result_ = result;
        return false;
    }

    void progress(int step) { session_.sessionProgress.store(step); }

    // Empties the receive buffer and reads what has arrived, up to 400 bytes, into it.
    std::string_view readSome() {
        link_.ClearReceiveBuffer();
        link_.ReadArrived(kStatusRead, readTimeoutMs(kStatusRead));
        return link_.receiveBuffer().text();
    }

    bool connect() {
        SerialLogin login(session_, stop_, failure_, kDialAnswerMs);
        if (login.run()) {
            return true;
        }
        result_ = login.result();
        return false;
    }

    void retrieve() {
        if (!pollStatus() || !finishAnswer(link_.receiveBuffer().text())) {
            return;
        }
        // Nothing of an earlier run stays: a record the encoder is not asked for is empty.
        records_ = {};
        session_.retrieval.clear();
        if (!readStatus() || !readGeneral() || !readModules() || !readPorts()) {
            return;
        }
        result_ = kSessionDone;
    }

    // The encoder is asked for its status until anything comes back.
    bool pollStatus() {
        for (int attempt = 0; attempt < kStatusTries; ++attempt) {
            link_.PurgeInput();
            if (!wait(200)) {
                return false;
            }
            link_.SendText(kStatusRequest);
            if (!wait(1000)) {
                return false;
            }
            if (!readSome().empty()) {
                return true;
            }
        }
        return end(kSessionNoStatus, true);
    }

    // ReadAnswer: reads of up to 500 bytes, 50 ms apart, until the prompt after the key lines
    // has come or the eleventh read is done.
    bool readAnswer() {
        answer_ = AnswerAccumulator();
        return readRest();
    }

    // The rest of the answer whose start the status poll read: it must not run into the answer
    // asked for next.
    bool finishAnswer(std::string_view start) {
        answer_ = AnswerAccumulator();
        answer_.addRead(start);
        return readRest();
    }

    bool readRest() {
        while (answer_.wantsRead()) {
            link_.ClearReceiveBuffer();
            const std::size_t count = link_.ReadArrived(
                AnswerAccumulator::kReadSize, readTimeoutMs(AnswerAccumulator::kReadSize));
            answer_.addRead(link_.receiveBuffer().bytes(count));
            if (!wait(AnswerAccumulator::kPauseMs)) {
                return false;
            }
        }
        return true;
    }

    // Whether the answer read is the one to the request for `expected`. One whose lines name
    // another record is the rest of an earlier answer still coming in, or several run together:
    // its values are no one's.
    bool ownAnswer(const AnswerName& expected) const {
        const AnswerName name = nameOfAnswer(answer_.text(), false);
        return name == expected || name.kind == AnswerName::Kind::None ||
               name.kind == AnswerName::Kind::Ignored;
    }

    // How the answer to `expected` came in: not its own is cut short.
    AnswerOutcome outcome(const AnswerName& expected) const {
        const AnswerOutcome outcome = answer_.outcome();
        return ownAnswer(expected) || outcome == AnswerOutcome::Missing ? outcome
                                                                        : AnswerOutcome::Cut;
    }

    // A request after a purge and the encoder's pause, and its answer.
    bool ask(std::string_view request) {
        link_.PurgeInput();
        if (!wait(200)) {
            return false;
        }
        link_.SendText(request);
        return readAnswer();
    }

    bool readStatus() {
        if (!ask(kStatusRequest)) {
            return false;
        }
        if (ownAnswer(AnswerName::status())) {
            parseStatusAnswer(answer_.text(), records_.status);
        }
        session_.retrieval.record(RetrievalReport::kIdentity, outcome(AnswerName::status()));
        progress(kStatusStep);
        return true;
    }

    bool readGeneral() {
        const auto askGeneral = [this] {
            if (!ask(kGeneralRequest)) {
                return false;
            }
            records_.general = {};
            if (ownAnswer(AnswerName::general())) {
                parseGeneralAnswer(answer_.text(), records_.general);
            }
            return true;
        };
        if (!askGeneral()) {
            return false;
        }
        // Without a part number the encoder is asked once more.
        if (records_.general.software.empty() && !askGeneral()) {
            return false;
        }
        AnswerOutcome came = outcome(AnswerName::general());
        // Still without it, the answer is not all of the general parameters: no verdict on the
        // encoder's software may rest on it.
        if (came == AnswerOutcome::Whole && records_.general.software.empty()) {
            came = AnswerOutcome::Cut;
        }
        session_.retrieval.record("KVX3", came);
        progress(kGeneralStep);
        return true;
    }

    bool readModules() {
        const std::uint32_t enabled = enabledModules(records_.status);
        for (const LegacyModule module : kModuleRequests) {
            if ((enabled & generalEnableBits(module)) == 0) {
                continue;
            }
            const bool bridge = module == LegacyModule::NABRIDGE;
            const std::string keyword =
                bridge ? "NABRIDGE"
                       : std::string(moduleGenerals[*moduleGeneralIndex(module)].keyword);
            const AnswerName expected =
                bridge ? AnswerName::bridge() : AnswerName::ofModule(module);
            // What an answer cut short left on the line is not the next record's.
            link_.PurgeInput();
            link_.SendText("\r\n&" + keyword + "\r\n");
            if (!readAnswer()) {
                return false;
            }
            session_.retrieval.record(keyword, outcome(expected));
            if (ownAnswer(expected) && bridge) {
                parseBridgeAnswer(answer_.text(), records_.bridge);
            } else if (ownAnswer(expected)) {
                parseModuleAnswer(answer_.text(), records_.module(module));
            }
            progress(legacyModuleStep(module));
        }
        return true;
    }

    bool readPorts() {
        for (std::size_t index = 0; index < kPortCount; ++index) {
            link_.PurgeInput();
            link_.SendText("?" + std::string(portNames[index]) + "\r\n");
            if (!readAnswer()) {
                return false;
            }
            const AnswerName expected = AnswerName::ofPort(index);
            session_.retrieval.record(portNames[index], outcome(expected));
            if (ownAnswer(expected)) {
                parsePortAnswer(answer_.text(), records_.ports[index]);
            }
            progress(kFirstPortStep + static_cast<int>(index));
        }
        return true;
    }

    Session& session_;
    EncoderLink& link_;
    LegacyRecords& records_;
    const std::atomic<bool>& stop_;
    SerialFailure& failure_;
    std::optional<int> result_;
    AnswerAccumulator answer_;
};

}  // namespace

std::optional<std::string_view> legacyStepLine(int step) {
    for (const StepLine& entry : kStepLines) {
        if (entry.step == step) {
            return entry.line;
        }
    }
    return std::nullopt;
}

LegacySessionThread::LegacySessionThread(Session& session, LegacyRecords& records)
    : SerialRetrievalThread(
          session, [&session, &records](const std::atomic<bool>& stop, SerialFailure& failure) {
              return Retrieval(session, records, stop, failure).run();
          }) {}

}  // namespace kvx::legacy
