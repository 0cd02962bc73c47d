#pragma once

#include <string>
#include <string_view>

#include "protocol/records.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// The UIP inserts on lines 10 to 25 of each field, whatever the line mode and the insertion
// block: bit i of its line masks is line 10 + i.
inline constexpr int kUipFirstLine = 10;
inline constexpr int kUipLines = 16;

// "General  Module Configuration" of the UIP stream editor; its other controls are the shared
// ones of editor_parts.h (the "lines" and "frames" groups, the source buttons, "Priority",
// "Apply", "Cancel").
inline constexpr std::string_view kUipGeneralId = "generalModule";

// "UIP Stream Configuration": "Insertion Lines" (lines 10 to 25 of "Field 1" and "Field 2") with
// "Set All" and "Clear All"; the "Source" group ("Port A", "Port B", "Port C", "Modem", "no
// source" and "Configure"); "Priority" and "General  Module Configuration"; "Frames Enabled"
// with "Set All" and "Clear All"; "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate uipStreamTemplate();

// The line box of UIP bit `bit` (0-15, line 10 + bit) of `field`.
std::string uipLineBoxId(VideoField field, int bit);

// "UIP General Configuration": the "Amplitude (IRE)" and "Start Time (us)" lists with "Nominal",
// "Sample Data" with one button per line from 10 to 25, "Apply" (Return) and "Exit" (Escape). The
// lists, "Nominal", "Apply" and "Exit" have the ids of the waveform editors
// (waveform_module_template.h).
ui::DialogTemplate uipGeneralTemplate();

// The "Sample Data" button of UIP bit `bit` (0-15, line 10 + bit).
std::string uipSampleId(int bit);

}  // namespace kvx::resources
