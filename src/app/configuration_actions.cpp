#include "app/configuration_actions.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/leaving.h"
#include "dialogs/connection_dialog.h"
#include "dialogs/transmit.h"
#include "link/session_thread.h"
#include "platform/files.h"
#include "protocol/block_parser.h"
#include "protocol/saving.h"

namespace kvx {

namespace {

constexpr std::string_view kFileFilter = "Configuration files (*.kvx);;All files (*)";
constexpr std::string_view kSaveCaption = "Save configuration as";
constexpr std::string_view kLoadCaption = "Load configuration";

// The connection dialog gives a serial attempt a minute without a new progress step.
constexpr int kSerialTimeoutTicks = 300;
constexpr std::uint32_t kSerialTickMs = 200;
// However the encoder behaves, a run ends within this much program time.
constexpr std::uint32_t kRetrievalLimitMs = 15 * 60 * 1000;

ui::DialogTemplate batchTemplate() {
    return ui::DialogTemplate{"batch", "varlon32", ui::column({}), std::string(), std::string()};
}

// The connection of a run without windows: drives the Connection dialog's serial worker and LAN
// path as its buttons would, without asking anything, and tells the progress on a stream. It
// lives on the headless host as an (invisible) dialog, so that timers and the socket reach it.
class BatchConnection final : public ui::Dialog, private LanRetrievalOwner {
  public:
    static constexpr int kTimerId = 1;

    BatchConnection(Session& session, std::ostream& err)
        : ui::Dialog(batchTemplate()),
          session_(session),
          err_(err),
          methods_(blockRetrieval(session)),
          lan_(methods_.makeLanPath(*this)) {}

    // Connects and retrieves every block; false with the reason told on `err`.
    bool connect(ui::HeadlessHost& host, ConnectionMethod method) {
        done_ = false;
        failed_ = false;
        if (method == ConnectionMethod::Lan) {
            startLan();
        } else {
            startSerial(method == ConnectionMethod::Modem);
        }
        if (!done_) {
            host.runUntil([this] { return done_; }, kRetrievalLimitMs);
        }
        if (!done_) {
            methods_.serial.stop();
            fail("the encoder did not answer in time");
        }
        host.killTimer(*this, kTimerId);
        if (failed_) {
            return false;
        }
        if (!session_.retrieval.complete()) {
            say("not every parameter block was received whole (missing: " +
                session_.retrieval.describe() + ")");
            return false;
        }
        return true;
    }

    void say(const std::string& line) { err_ << "varlon32: " << line << std::endl; }

    void onTimer(int timerId) override {
        if (timerId != kTimerId || done_) {
            return;
        }
        if (mode_ == ConnectionMethod::Lan) {
            lanTick();
        } else {
            serialTick();
        }
    }

    void onSocket(int, unsigned events) override { lan_->onSocket(events); }

  private:
    // LanRetrievalOwner
    void clearProgress() override {}
    void addProgress(std::string_view line) override {
        if (!line.empty()) {
            lastProgress_ = std::string(line);
            say(lastProgress_);
        }
    }
    void stopRequests() override { host().killTimer(*this, kTimerId); }
    void watchSocket(int fd, unsigned interest) override {
        host().watchSocket(*this, fd, interest);
    }
    void unwatchSocket(int fd) override { host().unwatchSocket(*this, fd); }

    void fail(const std::string& reason) {
        say(reason);
        failed_ = true;
        done_ = true;
    }

    void startSerial(bool modem) {
        mode_ = modem ? ConnectionMethod::Modem : ConnectionMethod::Serial;
        // As the Connection dialog's button does: the session thread dials when "modem" says so.
        session_.settings.write("modem", modem ? "true" : "false");
        say("connecting over the " + std::string(modem ? "modem" : "serial line") + " on " +
            session_.settings.read("port", "com1", 100));
        session_.link.selectSerial();
        session_.sessionProgress = 0;
        ticks_ = 0;
        methods_.serial.start();
        host().setTimer(*this, kTimerId, kSerialTickMs);
    }

    void serialTick() {
        ++ticks_;
        int step = session_.sessionProgress.load();
        if (const auto line = methods_.stepLine(step)) {
            if (!line->empty()) {
                say(std::string(*line));
            }
            session_.sessionProgress.compare_exchange_strong(step, 0);
            ticks_ = 0;
        }
        const int result = session_.sessionResult.load();
        if (result == kSessionDone) {
            done_ = true;
            return;
        }
        if (result == kSessionRunning && ticks_ > kSerialTimeoutTicks) {
            methods_.serial.stop();
            fail(std::string(*serialFailureMessage(kSessionNoStatus)));
            return;
        }
        if (const auto message = serialFailureMessage(result)) {
            std::string reason(*message);
            if (const std::string why =
                    serialFailureReason(result, methods_.serial, session_.settings);
                !why.empty()) {
                reason += ": " + why;
            }
            fail(reason);
        }
    }

