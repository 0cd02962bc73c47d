/*
 * Keeps the encoder's memory as named blocks of key lines and bare lines, and reads and writes the
 * text form that profiles use. EncoderState::parse gathers lines until an end line names their
 * block, and it refuses unknown names, repeated blocks, overlong lines, oversized blocks and
 * trailing lines that have no end line. Names are matched ignoring case against fixed tables, and
 * the canonical spelling is returned from those tables. findOrCreate inserts new blocks in the
 * table's order. EncoderMemory holds three copies: working (changed by writes), active (set by a
 * temporary save) and saved (set by a permanent save, which also writes the state file).
 */
#include "sim/encoder_state.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "platform/files.h"
#include "protocol/block_parser.h"
#include "protocol/conversions.h"
#include "protocol/records.h"

namespace kvx::sim {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndPrefix = "End";

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != npos;
}

// An empty line also counts as blank.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == npos;
}

// The block name an end line closes ("EndStatic" closes "Static"), or nothing when the line is
// not an end line: an end line has no "=" and begins with "End" in any case. Blanks after the
// name do not count.
std::optional<std::string_view> endLineName(std::string_view line) {
    // Example: "endStatic  " gives "Static"; "End" alone gives an empty name, and "End=1" gives
    // none.
    if (line.find('=') != npos || line.size() < kEndPrefix.size() ||
        !equalsIgnoringCase(line.substr(0, kEndPrefix.size()), kEndPrefix)) {
        return std::nullopt;
    }
    std::string_view name = line.substr(kEndPrefix.size());
    const std::size_t last = name.find_last_not_of(" \t");
    return name.substr(0, last == npos ? 0 : last + 1);
}

// Every name a profile may hold, in the order a profile lists its blocks.
constexpr std::array<std::string_view, 29> kProfileNames = {
    "Static", "Status", "KVX",  "KVX3",  "NABRIDGE", "NDBS",  "WDBS",  "WDBS2",  "WINK", "BRDL",
    "JTTX",   "UNI",    "UIP",  "CAP",   "VITC",     "LAN1",  "LAN2",  "LAN3",   "LAN4", "LAN5",
    "LAN6",   "LAN7",   "LAN8", "PORTA", "PORTB",    "PORTC", "MODEM", "TTX645", "BTEST"};

// Blocks that only one of the protocols knows.
constexpr std::string_view kBlockProtocolOnly[] = {"Static", "KVX", "UNI", "VITC"};
constexpr std::string_view kCommandProtocolOnly[] = {"Status", "KVX3", "UIP"};

// A linear search that ignores case and returns the first match.
template <std::size_t N>
std::optional<std::size_t> indexIn(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsIgnoringCase(names[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> blockIndex(std::string_view name) {
    return indexIn(kProfileNames, name);
}

// Splits at the first "=": "a=b=c" gives key "a" and value "b=c". A line without "=" becomes a
// bare key with hasValue false.
BlockLine splitLine(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == npos) {
        return BlockLine{std::string(line), std::string(), false};
    }
    return BlockLine{std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)), true};
}

std::string lineError(std::size_t lineNumber, std::string_view what) {
    return "line " + std::to_string(lineNumber) + ": " + std::string(what);
}

// A line of the profile quoted in a message, cut so that a message stays one short line.
std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() > kShown) {
        return "\"" + std::string(text.substr(0, kShown)) + "...\"";
    }
    return "\"" + std::string(text) + "\"";
}

}  // namespace

// The view points into a static table, so it outlives the name passed in.
std::optional<std::string_view> canonicalBlockName(std::string_view name) {
    if (const auto index = indexIn(kBlockNames, name)) {
        return kBlockNames[*index];
    }
    return std::nullopt;
}

std::optional<std::string_view> canonicalRecordName(std::string_view name) {
    if (const auto index = indexIn(kRecordNames, name)) {
        return kRecordNames[*index];
    }
    return std::nullopt;
}

std::optional<std::string_view> canonicalProfileName(std::string_view name) {
    if (const auto index = blockIndex(name)) {
        return kProfileNames[*index];
    }
    return std::nullopt;
}

