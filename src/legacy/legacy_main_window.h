#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "dialogs/line_map.h"
#include "legacy/legacy_records.h"
#include "legacy/legacy_report.h"
#include "legacy/legacy_session.h"
#include "legacy/legacy_stream_rows.h"
#include "legacy/legacy_uploads.h"
#include "link/session.h"
#include "ui/dialog.h"

namespace kvx::legacy {

// The main window of the configurator for encoders with command-protocol software, shown modeless
// for the whole run with the caption "KVX Setup Program Version 3.2". One second after it opens
// it asks for the connection; the encoder's records are retrieved once, every change stays in the
// records, and only the two save buttons write them all back before the program ends. Its close
// box ends the program without telling the encoder anything.
class LegacyMainWindow : public ui::Dialog {
  public:
    static constexpr int kStartupTimerId = 1;
    static constexpr std::uint32_t kStartupDelayMs = 1000;
    static constexpr std::string_view kCaption = "KVX Setup Program Version 3.2";
    static_assert(kCaption.ends_with(kLegacyReportVersion), "the caption names the version");

    explicit LegacyMainWindow(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;
    void onTimer(int timerId) override;
    void onClose() override;

    const LegacyRecords& records() const { return records_; }

  private:
    // The parameters are in: the line masks are taken into the configurator's numbering, the
    // window shows them and the encoder's software is checked.
    void showConnectedEncoder();
    void reportIncompleteRetrieval();
    void refresh();
    void showStreamRows();
    void enableButtons();
    void moduleChosen(int row);
    void openStreamEditor(int row);
    // Runs one of the dialogs shared with the block-protocol configurator: they work on the
    // session's parameters, filled from the records before and copied back after.
    template <typename Open>
    void runSharedDialog(Open open);
    // False when the program ends: the encoder's software cannot be set up here.
    bool checkVersion();
    void warnOfMissingVideo();
    void save(bool permanently);
    // What the jobs need besides the records: the report of this run's retrieval, the transport
    // and varlon.ini's "flush".
    JobContext jobContext() const;
    // False, after telling the operator, when a line mask of `records` is more than the encoder
    // can hold.
    bool lineMasksFit(const LegacyRecords& records);
    void leaveWithoutSaving();
    void factoryReset();

    Session& session_;
    LegacyRecords records_;
    LegacySessionThread serialRetrieval_;
    LegacyStreamRows rows_;
    // Made when the operator first opens it; it reads the parameters that refresh() fills from
    // the records.
    std::unique_ptr<LineMapDialog> lineMap_;
};

}  // namespace kvx::legacy