    void startLan() {
        mode_ = ConnectionMethod::Lan;
        if (!lan_->announceSockets()) {
            fail(lastProgress_);
            return;
        }
        // A run without an address has nowhere to go: it is not sent to a made-up one.
        if (!addressConfigured(session_.settings)) {
            fail(
                "no encoder address is set: give ip1 to ip4 in the [varlon] section of "
                "varlon.ini, or enter one with \"LAN\" in the Connection dialog");
            return;
        }
        const std::array<std::string, 4> octets = lan_->readAddressKeys();
        say("connecting over the LAN to " + octets[0] + "." + octets[1] + "." + octets[2] + "." +
            octets[3]);
        lan_->connect();
        host().setTimer(*this, kTimerId, lan_->tickPeriodMs());
    }

    void lanTick() {
        switch (lan_->onTick()) {
            case LanPath::Tick::Requesting:
                return;
            case LanPath::Tick::Finished:
                done_ = true;
                return;
            case LanPath::Tick::RetryConfigPort:
                // The path moves on to the configuration port by itself.
                if (!lan_->announceSockets()) {
                    fail(lastProgress_);
                    return;
                }
                lan_->connect();
                host().setTimer(*this, kTimerId, lan_->tickPeriodMs());
                return;
            case LanPath::Tick::TimedOut:
                // The lines of what each port came to are said already.
                fail(std::string(lan_->failure().message));
                return;
            case LanPath::Tick::Abandoned:
                fail(lastProgress_.empty() ? "the LAN attempt was abandoned" : lastProgress_);
                return;
        }
    }

