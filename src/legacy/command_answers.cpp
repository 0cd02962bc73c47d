/*
 * Parses the text answers the encoder sends back to commands into fixed records. Each parse
 * function cuts the answer at its first NUL and resets its record, then fills fields by key
 * through answerValue, so an absent key leaves the reset value. nameOfAnswer tells which kind of
 * answer a text is by the names in kNames. AnswerAccumulator gathers the bytes of successive
 * reads, counting '=' and CR and watching for a prompt line, so that outcome() can say whether the
 * answer is missing, cut short or whole.
 */
#include "legacy/command_answers.h"

#include <algorithm>
#include <array>

#include "protocol/block_parser.h"
#include "protocol/conversions.h"

namespace kvx::legacy {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != npos;
}

// The encoder's text ends at its first NUL.
std::string_view upToNul(std::string_view answer) {
    // find gives npos when there is no NUL, and substr(0, npos) keeps the whole answer.
    return answer.substr(0, answer.find('\0'));
}

template <std::size_t N>
void readText(std::string_view answer, std::string_view key, FixedText<N>& field) {
    // An absent key leaves the field as it was, which is why every parse function resets its
    // record first.
    if (const auto value = answerValue(answer, key)) {
        field = *value;
    }
}

// Keys in two forms: the second is read when the first gives nothing.
template <std::size_t N>
void readText(std::string_view answer, std::string_view key, std::string_view otherKey,
              FixedText<N>& field) {
    if (const auto value = answerValue(answer, key)) {
        field = *value;
    } else {
        readText(answer, otherKey, field);
    }
}

template <typename Field, typename Convert>
void readNumber(std::string_view answer, std::string_view key, Field& field, Convert convert) {
    if (const auto value = answerValue(answer, key)) {
        field = static_cast<Field>(convert(*value));
    }
}

template <typename Field>
void readDecimal(std::string_view answer, std::string_view key, Field& field) {
    readNumber(answer, key, field, parseDecimal);
}

template <typename Field>
void readBase0(std::string_view answer, std::string_view key, Field& field) {
    readNumber(answer, key, field, parseBase0);
}

// Position of the first CR after the first occurrence of `key`.
std::optional<std::size_t> crAfterKey(std::string_view answer, std::string_view key) {
    const std::size_t pos = answer.find(key);
    if (pos == npos) {
        return std::nullopt;
    }
    // The search starts after the key, so the CR that ends the key's own line is found, not one
    // before it.
    const std::size_t cr = answer.find('\r', pos + key.size());
    if (cr == npos) {
        return std::nullopt;
    }
    return cr;
}

// "line625" and "havevideo" carry their one-digit value without "=": the character just before
// the line's CR. A character that is no digit reads as 0.
void readCharBeforeCr(std::string_view answer, std::string_view key, int& field) {
    if (const auto cr = crAfterKey(answer, key)) {
        // *cr is at least key.size() from the start of the answer, so *cr - 1 never wraps and
        // falls on the line's last character: "line625 1\r" reads the '1'.
        field = parseDecimal(answer.substr(*cr - 1, 1));
    }
}

// "dataLevelZero" is set when the five characters that end at its line's CR hold "40" (the
// value "0x40" ends there). The key is longer than five characters, so they lie after it.
void readDataLevelZero(std::string_view answer, bool& field) {
    constexpr std::string_view key = "dataLevelZero";
    constexpr std::size_t width = 5;
    // Makes *cr - width unable to wrap round, since the CR lies at least key.size() characters
    // into the answer.
    static_assert(key.size() >= width);
    if (const auto cr = crAfterKey(answer, key)) {
        field = contains(answer.substr(*cr - width, width), "40");
    }
}

// The identity: from the first "KVX" to the line feed (or the end of the answer), without the CR
// that ends the line.
void readIdentity(std::string_view answer, FixedText<80>& field) {
    const std::size_t pos = answer.find("KVX");
    if (pos == npos) {
        return;
    }
    std::string_view line = answer.substr(pos);
    // With no line feed, find gives npos and the line runs to the end of the answer.
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    field = line;
}

