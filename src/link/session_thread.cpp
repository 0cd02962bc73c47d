#include "link/session_thread.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "link/serial_login.h"
#include "link/session.h"
#include "protocol/block_parser.h"
#include "protocol/records.h"

namespace kvx {

namespace {

// Waits are cut into slices of at most this many milliseconds, so a stop is seen quickly.
constexpr std::uint32_t kWaitSliceMs = 50;

// Every answer is read 400 bytes at a time.
constexpr std::size_t kAnswerRead = 400;

constexpr int kStatusTries = 30;

// After ATDT the modem is given six seconds before its "CONNECT" is looked for.
constexpr std::uint32_t kDialAnswerMs = 6000;

// One module block request: asked for when the enable mask has any of `condition`'s bits.
struct ModuleRequest {
    ModuleKind kind;
    std::string_view name;
    std::uint32_t condition;
    int progressStep;
};

// The order in which the encoder is asked for its module blocks. With the bridge enabled, NDBS is
// asked for as well.
constexpr std::array<ModuleRequest, 10> kModuleRequests{{
    {ModuleKind::NABRIDGE, "NABRIDGE", moduleBit(ModuleKind::NABRIDGE), 4},
    {ModuleKind::NDBS, "NDBS", moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE), 5},
    {ModuleKind::WDBS, "WDBS", moduleBit(ModuleKind::WDBS), 7},
    {ModuleKind::VITC, "VITC", moduleBit(ModuleKind::VITC), 6},
    {ModuleKind::WDBS2, "WDBS2", moduleBit(ModuleKind::WDBS2), 8},
    {ModuleKind::WINK, "WINK", moduleBit(ModuleKind::WINK), 9},
    {ModuleKind::BRDL, "BRDL", moduleBit(ModuleKind::BRDL), 10},
    {ModuleKind::JTTX, "JTTX", moduleBit(ModuleKind::JTTX), 11},
    {ModuleKind::UNI, "UNI", moduleBit(ModuleKind::UNI), 12},
    {ModuleKind::CAP, "CAP", moduleBit(ModuleKind::CAP), 13},
}};

// Data sources LAN1 (step 14) to BTEST (step 27) follow the module steps.
constexpr int kFirstDataSourceStep = 14 - DataSource::LAN1;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// One run of the session: the connect phase on the serial line, then the retrieval of every
// block inside one Setup bracket. Each phase returns false when the run is over, either with a
// result or because the run was told to stop.
class Retrieval {
  public:
    Retrieval(Session& session, const std::atomic<bool>& stop, SerialFailure& failure)
        : session_(session),
          link_(session.link),
          params_(session.params),
          stop_(stop),
          failure_(failure) {}

    // The result code, or nothing when the run was stopped (its port is closed then).
    std::optional<int> run() {
        if (connect()) {
            retrieve();
        }
        if (!result_) {
            closePort();
        }
        return result_;
    }

  private:
    bool stopped() const { return stop_.load(); }

    // Waits `ms` clock milliseconds in slices, so that a stop is seen quickly. False when the
    // run was told to stop.
    bool wait(std::uint32_t ms) {
        return waitInSlices(link_.clock(), ms, kWaitSliceMs, [this] { return stopped(); });
    }

    bool end(int result, bool closeThePort) {
        if (closeThePort) {
            closePort();
        }
        result_ = result;
        return false;
    }

    // A run that ends inside the Setup bracket closes the bracket before the port: the encoder
    // would otherwise hold the transaction open for the next configurator.
    void closePort() {
        if (setupOpen_) {
            link_.SendText("EndSetup\r\n");
            setupOpen_ = false;
        }
        link_.closeSerial();
    }

    void progress(int step) { session_.sessionProgress.store(step); }

    std::string_view answer() const { return link_.receiveBuffer().text(); }

    // Empties the receive buffer and reads until the end line of `block` has arrived (or the
    // time allowed runs out), noting how the answer came in.
    bool collect(std::string_view block) {
        link_.ClearReceiveBuffer();
        const AnswerOutcome outcome = link_.WaitForMarker("End" + std::string(block));
        if (stopped()) {
            return false;
        }
        session_.retrieval.record(block, outcome);
        session_.retrieval.keepText(block, answer());
        if (link_.lineDown()) {
            session_.retrieval.connectionLost();
        }
        return true;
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
        session_.retrieval.clear();
        if (!pollStatus()) {
            return;
        }
        // Older, command-protocol software answers the status request with a "!".
        if (contains(answer(), "!")) {
            end(kSessionOlderSoftware, true);
            return;
        }
        link_.PurgeInput();
        if (!wait(200)) {
            return;
        }
        link_.SendText("Setup\r\n");
        setupOpen_ = true;
        if (!readIdentity() || !readModules() || !readDataSources()) {
            return;
        }
        link_.SendText("EndSetup\r\n");
        setupOpen_ = false;
        result_ = kSessionDone;
    }

    bool pollStatus() {
        for (int attempt = 0; attempt < kStatusTries; ++attempt) {
            if (!wait(200)) {
                return false;
            }
            link_.PurgeInput();
            if (!wait(200)) {
                return false;
            }
            link_.SendText("Status\r\n");
            link_.SendText("EndStatus\r\n");
            if (!wait(1000)) {
                return false;
            }
            link_.ClearReceiveBuffer();
            if (link_.ReadAvailable(kAnswerRead) > 0) {
                return true;
            }
        }
        return end(kSessionNoStatus, true);
    }

    void requestStatic() {
        link_.SendText("Static\r\n");
        link_.SendText("*\r\n");
        link_.SendText("EndStatic\r\n");
    }

