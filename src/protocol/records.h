#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/fixed_text.h"

namespace kvx {

static_assert(sizeof(int) == 4, "the encoder's 32-bit fields are held as int");

// The encoder's identity and general parameters: the Static block and the general (KVX) block.
// Text fields hold the value text as received; numbers are converted as the block parsers say.
struct EncoderSettings {
    FixedText<20> software;  // software part number, e.g. "47-319-..."
    char Rev = 0;            // revision letter, 0 while none was received
    int line625 = 0;         // 1 = 625-line mode, 0 = 525-line mode
    int dataZeroLevel = 0;   // 1 = High (0x40), 0 = Low (0x04)
    FixedText<10> insertBlock;
    FixedText<20> auxLinesField1;  // LineMask as hex text
    FixedText<20> auxLinesField2;
    FixedText<18> ipnum;
    FixedText<18> netmask;
    FixedText<10> dhcp;  // "ON" when DHCP is on
    int havevideo = 0;
    int encType = 0;  // 0 = serial encoder, 1 = LAN encoder
    int isKvx5 = 0;
    FixedText<50> encoderType;   // the model line, e.g. "KVX5 ..."
    FixedText<20> serialNumber;  // containing "65535" means not set
    FixedText<20> modulesLoaded;
    FixedText<30> modulesEnabled;  // ModuleKind bits, hex with "0x"
    int NDBSstreams = 0;
    int WDBSstreams = 0;
    int CCstreams = 0;
    int JTTXstreams = 0;
    int WINKstreams = 0;
    int WDBS2streams = 0;
    int BRDLstreams = 0;
    int UNIstreams = 0;
    int VITCstreams = 0;
    int BRIDGEstreams = 0;
    // Options the encoder reports in its general block and takes back with it, each kept as
    // reported; nothing for a key the encoder did not report. A key of varlon.ini wins over them
    // when a general block is built.
    std::optional<FixedText<11>> keepalive;        // "keepalive=", text ("ON", "OFF")
    std::optional<int> kvx_teletext_field_output;  // "kvx_teletext_field_output=", decimal
    std::optional<int> kvx5_char_out;              // "kvx5_char_out=", decimal; 0 = off
    std::optional<int> external_modem;             // "external_modem=", decimal
    std::array<std::optional<FixedText<41>>, 5> external_str;  // "external_str1=" ... "5="
    std::optional<int> custom_modem;                           // "custom_modem=", decimal
    std::array<std::optional<FixedText<41>>, 5> custom_str;    // "custom_str1=" ... "5="

