#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::sim {

// Every block the block protocol knows, in the order a profile lists them. Names match without
// regard to case ("Static" is asked for as "STATIC" over TCP); an answer ends with the name as it
// was asked.
inline constexpr std::array<std::string_view, 26> kBlockNames = {
    "Static", "KVX",  "NABRIDGE", "NDBS",  "WDBS",  "WDBS2", "WINK",   "BRDL", "JTTX",
    "UNI",    "CAP",  "VITC",     "LAN1",  "LAN2",  "LAN3",  "LAN4",   "LAN5", "LAN6",
    "LAN7",   "LAN8", "PORTA",    "PORTB", "PORTC", "MODEM", "TTX645", "BTEST"};

// Every record of the command protocol that older encoder software speaks: the status ("~"), the
// general parameters ("&KVX3"), the module general parameters and the data-source ports. A
// profile holds them as blocks too, each closed by its end line ("EndStatus", "EndKVX3", ...).
inline constexpr std::array<std::string_view, 25> kRecordNames = {
    "Status", "KVX3",  "NABRIDGE", "NDBS",  "UIP",   "JTTX",   "CAP",  "WDBS", "WINK",
    "BRDL",   "WDBS2", "LAN1",     "LAN2",  "LAN3",  "LAN4",   "LAN5", "LAN6", "LAN7",
    "LAN8",   "PORTA", "PORTB",    "PORTC", "MODEM", "TTX645", "BTEST"};

// The canonical spelling of a block name of the block protocol, or nothing when it has no such
// block.
std::optional<std::string_view> canonicalBlockName(std::string_view name);

// The canonical spelling of a record name of the command protocol, or nothing.
std::optional<std::string_view> canonicalRecordName(std::string_view name);

// The canonical spelling of a name a profile may hold (a block of either protocol), or nothing.
std::optional<std::string_view> canonicalProfileName(std::string_view name);

// The enable bit of a module block (NDBS 0x0001, NABRIDGE 0x0004, ...), 0 for blocks that are
// not modules (Static, KVX, data sources).
std::uint32_t moduleBitOfBlock(std::string_view canonicalName);

// One line of a block as the encoder sends it: "key=value", or a text line without "=" (the
// maker's name and the model line of the Static block).
struct BlockLine {
    std::string key;  // the whole text of a line without "="
    std::string value;
    bool hasValue = false;
};

class Block {
  public:
    static constexpr std::size_t kMaxLines = 512;
    static constexpr std::size_t kMaxLineLength = 4096;

    explicit Block(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::vector<BlockLine>& lines() const { return lines_; }

    // The value of the first line whose key matches without regard to case.
    std::optional<std::string_view> value(std::string_view key) const;

    // Sets the value of the first line whose key matches without regard to case (the block keeps
    // its own spelling of the key), or adds "key=value" after the other key lines: before the
    // first line that the answer writes without "=" (a text line, or a line whose key is one of
    // `answeredBare`), since a reader of the command protocol stops once an answer holds more
    // lines than "=" characters. False when the block is full or the line would be longer than
    // kMaxLineLength; nothing changes then. Also false for a line that could not be sent back as
    // one line: an empty key, a key with "=", a CR or LF anywhere.
    bool set(std::string_view key, std::string_view value,
             std::span<const std::string_view> answeredBare = {});

    // Appends a line as it stands (profile reading). False when full or too long, and for a line
    // a profile could not hold: blank, with a CR or LF inside, or reading as an end line (no "="
    // and beginning with "End").
    bool appendLine(std::string_view line);

    // The block's lines, each ending in CR LF, then "End" + `askedName` + CR LF.
    std::string answer(std::string_view askedName) const;

  private:
    std::string name_;
    std::vector<BlockLine> lines_;
};

// Everything the encoder holds: its blocks, in profile order.
class EncoderState {
  public:
    // Reads a profile: blocks as the encoder sends them, each closed by its end line
    // ("EndStatic", "EndKVX", ...; the command protocol's records likewise); lines end in CR LF
    // or LF. A block's name is known only from its end line (any case; stored in its canonical
    // spelling). Blank lines are skipped. Fails with a message naming the line for an unknown
    // block, a block without end line, a duplicated block, a block of more than kMaxLines lines,
    // an overlong line or a CR inside a line.
    static std::optional<EncoderState> parse(std::string_view text, std::string& error);

    // The profile text of the state (CR LF line ends, a blank line between blocks);
    // parse(serialize()) gives the same state.
    std::string serialize() const;

    const Block* find(std::string_view name) const;
    Block* find(std::string_view name);

    // The block, created empty (in kBlockNames order) when the profile had none. Nothing for a
    // name the encoder does not know.
    Block* findOrCreate(std::string_view name);

    // The Static block's "modulesEnabled" value, base by prefix; 0 without one.
    std::uint32_t modulesEnabled() const;

    const std::vector<Block>& blocks() const { return blocks_; }

  private:
    std::vector<Block> blocks_;
};

// The protocol a state is written for: the block protocol, or the command protocol of older
// software when it holds a record only that protocol knows (Status, KVX3, UIP). Nothing, with
// `error`, when it holds such a record and also a block only the block protocol knows (Static,
// KVX, UNI, VITC).
enum class Protocol { Blocks, Commands };
std::optional<Protocol> protocolOf(const EncoderState& state, std::string& error);

// A built-in profile: a file of src/sim/profiles, embedded by the build.
struct BuiltinProfile {
    std::string_view name;  // the file name without ".kvx"
    std::string_view text;  // the file's bytes
};

// Every built-in profile, in the order of their names.
std::span<const BuiltinProfile> builtinProfiles();

// The text of the built-in profile `name`; nothing for other names.
std::optional<std::string_view> builtinProfile(std::string_view name);

// The names of the built-in profiles, each quoted, joined with ", " (for messages).
std::string builtinProfileNames();

// The default profiles of the block protocol and of older software (--older-software).
inline constexpr std::string_view kDefaultProfileName = "kvx5-lan";
inline constexpr std::string_view kDefaultOlderProfileName = "kvx3-legacy";

// The encoder's memory: what the configurator edits (working), what the encoder runs until it
// restarts (active: "SaveChangesTemp"), and what survives a restart (saved: "SaveChangesPerm",
// written to the state file when there is one).
class EncoderMemory {
  public:
    EncoderMemory(EncoderState initial, std::optional<std::filesystem::path> stateFile);

    EncoderState& working() { return working_; }
    const EncoderState& saved() const { return saved_; }

    // Keeps the changes until the encoder restarts.
    void saveTemporarily();
    // Keeps the changes for good; false when the state file could not be written (the file then
    // stays as it was, the changes stay active). The file is replaced through a temporary file in
    // its directory, so it is never half written.
    bool savePermanently();
    // Drops the changes since the last save of either kind.
    void loseChanges();

  private:
    EncoderState working_;
    EncoderState active_;
    EncoderState saved_;
    std::optional<std::filesystem::path> stateFile_;
};

}  // namespace kvx::sim