// Header bytes: every "0x" in the value starts one, read as hexadecimal and kept to a byte; at
// most as many as the record holds.
void readHeader(std::string_view answer, PortRecord& port) {
    const auto value = answerValue(answer, "header=");
    if (!value) {
        return;
    }
    std::string_view rest = *value;
    while (port.headerBytes < PortRecord::kMaxHeaderBytes) {
        // npos is the largest size_t, so min picks whichever prefix comes first and is npos only
        // when neither occurs.
        const std::size_t prefix = std::min(rest.find("0x"), rest.find("0X"));
        if (prefix == npos) {
            return;
        }
        rest.remove_prefix(prefix);
        port.header[port.headerBytes++] = static_cast<std::uint8_t>(parseHex(rest));
        // Skipping the prefix makes the next search find the following "0x": "0x1F 0x2a" gives two
        // bytes. Without it the same prefix would be read again until the record is full.
        rest.remove_prefix(2);
    }
}

struct Name {
    std::string_view text;
    AnswerName name;
};

// Order matters: firstName takes the lowest index whose text is a substring, so "WDBS2" sits
// before "WDBS", which it contains, and "Kelvra" before "KVX", so a line holding both reads as
// status.
constexpr std::array<Name, 28> kNames{{
    {"CAP", AnswerName::ofModule(LegacyModule::CAP)},
    {"Login", {AnswerName::Kind::Ignored}},
    {"Password", {AnswerName::Kind::Ignored}},
    {"Congrad", {AnswerName::Kind::Ignored}},
    {"Kelvra", AnswerName::status()},
    {"BTEST", AnswerName::ofPort(kBtest)},
    {"KVX", AnswerName::general()},
    {"NDBS", AnswerName::ofModule(LegacyModule::NDBS)},
    {"WDBS2", AnswerName::ofModule(LegacyModule::WDBS2)},
    {"WDBS", AnswerName::ofModule(LegacyModule::WDBS)},
    {"JTTX", AnswerName::ofModule(LegacyModule::JTTX)},
    {"WINK", AnswerName::ofModule(LegacyModule::WINK)},
    {"LAN1", AnswerName::ofPort(kLan1)},
    {"LAN2", AnswerName::ofPort(1)},
    {"LAN3", AnswerName::ofPort(2)},
    {"LAN4", AnswerName::ofPort(3)},
    {"LAN5", AnswerName::ofPort(4)},
    {"LAN6", AnswerName::ofPort(5)},
    {"LAN7", AnswerName::ofPort(6)},
    {"LAN8", AnswerName::ofPort(kLan8)},
    {"NABRIDGE", AnswerName::bridge()},
    {"BRDL", AnswerName::ofModule(LegacyModule::BRDL)},
    {"UIP", AnswerName::ofModule(LegacyModule::UIP)},
    {"PORTA", AnswerName::ofPort(kPortA)},
    {"PORTB", AnswerName::ofPort(kPortA + 1)},
    {"PORTC", AnswerName::ofPort(kPortA + 2)},
    {"MODEM", AnswerName::ofPort(kModem)},
    {"TTX645", AnswerName::ofPort(kTtx645)},
}};

// The first name of kNames that `text` holds; kNames.size() when none.
std::size_t firstName(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // A plain substring test, not a whole-word one: "LAN12" matches "LAN1".
        if (contains(text, kNames[i].text)) {
            return i;
        }
    }
    return kNames.size();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool isPromptLine(std::string_view line) {
    // Only trailing spaces, tabs, CR and LF are skipped: "KVX> \r\n" is a prompt, "mode=1>" is
    // not, and a blank line never is.
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    return last != npos && line[last] == '>' && !contains(line, "=");
}

AnswerName nameOfAnswer(std::string_view text, bool anywhere) {
    std::size_t best = kNames.size();
    // best is the lowest kNames index over all plain lines, so the name that comes first in kNames
    // wins, not the one that comes first in the text.
    forEachPlainLine(
        text, [&](std::string_view line, std::size_t) { best = std::min(best, firstName(line)); });
    if (best == kNames.size()) {
        // With no name on any plain line, the whole text is searched only when anywhere is set;
        // finding nothing gives a default AnswerName.
        best = anywhere ? firstName(text) : kNames.size();
        return best == kNames.size() ? AnswerName{} : kNames[best].name;
    }
    const AnswerName name = kNames[best].name;
    bool unclear = false;
    // A second pass: when the chosen name is alike() and some line's own first name is a different
    // alike() name, the text mixes two such answers and is reported as Unclear.
    forEachPlainLine(text, [&](std::string_view line, std::size_t) {
        const std::size_t other = firstName(line);
        if (name.alike() && other < kNames.size() && kNames[other].name.alike() &&
            kNames[other].name != name) {
            unclear = true;
        }
    });
    return unclear ? AnswerName{AnswerName::Kind::Unclear} : name;
}

