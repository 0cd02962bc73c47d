/*
 * Checks that the two built-in simulator profiles load, serialize back to the same text, and
 * answer the way the configurator expects. Each profile is parsed into an EncoderState, and its
 * blocks are rendered as TCP answers. Those answers are then fed through the configurator's
 * parsers (retrieve, moduleOf) or through a copy of the LAN dispatch rows. The checks cover answer
 * size, keyword routing, which blocks exist, how lines are shared out and start-time limits. Every
 * test loops over both profile names.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/block_parser.h"
#include "protocol/conversions.h"
#include "protocol/records.h"
#include "sim/encoder_protocol.h"
#include "sim/encoder_state.h"

namespace kvx::sim {
namespace {

// The names that every per-profile test loops over; NamesTheTwoProfiles checks that each resolves
// and that near-misses such as "kvx5" do not.
constexpr std::string_view kProfileNames[] = {"kvx5-lan", "kvx3-serial"};

// The configurator's receive buffer holds 1999 characters of one answer.
constexpr std::size_t kReceiveBufferSize = 1999;

// A missing profile or a parse error is recorded as a non-fatal failure, not an abort. value_or
// avoids dereferencing an empty optional, and the empty EncoderState fallback lets the rest of the
// test run and report its own failures.
EncoderState loadBuiltin(std::string_view name) {
    const std::optional<std::string_view> text = builtinProfile(name);
    EXPECT_TRUE(text.has_value()) << name;
    std::string error;
    std::optional<EncoderState> state = EncoderState::parse(text.value_or(""), error);
    EXPECT_TRUE(state.has_value()) << name << ": " << error;
    return state ? std::move(*state) : EncoderState{};
}

// The answer as the encoder sends it over TCP, where the Static block is asked for as "STATIC".
std::string tcpAnswer(const Block& block) {
    // The Static block is requested as "STATIC", so its answer is rendered under that name; every
    // other block is rendered under its own name.
    return block.answer(block.name() == "Static" ? "STATIC" : block.name());
}

// A missing block fails the test and yields an empty answer, so the parsers downstream still run
// on something.
std::string answerOf(const EncoderState& state, std::string_view name) {
    const Block* block = state.find(name);
    EXPECT_NE(block, nullptr) << name;
    return block != nullptr ? tcpAnswer(*block) : std::string();
}

// Plain substring search, so a keyword matches anywhere in an answer, including inside a longer
// word.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The rows in which the configurator's LAN retrieval looks for block keywords in an answer; the
// first row whose keyword the answer contains takes it.
struct DispatchRow {
    // Text searched for in the answer, and the block name the answer is credited to.
    std::string_view keyword;
    std::string_view block;
};
// Order decides: the first row whose keyword appears wins. An answer holding both "CAP" and "LAN1"
// goes to CAP. An answer holding "WDBS2" reaches the WDBS2 row before the WDBS row.
constexpr DispatchRow kDispatchRows[] = {
    {"CAP", "CAP"},     {"STATIC", "Static"}, {"LAN1", "LAN1"},   {"LAN2", "LAN2"},
    {"LAN3", "LAN3"},   {"LAN4", "LAN4"},     {"LAN5", "LAN5"},   {"LAN6", "LAN6"},
    {"LAN7", "LAN7"},   {"LAN8", "LAN8"},     {"BTEST", "BTEST"}, {"NDBS", "NDBS"},
    {"WDBS2", "WDBS2"}, {"WDBS", "WDBS"},     {"JTTX", "JTTX"},   {"VITC", "VITC"},
    {"UNI", "UNI"},     {"WINK", "WINK"},     {"KVX", "KVX"},
};

// Every module row is taken as open, as before the Static block has arrived.
std::string_view dispatchedBlock(std::string_view answer) {
    // Scans the rows in table order and returns at the first accepted match.
    for (const DispatchRow& row : kDispatchRows) {
        if (!contains(answer, row.keyword)) {
            continue;
        }
        // "WDBS" is a substring of "WDBS2", so the WDBS row refuses any answer that also holds
        // "WDBS2".
        if (row.keyword == "WDBS" && contains(answer, "WDBS2")) {
            continue;
        }
        // An answer containing "Kelvra" is never given to KVX; the LAN retrieval test checks that
        // only the Static answer may contain that word.
        if (row.keyword == "KVX" && contains(answer, "Kelvra")) {
            continue;
        }
        return row.block;
    }
    // No row matched. This is the expected result for the blocks that are requested after the
    // table.
    return "";
}

// Blocks that the LAN retrieval's request table leaves out and that it asks for after it.
bool askedAfterTheTable(std::string_view name) {
    // A block in this list must dispatch to "", because no table row carries its keyword.
    for (std::string_view later :
         {"NABRIDGE", "BRDL", "PORTA", "PORTB", "PORTC", "MODEM", "TTX645"}) {
        if (name == later) {
            return true;
        }
    }
    return false;
}

// The keys of a data-source block.
constexpr std::string_view kStreamKeys[] = {
    "flowCntrl=",  "LANport=",   "byteSync=",    "echo=",        "field_marked=", "packetAddress=",
    "dataPacing=", "wordSize=",  "stopBits=",    "streamType=",  "priority=",     "amplitude=",
    "frames=",     "pmag=",      "dataChannel=", "auxAddress=",  "field1Lines=",  "field2Lines=",
    "group=",      "kelvraFEC=", "padding=",     "mode=",        "parity=",       "baud=",
    "waveform=",   "startTime=", "fixedBytes=",  "fixedHeader=", "protocol=",
};

// Module kinds the main window shows on a data source.
bool shownOn(int source, std::uint32_t streamType) {
    // streamType is compared both as a ModuleKind and through moduleKindIndex, which returns
    // nothing for an unknown value.
    const auto kind = static_cast<ModuleKind>(streamType);
    // BTEST offers only these four kinds.
    if (source == DataSource::BTEST) {
        return kind == ModuleKind::NDBS || kind == ModuleKind::WDBS || kind == ModuleKind::WDBS2 ||
               kind == ModuleKind::UNI;
    }
    // The LAN and port checks rely on LAN1..LAN8 and PORTA..MODEM being contiguous ranges of
    // DataSource. LANs take any known kind except NABRIDGE and BRDL.
    if (source >= DataSource::LAN1 && source <= DataSource::LAN8) {
        return moduleKindIndex(streamType).has_value() && kind != ModuleKind::NABRIDGE &&
               kind != ModuleKind::BRDL;
    }
    // Ports take any known kind except NABRIDGE, so BRDL is allowed here but not on a LAN.
    if (source >= DataSource::PORTA && source <= DataSource::MODEM) {
        return moduleKindIndex(streamType).has_value() && kind != ModuleKind::NABRIDGE;
    }
    // Any other source, such as TTX645, shows no module.
    return false;
}

// Everything the configurator would retrieve, parsed with its own parsers.
struct Retrieved {
    EncoderSettings encoder;
    int programEncType = 0;
    // Indexed by DataSource value; only entries from LAN1 up are filled.
    std::array<StreamSettings, DataSource::kCount> streams{};
    UniversalWaveformTable universal;
};

// Static and KVX are parsed into the same EncoderSettings, then every data-source block from LAN1
// to the last source. UNI is parsed only if present, because its block exists only when the module
// is enabled (checked by HoldEveryBlockTheConfiguratorAsksFor).
Retrieved retrieve(const EncoderState& state) {
    Retrieved r;
    parseStaticBlock(answerOf(state, "Static"), r.encoder);
    parseGeneralBlock(answerOf(state, "KVX"), r.encoder, r.programEncType);
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        parseDataSourceBlock(answerOf(state, dataSources[source].blockKeyword), r.streams[source]);
    }
    if (state.find("UNI") != nullptr) {
        parseUniversalBlock(answerOf(state, "UNI"), r.universal);
    }
    return r;
}

// Caption repeats and the V-chip value are parsed and then dropped; only the module settings are
// returned.
ModuleSettings moduleOf(const EncoderState& state, std::string_view name) {
    ModuleSettings module;
    CaptionRepeatIntervals repeats;
    std::optional<std::uint32_t> vchip;
    parseModuleBlock(answerOf(state, name), module, repeats, vchip);
    return module;
}

// Sources with a non-zero streamType, in DataSource order; the profile tests compare this list
// exactly.
std::vector<int> sourcesWithStreams(const Retrieved& r) {
    std::vector<int> sources;
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        if (r.streams[source].streamType != 0) {
            sources.push_back(source);
        }
    }
    return sources;
}

TEST(BuiltinProfiles, NamesTheTwoProfiles) {
    EXPECT_EQ(kDefaultProfileName, "kvx5-lan");
    for (std::string_view name : kProfileNames) {
        EXPECT_TRUE(builtinProfile(name).has_value()) << name;
    }
    EXPECT_EQ(builtinProfile("kvx5"), std::nullopt);
    EXPECT_EQ(builtinProfile(""), std::nullopt);
}

// A serialize round trip must reproduce the stored profile text byte for byte.
TEST(BuiltinProfiles, ReadBackAsTheSameText) {
    for (std::string_view name : kProfileNames) {
        EXPECT_EQ(loadBuiltin(name).serialize(), *builtinProfile(name)) << name;
    }
}

// Strict less-than, so an answer may be at most 1998 characters.
TEST(BuiltinProfiles, EveryAnswerFitsTheReceiveBuffer) {
    for (std::string_view name : kProfileNames) {
        const EncoderState state = loadBuiltin(name);
        for (const Block& block : state.blocks()) {
            EXPECT_LT(tcpAnswer(block).size(), kReceiveBufferSize) << name << " " << block.name();
        }
    }
}

// The session is opened with "Setup" before any block is requested; its answers are ignored.
TEST(BuiltinProfiles, LanRetrievalTakesEveryAnswerForItsOwnBlock) {
    for (std::string_view name : kProfileNames) {
        EncoderMemory memory(loadBuiltin(name), std::nullopt);
        EncoderProtocol lan(Channel::FeedbackPort, memory, {});
        lan.receive("Setup\r\n");
        for (const Block& block : memory.working().blocks()) {
            const std::string asked = block.name() == "Static" ? "STATIC" : block.name();
            std::string answer;
            // A request is the block name, a "*" line and "End" plus the name, each ending in
            // CRLF. The answers are joined and must equal the rendered block.
            for (const Answer& a : lan.receive(asked + "\r\n*\r\nEnd" + asked + "\r\n")) {
                answer += a.text;
            }
            EXPECT_EQ(answer, tcpAnswer(block)) << name;
            // Any answer other than Static's must not mention "Kelvra"; otherwise the dispatch
            // above would refuse it for KVX.
            if (block.name() != "Static") {
                EXPECT_FALSE(contains(answer, "Kelvra")) << name << " " << block.name();
            }
            // The blocks asked for after the table hold no keyword of another block, so that
            // the one of their own name takes them.
            const std::string expected = askedAfterTheTable(block.name()) ? "" : block.name();
            EXPECT_EQ(dispatchedBlock(answer), expected) << name << ":\n" << answer;
            // Every answer names what was asked for, so the right dispatch row can find it.
            EXPECT_TRUE(contains(answer, asked)) << name << ":\n" << answer;
        }
    }
}

// No unknown module bits may be set, and a module block exists exactly when its bit is set. Every
// data-source block must carry all 29 stream keys.
TEST(BuiltinProfiles, HoldEveryBlockTheConfiguratorAsksFor) {
    for (std::string_view name : kProfileNames) {
        const EncoderState state = loadBuiltin(name);
        const std::uint32_t mask = state.modulesEnabled();
        EXPECT_EQ(mask & kUnknownModuleBits, 0u) << name;
        for (const ModuleKindInfo& info : moduleKinds) {
            const bool enabled = (mask & moduleBit(info.kind)) != 0;
            EXPECT_EQ(state.find(info.blockKeyword) != nullptr, enabled)
                << name << " " << info.blockKeyword;
        }
        for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
            const std::string answer = answerOf(state, dataSources[source].blockKeyword);
            for (std::string_view key : kStreamKeys) {
                EXPECT_TRUE(findValue(answer, key).has_value())
                    << name << " " << dataSources[source].blockKeyword << " " << key;
            }
        }
    }
}

TEST(BuiltinProfiles, StreamsFitTheEncoderTheyRunOn) {
    for (std::string_view name : kProfileNames) {
        const EncoderState state = loadBuiltin(name);
        const Retrieved r = retrieve(state);
        const std::uint32_t mask = modulesEnabledMask(r.encoder);
        // Must follow moduleKinds order, because used[] is indexed by moduleKindIndex and the two
        // arrays are compared position by position.
        const int streamCounts[] = {
            r.encoder.NDBSstreams, r.encoder.BRIDGEstreams, r.encoder.JTTXstreams,
            r.encoder.CCstreams,   r.encoder.WDBSstreams,   r.encoder.BRDLstreams,
            r.encoder.WINKstreams, r.encoder.WDBS2streams,  r.encoder.UNIstreams,
            r.encoder.VITCstreams};  // in moduleKinds order
        std::array<int, moduleKinds.size()> used{};
        std::uint32_t field1 = 0;
        std::uint32_t field2 = 0;
        for (int source : sourcesWithStreams(r)) {
            const StreamSettings& stream = r.streams[source];
            const std::string_view where = dataSources[source].blockKeyword;
            EXPECT_TRUE(shownOn(source, stream.streamType)) << name << " " << where;
            EXPECT_NE(mask & stream.streamType, 0u) << name << " " << where;
            if (const auto kind = moduleKindIndex(stream.streamType)) {
                ++used[*kind];
            }
            EXPECT_EQ(stream.frames, "0x3FFFFFFF") << name << " " << where;
            EXPECT_GE(stream.priority, 0);
            EXPECT_LE(stream.priority, 9);
            // No two streams share a line, and every line lies in the window the editors offer
            // (bits 2-17; 0-17 in 625-line mode).
            const std::uint32_t lines1 = LineMask::fromText(stream.field1Lines.view()).bits();
            const std::uint32_t lines2 = LineMask::fromText(stream.field2Lines.view()).bits();
            // 0x3FFFC is bits 2-17 and 0x3FFFF is bits 0-17. For example, bit 1 fails only in
            // 525-line mode, and bit 18 (0x40000) fails in both modes.
            const std::uint32_t window = r.encoder.line625 != 0 ? 0x3FFFF : 0x3FFFC;
            EXPECT_EQ(lines1 & field1, 0u) << name << " " << where;
            EXPECT_EQ(lines2 & field2, 0u) << name << " " << where;
            EXPECT_EQ((lines1 | lines2) & ~window, 0u) << name << " " << where;
            // Lines gathered from earlier streams; each later stream is checked against them for
            // overlap.
            field1 |= lines1;
            field2 |= lines2;
            // The main window copies the module's waveform into its streams.
            if (stream.streamType != moduleBit(ModuleKind::UNI)) {
                const ModuleSettings module =
                    moduleOf(state, moduleKinds[*moduleKindIndex(stream.streamType)].blockKeyword);
                EXPECT_EQ(stream.amplitude, module.amplitude) << name << " " << where;
                EXPECT_EQ(stream.startTime, module.startTime) << name << " " << where;
            }
        }
        // No module may run more streams than the encoder's count for it allows.
        for (std::size_t i = 0; i < moduleKinds.size(); ++i) {
            EXPECT_LE(used[i], streamCounts[i]) << name << " " << moduleKinds[i].blockKeyword;
        }
        if ((mask & moduleBit(ModuleKind::VITC)) != 0) {
            const ModuleSettings vitc = moduleOf(state, "VITC");
            if (vitc.vitc_enabled == 1) {
                // line1 and line2 are bit positions in the field-1 mask. For example, line1 = 4
                // means bit 0x10 must be free of all streams.
                EXPECT_EQ(field1 & ((1u << vitc.line1) | (1u << vitc.line2)), 0u) << name;
            }
        }
    }
}

TEST(BuiltinProfiles, ModuleStartTimesLieWithinTheirLimits) {
    for (std::string_view name : kProfileNames) {
        const EncoderState state = loadBuiltin(name);
        for (std::string_view module :
             {"NDBS", "WDBS", "WDBS2", "WINK", "BRDL", "JTTX", "CAP", "VITC"}) {
            if (state.find(module) == nullptr) {
                continue;
            }
            const ModuleSettings m = moduleOf(state, module);
            // Limits are parsed with parseBase0 and compared as numbers. The start must lie within
            // both the 525-line limits and the 625-line limits, and the minimum, nominal and
            // maximum must be in order.
            const std::uint32_t start = parseBase0(m.startTime.view());
            EXPECT_LE(parseBase0(m.minStart.view()), parseBase0(m.nominalStart.view()));
            EXPECT_LE(parseBase0(m.nominalStart.view()), parseBase0(m.maxStart.view()));
            EXPECT_LE(parseBase0(m.minStart.view()), start) << name << " " << module;
            EXPECT_LE(start, parseBase0(m.maxStart.view())) << name << " " << module;
            EXPECT_LE(parseBase0(m.minStart625.view()), start) << name << " " << module;
            EXPECT_LE(start, parseBase0(m.maxStart625.view())) << name << " " << module;
            // A zero amplitude or an empty actual nominal start counts as an unfilled module.
            EXPECT_NE(parseBase0(m.amplitude.view()), 0u) << name << " " << module;
            EXPECT_FALSE(m.actualNominalStart.empty()) << name << " " << module;
        }
    }
}

TEST(BuiltinProfiles, Kvx5LanIsALanEncoderWithEveryModule) {
    const EncoderState state = loadBuiltin("kvx5-lan");
    const Retrieved r = retrieve(state);
    const EncoderSettings& e = r.encoder;

    EXPECT_TRUE(e.software.contains("47-319")) << e.software.view();
    EXPECT_EQ(e.Rev, 'M');
    EXPECT_EQ(e.isKvx5, 1);
    EXPECT_TRUE(e.encoderType.view().starts_with("KVX5")) << e.encoderType.view();
    EXPECT_FALSE(e.serialNumber.empty());
    EXPECT_FALSE(e.serialNumber.contains("65535"));
    // 0x0DFD is the full module mask this profile enables; every module's stream count must also
    // be positive.
    EXPECT_EQ(modulesEnabledMask(e), 0x0DFDu);
    for (int count :
         {e.NDBSstreams, e.WDBSstreams, e.CCstreams, e.JTTXstreams, e.WINKstreams, e.WDBS2streams,
          e.BRDLstreams, e.UNIstreams, e.VITCstreams, e.BRIDGEstreams}) {
        EXPECT_GT(count, 0);
    }
    EXPECT_EQ(e.encType, 1);
    EXPECT_EQ(r.programEncType, 1);
    EXPECT_EQ(e.line625, 0);
    EXPECT_EQ(e.dataZeroLevel, 1);
    EXPECT_EQ(e.havevideo, 1);
    EXPECT_EQ(e.insertBlock, "0x00");
    EXPECT_EQ(e.dhcp, "OFF");
    EXPECT_EQ(e.ipnum, "192.168.1.50");
    EXPECT_EQ(e.netmask, "255.255.255.0");

    ASSERT_EQ(r.universal.numberwaves, 3);
    for (int n = 0; n < 3; ++n) {
        const UniversalWaveform& wave = r.universal.entries[n];
        EXPECT_TRUE(wave.wave.view().ends_with(".wfm")) << wave.wave.view();
        EXPECT_LT(wave.minstart, wave.maxstart);
        EXPECT_GT(wave.lineLength, wave.headerSize);
    }

    // Only these four sources carry streams; the other LANs and ports have streamType 0.
    EXPECT_EQ(sourcesWithStreams(r), (std::vector<int>{DataSource::LAN1, DataSource::LAN2,
                                                       DataSource::PORTA, DataSource::BTEST}));
    EXPECT_EQ(r.streams[DataSource::BTEST].waveform, r.universal.entries[0].wave.view());
    for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
        // LAN ports follow 0x1F90 + (source - 1); with LAN1 = 1, LAN1 gets 0x1F90 (8080) and LAN2
        // gets 0x1F91 (8081).
        EXPECT_EQ(r.streams[source].LANport, 0x1F90u + static_cast<unsigned>(source - 1));
    }
    EXPECT_EQ(r.streams[DataSource::PORTA].baud, "19200");
    EXPECT_EQ(r.streams[DataSource::PORTA].flowCntrl, -1);

    BridgeSettings bridge;
    parseBridgeBlock(answerOf(state, "NABRIDGE"), bridge);
    EXPECT_EQ(bridge.capturemode, 2u);
    const ModuleSettings cap = moduleOf(state, "CAP");
    EXPECT_EQ(cap.outPort, "-1");
    EXPECT_EQ(cap.mode, "transparent");
    EXPECT_EQ(moduleOf(state, "BRDL").networkID, "0x0101");
}

TEST(BuiltinProfiles, Kvx3SerialIsASerialEncoderWithStreamsOnItsPorts) {
    const EncoderState state = loadBuiltin("kvx3-serial");
    const Retrieved r = retrieve(state);
    const EncoderSettings& e = r.encoder;

    EXPECT_TRUE(e.software.contains("47-319")) << e.software.view();
    EXPECT_GE(e.Rev, 'A');
    EXPECT_LE(e.Rev, 'O');
    EXPECT_EQ(e.isKvx5, 0);
    EXPECT_TRUE(e.encoderType.view().starts_with("KVX3")) << e.encoderType.view();
    // 0x0831 enables a smaller set of modules than the LAN profile's 0x0DFD.
    EXPECT_EQ(modulesEnabledMask(e), 0x0831u);
    EXPECT_EQ(e.encType, 0);
    EXPECT_EQ(e.line625, 1);

    EXPECT_EQ(sourcesWithStreams(r),
              (std::vector<int>{DataSource::PORTA, DataSource::PORTB, DataSource::PORTC}));
    // VITC is enabled here and also drives the PORTC stream, so its field-1 lines must stay clear
    // of every stream's lines (StreamsFitTheEncoderTheyRunOn).
    const ModuleSettings vitc = moduleOf(state, "VITC");
    EXPECT_EQ(vitc.vitc_enabled, 1u);
    EXPECT_EQ(r.streams[DataSource::PORTC].streamType, moduleBit(ModuleKind::VITC));
}

}  // namespace
}  // namespace kvx::sim
