/*
 * Reads, checks, writes and compares the encoder's configuration files: groups of "key=value"
 * lines, each group closed by an "End" line that names its block. readConfiguration splits the
 * text into blocks, checks each against the key tables below once its end line names it, and puts
 * it into the Configuration in the order of kConfigurationBlocks. writeConfiguration turns the
 * blocks back into text, and blockFromAnswer builds a block from the encoder's answer.
 * loadConfiguration hands each block to the record parsers, while compareConfigurations,
 * applyUpload and restoreDifferences set a file's blocks against the encoder's own. The key tables
 * drive all of these: a valued key that is missing from them is refused by the checks and left out
 * of loading.
 */
#include "protocol/configuration_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/files.h"
#include "protocol/block_parser.h"
#include "protocol/conversions.h"
#include "protocol/data_source_block_writer.h"
#include "protocol/saving.h"

namespace kvx {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// Every line that writeConfiguration and loadedText produce ends with CR LF, the encoder's line
// end.
constexpr std::string_view kLineEnd = "\r\n";
// The longest line the encoder (and the simulator) takes.
constexpr std::size_t kMaxLineLength = 4096;
// The lines of the insertion window the editors offer: bits 0-17 of a line mask.
constexpr std::uint32_t kWindowMask = 0x3FFFF;
// The largest 32-bit unsigned value: wholeNumber gives up beyond it, and the rules of unsigned
// 32-bit fields use it as their upper bound.
constexpr std::int64_t kMaxUnsigned = 0xFFFFFFFFll;
// The 32-bit signed range, for decimal keys that have no narrower limit of their own.
constexpr std::int64_t kMinInt = -0x80000000ll;
constexpr std::int64_t kMaxInt = 0x7FFFFFFFll;

// blockFromAnswer uses this to find an end line that may have other text of the answer before it,
// such as "xxEndKVX".
bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Only spaces and tabs are cut. For "  ab " first is 2 and last is 3, giving "ab"; a line of
// nothing but blanks gives an empty view, and readConfiguration skips such lines.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Keys are the encoder's identifiers: a letter or "_", then letters, digits or "_".
bool isKey(std::string_view key) {
    // "_x1" is a key; "1x", "a-b" and the empty text are not.
    if (key.empty() || std::isdigit(static_cast<unsigned char>(key.front())) != 0) {
        return false;
    }
    return std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
}

// How the encoder reads a value.
enum class Kind {
    Text,      // as it stands, at most `max` characters
    Decimal,   // a decimal number from `min` to `max`
    Number,    // a number with its base by prefix ("0x" hexadecimal, "0" octal), `min` to `max`
    Hex,       // a hexadecimal number, "0x" optional, up to `max`
    HexText,   // a hexadecimal number of at most `max` characters
    LineMask,  // a hexadecimal line mask of at most `max` characters, inside the window
    Word,      // one of the words in `words`
};

// One key's rule. For the number kinds, min and max bound the value; for Text, HexText and
// LineMask, max is a width in characters; words is used only by Word.
struct KeyRule {
    std::string_view key;
    Kind kind;
    std::int64_t min = 0;
    std::int64_t max = 0;  // Text, LineMask: the field's width in characters
    std::span<const std::string_view> words = {};
};

// These makers set min to 0 for the kinds that have no lower bound and leave words empty.
constexpr KeyRule text(std::string_view key, std::int64_t width) {
    return {key, Kind::Text, 0, width};
}
constexpr KeyRule decimal(std::string_view key, std::int64_t min, std::int64_t max) {
    return {key, Kind::Decimal, min, max};
}
constexpr KeyRule number(std::string_view key, std::int64_t min, std::int64_t max) {
    return {key, Kind::Number, min, max};
}
constexpr KeyRule hex(std::string_view key, std::int64_t max) {
    return {key, Kind::Hex, 0, max};
}
constexpr KeyRule lineMask(std::string_view key, std::int64_t width) {
    return {key, Kind::LineMask, 0, width};
}

// The only two values "encType" takes. lookupInValue also searches text values for them, so a text
// holding "LAN" (even "LANE") is refused in the KVX block.
constexpr std::string_view kEncoderTypes[] = {"LAN", "SERIAL"};

// The widths are the record fields' room less the terminator: a longer value would be cut.
constexpr KeyRule kStaticKeys[] = {
    text("software", 19),
    text("Rev", 19),
    text("serialNumber", 19),
    text("modulesLoaded", 19),
    number("modulesEnabled", 0, 0xFFFF),
    decimal("NDBSstreams", 0, 64),
    decimal("WDBSstreams", 0, 64),
    decimal("CCstreams", 0, 64),
    decimal("JTTXstreams", 0, 64),
    decimal("WINKstreams", 0, 64),
    decimal("WDBS2streams", 0, 64),
    decimal("BRDLstreams", 0, 64),
    decimal("UNIstreams", 0, 64),
    decimal("VITCstreams", 0, 64),
    decimal("BRIDGEstreams", 0, 64),
};

// Rules of the "KVX" block. Its network keys (ipnum, netmask, dhcp) are checked here, but
// isNetworkKey keeps them out of loading, comparison and the key-inside-value check.
constexpr KeyRule kGeneralKeys[] = {
    decimal("line625", 0, 1),
    hex("insertBlock", 0xFF),
    lineMask("auxLinesField1", 19),
    lineMask("auxLinesField2", 19),
    hex("dataZeroLevel", 0xFF),
    text("ipnum", 17),
    text("netmask", 17),
    text("dhcp", 9),
    decimal("havevideo", 0, 1),
    {"encType", Kind::Word, 0, 0, kEncoderTypes},
    text("keepalive", 10),
    decimal("kvx_teletext_field_output", kMinInt, kMaxInt),
    decimal("kvx5_char_out", kMinInt, kMaxInt),
    decimal("external_modem", kMinInt, kMaxInt),
    text("external_str1", 40),
    text("external_str2", 40),
    text("external_str3", 40),
    text("external_str4", 40),
    text("external_str5", 40),
    decimal("custom_modem", kMinInt, kMaxInt),
    text("custom_str1", 40),
    text("custom_str2", 40),
    text("custom_str3", 40),
    text("custom_str4", 40),
    text("custom_str5", 40),
};

// Rules of the "NABRIDGE" block.
constexpr KeyRule kBridgeKeys[] = {
    // The bridge block goes out with "0x" before the held digits.
    {"capturePA", Kind::HexText, 0, 7},
    number("capturemode", 0, kMaxUnsigned),
};

// One table serves every block that blockKind files as a module, so a key valid in one module's
// block also passes in any other module's block.
constexpr KeyRule kModuleKeys[] = {
    lineMask("BERTLinesField1", 14),
    lineMask("BERTLinesField2", 14),
    hex("BERTFrames", 0x3FFFFFFF),
    text("startTime", 7),
    text("start", 7),
    text("amplitude", 7),
    text("nominalAmplitude", 7),
    text("nomAmplitude", 7),
    text("nominalStart", 7),
    text("nomStart", 7),
    text("minStart", 7),
    text("maxStart", 7),
    text("actualNominalStart", 7),
    text("actNomStart", 7),
    text("networkID", 7),
    text("decodeLine", 7),
    text("insertLine", 7),
    text("outPort", 7),
    text("outField", 7),
    text("mode", 19),
    text("text_str1", 64),
    text("text_str2", 64),
    text("text_str3", 64),
    text("text_str4", 64),
    text("text_channel", 2),
    text("text_interval", 5),
    text("text_duration", 6),
    text("marked", 4),
    text("tsid_on", 4),
    text("tsid_value", 9),
    text("station_on", 4),
    text("station_ID", 99),
    text("vchip_on", 4),
    hex("vchip_code", kMaxUnsigned),
    text("network_on", 4),
    text("network_ID", 125),
    text("parity_check", 7),
    number("line1", -1, 0xFFFF),
    number("line2", -1, 0xFFFF),
    number("line3", -1, 0xFFFF),
    hex("user1", 0xFF),
    hex("user2", 0xFF),
    hex("user3", 0xFF),
    hex("user4", 0xFF),
    hex("user5", 0xFF),
    hex("user6", 0xFF),
    hex("user7", 0xFF),
    hex("user8", 0xFF),
    hex("frame_drop", kMaxUnsigned),
    hex("vitc_enabled", kMaxUnsigned),
    text("default_tcode", 29),
    text("nominalAmplitude625", 7),
    text("nominalStart625", 7),
    text("minStart625", 7),
    text("maxStart625", 7),
    text("actualNominalStart625", 9),
    decimal("tsid_repeat", kMinInt, kMaxInt),
    decimal("station_repeat", kMinInt, kMaxInt),
    decimal("network_repeat", kMinInt, kMaxInt),
    decimal("vchip_repeat", kMinInt, kMaxInt),
    text("flushbytes", 9),
    decimal("caption_pause", kMinInt, kMaxInt),
};

// The Universal block: "numberwaves" and, per waveform 0-7, the keys below with its number.
constexpr KeyRule kUniversalCount = decimal("numberwaves", 0, UniversalWaveformTable::kMaxWaves);
// Stems of the numbered Universal keys: ruleOf takes a stem followed by one digit 0-7, such as
// "wave3" or "lineLength0".
constexpr KeyRule kUniversalKeys[] = {
    text("wave", 31),
    decimal("minstart", kMinInt, kMaxInt),
    decimal("maxstart", kMinInt, kMaxInt),
    text("nominalStart", 7),
    text("nominalAmplitude", 15),
    decimal("lineLength", kMinInt, kMaxInt),
    decimal("headerSize", kMinInt, kMaxInt),
};

// Rules of the blocks whose names are the blockKeyword of an entry of dataSources.
constexpr KeyRule kDataSourceKeys[] = {
    number("streamType", 0, 0xFFFF),
    text("mode", 7),
    decimal("priority", 0, 9),
    text("amplitude", 7),
    text("startTime", 7),
    lineMask("field1Lines", 10),
    lineMask("field2Lines", 10),
    hex("frames", 0x3FFFFFFF),
    text("baud", 8),
    text("parity", 6),
    decimal("stopBits", 0, 2),
    decimal("wordSize", 0, 8),
    text("flowCntrl", 9),
    text("dataChannel", 7),
    decimal("auxAddress", kMinInt, kMaxInt),
    number("LANport", 0, 0xFFFF),
    decimal("group", kMinInt, kMaxInt),
    decimal("padding", kMinInt, kMaxInt),
    decimal("kelvraFEC", kMinInt, kMaxInt),
    number("byteSync", 0, 0xFF),
    text("packetAddress", 9),
    text("dataPacing", 5),
    text("echo", 5),
    text("field_marked", 5),
    text("pmag", 19),
    text("waveform", 22),
    decimal("fixedBytes", kMinInt, kMaxInt),
    text("fixedHeader", 499),
    text("protocol", 9),
};

// The parsers find a key anywhere, even at the end of a longer one: no key of a block may end
// another, or loading a file would take one for the other.
constexpr bool noKeyEndsAnother(std::span<const KeyRule> rules) {
    // Compares every pair of keys in the table, case-sensitively, at compile time. "nominalStart"
    // does not end with "start", so the two live side by side in the module table.
    for (const KeyRule& longer : rules) {
        for (const KeyRule& shorter : rules) {
            if (longer.key.size() > shorter.key.size() && longer.key.ends_with(shorter.key)) {
                return false;
            }
        }
    }
    return true;
}

// Adding a key that ends another key in one of these tables stops the build.
static_assert(noKeyEndsAnother(kGeneralKeys) && noKeyEndsAnother(kModuleKeys) &&
                  noKeyEndsAnother(kBridgeKeys) && noKeyEndsAnother(kDataSourceKeys) &&
                  noKeyEndsAnother(kUniversalKeys),
              "the parsers' substring search would find one key inside another");

// Which table and which parser a block belongs to.
enum class BlockKind { Identity, General, Bridge, Module, Universal, DataSource };

// Four fixed names first, then the data sources' keywords; any other name, including one no module
// uses, falls to Module. The comparison is exact, so callers pass the spellings that
// configurationBlockName returns.
BlockKind blockKind(std::string_view name) {
    if (name == "Static") {
        return BlockKind::Identity;
    }
    if (name == "KVX") {
        return BlockKind::General;
    }
    if (name == "NABRIDGE") {
        return BlockKind::Bridge;
    }
    if (name == "UNI") {
        return BlockKind::Universal;
    }
    for (const DataSourceInfo& source : dataSources) {
        // Sources without a block keyword are skipped, so they never claim a block.
        if (!source.blockKeyword.empty() && source.blockKeyword == name) {
            return BlockKind::DataSource;
        }
    }
    return BlockKind::Module;
}

// Universal has no flat table: its keys carry a waveform number, so ruleOf, spellingOf and
// lookupInValue each handle that block on their own.
std::span<const KeyRule> keysOf(BlockKind kind) {
    switch (kind) {
        case BlockKind::Identity:
            return kStaticKeys;
        case BlockKind::General:
            return kGeneralKeys;
        case BlockKind::Bridge:
            return kBridgeKeys;
        case BlockKind::Module:
            return kModuleKeys;
        case BlockKind::Universal:
            return {};
        case BlockKind::DataSource:
            return kDataSourceKeys;
    }
    return {};
}

// The rule of `key` in block `name`; nothing for a key the records do not model.
std::optional<KeyRule> ruleOf(std::string_view name, std::string_view key) {
    const BlockKind kind = blockKind(name);
    if (kind == BlockKind::Universal) {
        if (key == kUniversalCount.key) {
            return kUniversalCount;
        }
        // The waveform number begins at the first digit, and it must be the key's last character
        // and no higher than '7'. "wave3" passes, while "wave8", "wave12", "wave3x" and "wave" are
        // refused.
        const std::size_t digits = key.find_first_of("0123456789");
        if (digits == npos || key.size() != digits + 1 || key[digits] > '7') {
            return std::nullopt;
        }
        for (const KeyRule& rule : kUniversalKeys) {
            if (rule.key == key.substr(0, digits)) {
                // The indexed rule keeps the stem's kind and width but carries the full key, so
                // messages name "wave3" and not "wave".
                KeyRule indexed = rule;
                indexed.key = key;
                return indexed;
            }
        }
        return std::nullopt;
    }
    // An exact, case-sensitive match; a key in another case finds nothing here, and spellingOf is
    // left to suggest the right one.
    for (const KeyRule& rule : keysOf(kind)) {
        if (rule.key == key) {
            return rule;
        }
    }
    return std::nullopt;
}

// The encoder's spelling of a key given in another case ("Priority": "priority"), if any.
std::optional<std::string> spellingOf(std::string_view name, std::string_view key) {
    const BlockKind kind = blockKind(name);
    if (kind == BlockKind::Universal) {
        // The stem runs up to the first digit, or covers the whole key when there is none.
        const std::string_view stem = key.substr(0, key.find_first_of("0123456789"));
        for (const KeyRule& rule : kUniversalKeys) {
            // The table's stem plus the key's own number is checked through ruleOf, so "Wave3"
            // gives "wave3", but "WAVE9" gives nothing because 9 is past the waveforms.
            const std::string spelling =
                std::string(rule.key) + std::string(key.substr(stem.size()));
            if (equalsIgnoringCase(rule.key, stem) && ruleOf(name, spelling)) {
                return spelling;
            }
        }
        // "numberwaves" carries no number, so it is matched as a whole key, after the stems.
        if (equalsIgnoringCase(kUniversalCount.key, key)) {
            return std::string(kUniversalCount.key);
        }
        return std::nullopt;
    }
    // The first table key that matches without regard to case wins: "Priority" in a data source
    // block gives "priority".
    for (const KeyRule& rule : keysOf(kind)) {
        if (equalsIgnoringCase(rule.key, key)) {
            return std::string(rule.key);
        }
    }
    return std::nullopt;
}

// What the parser of a block looks for in the encoder's answer, found inside `value`: the
// parsers search the whole answer, so the value would be taken for that key wherever it stands
// before the key's own line. Nothing when the value holds none of them.
std::optional<std::string> lookupInValue(BlockKind kind, std::string_view value) {
    // A plain, case-sensitive substring search; the first lookup that matches, in table order, is
    // reported. In a module block the text "mode=1" yields "mode=".
    const auto holds = [value](std::string_view lookup) { return value.find(lookup) != npos; };
    switch (kind) {
        case BlockKind::Identity:
            return std::nullopt;
        case BlockKind::General:
            // The general block's parser also takes the encoder type from either word anywhere,
            // and some of its keys without their "=".
            for (const std::string_view word : kEncoderTypes) {
                if (holds(word)) {
                    return std::string(word);
                }
            }
            // General keys are searched without their "=", so a text such as "use dhcp here" is
            // refused as well.
            for (const KeyRule& rule : kGeneralKeys) {
                if (holds(rule.key)) {
                    return std::string(rule.key);
                }
            }
            return std::nullopt;
        case BlockKind::Universal: {
            // Universal values are searched for "numberwaves=" and then for every stem with each
            // waveform digit and "=", such as "wave0=".
            const std::string count = std::string(kUniversalCount.key) + "=";
            if (holds(count)) {
                return count;
            }
            for (const KeyRule& rule : kUniversalKeys) {
                for (char n = '0'; n < '0' + UniversalWaveformTable::kMaxWaves; ++n) {
                    const std::string lookup = std::string(rule.key) + n + "=";
                    if (holds(lookup)) {
                        return lookup;
                    }
                }
            }
            return std::nullopt;
        }
        case BlockKind::Bridge:
        case BlockKind::Module:
        case BlockKind::DataSource:
            // Bridge, module and data source values are searched for each of their keys followed
            // by "=".
            for (const KeyRule& rule : keysOf(kind)) {
                const std::string lookup = std::string(rule.key) + "=";
                if (holds(lookup)) {
                    return lookup;
                }
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// How wholeNumber picks its radix: always 10, by the "0x" or "0" prefix, or always 16.
enum class Base { Decimal, ByPrefix, Hex };

// A whole value read as a number: an optional sign, then digits of the base (with its prefix),
// and nothing else. Nothing for text that is not such a number or lies beyond 32 bits.
std::optional<std::int64_t> wholeNumber(std::string_view value, Base base) {
    // A single leading sign is taken; the digits after it are read as a magnitude, and the sign is
    // applied at the end.
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    int radix = 10;
    // "0x" counts as a prefix only when digits follow it. A lone "0x" is read as digits, and the
    // 'x' makes it fail.
    const bool prefixed =
        value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    if (base == Base::Hex || (base == Base::ByPrefix && prefixed)) {
        radix = 16;
        if (prefixed) {
            value.remove_prefix(2);
        }
    } else if (base == Base::ByPrefix && value.size() > 1 && value[0] == '0') {
        radix = 8;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "+", is no number.
    if (value.empty()) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    for (const char c : value) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // A digit must belong to the radix: "09" read by prefix and "1f" read as decimal are both
        // refused.
        if (digit >= radix) {
            return std::nullopt;
        }
        result = result * radix + digit;
        // The check runs after every digit, so the magnitude stays at most 0xFFFFFFFF and cannot
        // overflow. Whether the sign is allowed is left to the rule's min and max.
        if (result > kMaxUnsigned) {
            return std::nullopt;
        }
    }
    return negative ? -result : result;
}

// Text and Word values have no number; sameValue therefore compares them only as text.
std::optional<std::int64_t> numberOf(const KeyRule& rule, std::string_view value) {
    switch (rule.kind) {
        case Kind::Decimal:
            return wholeNumber(value, Base::Decimal);
        case Kind::Number:
            return wholeNumber(value, Base::ByPrefix);
        case Kind::Hex:
        case Kind::HexText:
        case Kind::LineMask:
            return wholeNumber(value, Base::Hex);
        case Kind::Text:
        case Kind::Word:
            return std::nullopt;
    }
    return std::nullopt;
}

// Two upper-case digits after "0x": 27 gives "0x1B".
std::string hexByte(unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// The encoder's text is printable ASCII; any other byte is shown by its number.
bool isPrintable(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// A text quoted for a message: at most 40 characters, other bytes than printable ASCII as
// "\x1B", so that a message never carries a control character to the operator's terminal.
std::string shownText(std::string_view text) {
    // A text of 50 characters shows as a quote, its first 40 characters, then "...". Byte 0x07
    // appears as "\x07", using hexByte's digits without the "0x".
    constexpr std::size_t kShown = 40;
    std::string shown = "\"";
    for (const char c : text.substr(0, kShown)) {
        if (isPrintable(c)) {
            shown += c;
        } else {
            shown += "\\x" + hexByte(static_cast<unsigned char>(c)).substr(2);
        }
    }
    return shown + (text.size() > kShown ? "...\"" : "\"");
}

// The first byte of `text` the encoder cannot take in a line: a control character or a byte
// beyond ASCII.
std::optional<std::string> unprintableIn(std::string_view text) {
    // A byte above 0x7F is reported as not ASCII before the printable test, so only bytes
    // 0x00-0x1F and 0x7F are called control characters.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x7F) {
            return "the byte " + hexByte(byte) + ", which is not ASCII";
        }
        if (!isPrintable(c)) {
            return "the control character " + hexByte(byte);
        }
    }
    return std::nullopt;
}

// What is wrong with `value` for `rule`; nothing when the encoder takes it.
std::optional<std::string> valueFault(const KeyRule& rule, std::string_view value) {
    // The quoted value is built once and used by whichever message is returned.
    const std::string shown = shownText(value);
    switch (rule.kind) {
        case Kind::Text:
            // Text checks only the width: with width 7, "12345678" is refused, while any printable
            // content passes here.
            if (static_cast<std::int64_t>(value.size()) > rule.max) {
                return "value " + shown + " is longer than the " + std::to_string(rule.max) +
                       " characters the encoder keeps";
            }
            return std::nullopt;
        case Kind::Word:
            // The word must match exactly, with case: "lan" is refused with "is not LAN or
            // SERIAL".
            if (std::find(rule.words.begin(), rule.words.end(), value) == rule.words.end()) {
                std::string words;
                for (const std::string_view word : rule.words) {
                    words += (words.empty() ? "" : " or ") + std::string(word);
                }
                return "value " + shown + " is not " + words;
            }
            return std::nullopt;
        case Kind::HexText:
            // The width is checked before the digits. "0x" counts toward the width here, and
            // wholeNumber skips it when reading.
            if (static_cast<std::int64_t>(value.size()) > rule.max) {
                return "value " + shown + " is longer than the " + std::to_string(rule.max) +
                       " characters the encoder keeps";
            }
            if (!numberOf(rule, value)) {
                return "value " + shown + " is not a hexadecimal number";
            }
            return std::nullopt;
        case Kind::LineMask: {
            if (static_cast<std::int64_t>(value.size()) > rule.max) {
                return "line mask " + shown + " is longer than the " + std::to_string(rule.max) +
                       " characters the encoder keeps";
            }
            const std::optional<std::int64_t> mask = numberOf(rule, value);
            // A sign is accepted by wholeNumber, so "-1" reads as a number, but it is refused here
            // as a mask.
            if (!mask || *mask < 0) {
                return "line mask " + shown + " is not a hexadecimal number";
            }
            // Only bits 0-17 may be set: "3FFFF" passes, while "40000" (bit 18) is refused.
            if ((static_cast<std::uint32_t>(*mask) & ~kWindowMask) != 0) {
                return "line mask " + shown +
                       " has lines outside the insertion window (bits 0-17, at most 0x3FFFF)";
            }
            return std::nullopt;
        }
        case Kind::Decimal:
        case Kind::Number:
        case Kind::Hex: {
            const std::optional<std::int64_t> number = numberOf(rule, value);
            // The message names the base the rule expects: "a number" stands for the prefix-chosen
            // base.
            if (!number) {
                return "value " + shown + " is not " +
                       (rule.kind == Kind::Decimal ? "a decimal number"
                        : rule.kind == Kind::Hex   ? "a hexadecimal number"
                                                   : "a number");
            }
            // For example "priority=10" reports "outside 0 to 9".
            if (*number < rule.min || *number > rule.max) {
                return "value " + shown + " is outside " + std::to_string(rule.min) + " to " +
                       std::to_string(rule.max);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// What a restore refuses in a line "key=value" of block `block`: a key no such block of the
// encoder carries, a byte the encoder does not take, a value outside its rule, a text the
// encoder's answer would show as another key, a stream of no module.
std::optional<std::string> checkValue(std::string_view block, std::string_view key,
                                      std::string_view value) {
    // The checks run in order (key, bytes, rule, key inside a text, stream type), and the first
    // fault found is the one reported.
    const std::optional<KeyRule> rule = ruleOf(block, key);
    if (!rule) {
        std::string fault = "no " + std::string(block) + " block of the encoder holds this key";
        // When the key exists in another case, the message adds the encoder's spelling.
        if (const std::optional<std::string> spelling = spellingOf(block, key)) {
            fault += " (the encoder's key is \"" + *spelling + "\")";
        }
        return fault;
    }
    if (const std::optional<std::string> byte = unprintableIn(value)) {
        return "value " + shownText(value) + " holds " + *byte;
    }
    if (std::optional<std::string> fault = valueFault(*rule, value)) {
        return fault;
    }
    // Only what loading reads goes to the parsers; of that, only texts can hold another key.
    const bool loaded = !isNetworkKey(block, key);
    if (loaded && rule->kind == Kind::Text) {
        if (const std::optional<std::string> lookup = lookupInValue(blockKind(block), value)) {
            return "value " + shownText(value) + " holds \"" + *lookup +
                   "\": read back from the encoder, it would be taken for that key";
        }
    }
    // A stream type of 0 runs nothing, and the caption output port's type is allowed; any other
    // type must be one of the modules' types.
    if (blockKind(block) == BlockKind::DataSource && key == "streamType") {
        const std::uint32_t type = parseBase0(value);
        if (type != 0 && type != kCaptionOutputStreamType && !moduleKindIndex(type)) {
            return "value " + shownText(value) + " is no module of the encoder";
        }
    }
    return std::nullopt;
}

// A fault and the file line it belongs to; lines built from an answer or an upload carry 0.
struct LineFault {
    int lineNumber = 0;
    std::string what;
};

// The first line of `block` a restore refuses: a key no such block of the encoder holds, a key
// given twice (in any case), a value the encoder does not take, a text line outside the Static
// block or one with a byte that is not printable ASCII.
std::optional<LineFault> blockFault(const ConfigurationBlock& block) {
    for (auto entry = block.lines.begin(); entry != block.lines.end(); ++entry) {
        // Lines without "=" are allowed only in the Static block, and even there only as printable
        // ASCII.
        if (!entry->hasValue) {
            if (block.name != kIdentityBlock) {
                return LineFault{entry->lineNumber, "line " + shownText(entry->key) + " of block " +
                                                        block.name + " is not key=value"};
            }
            if (const std::optional<std::string> byte = unprintableIn(entry->key)) {
                return LineFault{entry->lineNumber, "line " + shownText(entry->key) + " of block " +
                                                        block.name + " holds " + *byte};
            }
            continue;
        }
        // Only earlier lines are searched, so the later of two lines is reported, and the message
        // names the earlier one's spelling, as with "Priority" after "priority".
        const auto twice =
            std::find_if(block.lines.begin(), entry, [&](const ConfigurationLine& l) {
                return l.hasValue && equalsIgnoringCase(l.key, entry->key);
            });
        if (twice != entry) {
            return LineFault{entry->lineNumber, block.name + " " + entry->key +
                                                    ": the key is given twice (also as " +
                                                    shownText(twice->key) + ")"};
        }
        // The message is prefixed with the block and key, as in "KVX line625: value ... is outside
        // 0 to 1".
        if (const auto fault = checkValue(block.name, entry->key, entry->value)) {
            return LineFault{entry->lineNumber, block.name + " " + entry->key + ": " + *fault};
        }
    }
    return std::nullopt;
}

// fail writes "name:line: what" into the caller's error and returns false; readConfiguration
// ignores that result and returns nothing itself.
struct FileReader {
    std::string_view fileName;
    std::string& error;

    bool fail(int lineNumber, std::string_view what) {
        error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + std::string(what);
        return false;
    }
};

// The block name an end line closes, or nothing when the line is no end line: no "=", and
// "End" in any case at its start.
std::optional<std::string_view> endLineName(std::string_view line) {
    // "EndKVX" gives "KVX" and "end kvx" gives "kvx" once trimmed, while "Endpoint=3" holds "="
    // and is a key line. Any other line beginning with "End", such as "Ending", is still taken as
    // an end line and then fails as an unknown block.
    if (line.find('=') != npos || line.size() < 3 ||
        !equalsIgnoringCase(line.substr(0, 3), "End")) {
        return std::nullopt;
    }
    return trimmed(line.substr(3));
}

// A second line with the same key, matched exactly with case, replaces the first line's value and
// keeps the first line's place; otherwise the line is appended.
void setLine(ConfigurationBlock& block, ConfigurationLine line) {
    for (ConfigurationLine& existing : block.lines) {
        if (existing.hasValue && existing.key == line.key) {
            existing.value = std::move(line.value);
            return;
        }
    }
    block.lines.push_back(std::move(line));
}

// Lines go out in their stored order, text lines just as they stand, followed by "End" and the
// block's name.
std::string blockOrderText(const ConfigurationBlock& block) {
    std::string text;
    for (const ConfigurationLine& line : block.lines) {
        text += line.key;
        if (line.hasValue) {
            text += '=';
            text += line.value;
        }
        text += kLineEnd;
    }
    text += "End" + block.name;
    text += kLineEnd;
    return text;
}

// A block's place in kConfigurationBlocks; a name missing from that list gets the list's size, so
// it sorts after every known block.
std::size_t orderOf(std::string_view name) {
    const auto at = std::find(kConfigurationBlocks.begin(), kConfigurationBlocks.end(), name);
    return static_cast<std::size_t>(at - kConfigurationBlocks.begin());
}

// The block as its parser takes it when a file is loaded: the lines of the keys the records hold,
// but for the network address, which stays the encoder's own. The parsers search the text for
// each key; the file's checks leave no key inside another key or a value, so each is found on
// its own line and nowhere else.
std::string loadedText(const ConfigurationBlock& block) {
    // Text lines, keys without a rule and the network keys all drop out here, so the parsers see
    // only the keys the records model.
    std::string text;
    for (const ConfigurationLine& line : block.lines) {
        if (line.hasValue && ruleOf(block.name, line.key) && !isNetworkKey(block.name, line.key)) {
            text += line.key + "=" + line.value + std::string(kLineEnd);
        }
    }
    return text;
}

// Values as the encoder reads them: numbers by their value, texts as they stand.
bool sameValue(std::string_view block, std::string_view key, std::string_view a,
               std::string_view b) {
    // Equal texts match at once. Numbers match by value: for a Hex rule "0x1F" and "1f" both read
    // 31, and for a Number rule "010" and "8" both read 8. Texts such as "5" and "05" differ. Keys
    // without a rule are read with the prefix-chosen base.
    if (a == b) {
        return true;
    }
    const std::optional<KeyRule> rule = ruleOf(block, key);
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> second;
    if (rule) {
        if (rule->kind == Kind::Text || rule->kind == Kind::Word) {
            return false;
        }
        first = numberOf(*rule, a);
        second = numberOf(*rule, b);
    } else {
        first = wholeNumber(a, Base::ByPrefix);
        second = wholeNumber(b, Base::ByPrefix);
    }
    return first && second && *first == *second;
}

}  // namespace

// Returns the list's own spelling ("kvx" gives "KVX"), which every exact comparison later in this
// code relies on.
std::optional<std::string_view> configurationBlockName(std::string_view name) {
    for (const std::string_view known : kConfigurationBlocks) {
        if (equalsIgnoringCase(known, name)) {
            return known;
        }
    }
    return std::nullopt;
}

// Only valued lines are searched, and the key must match exactly, with case.
const ConfigurationLine* ConfigurationBlock::line(std::string_view key) const {
    for (const ConfigurationLine& entry : lines) {
        if (entry.hasValue && entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

// A new key is appended with line number 0, since it comes from no file line.
void ConfigurationBlock::set(std::string_view key, std::string_view value) {
    // The encoder takes a key in any case and keeps its own spelling ("BERTframes" sets
    // "BERTFrames").
    for (ConfigurationLine& line : lines) {
        if (line.hasValue && equalsIgnoringCase(line.key, key)) {
            line.value = std::string(value);
            return;
        }
    }
    lines.push_back(ConfigurationLine{std::string(key), std::string(value), true, 0});
}

std::string ConfigurationBlock::text() const {
    return blockOrderText(*this);
}

// The name must match exactly; callers pass the canonical spelling.
const ConfigurationBlock* Configuration::find(std::string_view name) const {
    const auto at =
        std::find_if(blocks.begin(), blocks.end(),
                     [&](const ConfigurationBlock& block) { return block.name == name; });
    return at == blocks.end() ? nullptr : &*at;
}

ConfigurationBlock* Configuration::find(std::string_view name) {
    // The const lookup does the search, and its result is handed back without const.
    return const_cast<ConfigurationBlock*>(std::as_const(*this).find(name));
}

// A block with a name already present replaces it in place. Otherwise the block is inserted before
// the first block that comes later in the list's order, so blocks A and C with B added become A,
// B, C.
void Configuration::put(ConfigurationBlock block) {
    if (ConfigurationBlock* existing = find(block.name)) {
        *existing = std::move(block);
        return;
    }
    const std::size_t order = orderOf(block.name);
    const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const ConfigurationBlock& b) {
        return orderOf(b.name) > order;
    });
    blocks.insert(at, std::move(block));
}

// Parses a whole file, stopping at the first fault; on failure error holds "fileName:line:
// message" and the result is empty. A block's lines gather in pending until an end line names it,
// and only then are its keys checked.
std::optional<Configuration> readConfiguration(std::string_view text, std::string_view fileName,
                                               std::string& error) {
    FileReader reader{fileName, error};
    Configuration configuration;
    ConfigurationBlock pending;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = takeLine(text);
        // Lines longer than the encoder takes are refused before any other check.
        if (line.size() > kMaxLineLength) {
            reader.fail(lineNumber,
                        "line longer than " + std::to_string(kMaxLineLength) + " characters");
            return std::nullopt;
        }
        // A CR or NUL byte that remains in the line after takeLine is refused.
        if (line.find_first_of(std::string_view("\r\0", 2)) != npos) {
            reader.fail(lineNumber, "carriage return or NUL byte inside the line");
            return std::nullopt;
        }
        // Blank lines are skipped anywhere, even inside a block.
        if (trimmed(line).empty()) {
            continue;
        }
        if (const std::optional<std::string_view> endName = endLineName(line)) {
            // The end line's name is matched without regard to case, and the block takes the
            // canonical spelling.
            const std::optional<std::string_view> name = configurationBlockName(*endName);
            if (!name) {
                reader.fail(lineNumber, "unknown block " + shownText(*endName) + " in end line " +
                                            shownText(line));
                return std::nullopt;
            }
            // A block name may appear only once in a file.
            if (configuration.find(*name) != nullptr) {
                reader.fail(lineNumber, "block " + shownText(*name) + " appears twice");
                return std::nullopt;
            }
            pending.name = std::string(*name);
            // A block with no lines at all is dated by its end line.
            if (pending.lineNumber == 0) {
                pending.lineNumber = lineNumber;
            }
            // The keys and values are checked once the block's name is known.
            if (const std::optional<LineFault> fault = blockFault(pending)) {
                reader.fail(fault->lineNumber, fault->what);
                return std::nullopt;
            }
            configuration.put(std::move(pending));
            // The moved-from block is reset so that the next block begins empty, with line number
            // 0.
            pending = ConfigurationBlock{};
            continue;
        }
        if (pending.lineNumber == 0) {
            pending.lineNumber = lineNumber;
        }
        const std::size_t eq = line.find('=');
        if (eq == npos) {
            // A line without "=" is kept as text; blockFault refuses it later unless the block
            // turns out to be Static.
            pending.lines.push_back(ConfigurationLine{std::string(line), {}, false, lineNumber});
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        // The key is everything before the first "=", untrimmed, so "key = v" fails because "key "
        // is no key; the value is kept just as it stands, blanks included.
        if (!isKey(key)) {
            reader.fail(lineNumber,
                        "broken line " + shownText(line) +
                            ": a key of letters, digits and \"_\" must come before \"=\"");
            return std::nullopt;
        }
        // The encoder takes a key in any case: "Priority" sets "priority".
        const auto twice = std::find_if(pending.lines.begin(), pending.lines.end(),
                                        [&](const ConfigurationLine& l) {
                                            return l.hasValue && equalsIgnoringCase(l.key, key);
                                        });
        // The same key spelled the same way usually means two blocks run together without an end
        // line between them, and the message says so; a spelling that differs only in case is
        // explained as the encoder's case rule instead.
        if (twice != pending.lines.end()) {
            std::string what = "key " + shownText(key) +
                               " appears twice in the block begun on line " +
                               std::to_string(pending.lineNumber);
            if (twice->key == key) {
                what += " (is an end line missing?)";
            } else {
                what += ", as " + shownText(twice->key) + " on line " +
                        std::to_string(twice->lineNumber) + " (the encoder takes keys in any case)";
            }
            reader.fail(lineNumber, what);
            return std::nullopt;
        }
        pending.lines.push_back(ConfigurationLine{
            std::string(key), std::string(line.substr(eq + 1)), true, lineNumber});
    }
    // Lines left at the end of the file without an end line are refused.
    if (!pending.lines.empty()) {
        reader.fail(
            pending.lineNumber,
            "the block beginning " + shownText(pending.lines.front().key) + " has no end line");
        return std::nullopt;
    }
    // A file of nothing but blank lines has no block; the fault then names its last line.
    if (configuration.blocks.empty()) {
        reader.fail(lineNumber, "no block in the file");
        return std::nullopt;
    }
    return configuration;
}

// Blocks are separated by one empty line; the text ends with the last block's end line.
std::string writeConfiguration(const Configuration& configuration) {
    std::string text;
    for (std::size_t i = 0; i < configuration.blocks.size(); ++i) {
        if (i > 0) {
            text += kLineEnd;
        }
        text += configuration.blocks[i].text();
    }
    return text;
}

// The answer is read up to the block's end line, and anything after it is ignored. Without an end
// line, or with a line that has a non-identifier key, error is set and nothing is returned.
std::optional<ConfigurationBlock> blockFromAnswer(std::string_view name, std::string_view answer,
                                                  std::string& error) {
    const std::optional<std::string_view> canonical = configurationBlockName(name);
    if (!canonical) {
        error = "the encoder has no block " + shownText(name);
        return std::nullopt;
    }
    ConfigurationBlock block;
    block.name = std::string(*canonical);
    const bool identity = block.name == kIdentityBlock;
    bool firstLine = true;
    bool ended = false;
    while (!answer.empty() && !ended) {
        const std::size_t lf = answer.find('\n');
        std::string_view line = answer.substr(0, lf);
        // A last line without LF is taken whole, which empties the answer.
        answer.remove_prefix(lf == npos ? answer.size() : lf + 1);
        // Trailing CRs and spaces are cut, so a value loses any blanks at its end.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        const std::size_t eq = line.find('=');
        if (eq == npos) {
            // The end line is looked for with the name as the caller gave it and in any case, at
            // the end of the line.
            if (endsWithIgnoringCase(line, "End" + std::string(name))) {
                ended = true;
            } else if (identity && line.find("Kelvra") != npos) {
                block.lines.push_back(
                    {std::string(line.substr(line.find("Kelvra"))), {}, false, 0});
                firstLine = false;
            } else if (identity && line.find("KVX") != npos) {
                block.lines.push_back({std::string(line.substr(line.find("KVX"))), {}, false, 0});
                firstLine = false;
            }
            continue;
        }
        std::string_view key = line.substr(0, eq);
        const bool known = ruleOf(block.name, key).has_value();
        // The first valued line may have earlier text fused before its key, such as "KVXline625"
        // in the KVX block. The fewest leading characters are dropped that leave a known key,
        // which gives "line625".
        if (!known && firstLine) {
            // What came before the answer stands in front of its first key.
            for (std::size_t at = 1; at < key.size(); ++at) {
                if (ruleOf(block.name, key.substr(at))) {
                    key.remove_prefix(at);
                    break;
                }
            }
        }
        // Unknown keys that are still identifiers are kept; only a key that is no identifier makes
        // the answer fail.
        if (!ruleOf(block.name, key) && !isKey(key)) {
            error = "the answer to " + block.name +
                    " holds a line that is not the encoder's: " + shownText(line);
            return std::nullopt;
        }
        firstLine = false;
        // A key that comes again in the answer overwrites the earlier value.
        setLine(block,
                ConfigurationLine{std::string(key), std::string(line.substr(eq + 1)), true, 0});
    }
    if (!ended) {
        error = "the answer to " + block.name + " arrived without its end line";
        return std::nullopt;
    }
    return block;
}

// Replays the "key=value" lines of an upload into the blocks of the same name, as the encoder
// would take them. The Static block and blocks missing from the configuration are skipped.
void applyUpload(Configuration& configuration, const std::vector<Transmission>& upload) {
    for (const Transmission& transmission : upload) {
        const std::optional<std::string_view> name = configurationBlockName(transmission.name);
        if (!name || *name == kIdentityBlock) {
            continue;
        }
        ConfigurationBlock* block = configuration.find(*name);
        if (block == nullptr) {
            continue;
        }
        for (const Step& step : transmission.steps) {
            std::string_view line = step.text;
            // CR and LF are cut at both ends; lines without "=" or with no key before it, such as
            // a "^" opening line or a bare leaving line, are skipped.
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
                line.remove_suffix(1);
            }
            while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) {
                line.remove_prefix(1);
            }
            const std::size_t eq = line.find('=');
            if (eq == npos || !isKey(line.substr(0, eq))) {
                continue;
            }
            // set matches keys without regard to case and keeps the block's existing spelling.
            block->set(line.substr(0, eq), line.substr(eq + 1));
        }
    }
}

// Blocks are parsed in the configuration's order, each from its loaded text only, so keys the
// records do not model never reach the parsers.
void loadConfiguration(const Configuration& configuration, Parameters& params) {
    for (const ConfigurationBlock& block : configuration.blocks) {
        const std::string text = loadedText(block);
        switch (blockKind(block.name)) {
            case BlockKind::Identity:
                break;
            case BlockKind::General:
                // The general block also sets the program's encoder type.
                parseGeneralBlock(text, params.encoder, params.programEncType);
                break;
            case BlockKind::Bridge:
                parseBridgeBlock(text, params.bridge);
                break;
            case BlockKind::Universal:
                parseUniversalBlock(text, params.universal);
                break;
            case BlockKind::Module:
                // Every module kind whose block keyword equals the block's name is parsed from the
                // same text.
                for (const ModuleKindInfo& info : moduleKinds) {
                    if (info.blockKeyword == block.name) {
                        parseModuleBlock(text, info.kind, params);
                    }
                }
                break;
            case BlockKind::DataSource:
                // Every data source from LAN1 to BTEST whose keyword matches gets the block's
                // settings in its own record.
                for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
                    if (dataSources[static_cast<std::size_t>(source)].blockKeyword == block.name) {
                        parseDataSourceBlock(text, streamSettingsFor(params, source));
                    }
                }
                break;
        }
    }
}

std::optional<std::string> configurationMismatch(const Configuration& configuration,
                                                 const Parameters& target,
                                                 const Parameters& loaded) {
    const EncoderSettings& encoder = target.encoder;
    // A file without a Static block skips the model check. Otherwise the first four characters of
    // the encoder type and the KVX5 flag must agree, and "other" stands in for an empty model in
    // the message.
    if (const ConfigurationBlock* identity = configuration.find(kIdentityBlock)) {
        EncoderSettings saved;
        parseStaticBlock(identity->text(), saved);
        const std::string_view savedModel = saved.encoderType.view().substr(0, 4);
        const std::string_view model = encoder.encoderType.view().substr(0, 4);
        if (saved.isKvx5 != encoder.isKvx5 || savedModel != model) {
            return "the configuration is of a " +
                   std::string(savedModel.empty() ? "other" : savedModel) +
                   " encoder, this encoder is a " + std::string(model.empty() ? "other" : model) +
                   ": a configuration goes only onto an encoder of its own model";
        }
    }
    const std::uint32_t enabled = modulesEnabledMask(encoder);
    // A module counts as present when its bit is set in the encoder's enabled mask.
    const auto has = [enabled](ModuleKind kind) {
        const std::uint32_t bit = moduleBit(kind);
        // The NABTS module's settings come with the bridge too.
        if (kind == ModuleKind::NDBS) {
            return (enabled & (bit | moduleBit(ModuleKind::NABRIDGE))) != 0;
        }
        return (enabled & bit) != 0;
    };
    // Any module block in the file needs its module enabled on the target encoder.
    for (const ConfigurationBlock& block : configuration.blocks) {
        for (const ModuleKindInfo& info : moduleKinds) {
            if (info.blockKeyword == block.name && !has(info.kind)) {
                return "the configuration sets up the module " + block.name +
                       ", which this encoder does not have enabled";
            }
        }
    }
    // Streams are checked in the loaded records: a stream type that maps to a module needs that
    // module enabled.
    for (int source = DataSource::LAN1; source <= DataSource::BTEST; ++source) {
        const std::uint32_t type = streamSettingsFor(loaded, source).streamType;
        const auto kind = moduleKindIndex(type);
        if (kind && !has(moduleKinds[*kind].kind)) {
            return "the configuration runs a " + std::string(moduleKinds[*kind].blockKeyword) +
                   " stream on " +
                   std::string(dataSources[static_cast<std::size_t>(source)].blockKeyword) +
                   ", a module this encoder does not have enabled";
        }
    }
    // The insertion lines of all the loaded streams must fit the encoder's count, which depends on
    // whether it is a KVX5.
    if (!insertionLineBudgetOk(loaded)) {
        return "the streams take " + std::to_string(insertionLinesInUse(loaded)) +
               " insertion lines, more than the " +
               std::to_string(loaded.encoder.isKvx5 == 1 ? kKvx5InsertionLines
                                                         : kKvx3InsertionLines) +
               " this encoder has";
    }
    return std::nullopt;
}

bool isNetworkKey(std::string_view block, std::string_view key) {
    // Exact names with case, as the blocks and keys hold them once canonical.
    return block == "KVX" && (key == "ipnum" || key == "netmask" || key == "dhcp");
}

// Lists every key whose value differs between the encoder's blocks and the file's, block by block
// in the list's order, skipping Static and the network keys. A key missing on either side is
// always listed.
std::vector<ConfigurationDifference> compareConfigurations(const Configuration& encoder,
                                                           const Configuration& file) {
    std::vector<ConfigurationDifference> differences;
    for (const std::string_view name : kConfigurationBlocks) {
        if (name == kIdentityBlock) {
            continue;
        }
        const ConfigurationBlock* ours = encoder.find(name);
        const ConfigurationBlock* theirs = file.find(name);
        if (ours == nullptr && theirs == nullptr) {
            continue;
        }
        const auto value = [](const ConfigurationBlock* block, std::string_view key) {
            // A key is looked up exactly, with case; a block or key that is missing gives no
            // value.
            const ConfigurationLine* line = block == nullptr ? nullptr : block->line(key);
            return line == nullptr ? std::optional<std::string>() : std::optional(line->value);
        };
        std::vector<std::string> keys;
        // The keys are gathered from both blocks, the encoder's first, each spelling once and in
        // first-seen order.
        for (const ConfigurationBlock* block : {ours, theirs}) {
            if (block == nullptr) {
                continue;
            }
            for (const ConfigurationLine& line : block->lines) {
                if (line.hasValue && !isNetworkKey(name, line.key) &&
                    std::find(keys.begin(), keys.end(), line.key) == keys.end()) {
                    keys.push_back(line.key);
                }
            }
        }
        for (const std::string& key : keys) {
            const std::optional<std::string> a = value(ours, key);
            const std::optional<std::string> b = value(theirs, key);
            if (a && b && sameValue(name, key, *a, *b)) {
                continue;
            }
            // a holds the encoder's value and b the file's; the restored value is left empty here.
            differences.push_back({std::string(name), key, a, b, std::nullopt});
        }
    }
    return differences;
}

std::vector<ConfigurationDifference> restoreDifferences(const Configuration& encoder,
                                                        const Configuration& file,
                                                        const std::vector<Transmission>& upload) {
    // The restore is simulated on a copy of the encoder's blocks, and the copy is then compared
    // with the encoder itself.
    Configuration restored = encoder;
    applyUpload(restored, upload);
    std::vector<ConfigurationDifference> differences = compareConfigurations(encoder, restored);
    for (ConfigurationDifference& difference : differences) {
        // The compared side is the simulated result, so it moves to restored, and the file's own
        // value is looked up again below.
        difference.restored = std::move(difference.file);
        difference.file.reset();
        const ConfigurationBlock* block = file.find(difference.block);
        if (block == nullptr) {
            continue;
        }
        // The upload's spelling of a key the encoder lacks may differ in case from the file's.
        for (const ConfigurationLine& line : block->lines) {
            // The file's key is matched without regard to case, because the upload's spelling may
            // differ from the file's.
            if (line.hasValue && equalsIgnoringCase(line.key, difference.key)) {
                difference.file = line.value;
            }
        }
        // Where the restore reaches the file's value, restored is cleared, so only the keys the
        // restore would leave different keep a restored value.
        if (difference.file && difference.restored &&
            sameValue(difference.block, difference.key, *difference.file, *difference.restored)) {
            difference.restored.reset();
        }
    }
    return differences;
}

std::string describeDifference(const ConfigurationDifference& difference) {
    // For example "KVX line625: encoder=0 file=1"; the note in brackets says which side lacks the
    // key.
    std::string text = difference.block + " " + difference.key + ":";
    if (difference.encoder) {
        text += " encoder=" + *difference.encoder;
    }
    if (difference.file) {
        text += " file=" + *difference.file;
    }
    if (difference.restored) {
        text += " restore=" + *difference.restored;
    }
    // Both sides can be missing after restoreDifferences, as in "NDBS amplitude: restore=5 (not on
    // the encoder, not in the file)".
    if (!difference.encoder && !difference.file) {
        text += " (not on the encoder, not in the file)";
    } else if (!difference.encoder) {
        text += " (not on the encoder)";
    } else if (!difference.file) {
        text += " (not in the file)";
    }
    return text;
}

// Runs the same block checks that readConfiguration does, on a configuration built by other means;
// the message carries no line number.
std::optional<std::string> configurationFault(const Configuration& configuration) {
    for (const ConfigurationBlock& block : configuration.blocks) {
        if (std::optional<LineFault> fault = blockFault(block)) {
            return std::move(fault->what);
        }
    }
    return std::nullopt;
}

void cutToRecordWidths(Configuration& configuration) {
    for (ConfigurationBlock& block : configuration.blocks) {
        for (ConfigurationLine& line : block.lines) {
            // Only valued lines with a rule are considered, and only the kinds whose max is a
            // width are cut; numbers keep their text.
            const std::optional<KeyRule> rule =
                line.hasValue ? ruleOf(block.name, line.key) : std::nullopt;
            const bool hasWidth =
                rule && (rule->kind == Kind::Text || rule->kind == Kind::HexText ||
                         rule->kind == Kind::LineMask);
            // With width 7, "123456789" becomes "1234567".
            if (hasWidth && static_cast<std::int64_t>(line.value.size()) > rule->max) {
                line.value.resize(static_cast<std::size_t>(rule->max));
            }
        }
    }
}

// Collects the serial-port settings to send for ports from PORTA to TTX645 that the file names but
// that run no stream in the loaded records. A port whose block sets none of the port keys is left
// out.
std::vector<Transmission> restoredPortSettings(const Configuration& file,
                                               const Parameters& loaded) {
    constexpr std::string_view kPortKeys[] = {"baud",     "parity",     "stopBits",
                                              "wordSize", "dataPacing", "flowCntrl"};
    std::vector<Transmission> upload;
    for (int source = DataSource::PORTA; source <= DataSource::TTX645; ++source) {
        const ConfigurationBlock* block =
            file.find(dataSources[static_cast<std::size_t>(source)].blockKeyword);
        const StreamSettings& record = streamSettingsFor(loaded, source);
        // Stream type 0 and the caption output port's type run no stream, so those ports still get
        // their port settings.
        const bool carriesStream =
            record.streamType != 0 && record.streamType != kCaptionOutputStreamType;
        if (block == nullptr || carriesStream) {
            continue;
        }
        if (std::any_of(std::begin(kPortKeys), std::end(kPortKeys),
                        [block](std::string_view key) { return block->line(key) != nullptr; })) {
            // The settings are sent from the loaded record and not from the file's text.
            upload.push_back(serialPortBlock(record, source));
        }
    }
    return upload;
}

}  // namespace kvx
