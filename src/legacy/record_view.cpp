/*
 * Translates between the legacy records and the Parameters that the dialogs shared by both
 * configurators edit. toParameters rebuilds Parameters from scratch: the encoder settings, one
 * stream per port record, the seven shared modules, and the bridge. fromParameters writes the
 * editable values back. It first copies the records so it can keep what the dialogs cannot show:
 * the spelling of numbers left unchanged, the flow-control words when the choice stayed, and
 * line-mask bits above 32. The Universal inserter never passes through Parameters.
 */
#include "legacy/record_view.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "protocol/conversions.h"

namespace kvx::legacy {

namespace {

// The modules whose general parameters both configurators keep, and their block-protocol kind.
// The Universal inserter (UIP) has no block-protocol counterpart: only its own editors use it.
struct SharedModule {
    LegacyModule legacy;
    ModuleKind kind;
};
// UIP is absent, so its records are neither shown in nor overwritten by the shared dialogs.
constexpr std::array<SharedModule, 7> kSharedModules{{
    {LegacyModule::NDBS, ModuleKind::NDBS},
    {LegacyModule::JTTX, ModuleKind::JTTX},
    {LegacyModule::CAP, ModuleKind::CAP},
    {LegacyModule::WDBS, ModuleKind::WDBS},
    {LegacyModule::BRDL, ModuleKind::BRDL},
    {LegacyModule::WINK, ModuleKind::WINK},
    {LegacyModule::WDBS2, ModuleKind::WDBS2},
}};

// The command protocol words flow control per direction; the shared dialogs choose one setting
// for both: 1 software, -1 hardware, 0 none.
std::int16_t flowControl(const PortRecord& port) {
    // Only the receive word is read, and "SW" wins when both appear. The transmit word does not
    // affect the choice.
    const std::string_view rx = port.rxFlowCntl.view();
    if (rx.find("SW") != std::string_view::npos) {
        return 1;
    }
    if (rx.find("HW") != std::string_view::npos) {
        return -1;
    }
    return 0;
}

// Any value other than 1 or -1 gives "none".
std::string_view flowControlWord(std::int16_t flow) {
    switch (flow) {
        case 1:
            return "SW";
        case -1:
            return "HW";
        default:
            return "none";
    }
}

// The encoder writes both masks in hexadecimal with "0x"; a decimal "Enabled" value is one too.
std::string hexMask(std::uint32_t mask) {
    // Uppercase and unpadded; the do-while gives 0 as "0x0", and 0x1A3 as "0x1A3".
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[mask & 0xF]);
        mask >>= 4;
    } while (mask != 0);
    return "0x" + digits;
}

// The stream type is copied as it stands, 0x37 included. The port's address becomes LANport.
void toStream(const PortRecord& port, StreamSettings& stream) {
    stream.streamType = port.streamType;
    stream.mode = port.mode.view();
    stream.priority = port.priority;
    stream.amplitude = port.amplitude.view();
    stream.startTime = port.start.view();
    stream.field1Lines = port.field1Lines.view();
    stream.field2Lines = port.field2Lines.view();
    stream.frames = port.frames.view();
    stream.baud = port.baud.view();
    stream.parity = port.parity.view();
    stream.stopBits = static_cast<std::int16_t>(parseDecimal(port.stopBits.view()));
    stream.wordSize = static_cast<std::int16_t>(parseDecimal(port.wordSize.view()));
    stream.flowCntrl = flowControl(port);
    stream.dataChannel = port.dataChannel.view();
    stream.LANport = port.comAddr;
    stream.group = port.group;
    stream.kelvraFEC = port.kelvrafec;
    stream.waveform = port.waveform.view();
}

// A number the record holds as text changes only when the dialog chose another number: a text
// the dialog left alone keeps its spelling.
template <std::size_t N>
void keepOrWrite(FixedText<N>& text, std::int16_t chosen) {
    // Example: text "01" with 1 chosen stays "01"; with 2 chosen it becomes "2".
    if (static_cast<std::int16_t>(parseDecimal(text.view())) != chosen) {
        text = std::to_string(chosen);
    }
}

