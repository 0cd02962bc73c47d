/*
 * Builds the transmissions the legacy configurator sends: each record upload is an opening line,
 * key=value lines, each followed by a pause, and a line that leaves the record. saveJob and
 * factoryResetJob build their uploads from a copy of the records put into the encoder's line
 * numbering, and send only the records the retrieval report says came whole. For software
 * revisions below "J", line masks move two bit places between the two numberings (times 4 up,
 * divided by 4 down). closingSequence gives the exit commands; saveJob cuts them into the apply
 * step, the keeping command and the leaving "*". lineMaskBeyondEncoder checks the same converted
 * copy, so its 32-bit limit is in the encoder's numbering.
 */
#include "legacy/legacy_uploads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/conversions.h"

namespace kvx::legacy {

namespace {

// The encoder needs this long after every opening and parameter line.
constexpr std::uint32_t kLineWaitMs = 200;
// The general record: a pause before the bare line that ends it and after it.
constexpr std::uint32_t kGeneralEndWaitMs = 500;
// A module takes a second to apply its general parameters before it is left.
constexpr std::uint32_t kModuleLeaveWaitMs = 1000;
// Closing: the encoder applies the changes, then stores them in its flash memory.
constexpr std::uint32_t kApplyWaitMs = 2000;
// A permanent save waits for this twice after "$" (once after the command, once as an empty step):
// 20 s before "*".
constexpr std::uint32_t kStoreWaitMs = 10000;

// Parameter lines end LF CR, and so does the bare line that ends a record on the serial line.
constexpr std::string_view kLineEnd = "\n\r";
// A port with this stream type is treated as running no stream and is sent with stream type 0.
constexpr std::uint32_t kCaptionOutputPort = 0x37;

// The caption module of software part 981 takes its text strings only from revision "E" on.
constexpr std::string_view kShortCaptionPart = "981";
// Revisions are compared as single characters: 'D' < 'E', so revision D of a 981 part gets no text
// strings.
constexpr char kCaptionTextRevision = 'E';
// Revisions below this ('A' to 'I') number line-mask bits two places lower; see numbersLinesLower.
constexpr char kLineNumberingRevision = 'J';

// The order of the module uploads; NDBS goes for the bridge as well.
constexpr std::array<LegacyModule, 8> kModuleOrder{
    LegacyModule::NDBS, LegacyModule::JTTX,  LegacyModule::UIP,  LegacyModule::CAP,
    LegacyModule::WDBS, LegacyModule::WDBS2, LegacyModule::BRDL, LegacyModule::WINK,
};

// The modules whose BERT lines the encoder numbers like its auxiliary lines.
constexpr std::array<LegacyModule, 5> kBertLineModules{LegacyModule::NDBS, LegacyModule::WDBS,
                                                       LegacyModule::WDBS2, LegacyModule::WINK,
                                                       LegacyModule::BRDL};

// Uppercase and at least four digits, e.g. 0x37 gives "0x0037". A 32-bit value needs at most 11
// characters with the terminator, which fits the buffer.
std::string hex4(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", static_cast<unsigned>(value));
    return text.data();
}

// Lowercase with a leading space, so bytes strung together read e.g. " 0x55 0x0a".
std::string hexByte(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), " 0x%02x", static_cast<unsigned>(value));
    return text.data();
}

// "0X%08lX", with as many more digits as a mask wider than 32 bits needs.
std::string maskText(std::uint64_t mask) {
    // "0X" and up to 16 digits plus the terminator is 19 characters, so any 64-bit mask fits in
    // 24.
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0X%08llX", static_cast<unsigned long long>(mask));
    return text.data();
}

// A mask above this in the encoder's numbering needs more than 32 bits, more than the encoder can
// hold.
constexpr std::uint64_t kEncoderMaskLimit = 0xFFFFFFFF;

// One key=value line and the encoder's pause after it.
void addLine(Transmission& upload, std::string_view key, std::string_view value) {
    // The key carries its own "=": "line625=" with "1" sends "line625=1\n\r" and then waits 200
    // ms.
    upload.add(std::string(key) + std::string(value) + std::string(kLineEnd), kLineWaitMs);
}