    friend bool operator==(const EncoderSettings&, const EncoderSettings&) = default;
};

// A software module of the encoder. The bit is at once its enable bit in `modulesEnabled`, the
// `streamType` of a stream that runs it and the selector of its blocks.
enum class ModuleKind : std::uint32_t {
    NDBS = 0x0001,
    NABRIDGE = 0x0004,
    JTTX = 0x0008,
    CAP = 0x0010,
    WDBS = 0x0020,
    BRDL = 0x0040,
    WINK = 0x0080,
    WDBS2 = 0x0100,
    UNI = 0x0400,
    VITC = 0x0800,
};

constexpr std::uint32_t moduleBit(ModuleKind kind) {
    return static_cast<std::uint32_t>(kind);
}

// Enable bits of modules this configurator does not know.
inline constexpr std::uint32_t kUnknownModuleBits = 0xF000;
// `streamType` of a serial or LAN port the caption module uses as its output (not a stream).
inline constexpr std::uint32_t kCaptionOutputStreamType = 0x37;

struct ModuleKindInfo {
    ModuleKind kind;
    std::string_view blockKeyword;
    std::string_view streamCountKey;
    std::string_view mainWindowName;
    std::string_view progressText;
};

inline constexpr std::array<ModuleKindInfo, 10> moduleKinds{{
    {ModuleKind::NDBS, "NDBS", "NDBSstreams=", "NABTS Data Broadcast Software", "NABTS Module"},
    {ModuleKind::NABRIDGE, "NABRIDGE", "BRIDGEstreams=", "NABTS Data Bridge Software",
     "Bridge Parameters"},
    {ModuleKind::JTTX, "JTTX", "JTTXstreams=", "Japanese Teletext Software",
     "Japanese Teletext Module"},
    {ModuleKind::CAP, "CAP", "CCstreams=", "Closed Caption Encoder", "CAP Module"},
    {ModuleKind::WDBS, "WDBS", "WDBSstreams=", "WST Data Broadcast Software", "WST Module"},
    {ModuleKind::BRDL, "BRDL", "BRDLstreams=", "Brandel Encoder", "BRDL Module"},
    {ModuleKind::WINK, "WINK", "WINKstreams=", "WINK Data Broadcast Software", "WINK Module"},
    {ModuleKind::WDBS2, "WDBS2", "WDBS2streams=", "WST IDL A / IDL B Software",
     "WST IDL Format A / IDL Format B Module"},
    {ModuleKind::UNI, "UNI", "UNIstreams=", "Universal Module Software", "Universal Stream Module"},
    {ModuleKind::VITC, "VITC", "VITCstreams=", "VITC Module", "VITC Module"},
}};

// The caption module's name for a stream whose `mode` has the XDS bit.
inline constexpr std::uint32_t kCaptionXdsModeBit = 0x400;
inline constexpr std::string_view kCaptionXdsMainWindowName = "Closed Caption Encoder (XDS)";

// Position of the module kind with exactly these bits in `moduleKinds`; nothing for a value that
// is not one of the kinds (0, 0x37, several bits, unknown bits).
constexpr std::optional<std::size_t> moduleKindIndex(std::uint32_t bits) {
    for (std::size_t i = 0; i < moduleKinds.size(); ++i) {
        if (moduleBit(moduleKinds[i].kind) == bits) {
            return i;
        }
    }
    return std::nullopt;
}

// Indices of the fifteen data-source records. Record 0 is never filled.
namespace DataSource {
enum Index : int {
    None = 0,
    LAN1,
    LAN2,
    LAN3,
    LAN4,
    LAN5,
    LAN6,
    LAN7,
    LAN8,
    PORTA,
    PORTB,
    PORTC,
    MODEM,
    TTX645,
    BTEST,
};
inline constexpr int kCount = 15;

// The eight TCP ports of the encoder's LAN card.
constexpr bool isLanSource(int source) {
    return source >= LAN1 && source <= LAN8;
}
// The serial inputs a stream editor offers: the three serial ports and the modem.
constexpr bool isSerialInput(int source) {
    return source >= PORTA && source <= MODEM;
}
}  // namespace DataSource

struct DataSourceInfo {
    std::string_view blockKeyword;  // "" for record 0
    std::string_view shownText;     // Data Source column; "" for record 0 and for LAN1-LAN8,
                                    // which show their `LANport`
    int encoderPort;                // the caption module's numbering of output ports; 0 = none
};

inline constexpr std::array<DataSourceInfo, DataSource::kCount> dataSources{{
    {"", "", 0},
    {"LAN1", "", 5},
    {"LAN2", "", 6},
    {"LAN3", "", 7},
    {"LAN4", "", 8},
    {"LAN5", "", 9},
    {"LAN6", "", 10},
    {"LAN7", "", 11},
    {"LAN8", "", 12},
    {"PORTA", "PORT A", 1},
    {"PORTB", "PORT B", 2},
    {"PORTC", "PORT C", 3},
    {"MODEM", "MODEM", 0},
    {"TTX645", "TTX645", 0},
    {"BTEST", "Btest Data", 0},
}};

// The stream that runs on one data source, with the source's port settings.
struct StreamSettings {
    std::uint32_t streamType = 0;  // ModuleKind bit, 0 = none, kCaptionOutputStreamType
    FixedText<8> mode;
    int priority = 0;
    FixedText<8> amplitude;
    FixedText<8> startTime;
    FixedText<11> field1Lines;  // LineMask as hex text
    FixedText<11> field2Lines;
    FixedText<14> frames;
    FixedText<9> baud;
    FixedText<7> parity;
    std::int16_t stopBits = 0;
    std::int16_t wordSize = 0;
    std::int16_t flowCntrl = 0;  // 1 = "SW", -1 = "HW", 0 = none
    FixedText<8> dataChannel;
    int auxAddress = 0;
    std::uint32_t LANport = 0;
    int group = 0;
    int padding = 0;
    int kelvraFEC = 0;
    std::uint8_t byteSync = 0;
    FixedText<10> packetAddress;
    FixedText<6> dataPacing;
    FixedText<6> echo;
    FixedText<6> field_marked;
    FixedText<20> pmag;
    FixedText<23> waveform;
    int fixedBytes = 0;
    FixedText<500> fixedHeader;
    int protocol = 0;  // 1 when the value contains "ON"

