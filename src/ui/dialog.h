#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/dialog_template.h"
#include "ui/form.h"

namespace kvx::ui {

class Host;

// What a control tells its dialog.
enum class Notification {
    Click,            // a button, check box or radio button was pressed
    TextChange,       // the operator changed an edit's text
    FocusLoss,        // an edit lost the input focus
    SelectionChange,  // the operator chose another item of a list
    // A scroll bar's arrows and the track beside its thumb. "Up" asks for a higher position:
    // the right arrow of a horizontal bar. The bar does not move by itself; the dialog sets the
    // position it wants (Form::setScrollPosition).
    ScrollLineUp,
    ScrollLineDown,
    ScrollPageUp,
    ScrollPageDown,
};

// Readiness of a watched socket.
enum SocketEvents : unsigned {
    kSocketReadable = 1,
    kSocketWritable = 2,
};

// A dialog's logic, free of any toolkit: it reads and writes its Form and asks its Host for
// everything else. Hosts call the handlers on the window thread, one at a time.
class Dialog {
  public:
    explicit Dialog(DialogTemplate dialogTemplate);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& dialogTemplate() const { return template_; }
    Form& form() { return form_; }
    const Form& form() const { return form_; }

    // The host that shows the dialog; valid from onInit on.
    Host& host() { return *host_; }
    bool shown() const { return host_ != nullptr; }

    virtual void onInit() {}
    virtual void onCommand(std::string_view id, Notification notification) {
        (void)id;
        (void)notification;
    }
    virtual void onTimer(int timerId) { (void)timerId; }
    // The close box. By default the dialog ends with result 0.
    virtual void onClose() { end(0); }
    // A private message posted with Host::postMessage.
    virtual void onMessage(int message, std::intptr_t param) {
        (void)message;
        (void)param;
    }
    virtual void onSocket(int fd, unsigned events) {
        (void)fd;
        (void)events;
    }

    // The dialog's content as plain text, for scripts and tests that read what it shows (the
    // automation command `print`); empty for a dialog that has no such form.
    virtual std::string textForm() const { return {}; }

    // Ends the dialog: a modal one returns `result` from Host::runModal; a modeless one is
    // taken off the screen.
    void end(int result);
    bool ended() const { return ended_; }
    int result() const { return result_; }

  private:
    friend class Host;

    DialogTemplate template_;
    Form form_;
    Host* host_ = nullptr;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace kvx::ui
