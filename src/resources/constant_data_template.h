#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of the "Constant Data Transmission Parameters" dialog.
inline constexpr std::string_view kUrlEnableId = "urlEnable";
inline constexpr std::string_view kUrlIntervalId = "urlInterval";
inline constexpr std::string_view kUrlId = "url";
// The URL group's line for encoder software that takes no URL.
inline constexpr std::string_view kUrlUnsupportedId = "urlUnsupported";
inline constexpr std::string_view kVchipEnableId = "vchipEnable";
inline constexpr std::string_view kMpaaId = "mpaa";
inline constexpr std::string_view kTvpgId = "tvpg";
inline constexpr std::string_view kCanadianEnglishId = "canadianEnglish";
inline constexpr std::string_view kCanadianFrenchId = "canadianFrench";
inline constexpr std::string_view kRatingId = "rating";
inline constexpr std::string_view kFlagsId = "flags";
inline constexpr std::string_view kTsidEnableId = "tsidEnable";
inline constexpr std::string_view kTsidId = "tsid";
inline constexpr std::string_view kStationEnableId = "stationEnable";
inline constexpr std::string_view kStationId = "station";
inline constexpr std::string_view kNetworkEnableId = "networkEnable";
inline constexpr std::string_view kNetworkId = "network";
// Each repeat interval: a read-only box with the seconds ("off" for none) and a scroll bar.
inline constexpr std::string_view kTsidRepeatId = "tsidRepeat";
inline constexpr std::string_view kTsidRepeatBarId = "tsidRepeatBar";
inline constexpr std::string_view kStationRepeatId = "stationRepeat";
inline constexpr std::string_view kStationRepeatBarId = "stationRepeatBar";
inline constexpr std::string_view kNetworkRepeatId = "networkRepeat";
inline constexpr std::string_view kNetworkRepeatBarId = "networkRepeatBar";
inline constexpr std::string_view kVchipRepeatId = "vchipRepeat";
inline constexpr std::string_view kVchipRepeatBarId = "vchipRepeatBar";
inline constexpr std::string_view kConstantApplyId = "apply";
inline constexpr std::string_view kConstantCancelId = "cancel";

// The encoder's limits of the typed values, in characters.
inline constexpr int kUrlIntervalChars = 5;
inline constexpr int kUrlChars = 256;
inline constexpr int kTsidChars = 4;
inline constexpr int kStationChars = 8;
inline constexpr int kNetworkChars = 8;

// "Constant Data Transmission Parameters": the caption module's constant XDS data. The "URL"
// group: "Enable URL Transmission", the interval, the URL and, unless `urlTaken`, a line saying
// that the encoder cannot take a URL. The "V-Chip" group: "VChip
// Enable", the radio buttons "MPAA", "TVPG", "Canadian English" and "Canadian French", the
// "Rating" and "Flags" drop-down lists and the V-chip's repeat interval. The "Station
// Identification" group: one row each for "TSID (hex)", "Station ID" and "Network ID" with the
// value and its repeat interval. Then "Apply" (Return) and "Cancel" (Escape). The repeat boxes
// and their scroll bars are known to scripts as "TSID Repeat", "Station ID Repeat", "Network ID
// Repeat" and "VChip Repeat"; the value fields as "TSID", "Station ID" and "Network ID".
ui::DialogTemplate constantDataTemplate(bool urlTaken = true);

}  // namespace kvx::resources