    friend bool operator==(const StreamSettings&, const StreamSettings&) = default;
};

// Module-wide parameters; one layout shared by NDBS, WDBS, WDBS2, WINK, BRDL, JTTX, CAP and VITC,
// each using its own subset.
struct ModuleSettings {
    FixedText<15> BERTLinesField1;
    FixedText<15> BERTLinesField2;
    FixedText<11> BERTFrames;
    FixedText<8> startTime;
    FixedText<8> amplitude;
    FixedText<8> nominalAmplitude;
    FixedText<8> nominalStart;
    FixedText<8> minStart;
    FixedText<8> maxStart;
    FixedText<8> actualNominalStart;
    FixedText<8> networkID;
    FixedText<8> decodeLine;
    FixedText<8> insertLine;
    FixedText<8> outPort;
    FixedText<8> outField;
    FixedText<20> mode;
    FixedText<65> text_str1;
    FixedText<65> text_str2;
    FixedText<65> text_str3;
    FixedText<65> text_str4;
    FixedText<3> text_channel;
    FixedText<6> text_interval;
    FixedText<7> text_duration;
    FixedText<5> marked;
    FixedText<5> tsid_on;
    FixedText<10> tsid_value;
    FixedText<5> station_on;
    FixedText<100> station_ID;
    FixedText<5> vchip_on;
    FixedText<10> vchip_code;
    FixedText<5> network_on;
    FixedText<126> network_ID;
    FixedText<8> parity_check;
    int line1 = 0;
    int line2 = 0;
    int line3 = 0;
    std::uint8_t user1 = 0;
    std::uint8_t user2 = 0;
    std::uint8_t user3 = 0;
    std::uint8_t user4 = 0;
    std::uint8_t user5 = 0;
    std::uint8_t user6 = 0;
    std::uint8_t user7 = 0;
    std::uint8_t user8 = 0;
    std::uint32_t frame_drop = 0;
    std::uint32_t vitc_enabled = 0;
    FixedText<30> default_tcode;
    FixedText<8> nominalAmplitude625;
    FixedText<8> nominalStart625;
    FixedText<8> minStart625;
    FixedText<8> maxStart625;
    FixedText<10> actualNominalStart625;
    // The caption module's upload options as the encoder reports them; nothing for a key it did
    // not report. A key of varlon.ini ("flush", "caption_pause") wins over them.
    std::optional<FixedText<10>> flushbytes;  // "flushbytes=", text
    std::optional<int> caption_pause;         // "caption_pause=", decimal

    friend bool operator==(const ModuleSettings&, const ModuleSettings&) = default;
};

// The NABTS data bridge.
struct BridgeSettings {
    // The capture packet address as hex digits without "0x", however the encoder wrote it; the
    // bridge block puts the prefix in front.
    FixedText<8> capturePA;
    std::uint32_t capturemode = 0;

    friend bool operator==(const BridgeSettings&, const BridgeSettings&) = default;
};

// One waveform of the Universal module.
struct UniversalWaveform {
    FixedText<16> nominalAmplitude;
    int minstart = 0;
    int maxstart = 0;
    FixedText<8> nominalStart;
    FixedText<32> wave;  // the waveform's name
    int lineLength = 0;
    int headerSize = 0;

    friend bool operator==(const UniversalWaveform&, const UniversalWaveform&) = default;
};

struct UniversalWaveformTable {
    static constexpr int kMaxWaves = 8;
    int numberwaves = 0;  // entries in use, 0 to kMaxWaves
    std::array<UniversalWaveform, kMaxWaves> entries{};

    friend bool operator==(const UniversalWaveformTable&, const UniversalWaveformTable&) = default;
};

// The eight stream rows of the main window, a view rebuilt from the data-source records.
struct StreamTable {
    static constexpr std::size_t kRows = 8;
    std::array<int, kRows> rows{};                // DataSource index per row, 0 = empty
    std::array<int, moduleKinds.size()> usage{};  // rows running each kind, in moduleKinds order

