/*
 * Builds the dialog templates of the caption module and the ids of its per-line and XDS buttons.
 * The stream editor holds the caption and XDS source groups, the echo, input-mode and echo-command
 * choices, and the insert-line buttons. The general editor holds the waveform lists, the sample
 * and upstream line buttons, the output port, output field, output protocol and start-up mode. The
 * id functions give the names the dialog code looks up for each button. captionStreamTemplateFor
 * turns an encoder type into the LAN and line-mode flags of the stream template.
 */
#include "resources/caption_templates.h"

#include <utility>
#include <vector>

#include "protocol/records.h"
#include "resources/editor_parts.h"

namespace kvx::resources {

using ui::Node;

namespace {

// The lists are drawn for their longest entries: "99.6" and a start time such as "10.35".
constexpr int kAmplitudeWidth = 5;
constexpr int kStartTimeWidth = 6;

// The 525-line numbers of insertion block 0 until the dialog labels the buttons for the
// encoder's.
std::string lineCaption(int bit) {
    // The caption adds the bit to the first window line of field one in 525-line mode with block
    // 0, so bit 0 is labelled with that first line itself.
    return "Line " + std::to_string(firstWindowLine(false, 0, VideoField::One) + bit);
}

// Both radio buttons go into a single titled group, first then second, which is the shape of every
// ON/OFF and either/or choice in these dialogs.
Node radioPair(std::string id, std::string title, std::string_view firstId, std::string first,
               std::string_view secondId, std::string second) {
    return ui::group(std::move(id), std::move(title),
                     {ui::radioButton(std::string(firstId), std::move(first)),
                      ui::radioButton(std::string(secondId), std::move(second))});
}

// The sixteen buttons of window lines 2-17, in two columns; `buttonId` names the button of each
// (0-15).
template <typename ButtonId>
Node windowLineButtons(std::string id, std::string title, ButtonId buttonId) {
    std::vector<Node> buttons;
    // The loop runs over kUpstreamLines buttons. The caption is shifted by kFirstSampleBit while
    // buttonId gets the raw index, so each caller chooses its own id numbering.
    for (int index = 0; index < kUpstreamLines; ++index) {
        buttons.push_back(ui::radioButton(buttonId(index), lineCaption(index + kFirstSampleBit)));
    }
    // A two-column grid splits the buttons into two columns.
    return ui::group(std::move(id), std::move(title), {ui::grid(2, std::move(buttons))});
}

Node captionOutput(bool lanEncoder) {
    std::vector<Node> buttons{
        ui::radioButton(sourceButtonId(DataSource::PORTA), "Port A"),
        ui::radioButton(sourceButtonId(DataSource::PORTB), "Port B"),
        ui::radioButton(sourceButtonId(DataSource::PORTC), "Port C"),
    };
    // Serial ports come first. A LAN encoder then gets one button per LAN source: LAN1 is
    // captioned "Port 1", and each later source is one number higher.
    if (lanEncoder) {
        for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
            buttons.push_back(ui::radioButton(
                sourceButtonId(source), "Port " + std::to_string(source - DataSource::LAN1 + 1)));
        }
    }
    // "No Output" is always the last button, after every port.
    buttons.push_back(ui::radioButton(std::string(kNoOutputId), "No Output"));
    // A LAN encoder's: the serial ports on the first row, the LAN ports below.
    return ui::group("outputGroup", "Caption Data Output",
                     {ui::grid(lanEncoder ? 3 : 1, std::move(buttons))});
}

}  // namespace

// The "xds" prefix keeps the XDS group's ids apart from the caption group's, which use
// sourceButtonId unchanged.
std::string xdsSourceButtonId(int source) {
    return "xds" + sourceButtonId(source);
}

// The id carries the window bit itself; for example, bit 2 gives "sampleLine2".
std::string sampleLineId(int bit) {
    return "sampleLine" + std::to_string(bit);
}

// The id carries the button's index counted from 0, so the first upstream button is
// "upstreamLine0" whatever window line it shows.
std::string upstreamLineId(int index) {
    return "upstreamLine" + std::to_string(index);
}