// Over TCP the record is left with "EXIT" and no line end; on the serial line with a bare LF CR.
// Neither has a wait after it.
void addLeavingLine(Transmission& upload, TransportKind transport) {
    upload.add(transport == TransportKind::Tcp ? "EXIT" : std::string(kLineEnd));
}

bool sendsCaptionTexts(const LegacyGeneral& general) {
    // False only when both hold: the revision is below 'E' and the software names part 981.
    // Revision 'E', or any other software, gets the texts.
    return !(general.rev < kCaptionTextRevision && general.software.contains(kShortCaptionPart));
}

// A line mask moved between the two numberings; an empty mask stays empty.
template <std::size_t N, typename Convert>
void convertMask(FixedText<N>& mask, Convert convert) {
    // Without this check an empty mask would come back as "0X00000000".
    if (!mask.empty()) {
        mask = maskText(convert(wideLineMask(mask.view())));
    }
}

// Calls `each(name, mask)` with every line mask the two numberings apply to.
template <typename Records, typename Each>
void forEachLineMask(Records& records, Each each) {
    // The names are only used in lineMaskBeyondEncoder's message. The template takes both const
    // and mutable records.
    each("auxLinesField1 of the general parameters", records.general.auxLinesField1);
    each("auxLinesField2 of the general parameters", records.general.auxLinesField2);
    for (const LegacyModule kind : kBertLineModules) {
        // The module's keyword names it in the message, e.g. "BERTLinesField1 of NDBS".
        const std::string_view keyword = moduleGenerals[*moduleGeneralIndex(kind)].keyword;
        auto& module = records.module(kind);
        each("BERTLinesField1 of " + std::string(keyword), module.BERTLinesField1);
        each("BERTLinesField2 of " + std::string(keyword), module.BERTLinesField2);
    }
}

// Applies `convert` to every non-empty mask and ignores the names.
template <typename Convert>
void convertLineMasks(LegacyRecords& records, Convert convert) {
    forEachLineMask(records,
                    [&convert](const std::string&, auto& mask) { convertMask(mask, convert); });
}

// The general parameters, the enabled modules and the bridge, from records in the encoder's
// numbering; each only when it came whole in this run.
std::vector<Transmission> recordUploads(const LegacyRecords& records, const JobContext& context) {
    // `flush` views the string held in `context`, so it stays valid while the uploads are built.
    const RetrievalReport& retrieval = context.retrieval;
    std::optional<std::string_view> flush;
    if (context.flush) {
        flush = *context.flush;
    }
    std::vector<Transmission> job;
    // KVX3 goes first, then the modules in kModuleOrder, then the bridge. Each is sent only when
    // it came whole.
    if (retrieval.received("KVX3")) {
        job.push_back(generalUpload(records, context.transport));
    }
    const std::uint32_t enabled = enabledModules(records.status);
    for (const LegacyModule module : kModuleOrder) {
        const std::string_view keyword = moduleGenerals[*moduleGeneralIndex(module)].keyword;
        // A module needs both its enable bit (NDBS also goes for the bridge bit) and a whole
        // answer.
        if ((enabled & generalEnableBits(module)) != 0 && retrieval.received(keyword)) {
            job.push_back(moduleGeneralUpload(records, module, context.transport, flush));
        }
    }
    if ((enabled & legacyBit(LegacyModule::NABRIDGE)) != 0 && retrieval.received("NABRIDGE")) {
        job.push_back(bridgeUpload(records.bridge));
    }
    return job;
}

}  // namespace

// Its pauses after encoderType are 200 + 500 + 500 ms before the leaving line.
Transmission generalUpload(const LegacyRecords& records, TransportKind transport) {
    const LegacyGeneral& general = records.general;
    Transmission upload{"KVX3", {}};
    upload.add("^KVX3\r\n", kLineWaitMs);
    addLine(upload, "line625=", std::to_string(general.line625));
    addLine(upload, "insertBlock=", general.insertBlock.view());
    addLine(upload, "auxLinesField1=", general.auxLinesField1.view());
    addLine(upload, "auxLinesField2=", general.auxLinesField2.view());
    // An empty step sends nothing; it only adds another 200 ms before encoderType.
    upload.add("", kLineWaitMs);
    addLine(upload, "encoderType=", records.status.lan ? "LAN" : "SERIAL");
    upload.add("", kGeneralEndWaitMs);
    // The bare LF CR ends the general record, with 500 ms before and after it.
    upload.add(std::string(kLineEnd), kGeneralEndWaitMs);
    addLeavingLine(upload, transport);
    return upload;
}

