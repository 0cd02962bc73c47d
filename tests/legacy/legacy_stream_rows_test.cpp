// The legacy main window's stream rows: which ports take a row, what each row offers, and the
// waveform every stream takes from its module.

#include "legacy/legacy_stream_rows.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "legacy/legacy_records.h"

namespace kvx::legacy {
namespace {

LegacyRecords encoderAllowingOneOfEach() {
    LegacyRecords records;
    LegacyStatus& status = records.status;
    for (int* count : {&status.NDBSstreams, &status.UIPstreams, &status.JTTXstreams,
                       &status.CCstreams, &status.WDBSstreams, &status.WDBS2streams,
                       &status.WINKstreams, &status.BRDLstreams, &status.BRIDGEstreams}) {
        *count = 1;
    }
    return records;
}

TEST(LegacyStreamRows, PortsTakeTheRowsInWalkOrderWhereTheirModuleCanRun) {
    LegacyRecords records = encoderAllowingOneOfEach();
    records.ports[kTtx645].streamType = legacyBit(LegacyModule::NDBS);  // the bridge's input
    records.ports[kBtest].streamType = legacyBit(LegacyModule::WDBS);
    records.ports[kPortA].streamType = legacyBit(LegacyModule::UIP);
    records.ports[kLan1 + 2].streamType = legacyBit(LegacyModule::CAP);
    records.ports[kLan1].streamType = legacyBit(LegacyModule::UIP);       // a LAN port cannot
    records.ports[kLan1 + 1].streamType = legacyBit(LegacyModule::BRDL);  // run these two
    records.ports[kLan1 + 3].streamType = 0x37;  // the caption output port: no stream
    const LegacyStreamRows rows = rebuildLegacyRows(records);
    const std::array<std::size_t, 8> expected{kLan1 + 2,
                                              kPortA,
                                              kBtest,
                                              kTtx645,
                                              LegacyStreamRows::kEmpty,
                                              LegacyStreamRows::kEmpty,
                                              LegacyStreamRows::kEmpty,
                                              LegacyStreamRows::kEmpty};
    EXPECT_EQ(rows.ports, expected);
    EXPECT_EQ(legacyRowSourceText(records, rows, 1), "PORT A");
    EXPECT_EQ(legacyRowSourceText(records, rows, 4), " ");
}

// An empty row offers what the encoder still has room for; a row that runs a stream offers only
// its own module, so it cannot be switched to another module on the same source.
TEST(LegacyStreamRows, ARowOffersWhatTheEncoderHasRoomForOrOnlyItsOwnModule) {
    LegacyRecords records = encoderAllowingOneOfEach();
    records.ports[kPortA].streamType = legacyBit(LegacyModule::UIP);
    records.ports[kLan1].streamType = legacyBit(LegacyModule::CAP);
    records.ports[kLan1].mode = "0x0400";  // XDS
    records.ports[kLan1].comAddr = 8000;
    const LegacyStreamRows rows = rebuildLegacyRows(records);

    const LegacyRowChoice caption = legacyRowChoice(records, rows, 0);
    EXPECT_EQ(caption.entries, std::vector<std::string_view>{"Closed Caption Encoder (XDS)"});
    EXPECT_EQ(caption.selected, 0u);
    EXPECT_EQ(legacyRowSourceText(records, rows, 0), "8000");

    const LegacyRowChoice uip = legacyRowChoice(records, rows, 1);
    EXPECT_EQ(uip.entries, std::vector<std::string_view>{"Universal Inserter Software"});
    EXPECT_EQ(uip.selected, 0u);

    // An empty row: every module still free, the two taken ones not, "none" selected.
    const LegacyRowChoice empty = legacyRowChoice(records, rows, 2);
    const std::vector<std::string_view> offered{
        "NABTS Data Broadcast Software", "Japanese Teletext Software",
        "WINK Data Broadcast Software",  "WST Data Broadcast Software",
        "WST IDL A / IDL B Software",    "Brandel Encoder",
        "NABTS Data Bridge Software",    "none"};
    EXPECT_EQ(empty.entries, offered);
    EXPECT_EQ(empty.entries[empty.selected], "none");
}

TEST(LegacyStreamRows, EveryStreamTakesItsModulesWaveform) {
    LegacyRecords records = encoderAllowingOneOfEach();
    records.module(LegacyModule::NDBS).amplitude = "0x50";
    records.module(LegacyModule::NDBS).startTime = "0x12";
    records.module(LegacyModule::UIP).amplitude = "0x44";
    records.ports[kLan1].streamType = legacyBit(LegacyModule::NDBS);
    records.ports[kTtx645].streamType = legacyBit(LegacyModule::NABRIDGE);
    records.ports[kPortA].streamType = legacyBit(LegacyModule::UIP);
    rebuildLegacyRows(records);
    EXPECT_EQ(records.ports[kLan1].amplitude, "0x50");
    EXPECT_EQ(records.ports[kLan1].start, "0x12");
    EXPECT_EQ(records.ports[kTtx645].amplitude, "0x50");
    EXPECT_EQ(records.ports[kPortA].amplitude, "0x44");
}

}  // namespace
}  // namespace kvx::legacy