// Gives 0 when no module kind uses this block keyword.
std::uint32_t moduleBitOfBlock(std::string_view canonicalName) {
    for (const ModuleKindInfo& info : moduleKinds) {
        if (equalsIgnoringCase(info.blockKeyword, canonicalName)) {
            return moduleBit(info.kind);
        }
    }
    return 0;
}

// Bare lines never match; the first keyed line that matches, ignoring case, wins.
std::optional<std::string_view> Block::value(std::string_view key) const {
    for (const BlockLine& line : lines_) {
        if (line.hasValue && equalsIgnoringCase(line.key, key)) {
            return std::string_view(line.value);
        }
    }
    return std::nullopt;
}

bool Block::set(std::string_view key, std::string_view value,
                std::span<const std::string_view> answeredBare) {
    // The limit counts the whole "key=value" line, so the key, the "=" and the value together must
    // fit in kMaxLineLength.
    if (key.empty() || key.find('=') != npos || hasLineBreak(key) || hasLineBreak(value) ||
        key.size() + 1 + value.size() > kMaxLineLength) {
        return false;
    }
    // An existing key is overwritten in place and keeps its own spelling; the line limit applies
    // only to new keys.
    for (BlockLine& line : lines_) {
        if (line.hasValue && equalsIgnoringCase(line.key, key)) {
            line.value = value;
            return true;
        }
    }
    if (lines_.size() >= kMaxLines) {
        return false;
    }
    const auto answeredWithoutEquals = [answeredBare](const BlockLine& line) {
        return !line.hasValue || std::any_of(answeredBare.begin(), answeredBare.end(),
                                             [&line](std::string_view bare) {
                                                 return equalsIgnoringCase(line.key, bare);
                                             });
    };
    // A new key goes before the first bare line, or before the first key in answeredBare, so that
    // such lines stay last; when there is none, it is appended.
    lines_.insert(std::find_if(lines_.begin(), lines_.end(), answeredWithoutEquals),
                  BlockLine{std::string(key), std::string(value), true});
    return true;
}

bool Block::appendLine(std::string_view line) {
    // Blank lines and end lines are refused because parse would skip or misread them when the
    // state is read back.
    if (lines_.size() >= kMaxLines || line.size() > kMaxLineLength || hasLineBreak(line) ||
        isBlank(line) || endLineName(line)) {
        return false;
    }
    lines_.push_back(splitLine(line));
    return true;
}

// Example: a key line "a"/"1" and a bare line "x", asked as "kvx", give "a=1\r\nx\r\nEndkvx\r\n".
std::string Block::answer(std::string_view askedName) const {
    std::string text;
    for (const BlockLine& line : lines_) {
        text += line.key;
        if (line.hasValue) {
            text += '=';
            text += line.value;
        }
        text += kLineEnd;
    }
    text += kEndPrefix;
    text += askedName;
    text += kLineEnd;
    return text;
}

std::optional<EncoderState> EncoderState::parse(std::string_view text, std::string& error) {
    EncoderState state;
    std::vector<std::string_view> pending;  // lines of the block whose end line is still to come
    std::size_t pendingStart = 0;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = takeLine(text);
        if (line.size() > Block::kMaxLineLength) {
            error =
                lineError(lineNumber, "line longer than " + std::to_string(Block::kMaxLineLength) +
                                          " characters");
            return std::nullopt;
        }
        // A CR that takeLine leaves inside a line is an error, not part of a value.
        if (line.find('\r') != npos) {
            error = lineError(lineNumber, "carriage return inside the line");
            return std::nullopt;
        }
        // Blank lines are skipped anywhere, both inside and between blocks.
        if (isBlank(line)) {
            continue;
        }
        const std::optional<std::string_view> endName = endLineName(line);
        if (!endName) {
            if (pending.size() >= Block::kMaxLines) {
                error = lineError(lineNumber, "block has more than " +
                                                  std::to_string(Block::kMaxLines) + " lines");
                return std::nullopt;
            }
            if (pending.empty()) {
                pendingStart = lineNumber;
            }
            pending.push_back(line);
            continue;
        }
        // The block takes the canonical spelling, whatever case the end line used.
        const std::optional<std::string_view> name = canonicalProfileName(*endName);
        if (!name) {
            error = lineError(lineNumber,
                              "unknown block " + quoted(*endName) + " in end line " + quoted(line));
            return std::nullopt;
        }
        // Repeats are found ignoring case, since find compares that way.
        if (state.find(*name) != nullptr) {
            error = lineError(lineNumber, "block " + quoted(*name) + " appears twice");
            return std::nullopt;
        }
        // Every pending line has passed the checks appendLine makes, so none is refused.
        Block block{std::string(*name)};
        for (std::string_view blockLine : pending) {
            block.appendLine(blockLine);
        }
        state.blocks_.push_back(std::move(block));
        pending.clear();
    }
    if (!pending.empty()) {
        // Reports the number of the block's first line, not the end of the text.
        error = lineError(pendingStart,
                          "block beginning " + quoted(pending.front()) + " has no end line");
        return std::nullopt;
    }
    return state;
}

