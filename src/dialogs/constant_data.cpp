#include "dialogs/constant_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/conversions.h"
#include "protocol/vchip.h"
#include "resources/constant_data_template.h"
#include "ui/host.h"

namespace kvx {
namespace {

namespace res = resources;
using ui::Notification;

// The scroll bars run over a minute; a line up from off starts at 2 s, and a line down below
// 3 s switches the interval off.
constexpr int kLongestScrolledRepeat = 60;
constexpr int kFirstRepeat = 2;
constexpr int kShortestRepeat = 3;

// The encoder repeats the URL at most every 120 s.
constexpr std::uint32_t kLongestUrlInterval = 120;
constexpr std::size_t kMostTsidDigits = 4;
// URL transmission runs on text channel 2, for as long as the encoder runs.
constexpr std::string_view kUrlChannel = "2";
constexpr std::string_view kNoUrlChannel = "0";
constexpr std::string_view kUrlDuration = "-1";
// The URL goes to the encoder in four texts of 64 characters.
constexpr std::size_t kUrlPiece = 64;

struct RepeatRow {
    std::string_view boxId;
    std::string_view barId;
    int CaptionRepeatIntervals::*interval;
};

// Every row's controls are bound to that row's own interval.
constexpr std::array<RepeatRow, 4> kRepeatRows{{
    {res::kTsidRepeatId, res::kTsidRepeatBarId, &CaptionRepeatIntervals::tsid_repeat},
    {res::kStationRepeatId, res::kStationRepeatBarId, &CaptionRepeatIntervals::station_repeat},
    {res::kNetworkRepeatId, res::kNetworkRepeatBarId, &CaptionRepeatIntervals::network_repeat},
    {res::kVchipRepeatId, res::kVchipRepeatBarId, &CaptionRepeatIntervals::vchip_repeat},
}};

struct SystemButton {
    std::string_view id;
    int system;
};

constexpr std::array<SystemButton, 4> kSystemButtons{{
    {res::kMpaaId, VchipSystem::MPAA},
    {res::kTvpgId, VchipSystem::TVPG},
    {res::kCanadianEnglishId, VchipSystem::CanadianEnglish},
    {res::kCanadianFrenchId, VchipSystem::CanadianFrench},
}};

// The flags the Flags box offers for a TV rating; the first entry, a space, means none.
constexpr std::array<std::string_view, 2> kTvY7Flags{" ", ",F"};
constexpr std::array<std::string_view, 9> kTvMaFlags{" ",   ",L",  ",S",  ",LS", ",V",
                                                     ",DV", ",LV", ",SV", ",LSV"};
constexpr std::array<std::string_view, 12> kTvFlags{" ",   ",D",   ",L", ",DL", ",S",  ",DS",
                                                    ",LS", ",DLS", ",V", ",DV", ",LV", ",DLV"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The TV ratings that carry content flags: every "TV-" rating but "TV-Y" and "TV-G", and
// "TV-Y7" with its fantasy violence.
bool ratingHasFlags(std::string_view rating) {
    return (contains(rating, "TV-") && !contains(rating, "TV-Y") && !contains(rating, "TV-G")) ||
           contains(rating, "TV-Y7");
}

std::string repeatText(int seconds) {
    return seconds <= 0 ? "off" : std::to_string(seconds);
}

bool isOn(std::string_view value) {
    return contains(value, "ON");
}

// Encoder software 981 before revision E takes none of the URL: its CAP block ends before it.
bool takesUrl(const EncoderSettings& encoder) {
    return !(encoder.Rev < 'E' && encoder.software.contains("981"));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A whole number of digits alone (no sign, blank or point); nothing when the text is anything
// else or the number is too large to matter.
std::optional<std::uint32_t> wholeNumber(std::string_view text) {
    constexpr std::size_t kMostDigits = 9;
    if (text.empty() || text.size() > kMostDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The TSID is sent as typed and read by the encoder as hexadecimal: one to four hex digits.
bool isTsid(std::string_view text) {
    return !text.empty() && text.size() <= kMostTsidDigits &&
           std::all_of(text.begin(), text.end(), isHexDigit);
}

}  // namespace

ConstantDataDialog::ConstantDataDialog(Session& session)
    : ui::Dialog(res::constantDataTemplate(takesUrl(session.params.encoder))), session_(session) {}

ModuleSettings& ConstantDataDialog::cap() {
    return *moduleSettingsFor(session_.params, ModuleKind::CAP);
}

void ConstantDataDialog::onInit() {
    ui::Form& f = form();
    repeats_ = session_.params.captionRepeats;
    for (const RepeatRow& row : kRepeatRows) {
        f.setScrollRange(row.barId, 0, kLongestScrolledRepeat);
        showRepeat(row.boxId, row.barId, repeats_.*row.interval);
    }

    const ModuleSettings& module = cap();
    const bool url = parseDecimal(module.text_channel.view()) == 2;
    f.setChecked(res::kUrlEnableId, url);
    f.setEnabled(res::kUrlIntervalId, url);
    f.setEnabled(res::kUrlId, url);
    urlTaken_ = takesUrl(session_.params.encoder);
    if (!urlTaken_) {
        for (const std::string_view id :
             {std::string_view("urlGroup"), res::kUrlEnableId, res::kUrlIntervalId, res::kUrlId}) {
            f.setEnabled(id, false);
        }
    }
    f.setText(res::kUrlIntervalId, module.text_interval.view());
    f.setText(res::kUrlId, module.text_str1.str() + module.text_str2.str() +
                               module.text_str3.str() + module.text_str4.str());
    f.setText(res::kTsidId, module.tsid_value.view());
    f.setText(res::kStationId, module.station_ID.view());
    f.setText(res::kNetworkId, module.network_ID.view());

    openVchip();
    openedVchip_ = shownVchip();

    const struct {
        std::string_view checkId;
        std::string_view editId;
        bool on;
    } identifications[] = {
        {res::kTsidEnableId, res::kTsidId, isOn(module.tsid_on.view())},
        {res::kStationEnableId, res::kStationId, isOn(module.station_on.view())},
        {res::kNetworkEnableId, res::kNetworkId, isOn(module.network_on.view())},
    };
    for (const auto& identification : identifications) {
        f.setChecked(identification.checkId, identification.on);
        f.setEnabled(identification.editId, identification.on);
    }

    // Encoder software before revision D, or other than the 99 series, sends no V-chip or
    // identification data.
    const EncoderSettings& encoder = session_.params.encoder;
    if (encoder.Rev < 'D' || !encoder.software.contains("99")) {
        for (const std::string_view id : {res::kVchipEnableId, res::kTsidEnableId,
                                          res::kStationEnableId, res::kNetworkEnableId}) {
            f.setEnabled(id, false);
        }
    }
}

void ConstantDataDialog::openVchip() {
    ui::Form& f = form();
    const VchipState& vchip = session_.params.vchip;
    vchipOn_ = isOn(cap().vchip_on.view());
    f.setChecked(res::kVchipEnableId, vchipOn_);
    if (!vchipOn_) {
        system_ = VchipSystem::None;
        enableVchipChoices(false);
        return;
    }
    system_ = vchip.vchipSystem;
    for (const SystemButton& button : kSystemButtons) {
        if (button.system == system_) {
            f.checkRadio(button.id);
        }
    }
    fillRatings(system_);
    f.selectItem(res::kRatingId, vchip.vchipRating);
    if (ratingHasFlags(vchip.vchipRating)) {
        fillFlags(vchip.vchipRating, vchip.vchipFlags);
    }
}

void ConstantDataDialog::fillRatings(int system) {
    ui::Form& f = form();
    f.clearItems(res::kRatingId);
    for (const std::string_view rating : vchipRatings(system)) {
        f.addItem(res::kRatingId, rating);
    }
    // Each list starts on its first rating: "N/A", "None" or "E". A TV rating keeps the flags
    // shown last, out of use until the dialog opens on a rating that has them.
    f.setSelection(res::kRatingId, 0);
    clearFlags();
}

void ConstantDataDialog::clearFlags() {
    form().clearItems(res::kFlagsId);
    form().setEnabled(res::kFlagsId, false);
    flagsUsable_ = false;
}

// The Flags list follows the rating at once: a rating with flags offers its own list, keeping the
// flags chosen when that list has them and else offering none; any other rating clears it.
void ConstantDataDialog::chooseRating() {
    ui::Form& f = form();
    const std::string rating = f.selectedText(res::kRatingId);
    if (!ratingHasFlags(rating)) {
        clearFlags();
        return;
    }
    fillFlags(rating, f.selectedText(res::kFlagsId));
    if (f.selection(res::kFlagsId) < 0) {
        f.setSelection(res::kFlagsId, 0);
    }
}

VchipState ConstantDataDialog::shownVchip() const {
    return {system_, form().selectedText(res::kRatingId), form().selectedText(res::kFlagsId)};
}

void ConstantDataDialog::fillFlags(std::string_view rating, std::string_view flags) {
    ui::Form& f = form();
    f.clearItems(res::kFlagsId);
    const auto add = [&](const auto& list) {
        for (const std::string_view entry : list) {
            f.addItem(res::kFlagsId, entry);
        }
    };
    if (contains(rating, "TV-Y7")) {
        add(kTvY7Flags);
    } else if (contains(rating, "TV-MA")) {
        add(kTvMaFlags);
    } else {
        add(kTvFlags);
    }
    // No flags are stored as an empty text and offered as a space.
    if (!f.selectItem(res::kFlagsId, flags) && flags.empty()) {
        f.setSelection(res::kFlagsId, 0);
    }
    f.setEnabled(res::kFlagsId, true);
    flagsUsable_ = true;
}

void ConstantDataDialog::enableVchipChoices(bool on) {
    ui::Form& f = form();
    for (const SystemButton& button : kSystemButtons) {
        f.setEnabled(button.id, on);
    }
    f.setEnabled(res::kRatingId, on);
    f.setEnabled(res::kFlagsId, on && flagsUsable_);
}

void ConstantDataDialog::toggleVchip() {
    vchipOn_ = !vchipOn_;
    form().setChecked(res::kVchipEnableId, vchipOn_);
    enableVchipChoices(vchipOn_);
    if (vchipOn_ && system_ == VchipSystem::None) {
        form().checkRadio(res::kMpaaId);
        system_ = VchipSystem::MPAA;
        fillRatings(system_);
    }
}

void ConstantDataDialog::chooseSystem(int system) {
    if (system != system_) {
        fillRatings(system);
    }
    system_ = system;
}

void ConstantDataDialog::showRepeat(std::string_view boxId, std::string_view barId, int seconds) {
    form().setText(boxId, repeatText(seconds));
    form().setScrollPosition(barId, seconds);
}

void ConstantDataDialog::scrollRepeat(std::string_view barId, Notification notification) {
    for (const RepeatRow& row : kRepeatRows) {
        if (row.barId != barId) {
            continue;
        }
        int& seconds = repeats_.*row.interval;
        if (notification == Notification::ScrollLineUp) {
            if (seconds <= 0) {
                seconds = kFirstRepeat;
            } else if (seconds < kLongestScrolledRepeat) {
                ++seconds;
            }
        } else if (notification == Notification::ScrollLineDown) {
            seconds = seconds < kShortestRepeat ? 0 : seconds - 1;
        } else {
            return;
        }
        showRepeat(row.boxId, row.barId, seconds);
    }
}

void ConstantDataDialog::toggle(std::string_view checkId,
                                std::initializer_list<std::string_view> editIds) {
    for (const std::string_view id : editIds) {
        form().setEnabled(id, form().checked(checkId));
    }
}

void ConstantDataDialog::onCommand(std::string_view id, Notification notification) {
    if (notification == Notification::SelectionChange && id == res::kRatingId) {
        chooseRating();
        return;
    }
    if (notification != Notification::Click) {
        scrollRepeat(id, notification);
        return;
    }
    if (id == res::kUrlEnableId) {
        toggle(id, {res::kUrlIntervalId, res::kUrlId});
    } else if (id == res::kTsidEnableId) {
        toggle(id, {res::kTsidId});
    } else if (id == res::kStationEnableId) {
        toggle(id, {res::kStationId});
    } else if (id == res::kNetworkEnableId) {
        toggle(id, {res::kNetworkId});
    } else if (id == res::kVchipEnableId) {
        toggleVchip();
    } else if (id == res::kConstantApplyId) {
        if (apply()) {
            end(kApplied);
        }
    } else if (id == res::kConstantCancelId) {
        end(kCancelled);
    } else {
        for (const SystemButton& button : kSystemButtons) {
            if (id == button.id) {
                chooseSystem(button.system);
            }
        }
    }
}

void ConstantDataDialog::refuse(std::string_view message) {
    host().messageBox(this, message, "Setup Error", ui::MessageButtons::Ok, ui::MessageIcon::None);
}

// Writes what the dialog shows into the records; false, with nothing written, when a value the
// encoder would misread is about to be sent: a URL interval that is not a whole number of
// seconds up to 120, or a TSID that is not one to four hex digits.
bool ConstantDataDialog::apply() {
    const ui::Form& f = form();
    ModuleSettings& module = cap();
    const bool url = urlTaken_ && f.checked(res::kUrlEnableId);
    std::optional<std::uint32_t> interval;
    if (url) {
        interval = wholeNumber(f.text(res::kUrlIntervalId));
        if (interval && *interval > kLongestUrlInterval) {
            refuse("URL interval can only be 120");
            return false;
        }
        if (!interval) {
            refuse("URL interval must be in range 0 through 120.");
            return false;
        }
    }
    if (f.checked(res::kTsidEnableId) && !isTsid(f.text(res::kTsidId))) {
        refuse("TSID must be 1 to 4 hex digits (0-9, A-F).");
        return false;
    }

    if (url) {
        module.text_channel = kUrlChannel;
        module.text_duration = kUrlDuration;
        // Digits alone, kept as typed: an interval the operator left as the encoder sent it goes
        // back in the same notation.
        module.text_interval = f.text(res::kUrlIntervalId);
        const std::string_view url = f.text(res::kUrlId);
        const auto piece = [&](std::size_t index) {
            const std::size_t start = index * kUrlPiece;
            return start < url.size() ? url.substr(start, kUrlPiece) : std::string_view();
        };
        module.text_str1 = piece(0);
        module.text_str2 = piece(1);
        module.text_str3 = piece(2);
        module.text_str4 = piece(3);
    } else if (urlTaken_) {
        module.text_channel = kNoUrlChannel;
    }

    if (vchipOn_) {
        module.vchip_on = "ON";
        // A choice left as it opened leaves the V-chip as it was, so a code the encoder reported
        // goes back unchanged even where the lists cannot show it.
        if (const VchipState shown = shownVchip(); shown != openedVchip_) {
            session_.params.vchip = shown;
        }
    } else {
        module.vchip_on = "OFF";
    }

    const auto store = [&](std::string_view checkId, std::string_view editId, auto& on,
                           auto& value) {
        if (f.checked(checkId)) {
            on = "ON";
            value = f.text(editId);
        } else {
            on = "OFF";
        }
    };
    store(res::kTsidEnableId, res::kTsidId, module.tsid_on, module.tsid_value);
    store(res::kNetworkEnableId, res::kNetworkId, module.network_on, module.network_ID);
    store(res::kStationEnableId, res::kStationId, module.station_on, module.station_ID);

    session_.params.captionRepeats = repeats_;
    return true;
}

}  // namespace kvx