std::optional<std::string_view> answerValue(std::string_view answer, std::string_view key) {
    return findValue(upToNul(answer), key);
}

void parseStatusAnswer(std::string_view answer, LegacyStatus& status) {
    answer = upToNul(answer);
    // The encoder model and the LAN flag survive the reset and change only when the answer holds
    // "Kelvra".
    const EncoderModel type = status.encoderType;
    const bool lan = status.lan;
    status = {};
    status.encoderType = type;
    status.lan = lan;
    if (contains(answer, "Kelvra")) {
        // KVX3 when that text appears anywhere in the answer, else KVX5; LAN is likewise set by a
        // plain substring test.
        status.encoderType = contains(answer, "KVX3") ? EncoderModel::KVX3 : EncoderModel::KVX5;
        status.lan = contains(answer, "LAN");
    }
    readIdentity(answer, status.identity);
    readText(answer, "Number=", status.number);
    readText(answer, "Loaded", status.loaded);
    readText(answer, "Enabled", status.enabled);
    readDecimal(answer, "NDBSstreams=", status.NDBSstreams);
    readDecimal(answer, "UIPstreams=", status.UIPstreams);
    readDecimal(answer, "JTTXstreams=", status.JTTXstreams);
    readDecimal(answer, "CCstreams=", status.CCstreams);
    readDecimal(answer, "WDBSstreams=", status.WDBSstreams);
    readDecimal(answer, "WDBS2streams=", status.WDBS2streams);
    readDecimal(answer, "WINKstreams=", status.WINKstreams);
    readDecimal(answer, "BRDLstreams=", status.BRDLstreams);
    readDecimal(answer, "BRIDGEstreams=", status.BRIDGEstreams);
    // Comes after the reads above, since enabledModules works on the status just parsed; an
    // enabled NABRIDGE module forces one bridge stream whatever "BRIDGEstreams=" said.
    if ((enabledModules(status) & legacyBit(LegacyModule::NABRIDGE)) != 0) {
        status.BRIDGEstreams = 1;
    }
}

void parseGeneralAnswer(std::string_view answer, LegacyGeneral& general) {
    answer = upToNul(answer);
    general = {};
    readText(answer, "software=", general.software);
    // Only the first character of the value is kept; an empty value leaves rev as reset.
    if (const auto rev = answerValue(answer, "Rev="); rev && !rev->empty()) {
        general.rev = rev->front();
    }
    readCharBeforeCr(answer, "line625", general.line625);
    readDataLevelZero(answer, general.dataLevelZero);
    readText(answer, "insertBlock", general.insertBlock);
    readText(answer, "auxLinesField1=", general.auxLinesField1);
    readText(answer, "auxLinesField2=", general.auxLinesField2);
    readCharBeforeCr(answer, "havevideo", general.havevideo);
}

void parseModuleAnswer(std::string_view answer, ModuleGeneral& module) {
    answer = upToNul(answer);
    module = {};
    readText(answer, "startTime=", "start=", module.startTime);
    readText(answer, "waveform=", "waveName=", module.waveform);
    readText(answer, "amplitude=", module.amplitude);
    readText(answer, "nominalAmplitude=", "nomAmplitude=", module.nominalAmplitude);
    readText(answer, "nominalStart=", "nomStart=", module.nominalStart);
    readText(answer, "minStart=", module.minStart);
    readText(answer, "maxStart=", module.maxStart);
    readText(answer, "actualNominalStart=", "actNomStart=", module.actualNominalStart);
    readText(answer, "BERTLinesField1=", module.BERTLinesField1);
    readText(answer, "BERTLinesField2=", module.BERTLinesField2);
    readText(answer, "BERTFrames=", module.BERTFrames);
    readText(answer, "networkID=", module.networkID);
    readText(answer, "decodeLine=", module.decodeLine);
    readText(answer, "insertLine=", module.insertLine);
    readText(answer, "outPort=", module.outPort);
    readText(answer, "outField=", module.outField);
    readText(answer, "mode=", module.mode);
    readText(answer, "text_str1=", module.text_str1);
    readText(answer, "text_str2=", module.text_str2);
    readText(answer, "text_str3=", module.text_str3);
    readText(answer, "text_str4=", module.text_str4);
    readText(answer, "text_interval=", module.text_interval);
    readText(answer, "text_duration=", module.text_duration);
    readText(answer, "text_channel=", module.text_channel);
    readText(answer, "flushbytes=", module.flushbytes);
}

