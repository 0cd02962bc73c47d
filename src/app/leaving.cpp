#include "app/leaving.h"

#include <string>

#include "dialogs/transmit.h"
#include "report/config_report.h"

namespace kvx {

namespace {

// The encoder sees the end of the stream after the last text it is sent.
void closeTcp(Session& session) {
    if (session.link.transport() == TransportKind::Tcp) {
        session.link.closeTcp();
    }
}

// The wait after a saving exit's command, a second a step: the operator sees the countdown and
// the bar fill.
Transmission settling() {
    constexpr std::uint32_t kSecondMs = 1000;
    Transmission wait{"the encoder's save", {}};
    for (std::uint32_t waited = 0; waited < kSaveSettleMs; waited += kSecondMs) {
        wait.add("", kSecondMs);
    }
    return wait;
}

}  // namespace

void leaveWithoutSaving(ui::Host& host, ui::Dialog* owner, Session& session, LeavePause pause) {
    transmit(host, owner, session.sender, "Leaving the encoder without saving",
             {loseChanges(pause)});
    closeTcp(session);
}

bool saveAndLeave(ui::Host& host, ui::Dialog& owner, Session& session, SaveMode mode) {
    const bool permanently = mode == SaveMode::Permanently;
    if (!insertionLineBudgetOk(session.params)) {
        host.messageBox(&owner,
                        permanently ? "Too many insertion lines selected.\nDisable insertion lines "
                                      "from the streams selected"
                                    : "Too many insertion lines selected.",
                        "Error", ui::MessageButtons::Ok, ui::MessageIcon::None);
        return false;
    }
    owner.form().setTitle("Saving Parameters - Please Wait");
    const std::vector<Transmission> upload =
        savingUpload(session.params, session.settings.encoderOptions(),
                     session.settings.captionUploadOptions(), mode);
    if (!transmit(host, &owner, session.sender,
                  permanently ? "Saving the configuration permanently"
                              : "Saving the configuration until the encoder restarts",
                  upload)) {
        // Either the program is ending under the save, or the encoder went away: then it never
        // got the exit command, and a report would describe a configuration it does not hold.
        if (session.link.sendFailed()) {
            host.messageBox(&owner,
                            "The connection to the encoder was lost while the configuration was "
                            "being sent.\nThe encoder has not saved the changes of this run and "
                            "no report was written. Connect again and save once more.",
                            "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        }
        closeTcp(session);
        return true;
    }
    const std::optional<std::string> reportFailure = saveConfigReport(session);
    std::string title = "Waiting for the encoder to save";
    if (reportFailure) {
        title += " (the report was not written: " + *reportFailure + ")";
    }
    transmit(host, &owner, session.sender, title, {settling()});
    closeTcp(session);
    return true;
}

bool factoryReset(ui::Host& host, ui::Dialog& owner, Session& session) {
    if (host.messageBox(&owner,
                        "You are about to reset the encoder to factory defaults.\nAll stream "
                        "configurations will be PERMANENTLY lost!\nDo you wish to continue?",
                        "Connect", ui::MessageButtons::YesNo,
                        ui::MessageIcon::Warning) != ui::MessageAnswer::Yes) {
        return false;
    }
    applyFactoryValues(session.params);
    transmit(host, &owner, session.sender, "Resetting the encoder to factory defaults",
             factoryResetUpload(session.params, session.settings.encoderOptions(),
                                session.settings.captionUploadOptions()));
    return true;
}

}  // namespace kvx
