#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/encoder_state.h"

namespace kvx::sim {

// How a value is written. The configurators write some numbers in decimal ("%i"), some in
// hexadecimal ("%x", "0x%04X") and read them back in their own ways; the encoder keeps each
// uploaded number as the number it means, in the notation its profile answers the key in.
enum class Notation {
    Text,     // not a number: kept as sent
    Decimal,  // "%i", with an optional "-"
    Base0,    // base by prefix: "0x"/"0X" hexadecimal, a leading "0" octal, otherwise decimal
    Hex,      // hexadecimal, with or without "0x"/"0X"
    // Hexadecimal digits without a prefix: the configurator reads them as text and puts "0x"
    // before them when it sends them back (the bridge's capture packet address).
    HexDigits,
};

// How the command protocol's key line came: an upload's lines end in LF CR, a live editor's in
// CR LF. The block protocol's uploads and live editors write every key alike.
enum class LineKind { Upload, Live };

// How the encoder takes one key that the configurators write.
struct KeyNotation {
    std::string_view name;       // the encoder's spelling, under which an upload adds the key
    std::string_view otherName;  // a second spelling the configurators write, or empty
    Notation sent;               // the notation of an uploaded value
    Notation stored;             // the notation the encoder answers the key in
    Notation sentLive;           // the notation of a value that a live editor sends
};

// The rule for `key` (any case, any of its spellings) of the block or record `blockName` of
// `protocol`; nothing for a key that no configurator writes there.
std::optional<KeyNotation> keyNotation(Protocol protocol, std::string_view blockName,
                                       std::string_view key);

// The text the encoder keeps for `sent`, the value of a key with rule `rule`, while it holds
// `current` for that key. A value that means a number is kept as that number in the notation of
// `current` (its prefix, the case of its hex digits, its leading zeros); without a current
// number, as sent when the answer reads it as the same number, else in the rule's plain form
// (decimal; "0x" and hex digits; hex digits alone for HexDigits). A text, or a value that is no
// whole number in the notation it was sent in, is kept as sent.
std::string keptValue(const KeyNotation& rule, LineKind line, std::string_view sent,
                      std::optional<std::string_view> current);

enum class StoreResult {
    Stored,
    UnknownKey,  // the block has no such key and no configurator writes it there
    Full,        // the block is full, or the line would be too long
};

// An uploaded "key=value" line for `block`: the value is kept as keptValue() says, under the
// block's own spelling of the key. A key the block lacks is added under the encoder's spelling
// when a configurator writes it there, before the first line that the encoder answers without
// "=" (a text line, or one of `answeredBare`); any other key is left out, so that the rest of a
// line cut before its "=" never becomes a key.
StoreResult storeUploadedValue(Protocol protocol, Block& block, std::string_view key,
                               std::string_view value, LineKind line,
                               std::span<const std::string_view> answeredBare = {});

}  // namespace kvx::sim
