#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/records.h"

// The text of KVX.CFG as both configurators write it: the number formats, the look-up tables and
// the lines whose shape does not depend on which records they come from. A report's own order of
// sections and its record-specific lines stay with the report.
namespace kvx::report {

// What a look-up writes for a number outside its list.
inline constexpr std::string_view kUnknown = "Unknown";

// Stream mode bit: the stream's data is paced.
inline constexpr std::uint32_t kDataPacingModeBit = 0x100;
// Low byte of an IDL stream's mode for format B, which carries a packet address group and Kelvra
// FEC.
inline constexpr std::uint32_t kIdlFormatBMode = 9;

// The titles of the data sources, LAN 1 to BTEST.
inline constexpr std::array<std::string_view, 14> kSourceTitles{
    "LAN 1", "LAN 2", "LAN 3", "LAN 4", "LAN 5", "LAN 6",  "LAN 7",
    "LAN 8", "PORTA", "PORTB", "PORTC", "MODEM", "TTX645", "BTEST",
};

// The encode modes, by the low byte of a stream's mode.
inline constexpr std::array<std::string_view, 10> kEncodeModes{
    "30 Byte Transparent", "8-Bit Packet FEC",    "8-Bit Bundle FEC",    "28 Byte Transparent",
    "27 Byte Transparent", "33 Byte Transparent", "45 Byte Transparent", "Bundle FEC",
    "Transparent",         "IDL Format B",
};

// The caption module's numbering of its output ports.
inline constexpr std::array<std::string_view, 13> kCaptionOutputPorts{
    "none",  "PORTA", "PORTB", "PORTC", "none",  "LAN 1", "LAN 2",
    "LAN 3", "LAN 4", "LAN 5", "LAN 6", "LAN 7", "LAN 8",
};

// Entry `index` of `list`; kUnknown for an index outside it.
template <std::size_t N>
std::string_view entry(const std::array<std::string_view, N>& list, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(N)) {
        return kUnknown;
    }
    return list[static_cast<std::size_t>(index)];
}

// The name a report gives a stream type.
struct StreamTypeName {
    std::uint32_t bits;
    std::string_view name;
};

// The name of `streamType` in `names`; kUnknown for a type the list does not have.
std::string_view streamTypeName(std::span<const StreamTypeName> names, std::uint32_t streamType);

// Numbers as the encoder's 32-bit arithmetic gives them: a line number past the range wraps.
std::string decimal(std::int64_t value);

// `value` in lower-case hexadecimal, without a prefix.
std::string lowerHex(std::uint32_t value);

// A decimal fraction such as "10.30", read with a point whatever the program's locale; text that
// holds no number gives 0.
double decimalFraction(std::string_view text);

// `value` with `precision` decimals, padded with blanks to `width`, with a point whatever the
// program's locale.
std::string fixed(double value, int precision, std::size_t width = 0);

// The report is a text file of the encoder's DOS world: every line end is CR LF.
std::string withCrLf(std::string_view text);

// How a configurator's records hold a line mask as text.
using MaskParser = std::uint32_t (*)(std::string_view text);

// A report's text as it grows, with the line shapes both reports share. Every line starts with
// "\n"; finished() turns the line ends into CR LF. The module records of both configurators name
// their waveform, BERT and caption fields alike, so the lines of a module take either record.
class ReportText {
  public:
    // `insertBlock` is the encoder's insertion block as its records hold it; `parseMask` reads
    // the records' line masks.
    ReportText(bool line625, std::string_view insertBlock, MaskParser parseMask);

    bool line625() const { return line625_; }

    void add(std::string_view text) { text_ += text; }

    // The whole report: the text with a form feed after its last line, every line end CR LF.
    std::string finished() const;

    // The first line of the insertion window in `field`.
    int firstLine(VideoField field) const;

    // The line `offset` lines after the start of the insertion block: B * 8 + `offset`.
    std::string windowLine(std::int64_t offset) const;

    // "\n" and `label`, then the number of every line of `mask`, lowest first: lines of the
    // insertion window of `field`, or lines counted from `firstLine`.
    void lineList(std::string_view label, std::string_view mask, VideoField field);
    void lineList(std::string_view label, std::string_view mask, int firstLine);

    // The title, the configurator's `version` and the time of the save (hour, minute, second,
    // day, month and year of `savedAt`).
    void head(std::string_view version, const std::tm& savedAt);

    // The encoder's type, its software part number and revision (none when `rev` is 0), its
    // serial number.
    void identity(std::string_view encoderType, std::string_view software, char rev,
                  std::string_view serialNumber);

    // A LAN encoder's address.
    void networkAddress(std::string_view ipnum, std::string_view netmask);

    // One "Modules" line per module name, with its stream count.
    void moduleCounts(std::span<const std::pair<std::string_view, int>> counts);

