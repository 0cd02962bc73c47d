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

// After ATDT the modem is given two seconds before its "CONNECT" is looked for.
constexpr std::uint32_t kDialAnswerMs = 2000;

constexpr std::string_view kStatusRequest = "\r\n~\r\n";
constexpr std::string_view kGeneralRequest = "\r\n&KVX3\r\n";

// One module request: asked for when the enabled mask has any of `bits`.
struct ModuleRequest {
    LegacyModule module;
    std::uint32_t bits;
};

// In the order of their steps. With the bridge enabled, NDBS is asked for as well.
constexpr std::array<ModuleRequest, 9> kModuleRequests{{
    {LegacyModule::NABRIDGE, legacyBit(LegacyModule::NABRIDGE)},
    {LegacyModule::NDBS, legacyBit(LegacyModule::NDBS) | legacyBit(LegacyModule::NABRIDGE)},
    {LegacyModule::WDBS, legacyBit(LegacyModule::WDBS)},
    {LegacyModule::WDBS2, legacyBit(LegacyModule::WDBS2)},
    {LegacyModule::WINK, legacyBit(LegacyModule::WINK)},
    {LegacyModule::BRDL, legacyBit(LegacyModule::BRDL)},
    {LegacyModule::JTTX, legacyBit(LegacyModule::JTTX)},
    {LegacyModule::UIP, legacyBit(LegacyModule::UIP)},
    {LegacyModule::CAP, legacyBit(LegacyModule::CAP)},
}};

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
              SerialOpenError& openError)
        : session_(session),
          link_(session.link),
          records_(records),
          stop_(stop),
          openError_(openError) {}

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

    // Empties the receive buffer and reads up to 400 bytes into it.
    std::string_view readSome() {
        link_.ClearReceiveBuffer();
        link_.ReadAvailable(kStatusRead);
        return link_.receiveBuffer().text();
    }

    bool connect() {
        SerialLogin login(session_, stop_, openError_, kDialAnswerMs);
        if (login.run()) {
            return true;
        }
        result_ = login.result();
        return false;
    }

    void retrieve() {
        // Takes up what the encoder echoed of the login.
        readSome();
        if (!pollStatus()) {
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
        while (answer_.wantsRead()) {
            link_.ClearReceiveBuffer();
            const std::size_t count = link_.ReadAvailable(AnswerAccumulator::kReadSize);
            answer_.addRead(link_.receiveBuffer().bytes(count));
            if (!wait(AnswerAccumulator::kPauseMs)) {
                return false;
            }
        }
        return true;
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
        parseStatusAnswer(answer_.text(), records_.status);
        session_.retrieval.record(RetrievalReport::kIdentity, answer_.outcome());
        progress(kStatusStep);
        return true;
    }

    bool readGeneral() {
        if (!ask(kGeneralRequest)) {
            return false;
        }
        parseGeneralAnswer(answer_.text(), records_.general);
        // Without a part number the encoder is asked once more.
        if (records_.general.software.empty()) {
            if (!ask(kGeneralRequest)) {
                return false;
            }
            parseGeneralAnswer(answer_.text(), records_.general);
        }
        session_.retrieval.record("KVX3", answer_.outcome());
        progress(kGeneralStep);
        return true;
    }

    bool readModules() {
        const std::uint32_t enabled = enabledModules(records_.status);
        for (const ModuleRequest& request : kModuleRequests) {
            if ((enabled & request.bits) == 0) {
                continue;
            }
            const bool bridge = request.module == LegacyModule::NABRIDGE;
            const std::string keyword =
                bridge ? "NABRIDGE"
                       : std::string(moduleGenerals[*moduleGeneralIndex(request.module)].keyword);
            // What an answer cut short left on the line is not the next record's.
            link_.PurgeInput();
            link_.SendText("\r\n&" + keyword + "\r\n");
            if (!readAnswer()) {
                return false;
            }
            session_.retrieval.record(keyword, answer_.outcome());
            if (bridge) {
                parseBridgeAnswer(answer_.text(), records_.bridge);
            } else {
                parseModuleAnswer(answer_.text(), records_.module(request.module));
            }
            progress(legacyModuleStep(request.module));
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
            session_.retrieval.record(portNames[index], answer_.outcome());
            parsePortAnswer(answer_.text(), records_.ports[index]);
            progress(kFirstPortStep + static_cast<int>(index));
        }
        return true;
    }

    Session& session_;
    EncoderLink& link_;
    LegacyRecords& records_;
    const std::atomic<bool>& stop_;
    SerialOpenError& openError_;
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
          session, [&session, &records](const std::atomic<bool>& stop, SerialOpenError& error) {
              return Retrieval(session, records, stop, error).run();
          }) {}

}  // namespace kvx::legacy
