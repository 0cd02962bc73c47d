#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/session.h"
#include "link/settings.h"
#include "protocol/general_block_writer.h"
#include "protocol/module_block_writer.h"
#include "protocol/records.h"

namespace kvx {

// KVX.CFG: the readable record of the configuration a saving exit has just stored, written beside
// varlon.ini for a technician to print or file away. Nothing ever reads it back.
inline constexpr std::string_view kConfigReportFileName = "KVX.CFG";

// The options of the general and caption blocks the report shows, as the saving exit sends them.
struct ReportOptions {
    // Teletext field marking, the KVX5 timing number, keepalives ("OFF" anywhere: disabled).
    GeneralBlockOptions general;
    int captionPause = kDefaultCaptionPause;  // the caption pause interval
};

// The options as the saving exit sends them: the keys varlon.ini holds, else what the encoder of
// `params` reported, else the encoder's defaults.
ReportOptions reportOptions(const Settings& settings, const Parameters& params);

// The whole report: every line ends in CR LF, the last one is followed by a form feed, and the
// unit of the start times is the micro sign of code page 437 (byte 0xE6), as the encoder's
// technicians print it. `savedAt` is the local time of the save (hour, minute, second, day, month
// and year are used).
std::string configReport(const Parameters& params, const ReportOptions& options,
                         const std::tm& savedAt);

// The local time now, for `savedAt`.
std::tm localTimeNow();

// Writes `report` as KVX.CFG in `home`, replacing an earlier one whole or not at all. Nothing when
// it was written; otherwise why not, naming the file.
std::optional<std::string> writeConfigReport(const std::filesystem::path& home,
                                             std::string_view report);

// The report of the session's records as of now, with its varlon.ini keys, written as KVX.CFG in
// its home directory; the result is that of writeConfigReport.
std::optional<std::string> saveConfigReport(const Session& session);

}  // namespace kvx