std::string EncoderState::serialize() const {
    std::string text;
    // Blocks are separated by an empty line, and each block ends with its own end line; an empty
    // state gives an empty string.
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (i > 0) {
            text += kLineEnd;
        }
        text += blocks_[i].answer(blocks_[i].name());
    }
    return text;
}

const Block* EncoderState::find(std::string_view name) const {
    const auto it = std::find_if(blocks_.begin(), blocks_.end(), [name](const Block& block) {
        return equalsIgnoringCase(block.name(), name);
    });
    return it == blocks_.end() ? nullptr : &*it;
}

Block* EncoderState::find(std::string_view name) {
    // The cast is sound because this overload is reached only through a non-const object.
    return const_cast<Block*>(std::as_const(*this).find(name));
}

Block* EncoderState::findOrCreate(std::string_view name) {
    const std::optional<std::size_t> index = blockIndex(name);
    // Names that are not profile names are never created.
    if (!index) {
        return nullptr;
    }
    if (Block* block = find(kProfileNames[*index])) {
        return block;
    }
    // Before the first block that comes later in the encoder's order.
    const auto at = std::find_if(blocks_.begin(), blocks_.end(), [&index](const Block& block) {
        // Example: with Static and NDBS held, a new "KVX" (index 2) goes before NDBS (index 5).
        // Blocks of unknown names count as index 0 and stay in front.
        return blockIndex(block.name()).value_or(0) > *index;
    });
    return &*blocks_.insert(at, Block{std::string(kProfileNames[*index])});
}

std::uint32_t EncoderState::modulesEnabled() const {
    const Block* staticBlock = find("Static");
    if (staticBlock == nullptr) {
        return 0;
    }
    const std::optional<std::string_view> value = staticBlock->value("modulesEnabled");
    // A missing Static block or key gives 0, which serves no module's block.
    return value ? parseBase0(*value) : 0;
}

std::optional<Protocol> protocolOf(const EncoderState& state, std::string& error) {
    // The first of the names that the state holds a block of.
    const auto firstHeld = [&state](std::span<const std::string_view> names) {
        for (const std::string_view name : names) {
            if (state.find(name) != nullptr) {
                return std::optional<std::string_view>(name);
            }
        }
        return std::optional<std::string_view>();
    };
    // A profile with no command-only record is taken as the block protocol, even when it holds no
    // block-only block.
    const std::optional<std::string_view> command = firstHeld(kCommandProtocolOnly);
    if (!command) {
        return Protocol::Blocks;
    }
    if (const std::optional<std::string_view> block = firstHeld(kBlockProtocolOnly)) {
        error = "the profile mixes the block protocol's block " + quoted(*block) +
                " with the command protocol's record " + quoted(*command) +
                "; a profile is for one protocol only";
        return std::nullopt;
    }
    return Protocol::Commands;
}

// All three copies start equal to the initial state.
EncoderMemory::EncoderMemory(EncoderState initial, std::optional<std::filesystem::path> stateFile)
    : working_(initial),
      active_(initial),
      saved_(std::move(initial)),
      stateFile_(std::move(stateFile)) {}

void EncoderMemory::saveTemporarily() {
    active_ = working_;
}

bool EncoderMemory::savePermanently() {
    active_ = working_;
    saved_ = working_;
    // Without a state file, the save is kept in memory only and counts as a success.
    if (!stateFile_) {
        return true;
    }
    return replaceFileAtomically(*stateFile_, saved_.serialize());
}

void EncoderMemory::loseChanges() {
    // Drops only the changes made since the last save, temporary or permanent.
    working_ = active_;
}

}  // namespace kvx::sim
