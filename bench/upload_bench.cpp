// Benchmark of an upload through the Qt host's busy loop at full time scale, sent to kvxsim over
// TCP while the window thread runs its event loop: the general block, or with --save the whole
// "Exit + Save Permanently" of an encoder with a NABTS stream (every block, the exit command, the
// report and the encoder's 15 s).
//   upload_bench PORT [RUNS] [--save]   (PORT: kvxsim's feedback port on 127.0.0.1; RUNS default 3)
//
// For each run it prints the wall time of the upload against the waits its steps require, the
// CPU time of the process as a share of the wall time (the waits sleep), and the longest stall of
// the window's event loop, measured by a 10 ms timer in that loop. Targets: ratio at most 1.05,
// CPU under 2 %, longest stall at most 50 ms. The exit status is 1 when a run misses one.

#include <poll.h>
#include <sys/resource.h>

#include <QApplication>
#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/leaving.h"
#include "dialogs/transmit.h"
#include "gui/qt_host.h"
#include "link/session.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "protocol/configuration_file.h"
#include "protocol/general_block_writer.h"
#include "protocol/saving.h"
#include "ui/dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMaxRatio = 1.05;
constexpr double kMaxCpuShare = 2.0;  // per cent
constexpr double kMaxStallMs = 50.0;
constexpr int kProbeMs = 10;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<kvx::TcpClientSocket> connectTo(std::uint16_t port) {
    auto socket = std::make_unique<kvx::TcpClientSocket>();
    if (socket->connect("127.0.0.1", port) == kvx::TcpClientSocket::ConnectState::Failed) {
        return nullptr;
    }
    pollfd writable{socket->fd(), POLLOUT, 0};
    if (::poll(&writable, 1, 5000) != 1 || socket->connectError() != 0) {
        return nullptr;
    }
    return socket;
}

// What the save sends: a KVX3-style encoder with NABTS, captions, WST and VITC enabled and a NABTS
// stream on LAN3, as the end-to-end round trip sets it up.
void representativeEncoder(kvx::Parameters& params) {
    kvx::EncoderSettings& encoder = params.encoder;
    encoder.ipnum = "010.001.001.002";
    encoder.netmask = "255.255.255.000";
    encoder.dhcp = "OFF";
    encoder.insertBlock = "0x00";
    encoder.auxLinesField1 = "0x0000";
    encoder.auxLinesField2 = "0x0000";
    encoder.modulesEnabled = "0x0831";
    encoder.software = "47-319-995";
    encoder.Rev = 'M';
    kvx::StreamSettings& stream = kvx::streamSettingsFor(params, kvx::DataSource::LAN3);
    stream.streamType = 0x0001;
    stream.mode = "0x0002";
    stream.packetAddress = "242";
    stream.field1Lines = "0X0000C000";
    stream.field2Lines = "0X0000C000";
    stream.frames = "0X3FFFFFFF";
}

// The window the save runs over: it shows the title the save sets.
class SavingWindow : public kvx::ui::Dialog {
  public:
    SavingWindow()
        : kvx::ui::Dialog(kvx::ui::DialogTemplate{"bench", "Varlon32", kvx::ui::column({})}) {}
};

}  // namespace

int main(int argc, char** argv) {
    const bool save = argc > 2 && std::string(argv[argc - 1]) == "--save";
    const int numbers = save ? argc - 1 : argc;
    if (numbers < 2) {
        std::fprintf(stderr, "usage: upload_bench PORT [RUNS] [--save]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int runs = numbers > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (port <= 0 || port > 0xFFFF) {
        std::fprintf(stderr, "upload_bench: bad port %s\n", argv[1]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("upload-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kvx::SteadyClock clock;
    kvx::Session session(clock, home);
    kvx::gui::QtHost host(clock);
    const auto connect = [&] {
        auto socket = connectTo(static_cast<std::uint16_t>(port));
        if (!socket) {
            std::fprintf(stderr, "upload_bench: cannot connect to 127.0.0.1:%d\n", port);
            return false;
        }
        session.link.attachTcp(std::move(socket));
        return true;
    };
    if (!connect()) {
        return 1;
    }
    representativeEncoder(session.params);
    // As if retrieved: a save sends only the blocks read whole from the encoder.
    for (const std::string_view name : kvx::kConfigurationBlocks) {
        session.retrieval.record(name, kvx::AnswerOutcome::Whole);
    }
    const kvx::Transmission block =
        kvx::generalBlock(session.params.encoder, session.settings.encoderOptions());
    std::uint64_t requiredMs = block.totalWaitMs();
    std::size_t steps = block.steps.size();
    if (save) {
        requiredMs = kvx::kSaveSettleMs;
        steps = 1;
        for (const kvx::Transmission& transmission : kvx::savingUpload(
                 session.params, session.settings.encoderOptions(),
                 session.settings.captionUploadOptions(), kvx::SaveMode::Permanently)) {
            requiredMs += transmission.totalWaitMs();
            steps += transmission.steps.size();
        }
    }
    const double required = static_cast<double>(requiredMs) / 1000.0;
    SavingWindow window;

    // The event loop's heartbeat: the longest gap between two ticks while the upload runs.
    Clock::time_point lastTick = Clock::now();
    double longestGapMs = 0;
    bool measuring = false;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (measuring) {
            longestGapMs = std::max(
                longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        }
        lastTick = now;
    });
    probe.start();

    std::printf(
        "%s through the Qt busy loop at full time scale against kvxsim\n"
        "(targets: ratio <= %.2f, CPU < %.0f %%, longest event-loop stall <= %.0f ms)\n"
        "run   wall s  required  ratio   CPU s  share   stall ms  steps\n",
        save ? "\"Exit + Save Permanently\"" : "general block upload", kMaxRatio, kMaxCpuShare,
        kMaxStallMs);
    bool allGood = true;
    for (int run = 1; run <= runs; ++run) {
        longestGapMs = 0;
        lastTick = Clock::now();
        measuring = true;
        const double cpuBefore = cpuSeconds();
        const Clock::time_point start = Clock::now();
        if (run > 1 && save && !connect()) {
            return 1;
        }
        const bool sent =
            save ? kvx::saveAndLeave(host, window, session, kvx::SaveMode::Permanently) ==
                       kvx::SaveOutcome::Saved
                 : kvx::transmit(host, nullptr, session.sender, "Uploading", {block});
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        measuring = false;
        const double ratio = wall / required;
        const double share = 100.0 * cpu / wall;
        const bool good =
            sent && ratio <= kMaxRatio && share < kMaxCpuShare && longestGapMs <= kMaxStallMs;
        allGood = allGood && good;
        std::printf("%3d  %7.3f  %8.3f  %5.3f  %6.3f  %4.2f %%  %8.1f  %5zu  %s\n", run, wall,
                    required, ratio, cpu, share, longestGapMs, steps, good ? "ok" : "MISSED");
    }
    std::filesystem::remove_all(home);
    return allGood ? 0 : 1;
}
