#include "dialogs/transmit.h"

#include <string>

namespace kvx {

namespace {

// Waits of at least this long show a countdown instead of the step.
constexpr std::uint32_t kCountdownFromMs = 1000;

// Why the progress indication has no way out: stopping in the middle would leave the encoder
// half written.
constexpr std::string_view kWritingNote =
    "The encoder is being written; this window closes by itself";

// Passes the sender's progress on to the busy indication, counting the steps of all
// transmissions, and stops the sender once the program ends under it.
class BusyObserver final : public SendObserver {
  public:
    BusyObserver(ui::BusyStatus& status, Sender& sender, std::size_t total)
        : status_(status), sender_(sender), total_(total) {}

    void startTransmission(std::size_t stepsBefore) { stepsBefore_ = stepsBefore; }

    void progress(const SendProgress& progress) override {
        if (status_.stopRequested()) {
            sender_.stop();
        }
        status_.report(progressText(progress), stepsBefore_ + progress.step - 1, total_);
    }

  private:
    ui::BusyStatus& status_;
    Sender& sender_;
    std::size_t total_;
    std::size_t stepsBefore_ = 0;
};

}  // namespace

std::string progressText(const SendProgress& progress) {
    // A step that only waits counts down to its last second.
    if (progress.waitLeftMs >= kCountdownFromMs ||
        (!progress.sendsText && progress.waitLeftMs > 0)) {
        const std::uint32_t seconds = (progress.waitLeftMs + 999) / 1000;
        return "Waiting for the encoder: " + std::to_string(seconds) + " s";
    }
    return "Sending " + std::string(progress.name) + ": step " + std::to_string(progress.step) +
           " of " + std::to_string(progress.steps);
}

bool transmit(ui::Host& host, ui::Dialog* owner, Sender& sender, std::string_view title,
              const std::vector<Transmission>& transmissions) {
    std::size_t total = 0;
    for (const Transmission& transmission : transmissions) {
        total += transmission.steps.size();
    }
    bool complete = false;
    host.runBusy(owner, title, kWritingNote, [&](ui::BusyStatus& status) {
        BusyObserver observer(status, sender, total);
        std::size_t before = 0;
        for (const Transmission& transmission : transmissions) {
            observer.startTransmission(before);
            if (!sender.play(transmission, &observer)) {
                return;
            }
            before += transmission.steps.size();
        }
        status.report("Done", total, total);
        complete = true;
    });
    return complete;
}

}  // namespace kvx