void fromStream(const StreamSettings& stream, PortRecord& port) {
    port.streamType = stream.streamType;
    port.mode = stream.mode.view();
    port.priority = stream.priority;
    port.amplitude = stream.amplitude.view();
    port.start = stream.startTime.view();
    port.field1Lines = stream.field1Lines.view();
    port.field2Lines = stream.field2Lines.view();
    port.frames = stream.frames.view();
    port.baud = stream.baud.view();
    port.parity = stream.parity.view();
    keepOrWrite(port.stopBits, stream.stopBits);
    keepOrWrite(port.wordSize, stream.wordSize);
    // When the choice is unchanged, both words stay as the encoder wrote them, even if they
    // differ. When it changes, both get the same word.
    if (flowControl(port) != stream.flowCntrl) {
        port.rxFlowCntl = flowControlWord(stream.flowCntrl);
        port.txFlowCntl = flowControlWord(stream.flowCntrl);
    }
    port.dataChannel = stream.dataChannel.view();
    port.comAddr = stream.LANport;
    port.group = stream.group;
    port.kelvrafec = stream.kelvraFEC;
    port.waveform = stream.waveform.view();
}

// The fields of a module's general parameters that both records have, in one place for both
// directions.
template <typename From, typename To>
void copyModuleFields(const From& from, To& to) {
    // One field list serves both directions, so toParameters and fromParameters copy the same
    // fields.
    to.BERTLinesField1 = from.BERTLinesField1.view();
    to.BERTLinesField2 = from.BERTLinesField2.view();
    to.BERTFrames = from.BERTFrames.view();
    to.startTime = from.startTime.view();
    to.amplitude = from.amplitude.view();
    to.nominalAmplitude = from.nominalAmplitude.view();
    to.nominalStart = from.nominalStart.view();
    to.minStart = from.minStart.view();
    to.maxStart = from.maxStart.view();
    to.actualNominalStart = from.actualNominalStart.view();
    to.networkID = from.networkID.view();
    to.decodeLine = from.decodeLine.view();
    to.insertLine = from.insertLine.view();
    to.outPort = from.outPort.view();
    to.outField = from.outField.view();
    to.mode = from.mode.view();
    to.text_str1 = from.text_str1.view();
    to.text_str2 = from.text_str2.view();
    to.text_str3 = from.text_str3.view();
    to.text_str4 = from.text_str4.view();
    to.text_interval = from.text_interval.view();
    to.text_duration = from.text_duration.view();
    to.text_channel = from.text_channel.view();
}

// The line masks of the records may run past 32 bits (wideLineMask): the bits the encoder of
// older software numbers 30 and 31 are 32 and 33 in the configurator's numbering. The shared
// dialogs know 32 bits; they see the low ones, and the ones above stay in the records.
constexpr std::uint64_t kDialogBits = 0xFFFFFFFF;

// "0X" with at least eight uppercase digits, e.g. 0x300000001 gives "0X300000001".
std::string maskText(std::uint64_t mask) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0X%08llX", static_cast<unsigned long long>(mask));
    return text.data();
}

template <std::size_t N, std::size_t M>
void showLowBits(const FixedText<N>& record, FixedText<M>& shown) {
    // Masks within 32 bits keep the text already copied. Example: "0X300000001" is shown as
    // "0X00000001".
    const std::uint64_t mask = wideLineMask(record.view());
    if (mask > kDialogBits) {
        shown = maskText(mask & kDialogBits);
    }
}

// `record` as a dialog left it, with the bits above 32 it had `before`.
template <std::size_t N>
void keepHighBits(const FixedText<N>& before, FixedText<N>& record) {
    // When `before` had nothing above 32 bits, the dialog's text stands as it is.
    const std::uint64_t held = wideLineMask(before.view());
    if (held <= kDialogBits) {
        return;
    }
    const std::uint64_t now = (wideLineMask(record.view()) & kDialogBits) | (held & ~kDialogBits);
    // Example: before "0X300000001", left "0X00000001": now equals held, so the old spelling
    // returns. Changed to "0x5", it becomes "0X300000005".
    record = now == held ? before.view() : std::string_view(maskText(now));
}

}  // namespace

int dataSourceOfPort(std::size_t port) {
    // Port index 0 (LAN1) maps to DataSource::LAN1 and the others follow in record order.
    return static_cast<int>(port) + DataSource::LAN1;
}

