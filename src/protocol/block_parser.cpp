/*
 * Reads the encoder's answer blocks into the program's records by searching the whole answer text
 * for each key rather than walking it line by line. Each block parser goes through findValue or
 * one of the narrower finders built on the same searches (crAfterKey, readAfterEquals,
 * readEncoderType). The read helpers store a value only when its key is found, so a record keeps
 * what it held for every key the answer leaves out. Numbers go through parseDecimal, parseBase0 or
 * parseHex and are cast to the field's type, and texts go into FixedText fields. Where two keys
 * feed one field, the one read later wins when both appear.
 */
#include "protocol/block_parser.h"

#include <array>
#include <charconv>
#include <cstddef>

#include "protocol/conversions.h"
#include "protocol/vchip.h"

namespace kvx {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != npos;
}

// Stores the text found for `key`. A missing key, a missing CR, or a line whose CR comes before
// its "=" leaves `field` untouched.
template <std::size_t N>
void readText(std::string_view text, std::string_view key, FixedText<N>& field) {
    if (const auto value = findValue(text, key)) {
        field = *value;
    }
}

// A key the encoder may leave out: its text, remembered as reported.
template <std::size_t N>
void readReported(std::string_view text, std::string_view key, std::optional<FixedText<N>>& field) {
    if (const auto value = findValue(text, key)) {
        field = FixedText<N>(*value);
    }
}

// The value is parsed as decimal only when the key is present, so an absent key leaves the
// optional as it was instead of storing a parsed number.
void readReported(std::string_view text, std::string_view key, std::optional<int>& field) {
    if (const auto value = findValue(text, key)) {
        field = parseDecimal(*value);
    }
}

// Converts the value of `key` with `convert` and stores it in `field`, truncating it to the
// field's width as the encoder's C assignment does.
template <typename Field, typename Convert>
void readNumber(std::string_view text, std::string_view key, Field& field, Convert convert) {
    if (const auto value = findValue(text, key)) {
        // The cast follows C++ conversion rules: for an unsigned 8-bit field, a parsed 0x1FF is
        // stored as 0xFF.
        field = static_cast<Field>(convert(*value));
    }
}

template <typename Field>
void readDecimal(std::string_view text, std::string_view key, Field& field) {
    readNumber(text, key, field, parseDecimal);
}

template <typename Field>
void readBase0(std::string_view text, std::string_view key, Field& field) {
    readNumber(text, key, field, parseBase0);
}

template <typename Field>
void readHex(std::string_view text, std::string_view key, Field& field) {
    readNumber(text, key, field, parseHex);
}

// Position of the first CR after the first occurrence of `key` (a non-empty key without CR).
std::optional<std::size_t> crAfterKey(std::string_view text, std::string_view key) {
    const std::size_t pos = text.find(key);
    if (pos == npos) {
        return std::nullopt;
    }
    // The CR search starts past the key itself, so the key's own characters are never taken as its
    // line end. The CR then lies at least key.size() characters in, which lets callers step back
    // one or two characters from it without leaving the text.
    const std::size_t cr = text.find('\r', pos + key.size());
    if (cr == npos) {
        return std::nullopt;
    }
    return cr;
}

// The general block's one-digit values ("line625", "havevideo"): the character just before the
// line's CR, read as decimal. Without a CR after the key the field stays as it was.
void readCharBeforeCr(std::string_view text, std::string_view key, int& field) {
    if (const auto cr = crAfterKey(text, key)) {
        // Example: in "line625=1\r\n" the CR is at index 9, so the character at 8, "1", is parsed
        // and the field becomes 1. A value of several digits yields only its last digit.
        field = parseDecimal(text.substr(*cr - 1, 1));
    }
}

// "dataZeroLevel": High when the five characters that start two before the line's CR hold "40"
// (the value "0x40" ends there). The window stops at the end of the answer, where the encoder's
// text ends in zeros.
void readDataZeroLevel(std::string_view text, int& field) {
    constexpr std::string_view key = "dataZeroLevel";
    const auto cr = crAfterKey(text, key);
    if (!cr) {
        return;
    }
    constexpr std::size_t width = 5;
    // Example: in "dataZeroLevel=0x40\r\n" the CR is at 18. The window starts at 16 and, clipped
    // at the answer's end, is "40\r\n", so the field becomes 1. For "0x04" the window is "04\r\n"
    // and the field becomes 0.
    field = contains(text.substr(*cr - 2, width), "40") ? 1 : 0;
}