    Session& session_;
    std::ostream& err_;
    RetrievalMethods methods_;
    std::unique_ptr<LanPath> lan_;
    ConnectionMethod mode_ = ConnectionMethod::Lan;
    std::string lastProgress_;
    int ticks_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// The encoder's blocks as it sent them in the retrieval.
std::optional<Configuration> receivedConfiguration(const Session& session, std::string& error) {
    Configuration configuration;
    for (const std::string_view name : kConfigurationBlocks) {
        const std::optional<std::string_view> text = session.retrieval.text(name);
        if (!text || !session.retrieval.received(name)) {
            continue;
        }
        std::optional<ConfigurationBlock> block = blockFromAnswer(name, *text, error);
        if (!block) {
            return std::nullopt;
        }
        configuration.put(std::move(*block));
    }
    return configuration;
}

// A backup must read back into exactly the records the retrieval filled: anything else means
// an answer held something the parsers took differently from the lines kept.
bool readsBackAsRetrieved(const Configuration& configuration, const Parameters& retrieved) {
    Parameters again;
    again.encoder = retrieved.encoder;
    again.streams[DataSource::None] = retrieved.streams[DataSource::None];
    loadConfiguration(configuration, again);
    again.encoder.ipnum = retrieved.encoder.ipnum.view();
    again.encoder.netmask = retrieved.encoder.netmask.view();
    again.encoder.dhcp = retrieved.encoder.dhcp.view();
    return again == retrieved;
}

std::optional<Configuration> readFile(const std::filesystem::path& file, std::string& error) {
    const std::optional<std::string> text = readTextFile(file, kMaxConfigurationBytes, error);
    if (!text) {
        return std::nullopt;
    }
    return readConfiguration(*text, file.string(), error);
}

// What the records become with the file loaded, or why the file does not fit the encoder.
std::optional<Parameters> loadedRecords(const Configuration& file, const Parameters& target,
                                        std::string& error) {
    Parameters loaded = target;
    loadConfiguration(file, loaded);
    if (const std::optional<std::string> mismatch = configurationMismatch(file, target, loaded)) {
        error = *mismatch;
        return std::nullopt;
    }
    return loaded;
}

// A file that a restore onto the encoder whose records are `params` takes: texts cut as the
// records keep them, and nothing a restore refuses. False, with `error`, when the blocks hold a
// key or value a restore refuses, or do not fit the encoder.
bool makeRestorable(Configuration& configuration, const Parameters& params, std::string& error) {
    cutToRecordWidths(configuration);
    if (const std::optional<std::string> fault = configurationFault(configuration)) {
        error = "a restore would refuse it: " + *fault;
        return false;
    }
    if (!loadedRecords(configuration, params, error)) {
        error = "a restore would refuse it: " + error;
        return false;
    }
    return true;
}

// Everything a restore of `file` sends, `loaded` being the records with the file put in: the
// port settings of serial inputs without a stream, then what the saving exit sends. restore()
// plays the first part itself and leaves the second to the saving exit (saveAndLeave); --diff
// compares with the whole, so that it shows exactly what a restore changes.
std::vector<Transmission> restoreUpload(const Session& session, const Configuration& file,
                                        const Parameters& loaded) {
    std::vector<Transmission> upload = restoredPortSettings(file, loaded);
    for (Transmission& block :
         savingUpload(loaded, session.settings.encoderOptions(),
                      session.settings.captionUploadOptions(), SaveMode::Permanently)) {
        upload.push_back(std::move(block));
    }
    return onlyBlocksRead(std::move(upload), readInThisRun(session));
}

int backup(BatchConnection& batch, Session& session, const std::filesystem::path& file) {
    std::string error;
    std::optional<Configuration> configuration = receivedConfiguration(session, error);
    if (!configuration) {
        batch.say(error);
        return kActionNoEncoder;
    }
    if (!makeRestorable(*configuration, session.params, error)) {
        batch.say("no backup written, " + error);
        return kActionWriteFailed;
    }
    if (!readsBackAsRetrieved(*configuration, session.params)) {
        batch.say(
            "the blocks received do not read back as the encoder's values; no backup written");
        return kActionNoEncoder;
    }
    if (!replaceFileAtomically(file, writeConfiguration(*configuration))) {
        batch.say("cannot write " + file.string() + ": " + std::strerror(errno));
        return kActionWriteFailed;
    }
    batch.say("wrote " + std::to_string(configuration->blocks.size()) + " blocks to " +
              file.string());
    return kActionDone;
}

// What a restore of the file would change: the differences of the keys it writes.
int diff(BatchConnection& batch, Session& session, const Configuration& file, std::ostream& out) {
    std::string error;
    const std::optional<Configuration> encoder = receivedConfiguration(session, error);
    if (!encoder) {
        batch.say(error);
        return kActionNoEncoder;
    }
    const std::optional<Parameters> loaded = loadedRecords(file, session.params, error);
    if (!loaded) {
        batch.say("a restore would refuse the file: " + error);
        return kActionRefused;
    }
    const std::vector<ConfigurationDifference> differences =
        restoreDifferences(*encoder, file, restoreUpload(session, file, *loaded));
    for (const ConfigurationDifference& difference : differences) {
        out << describeDifference(difference) << '\n';
    }
    out << std::flush;
    return differences.empty() ? kActionDone : kActionDiffers;
}

// The save's boxes have gone to `err`; the exit status says how it ended.
int restore(BatchConnection& batch, ui::HeadlessHost& host, Session& session,
            const Configuration& file) {
    std::string error;
    std::optional<Parameters> loaded = loadedRecords(file, session.params, error);
    if (!loaded) {
        batch.say("refused: " + error);
        return kActionRefused;
    }
    session.params = std::move(*loaded);
    // The saving exit leaves out the port settings of serial inputs that carry no stream.
    const std::vector<Transmission> ports =
        onlyBlocksRead(restoredPortSettings(file, session.params), readInThisRun(session));
    if (!ports.empty() && !transmit(host, &batch, session.sender,
                                    "Restoring the port settings of the serial inputs", ports)) {
        batch.say("the configuration did not reach the encoder whole");
        return kActionUploadFailed;
    }
    switch (saveAndLeave(host, batch, session, SaveMode::Permanently)) {
        case SaveOutcome::Refused:
            batch.say("refused: the encoder was left without saving");
            leaveWithoutSaving(host, &batch, session, LeavePause::HalfSecond);
            return kActionRefused;
        case SaveOutcome::NotSaved:
            batch.say("the configuration is not known to have reached the encoder");
            return kActionUploadFailed;
        case SaveOutcome::Saved:
            break;
    }
    batch.say("restored and saved permanently");
    return kActionDone;
}

}  // namespace

std::optional<ConnectionMethod> connectionMethodNamed(std::string_view name) {
    if (name == "lan") {
        return ConnectionMethod::Lan;
    }
    if (name == "serial") {
        return ConnectionMethod::Serial;
    }
    if (name == "modem") {
        return ConnectionMethod::Modem;
    }
    return std::nullopt;
}

ConnectionMethod defaultConnectionMethod(const Settings& settings) {
    return connectionMethodNamed(settings.read("method", "lan", 20))
        .value_or(ConnectionMethod::Lan);
}

int runConfigurationAction(Session& session, ui::HeadlessHost& host,
                           const ConfigurationRequest& request, std::ostream& out,
                           std::ostream& err) {
    // A restore and a diff read and check the whole file before anything goes to the encoder.
    std::optional<Configuration> file;
    if (request.action != ConfigurationAction::Backup) {
        std::string error;
        file = readFile(request.file, error);
        if (!file) {
            err << error << std::endl;
            return kActionBadFile;
        }
    }
    BatchConnection batch(session, err);
    host.showModeless(batch);
    const ConnectionMethod method = request.via.value_or(defaultConnectionMethod(session.settings));
    if (!batch.connect(host, method)) {
        leaveWithoutSaving(host, &batch, session, LeavePause::HalfSecond);
        return kActionNoEncoder;
    }
    int status = kActionDone;
    switch (request.action) {
        case ConfigurationAction::Backup:
            status = backup(batch, session, request.file);
            break;
        case ConfigurationAction::Diff:
            status = diff(batch, session, *file, out);
            break;
        case ConfigurationAction::Restore:
            return restore(batch, host, session, *file);
    }
    leaveWithoutSaving(host, &batch, session, LeavePause::HalfSecond);
    return status;
}

std::optional<Configuration> currentConfiguration(const Session& session, std::string& error) {
    std::optional<Configuration> configuration = receivedConfiguration(session, error);
    if (!configuration) {
        return std::nullopt;
    }
    applyUpload(*configuration,
                savingUpload(session.params, session.settings.encoderOptions(),
                             session.settings.captionUploadOptions(), SaveMode::Permanently));
    if (!makeRestorable(*configuration, session.params, error)) {
        return std::nullopt;
    }
    return configuration;
}

void saveConfigurationAs(ui::Host& host, ui::Dialog& owner, Session& session) {
    std::string error;
    if (!session.retrieval.complete()) {
        host.messageBox(&owner,
                        "Not every parameter block was received from the encoder (missing: " +
                            session.retrieval.describe() +
                            ").\nA configuration file would hold values that are not the "
                            "encoder's: connect again first.",
                        "Save configuration", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    const std::optional<Configuration> configuration = currentConfiguration(session, error);
    if (!configuration) {
        host.messageBox(&owner, "The configuration cannot be saved: " + error, "Save configuration",
                        ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    const std::string serial = session.params.encoder.serialNumber.str();
    const std::optional<std::string> file = host.chooseFile(
        &owner, ui::FileChoice{ui::FileChoice::Mode::Save, std::string(kSaveCaption),
                               "kvx-" + (serial.empty() ? std::string("encoder") : serial) + ".kvx",
                               std::string(kFileFilter)});
    if (!file) {
        return;
    }
    if (!replaceFileAtomically(*file, writeConfiguration(*configuration))) {
        host.messageBox(
            &owner,
            "Cannot write " + *file + ": " + std::strerror(errno) + ".\nChoose another file.",
            "Save configuration", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return;
    }
    host.messageBox(&owner, "The configuration was saved to " + *file + ".", "Save configuration",
                    ui::MessageButtons::Ok, ui::MessageIcon::Information);
}

bool loadConfigurationFile(ui::Host& host, ui::Dialog& owner, Session& session) {
    const std::optional<std::string> file = host.chooseFile(
        &owner,
        ui::FileChoice{
            ui::FileChoice::Mode::Open, std::string(kLoadCaption), {}, std::string(kFileFilter)});
    if (!file) {
        return false;
    }
    std::string error;
    const std::optional<Configuration> configuration = readFile(*file, error);
    std::optional<Parameters> loaded;
    if (configuration) {
        loaded = loadedRecords(*configuration, session.params, error);
        if (!loaded) {
            error = *file + ": " + error;
        }
    }
    if (!loaded) {
        host.messageBox(&owner, error + "\nNothing was changed.", "Load configuration",
                        ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return false;
    }
    session.params = std::move(*loaded);
    host.messageBox(&owner,
                    "The configuration of " + *file +
                        " is loaded. It reaches the encoder with \"Exit + Save Permanently\" or "
                        "\"Exit + Save Temporarily\".",
                    "Load configuration", ui::MessageButtons::Ok, ui::MessageIcon::Information);
    return true;
}

}  // namespace kvx