// The key names depend on the module: UIP uses WST-prefixed keys, NDBS uses "waveform=" and the
// others "waveName=".
Transmission moduleGeneralUpload(const LegacyRecords& records, LegacyModule kind,
                                 TransportKind transport, std::optional<std::string_view> flush) {
    const std::string_view keyword = moduleGenerals[*moduleGeneralIndex(kind)].keyword;
    const ModuleGeneral& module = records.module(kind);
    const bool uip = kind == LegacyModule::UIP;
    Transmission upload{std::string(keyword), {}};
    upload.add("^" + std::string(keyword) + "\r\n", kLineWaitMs);
    addLine(upload, uip ? "WSTstart=" : "startTime=", module.startTime.view());
    std::string_view waveKey = "waveName=";
    if (kind == LegacyModule::NDBS) {
        waveKey = "waveform=";
    } else if (uip) {
        waveKey = "WSTwaveName=";
    }
    addLine(upload, waveKey, module.waveform.view());
    addLine(upload, uip ? "WSTamplitude=" : "amplitude=", module.amplitude.view());
    // These are the same five modules as kBertLineModules, whose masks the numbering conversion
    // touches.
    switch (kind) {
        case LegacyModule::NDBS:
        case LegacyModule::BRDL:
        case LegacyModule::WINK:
        case LegacyModule::WDBS:
        case LegacyModule::WDBS2:
            addLine(upload, "BERTLinesField1=", module.BERTLinesField1.view());
            addLine(upload, "BERTLinesField2=", module.BERTLinesField2.view());
            addLine(upload, "BERTframes=", module.BERTFrames.view());
            break;
        default:
            break;
    }
    if (kind == LegacyModule::BRDL) {
        addLine(upload, "networkID=", module.networkID.view());
    }
    if (kind == LegacyModule::CAP) {
        // A setting the operator never made stays the encoder's.
        addLine(upload, "flushbytes=", flush.value_or(module.flushbytes.view()));
        addLine(upload, "decodeLine=", module.decodeLine.view());
        addLine(upload, "outPort=", module.outPort.view());
        addLine(upload, "outField=", module.outField.view());
        addLine(upload, "mode=", module.mode.view());
        // Older 981 caption parts get none of the seven text keys.
        if (sendsCaptionTexts(records.general)) {
            addLine(upload, "text_str1=", module.text_str1.view());
            addLine(upload, "text_str2=", module.text_str2.view());
            addLine(upload, "text_str3=", module.text_str3.view());
            addLine(upload, "text_str4=", module.text_str4.view());
            addLine(upload, "text_interval=", module.text_interval.view());
            addLine(upload, "text_duration=", module.text_duration.view());
            addLine(upload, "text_channel=", module.text_channel.view());
        }
    }
    // The module needs 1000 ms before it is left.
    upload.add("", kModuleLeaveWaitMs);
    addLeavingLine(upload, transport);
    return upload;
}

// Leaves with a bare LF CR whatever the transport, and has no wait after that last line.
Transmission bridgeUpload(const BridgeRecord& bridge) {
    Transmission upload{"NABRIDGE", {}};
    // The leading CR comes before the "^NABRIDGE" opening.
    upload.add("\r^NABRIDGE\r\n", kLineWaitMs);
    addLine(upload, "capturePA=", bridge.capturePA.view());
    addLine(upload, "captureMode=", std::to_string(bridge.captureMode));
    upload.add(std::string(kLineEnd));
    return upload;
}

