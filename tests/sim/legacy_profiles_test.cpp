// The built-in profiles of older encoder software, read the way oldkvx32 reads their answers:
// every answer is taken by its own record over TCP, read whole by the serial reader, and holds
// the keys the legacy configurator looks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/block_parser.h"
#include "protocol/conversions.h"
#include "sim/encoder_protocol.h"
#include "sim/encoder_state.h"

namespace kvx::sim {
namespace {

// Loads each legacy built-in profile, logs in on the configuration channel with older-software
// behaviour, and checks every answer against a model of the legacy configurator. LegacyEncoder
// sends request words and joins the answer pieces. kRequests pairs each word with the record whose
// end line must close its answer, and with the Enabled bits that decide whether routing is
// checked. takenBy models how a TCP chunk is routed to a record, readAnswer models the serial
// reader, and flagOf picks out one flag character. The three tests check that the profile text
// round-trips, that each answer is routed and read whole, and that each answer holds the keys the
// configurator reads.
constexpr std::string_view kLegacyProfiles[] = {"kvx3-legacy", "kvx5-lan-legacy"};

// The legacy configurator's buffer for one answer.
constexpr std::size_t kAnswerBuffer = 2000;

// Case-sensitive substring test; an empty part counts as found in any text.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// An unknown name parses as empty text. A parse failure records a non-fatal failure with the
// parser's error and returns a default state, so the caller's loop keeps running.
EncoderState loadBuiltin(std::string_view name) {
    std::string error;
    std::optional<EncoderState> state =
        EncoderState::parse(builtinProfile(name).value_or(""), error);
    EXPECT_TRUE(state.has_value()) << name << ": " << error;
    return state ? std::move(*state) : EncoderState{};
}

// The encoder's answers to the legacy configurator over TCP, after its login.
class LegacyEncoder {
  public:
    // memory_ is declared before protocol_, so it is built first and exists when protocol_ is
    // constructed from it.
    explicit LegacyEncoder(std::string_view profile)
        : memory_(loadBuiltin(profile), std::nullopt),
          protocol_(Channel::ConfigPort, memory_, {.olderSoftware = true}) {
        // Sends the start and login words, then the default TCP user and password from the
        // options, so later requests are answered as after a login; these answers are discarded.
        for (const char* word : {"Start", "Login", "zuf", "maqet"}) {
            protocol_.receive(word);
        }
    }

    // One request can yield several Answer pieces; joining them lets each check see the full
    // answer, and no pieces give an empty string.
    std::string ask(std::string_view request) {
        std::string text;
        for (const Answer& answer : protocol_.receive(request)) {
            text += answer.text;
        }
        return text;
    }

    // Parses Status's Enabled value as a module bit mask, or 0 when the key is missing. The find
    // result is dereferenced unchecked, so the profile must hold a Status record.
    std::uint32_t enabled() {
        return parseBase0(memory_.working().find("Status")->value("Enabled").value_or("0"));
    }

