#pragma once

#include <string_view>

#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of "Universal Stream Configuration" besides the shared ones of editor_parts.h (source
// buttons, "Configure", priority, the "lines" and "frames" groups, "Apply", "Cancel") and the
// data pacing buttons of nabts_templates.h.
inline constexpr std::string_view kWaveformListId = "waveform";
inline constexpr std::string_view kUniAmplitudeListId = "amplitude";
inline constexpr std::string_view kUniStartTimeListId = "startTime";
inline constexpr std::string_view kUniNominalId = "nominal";
inline constexpr std::string_view kAddProtocolId = "addProtocol";
inline constexpr std::string_view kFixedBytesId = "fixedBytes";
inline constexpr std::string_view kFixedByteCountId = "fixedByteCount";
inline constexpr std::string_view kHeaderLengthId = "length";
// The stream's fixed header holds 499 characters.
inline constexpr int kFixedBytesLength = 499;

// "Universal Stream Configuration": "Insertion Lines" down the left (16 boxes per field in
// 525-line mode, without the window's first two lines; 18 in 625-line mode) with "Set All" and
// "Clear All"; beside them the data-source buttons of a LAN or a serial encoder (with
// "Configure"), the group "Waveform" with the "Waveform", "Amplitude (IRE)" and "Start Time (us)"
// lists and "Nominal", the group "Fixed Header" with "Add Protocol", "Fixed Bytes", the count list
// "Fixed Byte Count" and the read-only "Length", then "Priority" and, on a serial encoder, "Data
// Pacing"; "Frames Enabled"; "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate universalStreamTemplate(bool lanEncoder, bool line625);

// The template for the encoder type `encType` of the KVX block: 0 is a serial encoder, 1 a LAN
// encoder; a value the encoder does not define takes the LAN 625-line one.
ui::DialogTemplate universalStreamTemplateFor(int encType, bool line625);

}  // namespace kvx::resources
