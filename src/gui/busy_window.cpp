#include "gui/busy_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kvx::gui {

namespace {

// The window is as wide as the longest detail it may show, so that it keeps its width while the
// texts change.
const char* const kWidestDetail = "Sending NABRIDGE: step 888 of 888";

int clampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

}  // namespace

BusyWindow::BusyWindow(const ui::BusyStatus::Snapshot& first, std::string_view note)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      title_(new QLabel),
      detail_(new QLabel),
      bar_(new QProgressBar) {
    setWindowTitle(QString::fromStdString(first.title));
    setObjectName("busy");
    // Tells it apart from the dialog whose title it shows, for window managers and checks.
    setWindowRole(QStringLiteral("progress"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setObjectName("busyTitle");
    detail_->setObjectName("busyDetail");
    bar_->setObjectName("busyProgress");
    bar_->setTextVisible(false);

    auto* noteLabel =
        new QLabel(QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size())));
    noteLabel->setObjectName("busyNote");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addWidget(bar_);
    layout->addWidget(noteLabel);
    display(first);
    const int text =
        std::max({QFontMetrics(detail_->font()).horizontalAdvance(kWidestDetail),
                  QFontMetrics(bold).horizontalAdvance(title_->text()),
                  QFontMetrics(noteLabel->font()).horizontalAdvance(noteLabel->text())});
    // Some room beside the longest text, so that the window does not look cramped.
    const QMargins margins = layout->contentsMargins();
    setMinimumWidth(text + text / 4 + margins.left() + margins.right());
}

void BusyWindow::display(const ui::BusyStatus::Snapshot& now) {
    if (shown_ && now.title == shown_->title && now.detail == shown_->detail &&
        now.done == shown_->done && now.total == shown_->total) {
        return;  // nothing new: no repaint
    }
    shown_ = now;
    title_->setText(QString::fromStdString(now.title));
    detail_->setText(now.detail.empty() ? QStringLiteral("Please wait")
                                        : QString::fromStdString(now.detail));
    if (now.total == 0) {
        bar_->setRange(0, 0);  // no measure of the whole: the bar moves without one
    } else {
        bar_->setRange(0, clampToInt(now.total));
        bar_->setValue(clampToInt(now.done));
    }
}

// The window manager's close box and Alt+F4 come here; the job ends the window, not the operator.
void BusyWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace kvx::gui
