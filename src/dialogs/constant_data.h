#pragma once

#include <initializer_list>
#include <string_view>

#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"

namespace kvx {

// "Constant Data Transmission Parameters": the constant XDS data the caption module inserts of
// its own (the URL, the V-chip content advisory, the TSID, the station ID and the network ID)
// and the four repeat intervals. The dialog works on copies: "Apply" checks the URL interval,
// then writes the CAP module record, the V-chip choice and the repeat intervals and ends with
// kApplied; "Cancel" and the close box end it with kCancelled and change nothing. Nothing is
// sent: the values reach the encoder with the CAP module block.
class ConstantDataDialog : public ui::Dialog {
  public:
    static constexpr int kCancelled = 0;
    static constexpr int kApplied = 1;

    explicit ConstantDataDialog(Session& session);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  private:
    ModuleSettings& cap();

    void showRepeat(std::string_view boxId, std::string_view barId, int seconds);
    void scrollRepeat(std::string_view barId, ui::Notification notification);

    void openVchip();
    void fillRatings(int system);
    void fillFlags(std::string_view rating, std::string_view flags);
    void clearFlags();
    void chooseRating();
    // The system, rating and flags the V-chip controls show.
    VchipState shownVchip() const;
    void enableVchipChoices(bool on);
    void toggleVchip();
    void chooseSystem(int system);

    void toggle(std::string_view checkId, std::initializer_list<std::string_view> editIds);
    bool apply();
    void refuse(std::string_view message);

    Session& session_;
    // The repeat intervals as the scroll bars have set them; written back on "Apply".
    CaptionRepeatIntervals repeats_;
    // Whether the encoder's software takes the URL; without it the URL group is out of use and
    // "Apply" leaves the URL records as they are.
    bool urlTaken_ = true;
    bool vchipOn_ = false;
    int system_ = 0;  // VchipSystem; None until one is chosen
    // Whether the Flags box offers flags for the rating: only while a TV rating that has them is
    // chosen. It stays so while the V-chip is switched off and on.
    bool flagsUsable_ = false;
    // What the V-chip controls showed when the dialog opened.
    VchipState openedVchip_;
};

}  // namespace kvx
