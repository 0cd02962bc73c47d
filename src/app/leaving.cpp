/*
 * Ends a session with the encoder in one of three ways: dropping this run's changes, saving them,
 * or resetting to factory values. Each path builds its transmissions and filters them through
 * readInThisRun, so only blocks received whole in this run go out. It then sends them through
 * transmit in the host's busy loop. A saving exit next waits in settle while it watches the link.
 * Only after that wait succeeds is the TCP link closed and the report written.
 */
#include "app/leaving.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/transmit.h"
#include "report/config_report.h"

namespace kvx {

namespace {

// The encoder sees the end of the stream after the last text it is sent.
void closeTcp(Session& session) {
    // Only a TCP link is closed here; a serial link is left open for the caller.
    if (session.link.transport() == TransportKind::Tcp) {
        session.link.closeTcp();
    }
}

// The wait after a saving exit's command, a second a step so that the operator sees the countdown
// and the bar fill, watching the connection: the encoder stores the changes in this time, and a
// connection that closes or hangs up meanwhile may have cut the exit command short. False when
// the encoder went away.
bool settle(ui::Host& host, ui::Dialog& owner, Session& session) {
    constexpr std::uint32_t kSecondMs = 1000;
    constexpr std::uint32_t kWatchSliceMs = 100;
    // 15000 / 1000 gives 15 one-second steps; the division is integral, so any remainder under a
    // second is dropped.
    constexpr std::size_t kSeconds = kSaveSettleMs / kSecondMs;
    constexpr std::string_view kTitle = "Waiting for the encoder to save";
    constexpr std::string_view kNote =
        "The encoder is storing the configuration; this window closes by itself";
    // Each slice ANDs into this flag, so once a slice sees the connection gone it stays false for
    // the rest of the wait.
    bool held = true;
    host.runBusy(&owner, kTitle, kNote, [&](ui::BusyStatus& status) {
        for (std::size_t second = 0; second < kSeconds; ++second) {
            // Shows step second+1 of 15 with (15 − second) seconds left: the first step shows 1 of
            // 15 and 15000 ms, the last shows 15 of 15 and 1000 ms.
            const SendProgress left{"the encoder's save", second + 1, kSeconds,
                                    static_cast<std::uint32_t>((kSeconds - second) * kSecondMs),
                                    false};
            status.report(progressText(left), second, kSeconds);
            // Waits one second in 100 ms slices, so a lost connection or a stop request ends the
            // wait within about a slice rather than a whole second.
            waitInSlices(session.link.clock(), kSecondMs, kWatchSliceMs, [&] {
                held = held && !session.link.connectionGone();
                return status.stopRequested() || !held;
            });
            // Ends the busy loop early. A stop request leaves held true, so only a lost connection
            // makes settle return false.
            if (status.stopRequested() || !held) {
                return;
            }
        }
    });
    return held;
}

}  // namespace

BlockWasRead readInThisRun(const Session& session) {
    // The predicate keeps a reference to session, so it is valid only while that session lives.
    return [&session](std::string_view block) { return session.retrieval.received(block); };
}

void leaveWithoutSaving(ui::Host& host, ui::Dialog* owner, Session& session, LeavePause pause) {
    transmit(host, owner, session.sender, "Leaving the encoder without saving",
             {loseChanges(pause)});
    // Runs whether or not the transmission succeeded, since transmit's result is not checked here.
    closeTcp(session);
}

SaveOutcome saveAndLeave(ui::Host& host, ui::Dialog& owner, Session& session, SaveMode mode) {
    const bool permanently = mode == SaveMode::Permanently;
    // Checked before the title changes or anything is sent, so a refusal leaves both the window
    // and the encoder as they were.
    if (!insertionLineBudgetOk(session.params)) {
        host.messageBox(&owner,
                        permanently ? "Too many insertion lines selected.\nDisable insertion lines "
                                      "from the streams selected"
                                    : "Too many insertion lines selected.",
                        "Error", ui::MessageButtons::Ok, ui::MessageIcon::None);
        return SaveOutcome::Refused;
    }
    owner.form().setTitle("Saving Parameters - Please Wait");
    const std::vector<Transmission> upload =
        onlyBlocksRead(savingUpload(session.params, session.settings.encoderOptions(),
                                    session.settings.captionUploadOptions(), mode),
                       readInThisRun(session));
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
        return SaveOutcome::NotSaved;
    }
    if (!settle(host, owner, session)) {
        host.messageBox(&owner,
                        "The connection to the encoder was lost while it was saving the "
                        "configuration.\nIt is not known whether the encoder saved the changes "
                        "of this run, and no report was written. Connect again and check the "
                        "configuration.",
                        "Error", ui::MessageButtons::Ok, ui::MessageIcon::Error);
        closeTcp(session);
        return SaveOutcome::NotSaved;
    }
    // The link stays open through the whole settle, so the encoder keeps its connection while it
    // stores the changes. The report is written only after the link closes.
    closeTcp(session);
    // A report failure is only a warning: the outcome stays Saved.
    if (const std::optional<std::string> reportFailure = saveConfigReport(session)) {
        host.messageBox(&owner,
                        "The encoder saved the configuration, but the report was not written: " +
                            *reportFailure + ".",
                        "Warning", ui::MessageButtons::Ok, ui::MessageIcon::Warning);
    }
    return SaveOutcome::Saved;
}

bool factoryReset(ui::Host& host, ui::Dialog& owner, Session& session) {
    if (host.messageBox(&owner,
                        "You are about to reset the encoder to factory defaults.\nAll stream "
                        "configurations will be PERMANENTLY lost!\nDo you wish to continue?",
                        "Connect", ui::MessageButtons::YesNo, ui::MessageIcon::Warning,
                        ui::MessageDefault::No) != ui::MessageAnswer::Yes) {
        return false;
    }
    // The records change before sending, so the upload built next carries the factory values. They
    // stay in params even if the transmission fails, and true is still returned.
    applyFactoryValues(session.params);
    transmit(host, &owner, session.sender, "Resetting the encoder to factory defaults",
             onlyBlocksRead(factoryResetUpload(session.params, session.settings.encoderOptions(),
                                               session.settings.captionUploadOptions()),
                            readInThisRun(session)));
    return true;
}

}  // namespace kvx