void toParameters(const LegacyRecords& records, Parameters& params) {
    // Starting from empty Parameters means nothing from an earlier call survives.
    params = Parameters{};
    EncoderSettings& encoder = params.encoder;
    const LegacyStatus& status = records.status;
    const LegacyGeneral& general = records.general;
    encoder.software = general.software.view();
    encoder.Rev = general.rev;
    encoder.line625 = general.line625;
    encoder.dataZeroLevel = general.dataLevelZero ? 1 : 0;
    encoder.insertBlock = general.insertBlock.view();
    encoder.auxLinesField1 = general.auxLinesField1.view();
    encoder.auxLinesField2 = general.auxLinesField2.view();
    encoder.havevideo = general.havevideo;
    const PortRecord& lan1 = records.ports[kLan1];
    encoder.ipnum = lan1.ipnum.view();
    encoder.netmask = lan1.netmask.view();
    encoder.dhcp = lan1.dhcp.view();
    encoder.encType = status.lan ? 1 : 0;
    encoder.isKvx5 = status.encoderType == EncoderModel::KVX5 ? 1 : 0;
    encoder.encoderType = status.identity.view();
    encoder.serialNumber = status.number.view();
    encoder.modulesLoaded = status.loaded.view();
    // The enable bits are written in hexadecimal, like the encoder's own masks.
    encoder.modulesEnabled = hexMask(enabledModules(status));
    encoder.NDBSstreams = status.NDBSstreams;
    encoder.WDBSstreams = status.WDBSstreams;
    encoder.CCstreams = status.CCstreams;
    encoder.JTTXstreams = status.JTTXstreams;
    encoder.WINKstreams = status.WINKstreams;
    encoder.WDBS2streams = status.WDBS2streams;
    encoder.BRDLstreams = status.BRDLstreams;
    encoder.BRIDGEstreams = status.BRIDGEstreams;
    params.programEncType = encoder.encType;

    for (std::size_t port = 0; port < kPortCount; ++port) {
        toStream(records.ports[port], streamSettingsFor(params, dataSourceOfPort(port)));
    }
    // showLowBits runs after the copy; otherwise the copy would put the full wide text back.
    for (const SharedModule& module : kSharedModules) {
        ModuleSettings& settings = *moduleSettingsFor(params, module.kind);
        copyModuleFields(records.module(module.legacy), settings);
        showLowBits(records.module(module.legacy).BERTLinesField1, settings.BERTLinesField1);
        showLowBits(records.module(module.legacy).BERTLinesField2, settings.BERTLinesField2);
    }
    // These come after the assignments above, which copied the full aux masks.
    showLowBits(general.auxLinesField1, encoder.auxLinesField1);
    showLowBits(general.auxLinesField2, encoder.auxLinesField2);
    params.bridge.capturePA = records.bridge.capturePA.view();
    params.bridge.capturemode = records.bridge.captureMode;
}

void fromParameters(const Parameters& params, LegacyRecords& records) {
    // `before` keeps the old masks and spellings; the steps below overwrite them before
    // keepHighBits and keepOrWrite compare.
    const LegacyRecords before = records;
    const EncoderSettings& encoder = params.encoder;
    LegacyGeneral& general = records.general;
    general.line625 = encoder.line625;
    general.dataLevelZero = encoder.dataZeroLevel != 0;
    general.insertBlock = encoder.insertBlock.view();
    general.auxLinesField1 = encoder.auxLinesField1.view();
    general.auxLinesField2 = encoder.auxLinesField2.view();
    // generalUpload's encoderType follows this flag. The identity, counts and module fields of the
    // status are not written back.
    records.status.lan = encoder.encType != 0;
    PortRecord& lan1 = records.ports[kLan1];
    lan1.ipnum = encoder.ipnum.view();
    lan1.netmask = encoder.netmask.view();
    lan1.dhcp = encoder.dhcp.view();

    for (std::size_t port = 0; port < kPortCount; ++port) {
        fromStream(streamSettingsFor(params, dataSourceOfPort(port)), records.ports[port]);
    }
    // Must follow the copies at the top of the function, which replaced the masks with the
    // dialog's text.
    keepHighBits(before.general.auxLinesField1, general.auxLinesField1);
    keepHighBits(before.general.auxLinesField2, general.auxLinesField2);
    for (const SharedModule& module : kSharedModules) {
        ModuleGeneral& record = records.module(module.legacy);
        copyModuleFields(*moduleSettingsFor(params, module.kind), record);
        // Restores high bits after copyModuleFields replaced both BERT masks.
        keepHighBits(before.module(module.legacy).BERTLinesField1, record.BERTLinesField1);
        keepHighBits(before.module(module.legacy).BERTLinesField2, record.BERTLinesField2);
    }
    records.bridge.capturePA = params.bridge.capturePA.view();
    records.bridge.captureMode = params.bridge.capturemode;
}

}  // namespace kvx::legacy