// The general block's mask texts: from the key's first occurrence the first "=", and the value
// up to the first CR after that "=". A CR before the "=" does not matter here.
template <std::size_t N>
void readAfterEquals(std::string_view text, std::string_view key, FixedText<N>& field) {
    const std::size_t pos = text.find(key);
    if (pos == npos) {
        return;
    }
    const std::size_t equals = text.find('=', pos);
    if (equals == npos) {
        return;
    }
    const std::size_t cr = text.find('\r', equals);
    if (cr == npos) {
        return;
    }
    field = text.substr(equals + 1, cr - equals - 1);
}

// The model line: from the first "KVX" to the next LF (or the end of the answer), without the CR
// that ends it. A line that ends in a bare LF keeps its last character.
void readEncoderType(std::string_view text, FixedText<50>& field) {
    const std::size_t pos = text.find("KVX");
    if (pos == npos) {
        return;
    }
    // Without an LF, find returns npos and substr keeps the rest of the answer. Only one trailing
    // CR is removed.
    std::string_view line = text.substr(pos);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    field = line;
}

// A key of the Universal block: a stem, the entry number in decimal and "=".
class IndexedKey {
  public:
    // The stem is copied into at most 28 bytes, so the decimal digits of any int (up to 11
    // characters with a sign) and the "=" always fit behind it; a longer stem is cut. Example:
    // ("wave", 3) gives "wave3=". The "=" keeps "wave1=" from matching inside "wave10=".
    IndexedKey(std::string_view stem, int n) {
        const std::size_t length = stem.copy(buffer_.data(), buffer_.size() - kTail);
        char* const end = buffer_.data() + buffer_.size();
        char* next = std::to_chars(buffer_.data() + length, end, n).ptr;
        *next++ = '=';
        length_ = static_cast<std::size_t>(next - buffer_.data());
    }

    std::string_view view() const { return std::string_view(buffer_.data(), length_); }

  private:
    static constexpr std::size_t kTail = 12;  // digits of any int, and the "="
    std::array<char, 40> buffer_{};
    std::size_t length_ = 0;
};

}  // namespace

// When no LF is left, the whole rest is the line and `text` becomes empty. On empty input both the
// returned line and `text` are empty, so repeated calls end with `text` empty.
std::string_view takeLine(std::string_view& text) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string_view> findValue(std::string_view text, std::string_view key) {
    const std::size_t pos = text.find(key);
    if (pos == npos) {
        return std::nullopt;
    }
    // Both searches start at the key, not after it. A key that ends in "=" finds its own "=" here,
    // and a key without one ("Loaded", "Enabled") takes the first "=" that follows. Example:
    // "serialNumber=A12\r\n" with key "serialNumber=" gives "A12".
    const std::size_t equals = text.find('=', pos);
    const std::size_t cr = text.find('\r', pos);
    // A CR before the "=" means the key's line has no value.
    if (equals == npos || cr == npos || cr < equals) {
        return std::nullopt;
    }
    return text.substr(equals + 1, cr - equals - 1);
}

