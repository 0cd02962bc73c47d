// The legacy records seen through the block-protocol parameters the shared dialogs work on: what
// a dialog leaves alone comes back unchanged (whatever the encoder's spelling), what it changes
// reaches the records, and what the parameters have no place for survives the round trip.

#include "legacy/record_view.h"

#include <gtest/gtest.h>

#include "legacy/legacy_records.h"
#include "protocol/records.h"

namespace kvx::legacy {
namespace {

LegacyRecords retrieved() {
    LegacyRecords records;
    records.status.encoderType = EncoderModel::KVX5;
    records.status.lan = true;
    records.status.identity = "Kelvra KVX5 LAN";
    records.status.enabled = "499";  // decimal: 0x1F3
    records.status.NDBSstreams = 2;
    records.general.software = "47-318-01";
    records.general.rev = 'H';
    records.general.line625 = 1;
    records.general.dataLevelZero = true;
    records.general.insertBlock = "1";
    records.general.auxLinesField1 = "0X00000010";
    records.module(LegacyModule::NDBS).BERTLinesField1 = "0X00000040";
    records.module(LegacyModule::NDBS).amplitude = "0x50";
    records.module(LegacyModule::NDBS).waveform = "nabts.wfm";
    records.module(LegacyModule::UIP).amplitude = "0x44";
    records.module(LegacyModule::CAP).text_str1 = "HELLO";
    records.bridge.capturePA = "1A0";
    records.bridge.captureMode = 3;
    PortRecord& lan1 = records.ports[kLan1];
    lan1.ipnum = "10.0.0.5";
    lan1.comAddr = 0x1F90;
    lan1.streamType = legacyBit(LegacyModule::NDBS);
    lan1.field1Lines = "0X00000300";
    lan1.header = {0x55, 0xAA};
    lan1.headerBytes = 2;
    lan1.headerSize = 2;
    lan1.lineLength = 40;
    lan1.sourceType = "TCP";
    PortRecord& portA = records.ports[kPortA];
    portA.streamType = legacyBit(LegacyModule::UIP);
    portA.baud = "9600";
    portA.stopBits = "01";  // a spelling the dialogs would write as "1"
    portA.wordSize = "8";
    portA.rxFlowCntl = "SW";
    portA.txFlowCntl = "XON";  // kept as the encoder wrote it
    return records;
}

TEST(RecordView, WhatTheDialogsLeaveAloneComesBackAsItWas) {
    const LegacyRecords before = retrieved();
    Parameters params;
    toParameters(before, params);
    LegacyRecords after = before;
    fromParameters(params, after);
    EXPECT_EQ(after, before);
}

TEST(RecordView, TheParametersShowTheRecords) {
    Parameters params;
    toParameters(retrieved(), params);
    EXPECT_EQ(params.encoder.modulesEnabled, "0x1F3");
    EXPECT_EQ(params.encoder.encType, 1);
    EXPECT_EQ(params.programEncType, 1);
    EXPECT_EQ(params.encoder.isKvx5, 1);
    EXPECT_EQ(params.encoder.ipnum, "10.0.0.5");
    EXPECT_EQ(params.encoder.dataZeroLevel, 1);
    const StreamSettings& lan1 = streamSettingsFor(params, DataSource::LAN1);
    EXPECT_EQ(lan1.LANport, 0x1F90u);
    EXPECT_EQ(lan1.field1Lines, "0X00000300");
    const StreamSettings& portA = streamSettingsFor(params, DataSource::PORTA);
    EXPECT_EQ(portA.stopBits, 1);
    EXPECT_EQ(portA.flowCntrl, 1);
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::NDBS)->BERTLinesField1, "0X00000040");
    EXPECT_EQ(params.bridge.capturemode, 3u);
}

TEST(RecordView, WhatTheDialogsChangeReachesTheRecords) {
    LegacyRecords records = retrieved();
    Parameters params;
    toParameters(records, params);
    params.encoder.line625 = 0;
    params.encoder.encType = 0;
    params.encoder.auxLinesField2 = "0X00000001";
    StreamSettings& portB = streamSettingsFor(params, DataSource::PORTB);
    portB.streamType = moduleBit(ModuleKind::WINK);
    portB.priority = 4;
    StreamSettings& portA = streamSettingsFor(params, DataSource::PORTA);
    portA.stopBits = 2;
    portA.flowCntrl = -1;
    moduleSettingsFor(params, ModuleKind::CAP)->mode = "transparent";
    params.bridge.capturePA = "2B0";
    fromParameters(params, records);

    EXPECT_EQ(records.general.line625, 0);
    EXPECT_FALSE(records.status.lan);
    EXPECT_EQ(records.general.auxLinesField2, "0X00000001");
    EXPECT_EQ(records.ports[kPortA + 1].streamType, legacyBit(LegacyModule::WINK));
    EXPECT_EQ(records.ports[kPortA + 1].priority, 4);
    EXPECT_EQ(records.ports[kPortA].stopBits, "2");
    EXPECT_EQ(records.ports[kPortA].rxFlowCntl, "HW");
    EXPECT_EQ(records.ports[kPortA].txFlowCntl, "HW");
    EXPECT_EQ(records.module(LegacyModule::CAP).mode, "transparent");
    EXPECT_EQ(records.bridge.capturePA, "2B0");
    // What the parameters have no place for is kept.
    EXPECT_EQ(records.module(LegacyModule::NDBS).waveform, "nabts.wfm");
    EXPECT_EQ(records.module(LegacyModule::UIP).amplitude, "0x44");
    EXPECT_EQ(records.ports[kLan1].headerBytes, 2u);
    EXPECT_EQ(records.ports[kLan1].sourceType, "TCP");
}

// An older encoder's line bits 30 and 31 are the configurator's 32 and 33, beyond the 32 bits
// the shared dialogs know: they see the lines below, and the bits above stay in the records
// whatever a dialog does with the rest.
TEST(RecordView, LineBitsBeyondTheDialogsStayInTheRecords) {
    LegacyRecords records = retrieved();
    records.general.auxLinesField1 = "0X300000C00";
    records.module(LegacyModule::WINK).BERTLinesField2 = "0X100000000";
    const LegacyRecords before = records;
    Parameters params;
    toParameters(records, params);
    EXPECT_EQ(params.encoder.auxLinesField1, "0X00000C00");
    EXPECT_EQ(moduleSettingsFor(params, ModuleKind::WINK)->BERTLinesField2, "0X00000000");

    fromParameters(params, records);
    EXPECT_EQ(records, before);

    params.encoder.auxLinesField1 = "0x00001000";
    moduleSettingsFor(params, ModuleKind::WINK)->BERTLinesField2 = "0x00000040";
    fromParameters(params, records);
    EXPECT_EQ(records.general.auxLinesField1, "0X300001000");
    EXPECT_EQ(records.module(LegacyModule::WINK).BERTLinesField2, "0X100000040");
}

}  // namespace
}  // namespace kvx::legacy