    friend bool operator==(const StreamTable&, const StreamTable&) = default;
};

// The caption module's constant-data repeat intervals; 0 or less means off.
struct CaptionRepeatIntervals {
    int tsid_repeat = 0;
    int station_repeat = 0;
    int network_repeat = 0;
    int vchip_repeat = 0;

    friend bool operator==(const CaptionRepeatIntervals&, const CaptionRepeatIntervals&) = default;
};

// The V-chip content advisory the caption module sends as constant data: the rating system, the
// rating and (TV Parental Guidelines only) the content flags, as the operator chose them or as
// decoded from the code the encoder reported.
struct VchipState {
    int vchipSystem = 0;      // 1 MPAA, 2 TV Parental Guidelines, 3 Canadian English,
                              // 4 Canadian French; 0 = none chosen
    std::string vchipRating;  // the rating as its list shows it
    std::string vchipFlags;   // the content flags as their list shows them

    friend bool operator==(const VchipState&, const VchipState&) = default;
};

// The VBI lines one field uses, held in a record as hex text. Bit i is the i-th line of the
// field's insertion window; bits outside 0-31 are never set and never reported.
class LineMask {
  public:
    constexpr LineMask() = default;
    constexpr explicit LineMask(std::uint32_t bits) : bits_(bits) {}

    // Hexadecimal, with or without "0x"/"0X".
    static LineMask fromText(std::string_view text);

    constexpr std::uint32_t bits() const { return bits_; }
    constexpr bool has(int line) const { return inRange(line) && ((bits_ >> line) & 1u) != 0; }
    constexpr void set(int line) {
        if (inRange(line)) {
            bits_ |= 1u << line;
        }
    }
    constexpr void clear(int line) {
        if (inRange(line)) {
            bits_ &= ~(1u << line);
        }
    }

    friend constexpr bool operator==(LineMask, LineMask) = default;

  private:
    static constexpr bool inRange(int line) { return line >= 0 && line < 32; }
    std::uint32_t bits_ = 0;
};

enum class VideoField { One = 1, Two = 2 };

// First VBI line of a field's insertion window for insertion block `insertBlock`: 8 + 8B in both
// fields in 525-line mode; 5 + 8B (field 1) and 318 + 8B (field 2) in 625-line mode. A block
// number too large for the result wraps as the encoder's 32-bit arithmetic does.
int firstWindowLine(bool line625, std::uint32_t insertBlock, VideoField field);

// Everything the configurator holds of one encoder.
struct Parameters {
    EncoderSettings encoder;
    std::array<StreamSettings, DataSource::kCount> streams{};
    BridgeSettings bridge;
    UniversalWaveformTable universal;
    CaptionRepeatIntervals captionRepeats;
    // `encType` as the KVX block set it; the General dialog may change `encoder.encType`, while
    // the editors choose their sources by this copy.
    int programEncType = 0;
    // The last "vchip_code=" value received, for the V-chip decoder.
    std::optional<std::uint32_t> receivedVchipCode;
    VchipState vchip;
    StreamTable streamTable;

  private:
    friend ModuleSettings* moduleSettingsFor(Parameters& params, ModuleKind kind);
    friend const ModuleSettings* moduleSettingsFor(const Parameters& params, ModuleKind kind);
    // NDBS, JTTX, CAP, WDBS, BRDL, WINK, WDBS2, VITC.
    std::array<ModuleSettings, 8> modules_{};

    friend bool operator==(const Parameters&, const Parameters&) = default;
};

// The record of data-source `index`. An index outside 0-14 gets record 0, the empty record that
// no stream ever runs on, so a bad index can never reach past the fifteen records.
StreamSettings& streamSettingsFor(Parameters& params, int index);
const StreamSettings& streamSettingsFor(const Parameters& params, int index);

// The module-wide record of a kind; nullptr for NABRIDGE (`bridge`) and UNI (`universal`), which
// have records of their own.
ModuleSettings* moduleSettingsFor(Parameters& params, ModuleKind kind);
const ModuleSettings* moduleSettingsFor(const Parameters& params, ModuleKind kind);

// `modulesEnabled` as a number (base by prefix); test it with the ModuleKind bits.
std::uint32_t modulesEnabledMask(const EncoderSettings& encoder);

}  // namespace kvx