void parseStaticBlock(std::string_view text, EncoderSettings& encoder) {
    // The model is decided only when the maker's name appears. Then any "KVX3" anywhere in the
    // answer gives 0 and its absence gives 1; without the name, `isKvx5` keeps its value.
    if (contains(text, "Kelvra")) {
        encoder.isKvx5 = contains(text, "KVX3") ? 0 : 1;
    }

    readText(text, "software=", encoder.software);
    constexpr std::string_view revKey = "Rev=";
    // Rev takes the single character after "Rev=". The bounds check leaves it unchanged when
    // "Rev=" ends the answer.
    if (const std::size_t pos = text.find(revKey);
        pos != npos && pos + revKey.size() < text.size()) {
        encoder.Rev = text[pos + revKey.size()];
    }

    readEncoderType(text, encoder.encoderType);

    readText(text, "serialNumber=", encoder.serialNumber);
    // These keys have no "=", so the value runs from the first "=" after the word to that line's
    // CR.
    readText(text, "Loaded", encoder.modulesLoaded);
    readText(text, "Enabled", encoder.modulesEnabled);

    // An encoder with the bridge enabled runs one bridge stream unless it says otherwise below.
    if ((modulesEnabledMask(encoder) & moduleBit(ModuleKind::NABRIDGE)) != 0) {
        // This default depends on modulesEnabled, which is read just above. It must also come
        // before "BRIDGEstreams=" is parsed below, which overwrites it when present.
        encoder.BRIDGEstreams = 1;
    }

    readDecimal(text, "NDBSstreams=", encoder.NDBSstreams);
    readDecimal(text, "JTTXstreams=", encoder.JTTXstreams);
    readDecimal(text, "CCstreams=", encoder.CCstreams);
    readDecimal(text, "WDBSstreams=", encoder.WDBSstreams);
    readDecimal(text, "WDBS2streams=", encoder.WDBS2streams);
    readDecimal(text, "WINKstreams=", encoder.WINKstreams);
    readDecimal(text, "BRDLstreams=", encoder.BRDLstreams);
    readDecimal(text, "BRIDGEstreams=", encoder.BRIDGEstreams);
    readDecimal(text, "UNIstreams=", encoder.UNIstreams);
    readDecimal(text, "VITCstreams=", encoder.VITCstreams);
}

void parseGeneralBlock(std::string_view text, EncoderSettings& encoder, int& programEncType) {
    // SERIAL wins when both words occur; with neither the type stays as it was.
    if (contains(text, "SERIAL")) {
        encoder.encType = 0;
        programEncType = 0;
    } else if (contains(text, "LAN")) {
        encoder.encType = 1;
        programEncType = 1;
    }

    readCharBeforeCr(text, "line625", encoder.line625);
    readDataZeroLevel(text, encoder.dataZeroLevel);
    // insertBlock is keyed without "=", so readAfterEquals takes the first "=" after the word.
    readAfterEquals(text, "insertBlock", encoder.insertBlock);
    readAfterEquals(text, "auxLinesField1=", encoder.auxLinesField1);
    readText(text, "ipnum=", encoder.ipnum);
    readText(text, "netmask=", encoder.netmask);
    readText(text, "dhcp=", encoder.dhcp);
    readAfterEquals(text, "auxLinesField2=", encoder.auxLinesField2);
    readCharBeforeCr(text, "havevideo", encoder.havevideo);

    readReported(text, "keepalive=", encoder.keepalive);
    readReported(text, "kvx_teletext_field_output=", encoder.kvx_teletext_field_output);
    readReported(text, "kvx5_char_out=", encoder.kvx5_char_out);
    readReported(text, "external_modem=", encoder.external_modem);
    readReported(text, "custom_modem=", encoder.custom_modem);
    // The external and custom strings are numbered from 1: index 0 of each array reads
    // "external_str1=" and "custom_str1=". Both arrays are walked with external_str's size.
    for (std::size_t i = 0; i < encoder.external_str.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        readReported(text, IndexedKey("external_str", n).view(), encoder.external_str[i]);
        readReported(text, IndexedKey("custom_str", n).view(), encoder.custom_str[i]);
    }
}

