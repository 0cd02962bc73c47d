#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "legacy/legacy_records.h"
#include "link/session.h"

namespace kvx::legacy {

// The version the legacy configurator's report names itself by.
inline constexpr std::string_view kLegacyReportVersion = "3.2";

// KVX.CFG as the legacy configurator writes it when the operator saves: the readable record of
// the configuration just stored, in the shape of the current configurator's report, from the
// legacy records. Its sections: the head (title, version, the time of the save), the encoder's
// identity (and its network settings when it is a LAN encoder), one stream count per module, the
// general setup (the video format and insertion block when the encoder's software has them, and
// the auxiliary lines), one section per enabled module, and one section per port record in use.
// Every line ends in CR LF and the last one is followed by a form feed; start times are in µs
// with the micro sign of code page 437 (byte 0xE6). `records` hold the line masks in the
// configurator's numbering, as after retrieval. `savedAt` is the local time of the save (hour,
// minute, second, day, month and year are used).
std::string legacyReport(const LegacyRecords& records, const std::tm& savedAt);

// The report of `records` as of now, written as KVX.CFG in the session's home directory beside
// varlon.ini, replacing an earlier one whole or not at all. Nothing when it was written; otherwise
// why not, naming the file.
std::optional<std::string> saveLegacyReport(const LegacyRecords& records, const Session& session);

}  // namespace kvx::legacy
