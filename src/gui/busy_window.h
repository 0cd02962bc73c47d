#pragma once

#include <QDialog>

#include <optional>
#include <string_view>

#include "ui/busy.h"

class QCloseEvent;
class QLabel;
class QProgressBar;

namespace kvx::gui {

// The progress indication of a job in the busy loop: what the job does (its title), what it does
// now (the block and step, or a countdown), a bar over all its steps and a note that says what
// goes on and that the window closes by itself. It has no buttons; its close box, Escape and
// Alt+F4 do nothing: the job ends on its own.
class BusyWindow final : public QDialog {
  public:
    BusyWindow(const ui::BusyStatus::Snapshot& first, std::string_view note);

    // Shows what the job reports now.
    void display(const ui::BusyStatus::Snapshot& now);

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* title_;
    QLabel* detail_;
    QProgressBar* bar_;
    std::optional<ui::BusyStatus::Snapshot> shown_;
};

}  // namespace kvx::gui