ui::DialogTemplate captionStreamTemplate(bool lanEncoder, bool line625) {
    return ui::DialogTemplate{
        "captionStream",
        "Caption Stream Configuration",
        ui::column({
            ui::row({
                ui::column({
                    ui::row({
                        sourceButtons(lanEncoder,
                                      {.id = std::string(kCaptionGroupId),
                                       .lanTitle = "Caption Stream",
                                       .serialTitle = "Caption Source",
                                       .testCaption = "",
                                       .configureId = std::string(kCaptionConfigureId)}),
                        sourceButtons(lanEncoder, {.id = std::string(kXdsGroupId),
                                                   .lanTitle = "XDS Stream",
                                                   .serialTitle = "XDS Source",
                                                   .testCaption = "",
                                                   .buttonId = xdsSourceButtonId,
                                                   .configureId = std::string(kXdsConfigureId)}),
                    }),
                    ui::row({
                        radioPair("echoGroup", "Echo", kEchoOnId, "ON", kEchoOffId, "OFF"),
                        radioPair("inputModeGroup", "Input Mode", kFieldMarkedInputId,
                                  "Field Marked", kNormalInputId, "Normal"),
                        radioPair("echoCommandsGroup", "Echo Commands", kEchoCommandsOnId, "ON",
                                  kEchoCommandsOffId, "OFF"),
                    }),
                    ui::row({ui::button(std::string(kCaptionGeneralId),
                                        "General  Module Configuration")}),
                }),
                insertLineButtons("insertLineGroup", "Insert Line", line625),
            }),
            ui::row({ui::button(std::string(kApplyId), "Apply"),
                     ui::button(std::string(kCancelId), "Cancel")}),
        }),
        std::string(kApplyId),
        std::string(kCancelId),
    };
}

// Type 0 gives a serial encoder and type 1 a LAN encoder, both in the line mode passed in. Any
// other type gets the LAN layout in 625-line mode, whatever line625 says.
ui::DialogTemplate captionStreamTemplateFor(int encType, bool line625) {
    if (encType == 0 || encType == 1) {
        return captionStreamTemplate(encType == 1, line625);
    }
    return captionStreamTemplate(true, true);
}

ui::DialogTemplate captionGeneralTemplate(bool lanEncoder) {
    Node amplitude = ui::dropDown(std::string(kCaptionAmplitudeListId), "Amplitude (IRE)");
    amplitude.control.widthChars = kAmplitudeWidth;
    Node startTime = ui::dropDown(std::string(kCaptionStartTimeListId), "Start Time (us)");
    startTime.control.widthChars = kStartTimeWidth;
    std::vector<Node> extras;
    // The parity check box is offered only to encoders without LAN ports.
    if (!lanEncoder) {
        extras.push_back(
            ui::checkBox(std::string(kParityCheckId), "Check Parity on Modem Connections"));
    }
    extras.push_back(ui::button(std::string(kConstantXdsId), "Constant XDS Parameters"));
    return ui::DialogTemplate{
        "captionGeneral",
        "General Caption Parameters",
        ui::column({
            ui::row({
                ui::group("amplitudeGroup", "Amplitude (IRE)", {std::move(amplitude)}),
                ui::group("startTimeGroup", "Start Time (us)",
                          {ui::row({std::move(startTime),
                                    ui::button(std::string(kCaptionNominalId), "Nominal")})}),
            }),
            ui::row({
                windowLineButtons("sampleGroup", "Sample Data",
                                  [](int index) { return sampleLineId(index + kFirstSampleBit); }),
                windowLineButtons("upstreamGroup", "Upstream Data", upstreamLineId),
                captionOutput(lanEncoder),
                ui::column({
                    ui::group("outFieldGroup", "Output Field",
                              {ui::radioButton(std::string(kOutField1Id), "Field1"),
                               ui::radioButton(std::string(kOutField2Id), "Field2"),
                               ui::radioButton(std::string(kOutBothFieldsId), "Both")}),
                    radioPair("outputProtocolGroup", "Output Protocol", kMarkedOutputId,
                              "Field Marked", kRawOutputId, "Raw Data"),
                    radioPair("startupModeGroup", "Start-up Mode", kBridgingId, "Bridging",
                              kTransparentId, "Transparent"),
                }),
            }),
            ui::row(std::move(extras)),
            ui::row({ui::button(std::string(kCaptionGeneralApplyId), "Apply"),
                     ui::button(std::string(kCaptionGeneralExitId), "Exit")}),
        }),
        std::string(kCaptionGeneralApplyId),
        std::string(kCaptionGeneralExitId),
    };
}

}  // namespace kvx::resources
