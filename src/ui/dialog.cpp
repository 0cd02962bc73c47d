#include "ui/dialog.h"

#include <utility>

#include "ui/host.h"

namespace kvx::ui {

Dialog::Dialog(DialogTemplate dialogTemplate)
    : template_(std::move(dialogTemplate)), form_(template_) {}

Dialog::~Dialog() {
    if (host_ != nullptr) {
        host_->forget(*this);
    }
}

void Dialog::end(int result) {
    // The first end decides: a handler that ends the dialog twice does not change its result.
    if (ended_) {
        return;
    }
    ended_ = true;
    result_ = result;
    if (host_ != nullptr) {
        host_->dialogEnded(*this);
    }
}

}  // namespace kvx::ui
