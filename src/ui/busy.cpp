/*
 * Holds a job's progress under one mutex, so that report() writes from the job's thread while
 * snapshot() and texts() copy it out for the window thread.
 */
#include "ui/busy.h"

#include <utility>

namespace kvx::ui {

BusyStatus::BusyStatus(std::string title) {
    now_.title = std::move(title);
    texts_.push_back(now_.title);
}

void BusyStatus::report(std::string detail, std::size_t done, std::size_t total) {
    std::lock_guard lock(mutex_);
    // texts_ always holds at least the title, so back() has an element to compare with.
    if (texts_.back() != detail) {
        texts_.push_back(detail);
    }
    now_.detail = std::move(detail);
    now_.done = done;
    now_.total = total;
}

BusyStatus::Snapshot BusyStatus::snapshot() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::vector<std::string> BusyStatus::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

}  // namespace kvx::ui