void parsePortAnswer(std::string_view answer, PortRecord& port) {
    answer = upToNul(answer);
    port = {};
    readText(answer, "ipnum=", port.ipnum);
    readText(answer, "netmask=", port.netmask);
    readText(answer, "dhcp=", port.dhcp);
    readText(answer, "rxFlowCntl=", port.rxFlowCntl);
    readText(answer, "txFlowCntl=", port.txFlowCntl);
    readBase0(answer, "comAddr=", port.comAddr);
    readText(answer, "wordSize=", port.wordSize);
    readText(answer, "stopBits=", port.stopBits);
    readBase0(answer, "streamType=", port.streamType);
    readText(answer, "sourceType=", port.sourceType);
    readDecimal(answer, "priority=", port.priority);
    readDecimal(answer, "headerSize=", port.headerSize);
    readDecimal(answer, "lineLength=", port.lineLength);
    readText(answer, "amplitude=", port.amplitude);
    // readHeader appends from the headerBytes count that the reset left, so it must run after port
    // = {}.
    readHeader(answer, port);
    readText(answer, "waveform=", port.waveform);
    readText(answer, "frames=", port.frames);
    readText(answer, "dataChannel=", port.dataChannel);
    readText(answer, "field1Lines=", port.field1Lines);
    readText(answer, "field2Lines=", port.field2Lines);
    readText(answer, "start=", port.start);
    readDecimal(answer, "group=", port.group);
    readDecimal(answer, "kelvrafec=", port.kelvrafec);
    readText(answer, "mode=", port.mode);
    readText(answer, "parity=", port.parity);
    readText(answer, "baud=", port.baud);
}

void parseBridgeAnswer(std::string_view answer, BridgeRecord& bridge) {
    answer = upToNul(answer);
    bridge = {};
    readText(answer, "capturePA=", bridge.capturePA);
    readDecimal(answer, "captureMode=", bridge.captureMode);
}

void AnswerAccumulator::addRead(std::string_view bytes) {
    ++reads_;
    lastReadEmpty_ = bytes.empty();
    equals_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '='));
    carriageReturns_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
    // Line state lives in members, so a line split across two reads is judged as one: "KV" then
    // "X>\r" still marks a prompt. NULs and blanks never become the line's last character.
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            // Judged at each CR or LF, as isPromptLine does: the line's last character other than
            // NUL and blanks is '>' and the line holds no '='.
            promptCame_ = promptCame_ || (!lineHasEquals_ && lineLast_ == '>');
            lineHasEquals_ = false;
            lineLast_ = 0;
        } else if (c != '\0' && !isBlank(c)) {
            lineHasEquals_ = lineHasEquals_ || c == '=';
            lineLast_ = c;
        }
    }
    // appendText returns how many bytes it took; fewer than given marks the answer as cut, and
    // nothing here clears cut_ again.
    if (answer_.appendText(bytes.data(), bytes.size()) < bytes.size()) {
        cut_ = true;
    }
}

AnswerOutcome AnswerAccumulator::outcome() const {
    // No '=' in any read means no values came, which counts as Missing even if the text was also
    // cut.
    if (equals_ == 0) {
        return AnswerOutcome::Missing;
    }
    // Values came: the answer is Whole only when nothing was cut and a prompt line followed;
    // otherwise it is Cut.
    return cut_ || !promptCame() ? AnswerOutcome::Cut : AnswerOutcome::Whole;
}

}  // namespace kvx::legacy
