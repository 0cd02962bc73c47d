// A save without edits leaves the encoder as it was: varlon32 connects, changes nothing, saves
// permanently, and kvxsim's permanent memory then holds every key of every block as before
// (numbers compared as numbers); a second run that does the same leaves it so again. Over the
// LAN and the serial line, on the built-in encoders and on encoders that use everything: a stream
// on every source the modules allow, the bridge, Brandel, odd general settings, V-chip off.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace kvx::e2e {
namespace {

// A profile or state file: block name -> key -> value, and each block's lines without "=".
struct Blocks {
    std::map<std::string, std::map<std::string, std::string>> values;
    std::map<std::string, std::vector<std::string>> texts;
};

Blocks readBlocks(const std::string& text) {
    Blocks blocks;
    std::map<std::string, std::string> keys;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos && line.starts_with("End")) {
            const std::string name = line.substr(3);
            blocks.values[name] = keys;
            blocks.texts[name] = lines;
            keys.clear();
            lines.clear();
        } else if (equals == std::string::npos) {
            lines.push_back(line);
        } else {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return blocks;
}

// A value as the encoder reads it: "0x" (either case) starts a hexadecimal number, digits
// alone are decimal; anything else is text.
std::optional<std::int64_t> number(const std::string& value) {
    static const std::regex hex("0[xX][0-9a-fA-F]+");
    static const std::regex decimal("-?[0-9]+");
    if (std::regex_match(value, hex)) {
        return std::stoll(value.substr(2), nullptr, 16);
    }
    if (std::regex_match(value, decimal)) {
        return std::stoll(value);
    }
    return std::nullopt;
}

bool sameValue(const std::string& before, const std::string& after) {
    if (before == after) {
        return true;
    }
    const bool beforeHex = before.size() > 1 && (before[1] == 'x' || before[1] == 'X');
    const bool afterHex = after.size() > 1 && (after[1] == 'x' || after[1] == 'X');
    const std::optional<std::int64_t> a = number(before);
    const std::optional<std::int64_t> b = number(after);
    return a && b && beforeHex == afterHex && *a == *b;
}

// Every key that is not as it was, "BLOCK key: before -> after".
std::vector<std::string> changes(const std::string& beforeText, const std::string& afterText) {
    const Blocks before = readBlocks(beforeText);
    const Blocks after = readBlocks(afterText);
    std::vector<std::string> found;
    for (const auto& [name, keys] : before.values) {
        const auto block = after.values.find(name);
        if (block == after.values.end()) {
            found.push_back(name + " is gone");
            continue;
        }
        for (const auto& [key, value] : keys) {
            const auto now = block->second.find(key);
            if (now == block->second.end()) {
                found.push_back(name + " " + key + ": " + value + " -> (gone)");
            } else if (!sameValue(value, now->second)) {
                found.push_back(name + " " + key + ": " + value + " -> " + now->second);
            }
        }
        for (const auto& [key, value] : block->second) {
            if (!keys.contains(key)) {
                found.push_back(name + " " + key + ": (new) -> " + value);
            }
        }
        if (before.texts.at(name) != after.texts.at(name)) {
            found.push_back(name + ": its lines without \"=\" changed");
        }
    }
    return found;
}

// General settings away from this PC's defaults, captions with their upload options set and
// V-chip off.
const std::vector<std::pair<std::string, std::string>> kOddSettings = {
    {"keepalive", "OFF"}, {"kvx_teletext_field_output", "1"}, {"kvx5_char_out", "3"},
    {"flushbytes", "3"},  {"caption_pause", "2000"},          {"vchip_code", "0"}};

struct Stream {
    std::string source;
    std::string streamType;
    std::string priority;
    std::string lines;  // the same window positions in both fields
};

std::string withStreams(std::string profile, const std::vector<Stream>& streams) {
    for (const Stream& stream : streams) {
        profile = editBlock(profile, stream.source,
                            {{"streamType", stream.streamType},
                             {"priority", stream.priority},
                             {"field1Lines", stream.lines},
                             {"field2Lines", stream.lines}});
    }
    return profile;
}

// A KVX5 that uses everything: a stream on each of the fourteen sources within the modules'
// stream counts, each on window positions of its own (16 of the 23 insertion lines), the bridge
// capturing packet address 1A0, Brandel's network and the odd settings.
std::string richKvx5() {
    std::vector<std::pair<std::string, std::string>> values = kOddSettings;
    values.insert(values.end(),
                  {{"capturePA", "1A0"}, {"capturemode", "3"}, {"networkID", "0x0A17"}});
    return withStreams(editProfile(builtinProfile("kvx5-lan"), values),
                       {{"LAN3", "0x0020", "1", "0X00000001"},
                        {"LAN4", "0x0100", "1", "0X00000002"},
                        {"LAN5", "0x0008", "1", "0X00000004"},
                        {"LAN6", "0x0040", "1", "0X00000008"},
                        {"LAN7", "0x0001", "1", "0X00000040"},
                        {"LAN8", "0x0080", "1", "0X00000080"},
                        {"PORTB", "0x0800", "1", "0X00000200"},
                        {"PORTC", "0x0400", "1", "0X00001000"},
                        {"MODEM", "0x0001", "2", "0X00004000"},
                        {"TTX645", "0x0020", "2", "0X00008000"}});
}

// A KVX3 whose four modules run all the streams their counts allow, with the odd settings.
std::string richKvx3() {
    return withStreams(editProfile(builtinProfile("kvx3-serial"), kOddSettings),
                       {{"LAN1", "0x0001", "0", "0X00000001"},
                        {"LAN2", "0x0001", "1", "0X00000002"},
                        {"LAN3", "0x0020", "1", "0X00000004"},
                        {"LAN4", "0x0010", "1", "0X00000008"}});
}

struct UnchangedCase {
    std::string name;
    std::string profile;
    Via via;
    std::string fault = "";  // a kvxsim fault the answers come through
};

void PrintTo(const UnchangedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnchangedSave : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(UnchangedSave, LeavesEveryKeyAsItWas) {
    const UnchangedCase& c = GetParam();
    const test::TempDir keep;
    const std::string state = (keep.path() / "encoder.state").string();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("save " + std::to_string(run));
        Scenario scenario;
        scenario.sim.profile = c.profile;
        scenario.sim.args = {"--state", state};
        if (!c.fault.empty()) {
            scenario.sim.args.insert(scenario.sim.args.end(), {"--fault", c.fault});
        }
        scenario.script = connectScript(c.via) + saveScript("Exit + Save Permanently");
        scenario.limit = std::chrono::seconds(90);
        const Outcome outcome = runScenario(scenario);
        ASSERT_EQ(outcome.run.exitCode, 0) << outcome.run.out << outcome.run.err;
        ASSERT_TRUE(fs::exists(state)) << outcome.notices;
        EXPECT_EQ(changes(c.profile, readFile(state)), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, UnchangedSave,
    ::testing::Values(
        UnchangedCase{"BuiltinKvx5OverTheLan", builtinProfile("kvx5-lan"), Via::Lan},
        UnchangedCase{"BuiltinKvx5OverTheSerialLine", builtinProfile("kvx5-lan"), Via::Serial},
        UnchangedCase{"BuiltinKvx3OverTheLan", builtinProfile("kvx3-serial"), Via::Lan},
        UnchangedCase{"BuiltinKvx3OverTheSerialLine", builtinProfile("kvx3-serial"), Via::Serial},
        UnchangedCase{"RichKvx5OverTheLan", richKvx5(), Via::Lan},
        UnchangedCase{"RichKvx5OverTheSerialLine", richKvx5(), Via::Serial},
        UnchangedCase{"RichKvx3OverTheLan", richKvx3(), Via::Lan},
        UnchangedCase{"RichKvx3OverTheSerialLine", richKvx3(), Via::Serial},
        // However the answers come, what is saved is what they said.
        UnchangedCase{"RichKvx5OverTheLanWithNoise", richKvx5(), Via::Lan, "garbage"},
        UnchangedCase{"RichKvx5OverTheLanWithNulBytes", richKvx5(), Via::Lan, "nul"},
        UnchangedCase{"RichKvx5OverTheLanWithMergedAnswers", richKvx5(), Via::Lan, "merge"},
        UnchangedCase{"RichKvx5OverTheLanInPieces", richKvx5(), Via::Lan, "split:64"},
        UnchangedCase{"RichKvx5OverTheSerialLineWithNoise", richKvx5(), Via::Serial, "garbage"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvx::e2e