void parseModuleBlock(std::string_view text, ModuleSettings& module,
                      CaptionRepeatIntervals& repeats,
                      std::optional<std::uint32_t>& receivedVchipCode) {
    readText(text, "BERTLinesField1=", module.BERTLinesField1);
    readText(text, "BERTLinesField2=", module.BERTLinesField2);
    readText(text, "BERTFrames=", module.BERTFrames);
    // Of each pair of names the encoder software has used, the later one wins.
    readText(text, "startTime=", module.startTime);
    readText(text, "start=", module.startTime);
    readText(text, "amplitude=", module.amplitude);
    readText(text, "nominalAmplitude=", module.nominalAmplitude);
    readText(text, "nomAmplitude=", module.nominalAmplitude);
    readText(text, "nominalStart=", module.nominalStart);
    readText(text, "nomStart=", module.nominalStart);
    readText(text, "minStart=", module.minStart);
    readText(text, "maxStart=", module.maxStart);
    readText(text, "actualNominalStart=", module.actualNominalStart);
    readText(text, "actNomStart=", module.actualNominalStart);
    readText(text, "networkID=", module.networkID);
    readText(text, "decodeLine=", module.decodeLine);
    readText(text, "insertLine=", module.insertLine);
    readText(text, "outPort=", module.outPort);
    readText(text, "outField=", module.outField);
    readText(text, "mode=", module.mode);
    readText(text, "text_str1=", module.text_str1);
    readText(text, "text_str2=", module.text_str2);
    readText(text, "text_str3=", module.text_str3);
    readText(text, "text_str4=", module.text_str4);
    readText(text, "text_channel=", module.text_channel);
    readText(text, "text_interval=", module.text_interval);
    readText(text, "text_duration=", module.text_duration);
    readText(text, "marked=", module.marked);
    readText(text, "tsid_on=", module.tsid_on);
    readText(text, "tsid_value=", module.tsid_value);
    readText(text, "station_on=", module.station_on);
    readText(text, "station_ID=", module.station_ID);
    readText(text, "vchip_on=", module.vchip_on);
    readText(text, "vchip_code=", module.vchip_code);
    // vchip_code is read twice: once as the text the record keeps, and once parsed as hex for the
    // caller. When the key is missing, `receivedVchipCode` stays untouched.
    if (const auto code = findValue(text, "vchip_code=")) {
        receivedVchipCode = parseHex(*code);
    }
    readText(text, "network_on=", module.network_on);
    readText(text, "network_ID=", module.network_ID);
    readText(text, "parity_check=", module.parity_check);
    readBase0(text, "line1=", module.line1);
    readBase0(text, "line2=", module.line2);
    readBase0(text, "line3=", module.line3);
    readHex(text, "user1=", module.user1);
    readHex(text, "user2=", module.user2);
    readHex(text, "user3=", module.user3);
    readHex(text, "user4=", module.user4);
    readHex(text, "user5=", module.user5);
    readHex(text, "user6=", module.user6);
    readHex(text, "user7=", module.user7);
    readHex(text, "user8=", module.user8);
    readHex(text, "frame_drop=", module.frame_drop);
    readHex(text, "vitc_enabled=", module.vitc_enabled);
    readText(text, "default_tcode=", module.default_tcode);
    readText(text, "nominalAmplitude625=", module.nominalAmplitude625);
    readText(text, "nominalStart625=", module.nominalStart625);
    readText(text, "minStart625=", module.minStart625);
    readText(text, "maxStart625=", module.maxStart625);
    readText(text, "actualNominalStart625=", module.actualNominalStart625);
    readReported(text, "flushbytes=", module.flushbytes);
    readReported(text, "caption_pause=", module.caption_pause);

    // The repeat intervals are parsed as decimal and go to the shared caption record, not to
    // `module`.
    readDecimal(text, "tsid_repeat=", repeats.tsid_repeat);
    readDecimal(text, "station_repeat=", repeats.station_repeat);
    readDecimal(text, "network_repeat=", repeats.network_repeat);
    readDecimal(text, "vchip_repeat=", repeats.vchip_repeat);
}

void parseModuleBlock(std::string_view text, ModuleKind kind, Parameters& params) {
    // A null record, for a kind without ModuleSettings, ends the call with `params` unchanged.
    ModuleSettings* module = moduleSettingsFor(params, kind);
    if (module == nullptr) {
        return;
    }
    // The local optional starts empty, so only a block that carries "vchip_code=" replaces
    // params.receivedVchipCode and decodes params.vchip again. Otherwise both keep their earlier
    // values.
    std::optional<std::uint32_t> code;
    parseModuleBlock(text, *module, params.captionRepeats, code);
    if (code) {
        params.receivedVchipCode = code;
        decodeVchip(*code, params.vchip);
    }
}

