#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvx::ui {

// What a long job (an upload, any work on the link) tells the operator while the window waits for
// it. The job writes it from its own thread; the host reads it from the window thread to repaint
// its progress indication. Every text shown is kept, in order, so that a script can check what
// the operator saw however fast the job ran.
class BusyStatus {
  public:
    struct Snapshot {
        std::string title;   // what the job does, for the whole job
        std::string detail;  // what it does now: the block and step, or a countdown
        std::size_t done = 0;
        std::size_t total = 0;  // 0: no measure of the whole is known
    };

    explicit BusyStatus(std::string title);

    // From the job: what it does now and how far it has come.
    void report(std::string detail, std::size_t done, std::size_t total);

    Snapshot snapshot() const;
    // The title, then every detail reported, consecutive repeats once.
    std::vector<std::string> texts() const;

    // Set by the host when the program quits under the job: the job ends as soon as it can.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }

  private:
    mutable std::mutex mutex_;
    Snapshot now_;
    std::vector<std::string> texts_;
    std::atomic<bool> stop_{false};
};

// A job for the host's busy loop. It runs on a thread of its own and must not touch dialogs,
// forms or the host: only the link, the records it was given and its status.
using BusyJob = std::function<void(BusyStatus&)>;

}  // namespace kvx::ui
