#pragma once

#include <string>
#include <string_view>

#include "resources/insert_line_buttons.h"
#include "ui/dialog_template.h"

namespace kvx::resources {

// Ids of "Caption Stream Configuration". The caption member's source buttons are the shared
// sourceButtonId(source) of editor_parts.h (LAN1-LAN8 or PORTA-MODEM, and 0 for "no source");
// the XDS member's are xdsSourceButtonId(source). "Apply" and "Cancel" are the shared kApplyId
// and kCancelId.
std::string xdsSourceButtonId(int source);
inline constexpr std::string_view kCaptionGroupId = "captionGroup";
inline constexpr std::string_view kXdsGroupId = "xdsGroup";
// The serial templates' "Configure" buttons of the two members.
inline constexpr std::string_view kCaptionConfigureId = "captionConfigure";
inline constexpr std::string_view kXdsConfigureId = "xdsConfigure";
inline constexpr std::string_view kEchoOnId = "echoOn";
inline constexpr std::string_view kEchoOffId = "echoOff";
inline constexpr std::string_view kFieldMarkedInputId = "inputFieldMarked";
inline constexpr std::string_view kNormalInputId = "inputNormal";
inline constexpr std::string_view kEchoCommandsOnId = "echoCommandsOn";
inline constexpr std::string_view kEchoCommandsOffId = "echoCommandsOff";
// The "Insert Line" buttons are insertLineId(bit) of insert_line_buttons.h.
inline constexpr std::string_view kCaptionGeneralId = "generalModule";

// Ids of "General Caption Parameters".
inline constexpr std::string_view kCaptionAmplitudeListId = "amplitude";
inline constexpr std::string_view kCaptionStartTimeListId = "startTime";
inline constexpr std::string_view kCaptionNominalId = "nominal";
// The "Sample Data" button of window line `bit` (2-17).
std::string sampleLineId(int bit);
// The "Upstream Data" button of upstream line `index` (0-15, window lines 2-17).
std::string upstreamLineId(int index);
// "Caption Data Output": sourceButtonId(source) of PORTA-PORTC and, on a LAN encoder, LAN1-LAN8;
// and "No Output".
inline constexpr std::string_view kNoOutputId = "noOutput";
inline constexpr std::string_view kOutField1Id = "outField1";
inline constexpr std::string_view kOutField2Id = "outField2";
inline constexpr std::string_view kOutBothFieldsId = "outBoth";
inline constexpr std::string_view kMarkedOutputId = "outputFieldMarked";
inline constexpr std::string_view kRawOutputId = "outputRaw";
inline constexpr std::string_view kBridgingId = "bridging";
inline constexpr std::string_view kTransparentId = "transparent";
inline constexpr std::string_view kParityCheckId = "parityCheck";
inline constexpr std::string_view kConstantXdsId = "constantXds";
inline constexpr std::string_view kCaptionGeneralApplyId = "apply";
inline constexpr std::string_view kCaptionGeneralExitId = "exit";

// Window lines of the sample-data generator and the upstream decoder: bits 2-17.
inline constexpr int kFirstSampleBit = 2;
inline constexpr int kUpstreamLines = 16;

// "Caption Stream Configuration". A LAN encoder's groups "Caption Stream" and "XDS Stream" each
// have the eight LAN ports (labelled "Port N" when the dialog opens) and "no source"; a serial
// encoder's groups "Caption Source" and "XDS Source" each have "Port A", "Port B", "Port C",
// "Modem", "no source" and a "Configure" button. Then "Echo" (ON, OFF), "Input Mode" (Field
// Marked, Normal), "Echo Commands" (ON, OFF), "Insert Line" with a button per window line (16 in
// 525-line mode, without the window's first two lines; 18 in 625-line mode), "General  Module
// Configuration", "Apply" (Return) and "Cancel" (Escape).
ui::DialogTemplate captionStreamTemplate(bool lanEncoder, bool line625);

// The stream dialog's template for the encoder type `encType` of the KVX block: 0 is a serial
// encoder, 1 a LAN encoder; a value the encoder does not define takes the LAN 625-line one.
ui::DialogTemplate captionStreamTemplateFor(int encType, bool line625);

// "General Caption Parameters": the "Amplitude (IRE)" and "Start Time (us)" lists with
// "Nominal"; "Sample Data" and "Upstream Data", 16 line buttons each; "Caption Data Output"
// (Port A, Port B, Port C, on a LAN encoder the eight LAN ports, and "No Output"); "Output Field"
// (Field1, Field2, Both), "Output Protocol" (Field Marked, Raw Data), "Start-up Mode" (Bridging,
// Transparent); on a serial encoder the check box "Check Parity on Modem Connections"; "Constant
// XDS Parameters", "Apply" (Return) and "Exit" (Escape).
ui::DialogTemplate captionGeneralTemplate(bool lanEncoder);

}  // namespace kvx::resources
