/*
 * Supplies the text formatting that the configuration report is built from: number formatting,
 * waveform unit conversions, and line lists decoded from insertion masks. ReportText accumulates
 * the text in LF form, and its line numbers are derived from the line mode and insertion block
 * fixed at construction. finished converts the text to CR LF and ends it with a form feed, so it
 * is called once all sections have been added.
 */
#include "report/report_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "protocol/conversions.h"

namespace kvx::report {
namespace {

// The unit of the start times: "µs" in code page 437, which the technicians' printers use.
constexpr char kMicroSign = '\xE6';

// Amplitudes are 0-255 for 0-100 IRE; start times step in 74.07 ns.
constexpr double kIrePerStep = 0.3921568627450981;
// 0.3921568… equals 100/255, so an amplitude of 255 gives 255 × 0.3921568… = 100.0 IRE.
constexpr double kMicrosecondsPerStep = 0.07407;

}  // namespace

// Returns the first entry whose bits equal streamType exactly; a combination of bits matches no
// single entry.
std::string_view streamTypeName(std::span<const StreamTypeName> names, std::uint32_t streamType) {
    for (const StreamTypeName& type : names) {
        if (type.bits == streamType) {
            return type.name;
        }
    }
    return kUnknown;
}

// Wraps the value to 32 bits and prints it as signed, so 4294967295 prints as "-1".
std::string decimal(std::int64_t value) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

std::string lowerHex(std::uint32_t value) {
    std::array<char, 12> text{};
    std::snprintf(text.data(), text.size(), "%x", static_cast<unsigned>(value));
    return text.data();
}

// Leading spaces, tabs and a single '+' are removed because from_chars accepts none of them. Text
// that does not start with a number gives 0.0, and any trailing characters are ignored.
double decimalFraction(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// Prints fixed-point with the given precision, left-padded with spaces to width but never cut; for
// example, 10.2407 with precision 2 and width 5 gives "10.24".
std::string fixed(double value, int precision, std::size_t width) {
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, precision);
    std::string text(digits.data(), result.ptr);
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// Puts a CR before every LF. The reserve allows for about one line break per 16 characters.
std::string withCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

ReportText::ReportText(bool line625, std::string_view insertBlock, MaskParser parseMask)
    : line625_(line625), block_(parseBase0(insertBlock)), parseMask_(parseMask) {}

// The form feed follows the last line's LF, so the text ends in CR LF FF.
std::string ReportText::finished() const {
    return withCrLf(text_ + "\n\f");
}

int ReportText::firstLine(VideoField field) const {
    return firstWindowLine(line625_, block_, field);
}

// Numbers lines from the start of the insertion block at eight lines per block; with block 2,
// offset 10 gives "26".
std::string ReportText::windowLine(std::int64_t offset) const {
    return decimal(static_cast<std::int64_t>(block_) * 8 + offset);
}

void ReportText::lineList(std::string_view label, std::string_view mask, VideoField field) {
    lineList(label, mask, firstLine(field));
}

// Prints one number for each set bit of the parsed mask, counted from firstLine; for example, mask
// 0x5 with firstLine 10 appends " 10 12". Only the low 32 bits can appear.
void ReportText::lineList(std::string_view label, std::string_view mask, int firstLine) {
    add("\n");
    add(label);
    const std::uint32_t bits = parseMask_(mask);
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if (((bits >> bit) & 1u) != 0) {
            add(" " + decimal(static_cast<std::int64_t>(firstLine) + bit));
        }
    }
}

void ReportText::head(std::string_view version, const std::tm& savedAt) {
    std::array<char, 96> saved{};
    // tm_mon counts from 0, hence the +1. The two-digit year is wrapped into 0..99 even when
    // tm_year is negative.
    std::snprintf(saved.data(), saved.size(), "%02d:%02d:%02d, %02d/%02d/%02d", savedAt.tm_hour,
                  savedAt.tm_min, savedAt.tm_sec, savedAt.tm_mon + 1, savedAt.tm_mday,
                  (savedAt.tm_year % 100 + 100) % 100);
    add("\n                        KVX Encoder Configuration\n");
    add("\nVARLON for windows version ");
    add(version);
    add("\nSaved: ");
    add(saved.data());
}

void ReportText::identity(std::string_view encoderType, std::string_view software, char rev,
                          std::string_view serialNumber) {
    add("\n\n");
    add(encoderType);
    add("\n     Software Part Number: ");
    add(software);
    add("  Rev. ");
    // A zero revision leaves "Rev. " with nothing after it.
    if (rev != 0) {
        add(std::string_view(&rev, 1));
    }
    add("\n     Software Serial: ");
    add(serialNumber);
}

void ReportText::networkAddress(std::string_view ipnum, std::string_view netmask) {
    add("\n     IP number: ");
    add(ipnum);
    add("\n     netmask  : ");
    add(netmask);
}

void ReportText::moduleCounts(std::span<const std::pair<std::string_view, int>> counts) {
    for (const auto& [name, count] : counts) {
        add("\n     ");
        add(name);
        add(" Modules: " + decimal(count));
    }
}

void ReportText::generalSetup(bool hasVideoFormat, std::string_view auxLinesField1,
                              std::string_view auxLinesField2) {
    add("\n\nGeneral Encoder Setup");
    if (hasVideoFormat) {
        add(line625_ ? "\n     Video format: 625 line" : "\n     Video format: 525 line");
        add("\n     Insertion Block: ");
        if (line625_) {
            add(windowLine(7) + "-" + windowLine(22) + " & " + windowLine(320) + "-" +
                windowLine(335));
        } else {
            // Pads the first line to three characters, so block 0 prints " 10-25".
            std::string first = windowLine(10);
            if (first.size() < 3) {
                first.insert(0, 3 - first.size(), ' ');
            }
            add(first + "-" + windowLine(25));
        }
    }
    lineList("     Auxiliary Lines Field 1:", auxLinesField1, VideoField::One);
    lineList("     Auxiliary Lines Field 2:", auxLinesField2, VideoField::Two);
}

void ReportText::amplitude(std::string_view amplitude) {
    // The parsed amplitude is read as a signed 32-bit value before it is scaled to IRE.
    const double ire = static_cast<std::int32_t>(parseBase0(amplitude)) * kIrePerStep;
    add("\n     Waveform Amplitude: " + fixed(ire, 1) + " IRE");
}

void ReportText::startTime(std::string_view startTime, std::string_view nominalStart,
                           std::string_view actualNominalStart) {
    // Counts steps from the nominal start, then adds the nominal start's measured value. For
    // example, a start of 110 against a nominal 100 with "9.50" gives 10 × 0.07407 + 9.5 = 10.24
    // µs.
    const std::int64_t steps =
        static_cast<std::int64_t>(static_cast<std::int32_t>(parseBase0(startTime))) -
        static_cast<std::int32_t>(parseBase0(nominalStart));
    const double start =
        static_cast<double>(steps) * kMicrosecondsPerStep + decimalFraction(actualNominalStart);
    add("\n     Waveform Start Time: " + fixed(start, 2, 5) + " " + kMicroSign + "s");
}

void ReportText::captionDecodeLine(std::string_view decodeLine) {
    // Turns the decode line into a video line by adding 10 in 525-line mode or 7 in 625-line mode.
    add("\n     Decode Line: " +
        decimal(static_cast<std::int64_t>(parseDecimal(decodeLine)) + (line625_ ? 7 : 10)));
}

void ReportText::captionOutput(std::string_view outPort) {
    add("\n     Output Source: ");
    add(entry(kCaptionOutputPorts, parseDecimal(outPort)));
}

void ReportText::sourceHeading(std::string_view title, std::string_view streamType) {
    add("\n\n");
    add(title);
    add("\n     Stream Type: ");
    add(streamType);
}

void ReportText::priority(std::int64_t priority) {
    add("\n     Priority: " + decimal(priority));
}

void ReportText::encodeMode(std::uint32_t mode) {
    add("\n     Encode Mode: ");
    // Only the low byte selects the encode mode name; the pacing line is then taken from the flag
    // bit.
    add(entry(kEncodeModes, mode & 0xFF));
    dataPacing(mode);
}

void ReportText::dataPacing(std::uint32_t mode) {
    add((mode & kDataPacingModeBit) != 0 ? "\n     Data pacing: ON" : "\n     Data pacing: OFF");
}

void ReportText::idlFormatB(std::int64_t group, bool kelvraFec) {
    add("\n     Packet address group: " + decimal(group));
    add(kelvraFec ? "\n     Kelvra FEC: ON" : "\n     Kelvra FEC: OFF");
}

void ReportText::capturePacketAddress(std::string_view packetAddress) {
    add("\n     Capture Packet Address: ");
    add(packetAddress);
}

}  // namespace kvx::report
