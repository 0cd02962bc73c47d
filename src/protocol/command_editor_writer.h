#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/general_editor_writer.h"
#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// What the general-parameter editors say to an encoder with command-protocol software while they
// are open. An editor opens its record with a "^" line ("^KVX3", "^NDBS", ...), sends key lines
// ("key=value\r\n") that change the video at once, and leaves the record with the leaving line
// when it closes. The encoder takes every line, the leaving line too, in 500 ms. There is no
// "Setup" bracket: the "^" line alone opens the record.

// The line the encoder is reached over decides how an open record is left: "EXIT\r\n" over TCP,
// a bare "\r\n" over the serial port or the modem.
enum class CommandTransport { Tcp, Serial };

// What every live exchange depends on besides the editor's values.
struct CommandEditorLink {
    CommandTransport transport = CommandTransport::Serial;
    // The encoder's software revision letter (0 while none was received). Below 'J' the encoder
    // numbers the bits of its line masks two places lower: the records hold its auxiliary and
    // BERT line masks at four times its own, and the live lines divide them by 4 again.
    char revision = 0;
};

// Whether the records hold the auxiliary and BERT line masks at four times the encoder's.
constexpr bool linesHeldTimesFour(char revision) {
    return revision < 'J';
}

// How a module's "Apply" sends "BERTFrames=": not at all, the mask of the frame boxes, or every
// frame (WINK, which always sends on every frame).
enum class CommandFrames { None, Boxes, Every };

// The keys one module's general-parameter editor uses. Each module is one entry of this table.
struct CommandModule {
    // The record's name: "^NDBS\r\n" opens it. It also names every transmission for the
    // progress indication.
    std::string_view keyword;
    // The lines' keys without "Field1=": "BERTLines" ("BERTLinesField1="), "WSTLines" (UIP),
    // "Lines" (the caption and teletext sample-data generators).
    std::string_view linesKey;
    // The lines are BERT line masks (held at four times the encoder's below revision 'J', sent as
    // "0X%08X"); otherwise they are the one line of the sample-data generator ("0x%04x").
    bool bertLines;
    CommandFrames frames;
    std::string_view amplitudeKey;
    std::string_view startKey;
    // Brandel's "Apply" also sends its network ID.
    bool networkId;
    // The UIP's "Apply" also sends its waveform's name.
    bool waveName;
};

// A BERT module: its BERT line masks, its frames, amplitude and "StartTime".
constexpr CommandModule bertCommands(std::string_view keyword,
                                     CommandFrames frames = CommandFrames::Boxes,
                                     bool networkId = false) {
    return {keyword, "BERTLines", true, frames, "amplitude", "StartTime", networkId, false};
}
// A module with a sample-data generator: the generator's line, amplitude and "StartTime".
constexpr CommandModule sampleLineCommands(std::string_view keyword) {
    return {keyword, "Lines", false, CommandFrames::None, "amplitude", "StartTime", false, false};
}

inline constexpr CommandModule kNabtsCommands = bertCommands("NDBS");
inline constexpr CommandModule kWstCommands = bertCommands("WDBS");
inline constexpr CommandModule kIdlCommands = bertCommands("WDBS2");
inline constexpr CommandModule kWinkCommands = bertCommands("WINK", CommandFrames::Every);
inline constexpr CommandModule kBrandelCommands =
    bertCommands("BRDL", CommandFrames::Boxes, /*networkId=*/true);
inline constexpr CommandModule kCaptionCommands = sampleLineCommands("CAP");
inline constexpr CommandModule kJttxCommands = sampleLineCommands("JTTX");
// The UIP's keys carry the prefix "WST", and its "Apply" also sends the waveform's name.
inline constexpr CommandModule kUipCommands{
    .keyword = "UIP",
    .linesKey = "WSTLines",
    .bertLines = false,
    .frames = CommandFrames::None,
    .amplitudeKey = "WSTamplitude",
    .startKey = "WSTstart",
    .networkId = false,
    .waveName = true,
};

// The keys of the module the shared editors know as `kind`; nothing for a module no
// command-protocol encoder runs (VITC, the Universal module, the bridge).
const CommandModule* commandModuleFor(ModuleKind kind);

// Opening a module's record: its "^" line, then the lines of both fields. A BERT module sends the
// BERT line masks the records hold; a module with a sample-data generator passes 0 and so
// switches the generator off in both fields.
Transmission commandModuleOpening(const CommandModule& module, const CommandEditorLink& link,
                                  std::uint32_t linesField1, std::uint32_t linesField2);

// The values one "Apply" sends.
struct CommandModuleValues {
    // BERT line masks as the records hold them, or the sample-data line (0 for none).
    std::uint32_t linesField1 = 0;
    std::uint32_t linesField2 = 0;
    std::uint32_t frames = 0;     // the frame boxes' mask
    std::uint32_t amplitude = 0;  // the amplitude byte
    int startTime = 0;            // the start count
    std::string_view networkId;   // Brandel: as the record holds it ("0x1A2B"); empty: not sent
    std::string_view waveName;    // UIP: the waveform's name; empty: not sent
};

// "Apply": the lines of both fields, the frames, the network ID or waveform name where the module
// has one, then the amplitude ("%x") and the start count ("%x").
Transmission commandModuleApply(const CommandModule& module, const CommandEditorLink& link,
                                const CommandModuleValues& values);

// What the streams of the module get when its editor is left with "Exit": the data sources that
// run them ("LAN1" ... "BTEST") and the amplitude and start texts their records now hold.
struct CommandPortWaveform {
    std::vector<std::string_view> ports;
    std::string_view amplitude;
    std::string_view start;
};

// The data sources of `params` that run a stream on the waveform of the modules `streamBits`
// ("LAN1" ... "BTEST", views of `dataSources`). The caption output port runs no stream.
std::vector<std::string_view> commandWaveformPorts(const Parameters& params,
                                                   std::uint32_t streamBits);

// "Exit": the leaving line, then each port's record opened ("%LAN1\r\n"), the waveform sent into
// it ("amplitude=", "start=") and left the same way.
Transmission commandModuleExit(const CommandModule& module, const CommandEditorLink& link,
                               const CommandPortWaveform& waveform);

// The window's close box: the leaving line only; the streams keep their waveform.
Transmission commandModuleClose(const CommandModule& module, const CommandEditorLink& link);

// The general encoder editor ("^KVX3").

// Opening: "^KVX3\r\n".
Transmission commandGeneralOpening();

// The values one "Apply" sends.
struct CommandGeneralValues {
    bool line625 = false;
    std::uint32_t insertBlock = 0;  // the Insert Block list's selection index
    bool kvx5 = false;              // a KVX5 takes no auxiliary lines: their lines are left out
    // The auxiliary line masks as the records hold them.
    std::uint32_t auxLinesField1 = 0;
    std::uint32_t auxLinesField2 = 0;
    bool lan = false;  // "encoderType=LAN", else "SERIAL"
    DataZeroLevel dataZeroLevel = DataZeroLevel::None;
};

// "Apply": "line625=" (decimal), "insertBlock=" ("0X%04x", as the records hold it), the auxiliary
// line masks ("0X%08X"; not on a KVX5), "encoderType=" and the data zero level
// ("dataLevelZero=0x40" or "0x04", when one is chosen).
Transmission commandGeneralApply(const CommandEditorLink& link, const CommandGeneralValues& values);

// "Exit" and the close box alike: the leaving line.
Transmission commandGeneralExit(const CommandEditorLink& link);

}  // namespace kvx
