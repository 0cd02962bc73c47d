#include "sim/value_notation.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "platform/files.h"

namespace kvx::sim {
namespace {

using enum Notation;

// A key whose value the configurators write and read in one notation.
constexpr KeyNotation key(std::string_view name, Notation notation,
                          std::string_view otherName = {}) {
    return {name, otherName, notation, notation, notation};
}

// A key the configurators write in one notation and read in another.
constexpr KeyNotation key(std::string_view name, Notation sent, Notation stored) {
    return {name, {}, sent, stored, sent};
}

// ---- The block protocol (varlon32) ----

// The general block: the general block upload and the general editor's live lines ("0X%X",
// "0X%08lX", "0X40"). "line625" is read as the digit before the line end.
constexpr KeyNotation kGeneralKeys[] = {
    key("ipnum", Text),
    key("netmask", Text),
    key("dhcp", Text),
    key("line625", Decimal),
    key("insertBlock", Hex),
    key("auxLinesField1", Hex),
    key("auxLinesField2", Hex),
    key("dataZeroLevel", Hex),
    key("encType", Text),
    key("keepalive", Text),
    key("kvx_teletext_field_output", Decimal),
    key("kvx5_char_out", Decimal),
    key("external_modem", Decimal),
    key("external_str1", Text),
    key("external_str2", Text),
    key("external_str3", Text),
    key("external_str4", Text),
    key("external_str5", Text),
    key("custom_modem", Decimal),
    key("custom_str1", Text),
    key("custom_str2", Text),
    key("custom_str3", Text),
    key("custom_str4", Text),
    key("custom_str5", Text),
};

// The bridge block goes out as "capturePA=0x%s" and "capturemode=0x%x"; the capture packet
// address is read back as the text of its hex digits, the mode with base by prefix.
constexpr KeyNotation kBridgeKeys[] = {
    key("capturePA", Hex, HexDigits),
    key("capturemode", Hex, Base0),
};

// Every module block: the amplitude byte in hex ("0x%x" live), the start count in decimal ("%i"
// live, read with base by prefix).
constexpr KeyNotation kWaveformKeys[] = {
    key("startTime", Base0),
    key("amplitude", Hex),
};

constexpr KeyNotation kBertKeys[] = {
    key("BERTLinesField1", Hex),
    key("BERTLinesField2", Hex),
    key("BERTFrames", Hex),
};

// The caption and Japanese teletext modules' sample-data line ("0x%04x" live).
constexpr KeyNotation kSampleLineKeys[] = {
    key("LinesField1", Hex),
    key("LinesField2", Hex),
};

constexpr KeyNotation kBrandelKeys[] = {
    key("networkID", Text),
};

// The user bytes go out as "0x%x" and come back as hex; the lines, frame dropping and the enable
// mask go out as "%i", the lines come back with base by prefix, the other two as hex.
constexpr KeyNotation kVitcKeys[] = {
    key("user1", Hex),
    key("user2", Hex),
    key("user3", Hex),
    key("user4", Hex),
    key("user5", Hex),
    key("user6", Hex),
    key("user7", Hex),
    key("user8", Hex),
    key("line1", Decimal, Base0),
    key("line2", Decimal, Base0),
    key("line3", Decimal, Base0),
    key("frame_drop", Decimal, Hex),
    key("vitc_enabled", Decimal, Hex),
    key("default_tcode", Text),
};

// The caption block: texts as the records hold them, the repeat intervals and the pause as "%i",
// the V-chip code in hex without prefix.
constexpr KeyNotation kCaptionKeys[] = {
    key("flushbytes", Text),    key("caption_pause", Decimal), key("decodeLine", Text),
    key("outPort", Text),       key("outField", Text),         key("mode", Text),
    key("marked", Text),        key("parity_check", Text),     key("text_str1", Text),
    key("text_str2", Text),     key("text_str3", Text),        key("text_str4", Text),
    key("text_interval", Text), key("text_duration", Text),    key("text_channel", Text),
    key("tsid_on", Text),       key("tsid_value", Text),       key("tsid_repeat", Decimal),
    key("station_on", Text),    key("station_ID", Text),       key("station_repeat", Decimal),
    key("network_on", Text),    key("network_ID", Text),       key("network_repeat", Decimal),
    key("vchip_on", Text),      key("vchip_code", Hex),        key("vchip_repeat", Decimal),
    key("insertLine", Text),
};

// A data-source block: the port, stream type and byte sync go out as "0x%04X"/"0x%02X" and come
// back with base by prefix; counts as "%i"; masks and the mode as hex texts.
constexpr KeyNotation kDataSourceKeys[] = {
    key("LANport", Hex, Base0), key("streamType", Hex, Base0),
    key("priority", Decimal),   key("waveform", Text),
    key("amplitude", Hex),      key("startTime", Base0),
    key("fixedHeader", Text),   key("protocol", Text),
    key("fixedBytes", Decimal), key("dataChannel", Text),
    key("pmag", Text),          key("group", Decimal),
    key("auxAddress", Decimal), key("kelvraFEC", Decimal),
    key("padding", Decimal),    key("echo", Text),
    key("field_marked", Text),  key("mode", Hex),
    key("frames", Hex),         key("byteSync", Hex, Base0),
    key("packetAddress", Text), key("field1Lines", Hex),
    key("field2Lines", Hex),    key("baud", Text),
    key("parity", Text),        key("stopBits", Decimal),
    key("wordSize", Decimal),   key("dataPacing", Text),
    key("flowCntrl", Text),
};

// ---- The command protocol (oldkvx32) ----

constexpr KeyNotation kCommandGeneralKeys[] = {
    key("line625", Decimal),    key("insertBlock", Hex),   key("auxLinesField1", Hex),
    key("auxLinesField2", Hex), key("dataLevelZero", Hex), key("encoderType", Text),
};

constexpr KeyNotation kCommandBridgeKeys[] = {
    key("capturePA", Text),
    key("captureMode", Decimal),
};

// The saving upload sends the start count as the record holds it (decimal, or "0x" and hex
// digits), the live editors as "StartTime=%x"; the amplitude is hex either way.
constexpr KeyNotation kCommandWaveformKeys[] = {
    {"startTime", "start", Base0, Base0, Hex},
    key("amplitude", Hex),
    key("waveform", Text, "waveName"),
};

// The Universal inserter's keys carry the prefix "WST".
constexpr KeyNotation kCommandUipKeys[] = {
    {"WSTstart", "start", Base0, Base0, Hex},
    key("WSTamplitude", Hex, "amplitude"),
    key("WSTwaveName", Text, "waveName"),
    key("WSTLinesField1", Hex),
    key("WSTLinesField2", Hex),
};

constexpr KeyNotation kCommandCaptionKeys[] = {
    key("flushbytes", Text),    key("decodeLine", Text),    key("outPort", Text),
    key("outField", Text),      key("mode", Text),          key("text_str1", Text),
    key("text_str2", Text),     key("text_str3", Text),     key("text_str4", Text),
    key("text_interval", Text), key("text_duration", Text), key("text_channel", Text),
};

// A port record: the port and stream type go out as "0x%04X" and come back with base by prefix;
// the live editors send the waveform of a module's streams into its ports as their records hold
// it.
constexpr KeyNotation kCommandPortKeys[] = {
    key("comAddr", Hex, Base0), key("streamType", Hex, Base0),
    key("ipnum", Text),         key("netmask", Text),
    key("dhcp", Text),          key("mode", Hex),
    key("priority", Decimal),   key("waveform", Text),
    key("amplitude", Hex),      key("start", Base0, "startTime"),
    key("lineLength", Decimal), key("headerSize", Decimal),
    key("header", Text),        key("dataChannel", Text),
    key("group", Decimal),      key("kelvrafec", Decimal),
    key("field1Lines", Hex),    key("field2Lines", Hex),
    key("frames", Hex),         key("baud", Text),
    key("parity", Text),        key("stopBits", Text),
    key("wordSize", Text),      key("rxFlowCntl", Text),
    key("txFlowCntl", Text),
};

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view candidate : names) {
        if (equalsIgnoringCase(name, candidate)) {
            return true;
        }
    }
    return false;
}