Transmission portUpload(const PortRecord& port, std::size_t index, TransportKind transport) {
    const std::string_view name = portNames[index];
    Transmission upload{std::string(name), {}};
    upload.add("%" + std::string(name) + "\r\n", kLineWaitMs);
    // Only ports up to LAN8 are sent an address.
    if (index <= kLan8) {
        addLine(upload, "comAddr=", hex4(port.comAddr));
    }
    // Example: stream type 0x37 gives "streamType=0x0000" and none of the stream lines that
    // follow.
    const bool streamRuns = port.streamType != 0 && port.streamType != kCaptionOutputPort;
    addLine(upload,
            "streamType=", hex4(port.streamType == kCaptionOutputPort ? 0 : port.streamType));
    // LAN1's network settings go whether or not a stream runs on it.
    if (index == kLan1) {
        addLine(upload, "ipnum=", port.ipnum.view());
        addLine(upload, "netmask=", port.netmask.view());
        addLine(upload, "dhcp=", port.dhcp.view());
    }
    if (streamRuns) {
        addLine(upload, "mode=", port.mode.view());
        addLine(upload, "priority=", std::to_string(port.priority));
        addLine(upload, "waveform=", port.waveform.view());
        addLine(upload, "amplitude=", port.amplitude.view());
        addLine(upload, "start=", port.start.view());
        addLine(upload, "linelength=", std::to_string(port.lineLength));
        addLine(upload, "headerSize=", std::to_string(port.headerSize));
        std::string header;
        // The loop is bounded by both headerBytes and the array size, so a count larger than the
        // array sends only what the array holds.
        for (std::size_t i = 0; i < port.headerBytes && i < port.header.size(); ++i) {
            header += hexByte(port.header[i]);
        }
        addLine(upload, "header=", header);
        addLine(upload, "dataChannel=", port.dataChannel.view());
        addLine(upload, "group=", std::to_string(port.group));
        addLine(upload, "kelvrafec=", std::to_string(port.kelvrafec));
        // The start time goes once more, after the packet settings.
        addLine(upload, "start=", port.start.view());
        addLine(upload, "field1Lines=", port.field1Lines.view());
        addLine(upload, "field2Lines=", port.field2Lines.view());
        addLine(upload, "frames=", port.frames.view());
        // Only ports PORTA through TTX645 get serial settings.
        if (index >= kPortA && index <= kTtx645) {
            addLine(upload, "baud=", port.baud.view());
            addLine(upload, "parity=", port.parity.view());
            addLine(upload, "stopBits=", port.stopBits.view());
            addLine(upload, "wordSize=", port.wordSize.view());
            addLine(upload, "rxFlowCntl=", port.rxFlowCntl.view());
            addLine(upload, "txFlowCntl=", port.txFlowCntl.view());
        }
    }
    // 200 ms pause before the record is left.
    upload.add("", kLineWaitMs);
    addLeavingLine(upload, transport);
    return upload;
}

// ">" applies the changes (2 s wait), "$" stores them (10 s, then an empty 10 s step), "*" leaves.
// LoseChanges, and any value outside the three, reaches the bare "*" after the switch.
Transmission closingSequence(ExitCommand command) {
    switch (command) {
        case ExitCommand::SavePermanently: {
            Transmission closing{"Save permanently", {}};
            // add returns the transmission itself, so the steps chain in sending order.
            closing.add(">\n\r", kApplyWaitMs)
                .add("$\n\r", kStoreWaitMs)
                .add("", kStoreWaitMs)
                .add("*\n\r");
            return closing;
        }
        case ExitCommand::SaveTemporarily: {
            Transmission closing{"Save temporarily", {}};
            closing.add(">\n\r", kApplyWaitMs).add("*\n\r");
            return closing;
        }
        case ExitCommand::LoseChanges:
            break;
    }
    Transmission closing{"Lose changes", {}};
    closing.add("*\n\r");
    return closing;
}

bool numbersLinesLower(const LegacyGeneral& general) {
    // Example: revision 'I' < 'J', so it numbers lower; 'J' and later do not.
    return general.rev < kLineNumberingRevision;
}

