#pragma once

#include <string_view>

#include "protocol/bert_module_writer.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of the module-wide editor of a module with BERT lines (NABTS, WST, IDL, WINK, Brandel).
inline constexpr std::string_view kAmplitudeListId = "amplitude";
inline constexpr std::string_view kStartTimeListId = "startTime";
inline constexpr std::string_view kNominalId = "nominal";
// The BERT line boxes are lineBoxId(kBertLinesGroup, field, bit); the BERT frame boxes
// frameBoxId(kBertFramesGroup, frame), with setAllId/clearAllId(kBertFramesGroup).
inline constexpr std::string_view kBertLinesGroup = "bert";
inline constexpr std::string_view kBertFramesGroup = "bertFrames";
// The Brandel module's "Network ID": four hex digits.
inline constexpr std::string_view kNetworkIdId = "networkId";
inline constexpr int kNetworkIdLength = 4;
inline constexpr std::string_view kModuleApplyId = "apply";
inline constexpr std::string_view kModuleExitId = "exit";

// The module's general parameters ("NABTS General Parameters", ...): the "Amplitude (IRE)" and
// "Start Time (us)" lists, "Nominal", the "Bert Lines" boxes (16 per field in 525-line mode,
// without the window's first two lines; 18 in 625-line mode), "Bert Frames" with "Set All" and
// "Clear All" when the module has frame boxes, "Network ID" when it keeps one, "Apply" (Return)
// and "Exit" (Escape).
ui::DialogTemplate bertModuleTemplate(const BertModule& module, bool line625);

}  // namespace kvx::resources