bool isDataSource(std::string_view name) {
    return isOneOf(name, {"LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "LAN8", "PORTA",
                          "PORTB", "PORTC", "MODEM", "TTX645", "BTEST"});
}

bool hasBertLines(std::string_view name) {
    return isOneOf(name, {"NDBS", "WDBS", "WDBS2", "WINK", "BRDL"});
}

bool hasSampleLine(std::string_view name) {
    return isOneOf(name, {"CAP", "JTTX"});
}

// The key tables that apply to one block or record; at most three.
struct KeyTables {
    std::array<std::span<const KeyNotation>, 3> tables{};
    std::size_t count = 0;

    void add(std::span<const KeyNotation> table) { tables[count++] = table; }
};

// A module's tables: its protocol's waveform keys, the BERT or sample-line keys of the modules
// that have them, and the module's keys of its own (`own`, empty for none).
KeyTables moduleTables(std::string_view name, std::span<const KeyNotation> waveform,
                       std::span<const KeyNotation> own) {
    KeyTables found;
    found.add(waveform);
    if (hasBertLines(name)) {
        found.add(kBertKeys);
    }
    if (hasSampleLine(name)) {
        found.add(kSampleLineKeys);
    }
    if (!own.empty()) {
        found.add(own);
    }
    return found;
}

