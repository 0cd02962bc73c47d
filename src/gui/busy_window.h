#pragma once

#include <QDialog>

#include <optional>

#include "ui/busy.h"

class QLabel;
class QProgressBar;

namespace kvx::gui {

// The progress indication of a job in the busy loop: what the job does (its title), what it does
// now (the block and step, or a countdown) and a bar over all its steps. It has no buttons and no
// close box: the job ends on its own.
class BusyWindow final : public QDialog {
  public:
    explicit BusyWindow(const ui::BusyStatus::Snapshot& first);

    // Shows what the job reports now.
    void display(const ui::BusyStatus::Snapshot& now);

    void reject() override {}

  private:
    QLabel* title_;
    QLabel* detail_;
    QProgressBar* bar_;
    std::optional<ui::BusyStatus::Snapshot> shown_;
};

}  // namespace kvx::gui