    bool readIdentity() {
        EncoderSettings& encoder = params_.encoder;
        link_.PurgeInput();
        link_.ClearReceiveBuffer();
        if (!wait(200)) {
            return false;
        }
        requestStatic();
        if (!collect("Static")) {
            return false;
        }
        encoder = {};
        parseStaticBlock(answer(), encoder);
        progress(2);

        link_.PurgeInput();
        link_.ClearReceiveBuffer();
        if (!wait(200)) {
            return false;
        }
        link_.SendText("KVX\r\n*\r\nEndKVX\r\n");
        if (!wait(200) || !collect("KVX")) {
            return false;
        }
        parseGeneralBlock(answer(), encoder, params_.programEncType);

        // Without a revision letter the Static block is asked for once more and parsed over
        // what came the first time.
        if (encoder.Rev == 0) {
            link_.ClearReceiveBuffer();
            if (!wait(200)) {
                return false;
            }
            requestStatic();
            if (!wait(200) || !collect("Static")) {
                return false;
            }
            parseStaticBlock(answer(), encoder);
        }
        progress(3);
        return true;
    }

    bool readModules() {
        const std::uint32_t mask = modulesEnabledMask(params_.encoder);
        for (const ModuleRequest& request : kModuleRequests) {
            if ((mask & request.condition) == 0) {
                continue;
            }
            const std::string name(request.name);
            link_.SendText("\r\n" + name + "\r\n");
            link_.SendText("*\r\n");
            link_.SendText("\r\nEnd" + name + "\r\n");
            // The one module request with a pause before its answer is collected.
            if (request.kind == ModuleKind::UNI && !wait(200)) {
                return false;
            }
            if (!collect(name)) {
                return false;
            }
            parseModule(request.kind);
            progress(request.progressStep);
        }
        return true;
    }

    void parseModule(ModuleKind kind) {
        if (kind == ModuleKind::NABRIDGE) {
            params_.bridge = {};
            parseBridgeBlock(answer(), params_.bridge);
            return;
        }
        if (kind == ModuleKind::UNI) {
            params_.universal = {};
            parseUniversalBlock(answer(), params_.universal);
            return;
        }
        ModuleSettings* module = moduleSettingsFor(params_, kind);
        if (module == nullptr) {
            return;
        }
        *module = {};
        parseModuleBlock(answer(), kind, params_);
    }

    bool readDataSources() {
        for (int index = DataSource::LAN1; index <= DataSource::BTEST; ++index) {
            const std::string name(dataSources[static_cast<std::size_t>(index)].blockKeyword);
            link_.SendText(name + "\r\n");
            link_.SendText("*\r\n");
            link_.SendText("End" + name + "\r\n");
            if (!collect(name)) {
                return false;
            }
            StreamSettings& stream = streamSettingsFor(params_, index);
            // TTX645 and BTEST are parsed over what they held.
            if (index <= DataSource::MODEM) {
                stream = {};
            }
            parseDataSourceBlock(answer(), stream);
            progress(kFirstDataSourceStep + index);
        }
        return true;
    }

    Session& session_;
    EncoderLink& link_;
    Parameters& params_;
    const std::atomic<bool>& stop_;
    SerialFailure& failure_;
    std::optional<int> result_;
    // "Setup" has gone out and its "EndSetup" has not.
    bool setupOpen_ = false;
};

}  // namespace

SerialRetrievalThread::SerialRetrievalThread(Session& session, Run run)
    : session_(session), run_(std::move(run)) {}

SerialRetrievalThread::~SerialRetrievalThread() {
    stop();
    join();
}

void SerialRetrievalThread::start() {
    stop();
    join();
    stopRequested_.store(false);
    {
        const std::lock_guard lock(failureMutex_);
        openError_.reset();
        failureAnswer_.reset();
    }
    session_.sessionResult.store(kSessionRunning);
    thread_ = std::thread([this] { run(); });
}

void SerialRetrievalThread::stop() {
    stopRequested_.store(true);
}

void SerialRetrievalThread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<SerialOpenError> SerialRetrievalThread::openError() const {
    const std::lock_guard lock(failureMutex_);
    return openError_;
}

std::optional<std::string> SerialRetrievalThread::failureAnswer() const {
    const std::lock_guard lock(failureMutex_);
    return failureAnswer_;
}

void SerialRetrievalThread::run() {
    session_.link.setStopFlag(&stopRequested_);
    SerialFailure failure;
    const std::optional<int> result = run_(stopRequested_, failure);
    session_.link.setStopFlag(nullptr);
    if (!result) {
        return;
    }
    {
        const std::lock_guard lock(failureMutex_);
        if (*result == kSessionPortFailed) {
            openError_ = std::move(failure.open);
        }
        if (!failure.answer.empty()) {
            failureAnswer_ = std::move(failure.answer);
        }
    }
    // The last write of the run: the records are the dialog's from here on.
    session_.sessionResult.store(*result);
}

SessionThread::SessionThread(Session& session)
    : SerialRetrievalThread(session,
                            [&session](const std::atomic<bool>& stop, SerialFailure& failure) {
                                return Retrieval(session, stop, failure).run();
                            }) {}

SerialPortOpener termiosOpener(Clock& clock) {
    return [&clock](const std::string& portSetting,
                    SerialOpenError& error) -> std::unique_ptr<SerialPort> {
        const std::string device = serialDevicePath(portSetting);
        if (device.empty()) {
            error.code = ENODEV;
            error.device = portSetting;
            error.reason = "no such device";
            return nullptr;
        }
        return TermiosSerialPort::open(device, clock, error);
    };
}

}  // namespace kvx