KeyTables blockTables(std::string_view name) {
    KeyTables found;
    if (equalsIgnoringCase(name, "KVX")) {
        found.add(kGeneralKeys);
    } else if (equalsIgnoringCase(name, "NABRIDGE")) {
        found.add(kBridgeKeys);
    } else if (isDataSource(name)) {
        found.add(kDataSourceKeys);
    } else if (equalsIgnoringCase(name, "BRDL")) {
        found = moduleTables(name, kWaveformKeys, kBrandelKeys);
    } else if (equalsIgnoringCase(name, "VITC")) {
        found = moduleTables(name, kWaveformKeys, kVitcKeys);
    } else if (equalsIgnoringCase(name, "CAP")) {
        found = moduleTables(name, kWaveformKeys, kCaptionKeys);
    } else if (isOneOf(name, {"NDBS", "WDBS", "WDBS2", "WINK", "JTTX"})) {
        found = moduleTables(name, kWaveformKeys, {});
    }
    return found;
}

KeyTables recordTables(std::string_view name) {
    KeyTables found;
    if (equalsIgnoringCase(name, "KVX3")) {
        found.add(kCommandGeneralKeys);
    } else if (equalsIgnoringCase(name, "NABRIDGE")) {
        found.add(kCommandBridgeKeys);
    } else if (isDataSource(name)) {
        found.add(kCommandPortKeys);
    } else if (equalsIgnoringCase(name, "UIP")) {
        found.add(kCommandUipKeys);
    } else if (equalsIgnoringCase(name, "BRDL")) {
        found = moduleTables(name, kCommandWaveformKeys, kBrandelKeys);
    } else if (equalsIgnoringCase(name, "CAP")) {
        found = moduleTables(name, kCommandWaveformKeys, kCommandCaptionKeys);
    } else if (isOneOf(name, {"NDBS", "WDBS", "WDBS2", "WINK", "JTTX"})) {
        found = moduleTables(name, kCommandWaveformKeys, {});
    }
    return found;
}

// ---- Numbers ----

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHexLetter(char c) {
    return isHexDigit(c) && !isDecimalDigit(c);
}

unsigned digitValue(char c) {
    if (isDecimalDigit(c)) {
        return static_cast<unsigned>(c - '0');
    }
    return static_cast<unsigned>((c | 0x20) - 'a') + 10;
}

std::string_view hexPrefix(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return text.substr(0, 2);
    }
    return {};
}

// A number as the encoder holds it (32 bits), and how its text was written.
struct WrittenNumber {
    std::uint32_t value = 0;
    std::string_view prefix;  // "", "0x" or "0X"
    std::string_view digits;  // the digits, without sign and prefix
    bool hex = false;
};

// The digits of `digits` in `base`, when all of them are digits of it and the value fits in 32
// bits.
std::optional<std::uint32_t> digitsValue(std::string_view digits, unsigned base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!isHexDigit(c) || digitValue(c) >= base) {
            return std::nullopt;
        }
        value = value * base + digitValue(c);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// `text` as one whole number in `notation`: digits of its base and nothing else around them. A
// sign is taken only in decimal, and a negative number only down to the smallest 32-bit int.
std::optional<WrittenNumber> wholeNumber(std::string_view text, Notation notation) {
    WrittenNumber number;
    if (notation == Hex || notation == HexDigits ||
        (notation == Base0 && !hexPrefix(text).empty())) {
        number.prefix = hexPrefix(text);
        number.digits = text.substr(number.prefix.size());
        number.hex = true;
        const auto value = digitsValue(number.digits, 16);
        if (!value) {
            return std::nullopt;
        }
        number.value = *value;
        return number;
    }
    if (notation != Decimal && notation != Base0) {
        return std::nullopt;
    }
    const bool negative = text.starts_with('-');
    number.digits = text.substr(negative ? 1 : 0);
    // With base by prefix a leading "0" makes the number octal.
    const bool octal = notation == Base0 && number.digits.size() > 1 && number.digits[0] == '0';
    const auto value = digitsValue(number.digits, octal ? 8 : 10);
    if (!value) {
        return std::nullopt;
    }
    const std::uint32_t limit = negative ? 0x80000000u : (notation == Decimal ? 0x7FFFFFFFu : ~0u);
    if (*value > limit || (octal && negative)) {
        return std::nullopt;
    }
    number.value = negative ? 0u - *value : *value;
    return number;
}

// How a stored number is written, so that another number can be written the same way.
struct Style {
    bool hex = false;
    std::string prefix;
    bool upper = false;
    bool caseKnown = false;  // the digits hold a letter
    std::size_t width = 0;   // leading zeros pad the digits to this many
};