void convertLineMasksUp(LegacyRecords& records) {
    if (numbersLinesLower(records.general)) {
        convertLineMasks(records, [](std::uint64_t mask) {
            // Saturates instead of overflowing. Example: encoder bits 30 and 31 (0xC0000000)
            // become 0x300000000, written "0X300000000".
            return mask > (UINT64_MAX >> 2) ? UINT64_MAX : mask * 4;
        });
    }
}

LegacyRecords inEncoderNumbering(const LegacyRecords& records) {
    LegacyRecords sent = records;
    if (numbersLinesLower(records.general)) {
        // Example: 0X300000000 / 4 = 0xC0000000. Configurator bits 0 and 1 have no place in the
        // encoder's numbering and are dropped.
        convertLineMasks(sent, [](std::uint64_t mask) { return mask / 4; });
    }
    return sent;
}

std::optional<std::string> lineMaskBeyondEncoder(const LegacyRecords& records) {
    // Only the first mask found is reported. Its value is as sent, so on a lower-numbering encoder
    // 0X400000000 is reported as 0X100000000.
    std::optional<std::string> beyond;
    const LegacyRecords sent = inEncoderNumbering(records);
    forEachLineMask(sent, [&beyond](const std::string& name, const auto& mask) {
        if (!beyond && wideLineMask(mask.view()) > kEncoderMaskLimit) {
            beyond = name + ": " + mask.str();
        }
    });
    return beyond;
}

SaveJob saveJob(const LegacyRecords& records, SaveMode mode, const JobContext& context) {
    // Every upload comes from the converted copy; the caller's records keep the configurator's
    // numbering.
    const LegacyRecords sent = inEncoderNumbering(records);
    SaveJob job;
    job.uploads = recordUploads(sent, context);
    // Port records follow the other uploads in index order, each only when it came whole.
    for (std::size_t index = 0; index < kPortCount; ++index) {
        if (context.retrieval.received(portNames[index])) {
            job.uploads.push_back(portUpload(sent.ports[index], index, context.transport));
        }
    }
    const bool permanently = mode == SaveMode::Permanently;
    const Transmission closing =
        closingSequence(permanently ? ExitCommand::SavePermanently : ExitCommand::SaveTemporarily);
    const std::string_view keepCommand = permanently ? "$\n\r" : ">\n\r";
    // Permanent: "$" is the second step, so ">" goes as one more upload, and keep holds "$" with
    // the empty 10 s step. Temporary: ">" is the first step, so keep holds ">" alone.
    const auto keep = std::find_if(closing.steps.begin(), closing.steps.end(),
                                   [&](const Step& step) { return step.text == keepCommand; });
    // "*" is searched from the keeping command on, so leave always follows keep.
    const auto leave = std::find_if(keep, closing.steps.end(),
                                    [](const Step& step) { return step.text == "*\n\r"; });
    // This keeps an empty transmission out of the uploads when the keeping command opens the
    // sequence.
    if (keep != closing.steps.begin()) {
        job.uploads.push_back({closing.name, {closing.steps.begin(), keep}});
    }
    job.keep = {closing.name, {keep, leave}};
    job.leave = {closing.name, {leave, closing.steps.end()}};
    return job;
}

std::vector<Transmission> factoryResetJob(const LegacyRecords& records, const JobContext& context) {
    // No port records and no closing sequence, so the connection stays open.
    return recordUploads(inEncoderNumbering(records), context);
}

void resetToFactoryValues(LegacyRecords& records) {
    for (PortRecord& port : records.ports) {
        // With stream type 0, no port runs a stream.
        port.streamType = 0;
    }
    for (ModuleGeneral& module : records.modules) {
        // These are non-empty, so on a lower-numbering encoder inEncoderNumbering rewrites them as
        // "0X00000000".
        module.BERTLinesField1 = "0x00";
        module.BERTLinesField2 = "0x00";
        module.BERTFrames = "0x3FFFFFFF";
        // The nominal values are the ones the encoder reported; they become the current amplitude
        // and start.
        module.amplitude = module.nominalAmplitude.view();
        module.startTime = module.nominalStart.view();
    }
    records.module(LegacyModule::CAP).mode = "transparent";
}

}  // namespace kvx::legacy