void parseBridgeBlock(std::string_view text, BridgeSettings& bridge) {
    // The encoder writes the packet address with or without its "0x"; the record keeps the digits.
    if (std::optional<std::string_view> address = findValue(text, "capturePA=")) {
        // Only one prefix is stripped, so "0x1F" and "1F" both store "1F".
        if (address->starts_with("0x") || address->starts_with("0X")) {
            address->remove_prefix(2);
        }
        bridge.capturePA = *address;
    }
    readBase0(text, "capturemode=", bridge.capturemode);
}

void parseUniversalBlock(std::string_view text, UniversalWaveformTable& table) {
    readDecimal(text, "numberwaves=", table.numberwaves);
    // numberwaves keeps its earlier value when the key is missing and is clamped either way, so
    // the loop below never indexes past kMaxWaves entries.
    if (table.numberwaves > UniversalWaveformTable::kMaxWaves) {
        table.numberwaves = UniversalWaveformTable::kMaxWaves;
    } else if (table.numberwaves < 0) {
        table.numberwaves = 0;
    }
    // Universal entries are numbered from 0, unlike the general block's strings: entry 0 reads
    // "wave0=", "minstart0=" and so on.
    for (int n = 0; n < table.numberwaves; ++n) {
        UniversalWaveform& entry = table.entries[static_cast<std::size_t>(n)];
        readText(text, IndexedKey("wave", n).view(), entry.wave);
        readDecimal(text, IndexedKey("minstart", n).view(), entry.minstart);
        readDecimal(text, IndexedKey("maxstart", n).view(), entry.maxstart);
        readText(text, IndexedKey("nominalStart", n).view(), entry.nominalStart);
        readText(text, IndexedKey("nominalAmplitude", n).view(), entry.nominalAmplitude);
        readDecimal(text, IndexedKey("lineLength", n).view(), entry.lineLength);
        readDecimal(text, IndexedKey("headerSize", n).view(), entry.headerSize);
    }
}

void parseDataSourceBlock(std::string_view text, StreamSettings& stream) {
    if (const auto flow = findValue(text, "flowCntrl=")) {
        // SW is tested first, so a value holding both gives 1, and one holding neither gives 0.
        stream.flowCntrl = contains(*flow, "SW") ? 1 : contains(*flow, "HW") ? -1 : 0;
    }
    readBase0(text, "LANport=", stream.LANport);
    readBase0(text, "byteSync=", stream.byteSync);
    readText(text, "echo=", stream.echo);
    readText(text, "field_marked=", stream.field_marked);
    readText(text, "packetAddress=", stream.packetAddress);
    readText(text, "dataPacing=", stream.dataPacing);
    readDecimal(text, "wordSize=", stream.wordSize);
    readDecimal(text, "stopBits=", stream.stopBits);
    readBase0(text, "streamType=", stream.streamType);
    readDecimal(text, "priority=", stream.priority);
    readText(text, "amplitude=", stream.amplitude);
    readText(text, "frames=", stream.frames);
    readText(text, "pmag=", stream.pmag);
    readText(text, "dataChannel=", stream.dataChannel);
    readDecimal(text, "auxAddress=", stream.auxAddress);
    readText(text, "field1Lines=", stream.field1Lines);
    readText(text, "field2Lines=", stream.field2Lines);
    readDecimal(text, "group=", stream.group);
    readDecimal(text, "kelvraFEC=", stream.kelvraFEC);
    readDecimal(text, "padding=", stream.padding);
    readText(text, "mode=", stream.mode);
    readText(text, "parity=", stream.parity);
    readText(text, "baud=", stream.baud);
    readText(text, "waveform=", stream.waveform);
    readText(text, "startTime=", stream.startTime);
    readDecimal(text, "fixedBytes=", stream.fixedBytes);
    readText(text, "fixedHeader=", stream.fixedHeader);
    // Any value containing "ON" sets protocol to 1, and anything else sets it to 0.
    if (const auto protocol = findValue(text, "protocol=")) {
        stream.protocol = contains(*protocol, "ON") ? 1 : 0;
    }
}

}  // namespace kvx
