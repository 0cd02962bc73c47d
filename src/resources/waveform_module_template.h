#pragma once

#include <string>
#include <string_view>

#include "protocol/waveform_editor_writer.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of the module-wide waveform editors of the VITC and Japanese teletext modules.
inline constexpr std::string_view kWaveformAmplitudeId = "amplitude";
inline constexpr std::string_view kWaveformStartTimeId = "startTime";
inline constexpr std::string_view kWaveformNominalId = "nominal";
inline constexpr std::string_view kWaveformApplyId = "apply";
inline constexpr std::string_view kWaveformExitId = "exit";
// The "Sample Data" button of window line `bit` (0-17; the 525-line template has 2-17 only).
std::string waveformSampleId(int bit);

// The module's waveform editor ("General VITC Waveform Parameters", "Japanese Teletext General
// Parameters"): the "Amplitude (IRE)" and "Start Time (us)" lists with "Nominal"; for a module
// with a sample-data generator the "Sample Data" buttons, one per window line (16 in 525-line
// mode, without the window's first two lines; 18 in 625-line mode); "Apply" (Return) and "Exit"
// (Escape).
ui::DialogTemplate waveformModuleTemplate(const WaveformModule& module, bool line625);

}  // namespace kvx::resources