  private:
    EncoderMemory memory_;
    EncoderProtocol protocol_;
};

// One request word, the record that must close its answer, and the Enabled bits that gate the
// routing checks.
struct Request {
    std::string_view word;
    std::string_view record;
    std::uint32_t bits;  // module bits that make the encoder serve it (0: always)
};
// Holds the status word, the general record, nine module records under "&" and fourteen records
// under "?". NDBS's 0x005 counts as served when either bit 0x001 or 0x004 is set, because callers
// test for a nonzero AND.
constexpr Request kRequests[] = {
    {"~", "Status", 0},       {"&KVX3", "KVX3", 0},       {"&NABRIDGE", "NABRIDGE", 0x004},
    {"&NDBS", "NDBS", 0x005}, {"&UIP", "UIP", 0x002},     {"&JTTX", "JTTX", 0x008},
    {"&CAP", "CAP", 0x010},   {"&WDBS", "WDBS", 0x020},   {"&BRDL", "BRDL", 0x040},
    {"&WINK", "WINK", 0x080}, {"&WDBS2", "WDBS2", 0x100}, {"?LAN1", "LAN1", 0},
    {"?LAN2", "LAN2", 0},     {"?LAN3", "LAN3", 0},       {"?LAN4", "LAN4", 0},
    {"?LAN5", "LAN5", 0},     {"?LAN6", "LAN6", 0},       {"?LAN7", "LAN7", 0},
    {"?LAN8", "LAN8", 0},     {"?PORTA", "PORTA", 0},     {"?PORTB", "PORTB", 0},
    {"?PORTC", "PORTC", 0},   {"?MODEM", "MODEM", 0},     {"?TTX645", "TTX645", 0},
    {"?BTEST", "BTEST", 0},
};

// The record a chunk goes to over TCP, as the legacy configurator sorts them: "CAP" first, then
// the login texts it passes over, the status by the maker's name, BTEST, the general parameters
// by "KVX"; then the one other record whose name the chunk holds (ambiguous: "").
std::string_view takenBy(std::string_view chunk) {
    // The match is case-sensitive, so the bridge keys "capturePA=" and "captureMode=" do not pull
    // its answer here.
    if (contains(chunk, "CAP")) {
        return "CAP";
    }
    // Login texts go to the pseudo-record "ignored", which no entry in kRequests uses, so such a
    // chunk never matches an expected record.
    for (std::string_view ignored : {"Login", "Password", "Congrad"}) {
        if (contains(chunk, ignored)) {
            return "ignored";
        }
    }
    // The first match wins, so a status chunk that also holds a "KVX..." name still goes to
    // Status. Any later chunk containing "KVX" goes to the general record, which means KVX3 can
    // never be matched in the scan below.
    for (const auto& [word, record] :
         {std::pair{"Kelvra", "Status"}, std::pair{"BTEST", "BTEST"}, std::pair{"KVX", "KVX3"}}) {
        if (contains(chunk, word)) {
            return record;
        }
    }
    std::string_view found;
    // A second distinct match returns "" at once, so a chunk naming two records counts as
    // ambiguous rather than as the first one found.
    for (const Request& request : kRequests) {
        const std::string_view name = request.record;
        // WDBS is a prefix of WDBS2, so a WDBS2 chunk would match both and read as ambiguous; WDBS
        // is skipped whenever WDBS2 is present.
        const bool inLongerName = name == "WDBS" && contains(chunk, "WDBS2");
        if (contains(chunk, name) && !inLongerName) {
            if (!found.empty()) {
                return "";
            }
            found = name;
        }
    }
    return found;
}

// What the serial reader of the legacy session collects of an answer that has arrived whole:
// reads of up to 500 bytes, at most 11, stopping before a read once fewer "=" than carriage
// returns have come.
std::string readAnswer(std::string_view arrived) {
    std::string answer;
    // At the start both counts are 0, so the first read always happens. After "a=1\r\nEndX\r\n"
    // there is one "=" and two carriage returns, so reading stops. Reads past the end append
    // nothing, and the total is capped at 11 × 500 bytes.
    for (int read = 0; read < 11; ++read) {
        if (std::count(answer.begin(), answer.end(), '=') <
            std::count(answer.begin(), answer.end(), '\r')) {
            break;
        }
        const std::string_view chunk = arrived.substr(0, 500);
        answer += chunk;
        arrived.remove_prefix(chunk.size());
    }
    return answer;
}

// The one character before the carriage return that ends the line of `key`.
char flagOf(std::string_view answer, std::string_view key) {
    const std::size_t at = answer.find(key);
    const std::size_t cr = at == std::string_view::npos ? at : answer.find('\r', at);
    // Returns '\0' when the key or a later carriage return is missing; the cr == 0 test keeps cr -
    // 1 from wrapping. For example, "line625=1\r" gives '1'.
    return cr == std::string_view::npos || cr == 0 ? '\0' : answer[cr - 1];
}

TEST(LegacyProfiles, ReadBackAsTheSameTextAndSpeakTheCommandProtocol) {
    for (std::string_view name : kLegacyProfiles) {
        const EncoderState state = loadBuiltin(name);
        // The state must serialize byte for byte back to the built-in text, so parsing keeps
        // everything the legacy profiles hold.
        EXPECT_EQ(state.serialize(), *builtinProfile(name)) << name;
        std::string error;
        EXPECT_EQ(protocolOf(state, error), Protocol::Commands) << name << error;
    }
}

TEST(LegacyProfiles, EveryAnswerIsTakenWholeByItsOwnRecord) {
    for (std::string_view name : kLegacyProfiles) {
        LegacyEncoder encoder(name);
        for (const Request& request : kRequests) {
            SCOPED_TRACE(std::string(name) + " " + std::string(request.word));
            const std::string answer = encoder.ask(request.word);
            // ASSERT ends the whole test at the first answer not closed by "<record>>\r\n",
            // because later checks depend on that closing line.
            ASSERT_TRUE(answer.ends_with(std::string(request.record) + ">\r\n")) << answer;
            EXPECT_LT(answer.size(), kAnswerBuffer);
            // The serial-reader model must return the answer unchanged; an answer it would cut at
            // a 500-byte boundary by the stop rule fails here.
            EXPECT_EQ(readAnswer(answer), answer);
            // Answers to module requests the Enabled bits do not serve still face the end-line,
            // size and read checks above, but not routing.
            if (request.bits == 0 || (encoder.enabled() & request.bits) != 0) {
                EXPECT_EQ(takenBy(answer), request.record) << answer;
                // Only the status answer may name the maker, because any chunk holding that name
                // is routed to Status.
                if (request.record != "Status") {
                    EXPECT_FALSE(contains(answer, "Kelvra")) << answer;
                }
            }
        }
    }
}

TEST(LegacyProfiles, AnswersHoldWhatTheLegacyConfiguratorReads) {
    // Each row gives two accepted spellings of one module key; either one passes.
    constexpr std::string_view kModuleKeys[][2] = {
        {"startTime=", "start="},       {"waveform=", "waveName="},
        {"amplitude=", "amplitude="},   {"nominalAmplitude=", "nomAmplitude="},
        {"nominalStart=", "nomStart="}, {"minStart=", "minStart="},
        {"maxStart=", "maxStart="},     {"actualNominalStart=", "actNomStart="},
    };
    // Keys every "?" answer must hold.
    constexpr std::string_view kPortKeys[] = {
        "streamType=", "sourceType=", "priority=",  "headerSize=",  "lineLength=",  "amplitude=",
        "header=",     "waveform=",   "frames=",    "dataChannel=", "field1Lines=", "field2Lines=",
        "start=",      "group=",      "kelvrafec=", "mode=",
    };
    // Keys that serial-port answers must hold and all other "?" answers must lack.
    constexpr std::string_view kSerialKeys[] = {
        "parity=", "baud=", "stopBits=", "wordSize=", "rxFlowCntl=", "txFlowCntl="};
    for (std::string_view name : kLegacyProfiles) {
        SCOPED_TRACE(name);
        LegacyEncoder encoder(name);
        // The LAN variant is recognised only by "lan" in its profile name.
        const bool lan = name.find("lan") != std::string_view::npos;

        const std::string status = encoder.ask("~");
        EXPECT_TRUE(contains(status, "Kelvra"));
        EXPECT_TRUE(contains(status, lan ? "KVX5" : "KVX3"));
        EXPECT_EQ(contains(status, "LAN"), lan);
        for (std::string_view key :
             {"Number=", "Loaded=", "Enabled=", "NDBSstreams=", "UIPstreams=", "JTTXstreams=",
              "CCstreams=", "WDBSstreams=", "WDBS2streams=", "WINKstreams=", "BRDLstreams=",
              "BRIDGEstreams="}) {
            EXPECT_TRUE(findValue(status, key).has_value()) << key;
        }
        // Bits 9 through 15 must be clear; 0xFE00 lies just above 0x100, the highest module bit in
        // kRequests.
        EXPECT_EQ(encoder.enabled() & 0xFE00, 0u);

        const std::string general = encoder.ask("&KVX3");
        EXPECT_TRUE(contains(findValue(general, "software=").value_or(""), "47-318"));
        EXPECT_EQ(findValue(general, "Rev=").value_or("").size(), 1u);
        // The line625 flag, the last character of its line, must be '0' for the LAN profile and
        // '1' otherwise.
        EXPECT_EQ(flagOf(general, "line625"), lan ? '0' : '1');
        EXPECT_EQ(flagOf(general, "havevideo"), '1');
        const std::size_t level = general.find("dataLevelZero");
        // Looks for "40" in the five characters before the carriage return ending the
        // dataLevelZero line. The key must be present, since npos would make substr throw.
        EXPECT_TRUE(contains(general.substr(general.find('\r', level) - 5, 5), "40"));
        for (std::string_view key : {"insertBlock=", "auxLinesField1=", "auxLinesField2="}) {
            EXPECT_TRUE(findValue(general, key).has_value()) << key;
        }

        for (const Request& request : kRequests) {
            // Keeps only enabled "&" module requests other than the general record; each kept
            // entry has nonzero bits, so a zero mask skips them all.
            if (!request.word.starts_with("&") || request.record == "KVX3" ||
                (encoder.enabled() & request.bits) == 0) {
                continue;
            }
            const std::string answer = encoder.ask(request.word);
            // The bridge record carries capture keys instead of the module keys.
            if (request.record == "NABRIDGE") {
                EXPECT_TRUE(findValue(answer, "capturePA=").has_value());
                EXPECT_TRUE(findValue(answer, "captureMode=").has_value());
                continue;
            }
            for (const auto& keys : kModuleKeys) {
                EXPECT_TRUE(findValue(answer, keys[0]) || findValue(answer, keys[1]))
                    << request.record << " " << keys[0];
            }
            // BERT keys must appear in exactly these five records, and be absent from UIP, JTTX
            // and CAP.
            const bool bert = request.record == "NDBS" || request.record == "WDBS" ||
                              request.record == "WDBS2" || request.record == "WINK" ||
                              request.record == "BRDL";
            for (std::string_view key : {"BERTLinesField1=", "BERTLinesField2=", "BERTFrames="}) {
                EXPECT_EQ(findValue(answer, key).has_value(), bert) << request.record << key;
            }
        }

        for (const Request& request : kRequests) {
            if (!request.word.starts_with("?")) {
                continue;
            }
            const std::string answer = encoder.ask(request.word);
            for (std::string_view key : kPortKeys) {
                EXPECT_TRUE(findValue(answer, key).has_value()) << request.record << " " << key;
            }
            // PORTA to PORTC, MODEM and TTX645 are serial; the LAN and BTEST answers must lack the
            // serial keys.
            const bool serial = request.record.starts_with("PORT") || request.record == "MODEM" ||
                                request.record == "TTX645";
            for (std::string_view key : kSerialKeys) {
                EXPECT_EQ(findValue(answer, key).has_value(), serial) << request.record << key;
            }
            // Only LAN1 may carry an IP number.
            EXPECT_EQ(contains(answer, "ipnum="), request.record == "LAN1") << request.record;
            // One " 0x.." item per header byte.
            const std::string header(findValue(answer, "header=").value_or(""));
            const std::size_t headerSize =
                std::stoul(std::string(findValue(answer, "headerSize=").value_or("0")));
            std::size_t items = 0;
            // Each search restarts one past the previous hit, so " 0x01 0x02" counts 2 and must
            // match headerSize=2.
            for (std::size_t at = header.find(" 0x"); at != std::string::npos;
                 at = header.find(" 0x", at + 1)) {
                ++items;
            }
            EXPECT_EQ(items, headerSize) << request.record << " header=" << header;
        }
        // The LAN1 IP number must at least contain a dot.
        EXPECT_TRUE(contains(findValue(encoder.ask("?LAN1"), "ipnum=").value_or(""), "."));
    }
}

}  // namespace
}  // namespace kvx::sim