    // The general setup: the video format and the insertion block when the encoder's software
    // `hasVideoFormat`, then the auxiliary lines.
    void generalSetup(bool hasVideoFormat, std::string_view auxLinesField1,
                      std::string_view auxLinesField2);

    // Amplitudes are 0-255 for 0-100 IRE.
    void amplitude(std::string_view amplitude);

    // Start times in steps of 74.07 ns from the nominal start, which is at
    // `actualNominalStart` µs.
    void startTime(std::string_view startTime, std::string_view nominalStart,
                   std::string_view actualNominalStart);

    template <typename Module>
    void waveform(const Module& module) {
        amplitude(module.amplitude.view());
        startTime(module.startTime.view(), module.nominalStart.view(),
                  module.actualNominalStart.view());
    }

    // The BERT lines of a module, with the spelling of its labels ("Field 1" or "Field1").
    template <typename Module>
    void bertLines(const Module& module, std::string_view fieldWord) {
        lineList("     BERT Lines " + std::string(fieldWord) + "1:", module.BERTLinesField1.view(),
                 VideoField::One);
        lineList("     BERT Lines " + std::string(fieldWord) + "2:", module.BERTLinesField2.view(),
                 VideoField::Two);
    }

    // The section of a module that sends BERT data: NABTS, WDBS, IDL and Brandel.
    template <typename Module>
    void bertSection(std::string_view heading, const Module& module, std::string_view fieldWord) {
        bertSection(heading, module, fieldWord, module.BERTFrames.view());
    }

    // WINK sends BERT data in every frame.
    template <typename Module>
    void winkSection(const Module& wink) {
        bertSection("\n\nWINK Configuration", wink, "Field", "0x3fffffff");
    }

    template <typename Module>
    void brandelSection(const Module& brandel) {
        bertSection("\n\nBrandel Encoder Software", brandel, "Field ");
        add("\n     Network ID: ");
        add(brandel.networkID.view());
    }

    // The caption section up to its output field: the decode line counts from line 10 (525) or
    // 7 (625), and an output port "-1" means none.
    template <typename Module>
    void captionHead(const Module& caption) {
        add("\n\nCaption Encoder Software");
        waveform(caption);
        add("\n     Startup Mode: ");
        add(caption.mode.view());
        captionDecodeLine(caption.decodeLine.view());
        if (caption.outPort.contains("-1")) {
            add("\n     Output Source: none");
        } else {
            captionOutput(caption.outPort.view());
            add("\n     Output Field: ");
            add(caption.outField.view());
        }
    }

    // The caption module's URL: off on any channel with a 0 in it, else its interval and texts.
    template <typename Module>
    void captionUrl(const Module& caption) {
        if (caption.text_channel.contains("0")) {
            add("\n     URL transmission is off");
            return;
        }
        add("\n     URL transmission is on");
        add("\n       Interval:");
        add(caption.text_interval.view());
        add("\n       Text String:");
        for (const auto* line :
             {&caption.text_str1, &caption.text_str2, &caption.text_str3, &caption.text_str4}) {
            add("\n       ");
            add(line->view());
        }
    }

    // The heading of the section of a data source and its stream type.
    void sourceHeading(std::string_view title, std::string_view streamType);

    void priority(std::int64_t priority);

    // The insert lines of a stream in the insertion window, or counted from `firstLines` (field
    // 1, field 2).
    template <typename Stream>
    void insertLines(const Stream& stream) {
        insertLines(stream, {firstLine(VideoField::One), firstLine(VideoField::Two)});
    }
    template <typename Stream>
    void insertLines(const Stream& stream, std::array<int, 2> firstLines) {
        lineList("     Insert Lines Field1:", stream.field1Lines.view(), firstLines[0]);
        lineList("     Insert Lines Field2:", stream.field2Lines.view(), firstLines[1]);
    }

    // The encode mode and the data pacing of a stream's `mode`.
    void encodeMode(std::uint32_t mode);
    void dataPacing(std::uint32_t mode);

    template <typename Stream>
    void frames(const Stream& stream) {
        add("\n     Frames: ");
        add(stream.frames.view());
    }

    // An IDL format B stream's packet address group and Kelvra FEC.
    void idlFormatB(std::int64_t group, bool kelvraFec);

    void capturePacketAddress(std::string_view packetAddress);

  private:
    template <typename Module>
    void bertSection(std::string_view heading, const Module& module, std::string_view fieldWord,
                     std::string_view frames) {
        add(heading);
        waveform(module);
        bertLines(module, fieldWord);
        add("\n     BERT Frames: ");
        add(frames);
    }

    void captionDecodeLine(std::string_view decodeLine);
    void captionOutput(std::string_view outPort);

    bool line625_;
    std::uint32_t block_;
    MaskParser parseMask_;
    std::string text_;
};

}  // namespace kvx::report