// The style of `current`, a stored text in `notation`; nothing when it is no whole number (or an
// octal one, which no configurator writes).
std::optional<Style> styleOf(std::string_view current, Notation notation) {
    const std::optional<WrittenNumber> number = wholeNumber(current, notation);
    if (!number) {
        return std::nullopt;
    }
    Style style;
    style.hex = number->hex;
    style.prefix = number->prefix;
    const std::string_view digits = number->digits;
    if (!style.hex && notation == Base0 && digits.size() > 1 && digits[0] == '0') {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (isHexLetter(c)) {
            style.caseKnown = true;
            style.upper = c >= 'A' && c <= 'F';
            break;
        }
    }
    if (digits.size() > 1 && digits[0] == '0') {
        style.width = digits.size();
    }
    return style;
}

// A plain style for `notation` when the encoder holds no number to copy one from.
Style plainStyle(Notation notation) {
    Style style;
    if (notation == Hex) {
        style.hex = true;
        style.prefix = "0x";
    } else if (notation == HexDigits) {
        style.hex = true;
        style.upper = true;
        style.caseKnown = true;
    }
    return style;
}

std::string written(std::uint32_t value, const Style& style) {
    std::array<char, 24> text{};
    if (style.hex) {
        std::snprintf(text.data(), text.size(), style.upper ? "%0*X" : "%0*x",
                      static_cast<int>(style.width), static_cast<unsigned>(value));
        return style.prefix + text.data();
    }
    // The encoder's 32-bit int: a number above its range reads back as the same bits.
    std::snprintf(text.data(), text.size(), "%0*d", static_cast<int>(style.width),
                  static_cast<int>(static_cast<std::int32_t>(value)));
    return text.data();
}

// Whether `sent` is written as the encoder answers a key in `notation`.
bool answersAs(std::string_view sent, Notation notation, std::uint32_t value) {
    const std::optional<WrittenNumber> asStored = wholeNumber(sent, notation);
    return asStored && asStored->value == value &&
           (notation != HexDigits || asStored->prefix.empty());
}

// A rule's spelling that `key` is, if any.
bool spells(const KeyNotation& rule, std::string_view key) {
    return equalsIgnoringCase(rule.name, key) ||
           (!rule.otherName.empty() && equalsIgnoringCase(rule.otherName, key));
}

}  // namespace

std::optional<KeyNotation> keyNotation(Protocol protocol, std::string_view blockName,
                                       std::string_view key) {
    const KeyTables found =
        protocol == Protocol::Blocks ? blockTables(blockName) : recordTables(blockName);
    for (std::size_t i = 0; i < found.count; ++i) {
        for (const KeyNotation& rule : found.tables[i]) {
            if (spells(rule, key)) {
                return rule;
            }
        }
    }
    return std::nullopt;
}

std::string keptValue(const KeyNotation& rule, LineKind line, std::string_view sent,
                      std::optional<std::string_view> current) {
    const Notation notation = line == LineKind::Live ? rule.sentLive : rule.sent;
    const std::optional<WrittenNumber> number = wholeNumber(sent, notation);
    if (!number || rule.stored == Text) {
        return std::string(sent);
    }
    std::optional<Style> style = current ? styleOf(*current, rule.stored) : std::nullopt;
    if (!style) {
        if (answersAs(sent, rule.stored, number->value)) {
            return std::string(sent);
        }
        style = plainStyle(rule.stored);
    }
    // Leading zeros that the stored text does not show either way follow the sent text (never
    // in front of a decimal number read with base by prefix, which they would make octal).
    if (style->width == 0 && number->hex == style->hex && number->digits.size() > 1 &&
        number->digits[0] == '0' && (style->hex || rule.stored == Decimal)) {
        style->width = number->digits.size();
    }
    if (style->hex && !style->caseKnown) {
        // No letter to copy the case from: the sent digits', else upper case after "0X".
        style->upper = style->prefix == "0X";
        for (const char c : number->digits) {
            if (isHexLetter(c)) {
                style->upper = c >= 'A' && c <= 'F';
                break;
            }
        }
    }
    return written(number->value, *style);
}

StoreResult storeUploadedValue(Protocol protocol, Block& block, std::string_view key,
                               std::string_view value, LineKind line,
                               std::span<const std::string_view> answeredBare) {
    const std::optional<KeyNotation> rule = keyNotation(protocol, block.name(), key);
    // The block's line of the key, under any of its spellings; a new key takes the encoder's.
    std::string_view spelling = key;
    std::optional<std::string_view> current = block.value(key);
    if (rule) {
        for (const std::string_view name : {rule->name, rule->otherName}) {
            if (!current && !name.empty()) {
                current = block.value(name);
                spelling = name;
            }
        }
        if (!current) {
            spelling = rule->name;
        }
    } else if (!current) {
        return StoreResult::UnknownKey;
    }
    const std::string kept = rule ? keptValue(*rule, line, value, current) : std::string(value);
    return block.set(spelling, kept, answeredBare) ? StoreResult::Stored : StoreResult::Full;
}

}  // namespace kvx::sim
