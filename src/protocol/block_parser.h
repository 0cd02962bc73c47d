#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/records.h"

namespace kvx {

// An encoder answer is searched, not tokenised. All functions here take the collected answer text
// (up to its first NUL), read nothing outside it and never reject an answer: a key that is
// missing leaves its field as it was. None of them zero-fills; the caller clears a record
// (`record = {}`) where the retrieval calls for it.

// The value of `key`: from the key's first occurrence (case-sensitive, anywhere, even inside a
// longer word) the first "=" and the first CR; the value is the text between them. Nothing when
// the key, the "=" or the CR is missing, or when the CR comes before the "=".
std::optional<std::string_view> findValue(std::string_view text, std::string_view key);

// Takes the next line off the front of `text`: the bytes up to the first LF, without the LF and
// without a CR before it. The last line needs no LF.
std::string_view takeLine(std::string_view& text);

// Static block: maker and model (`isKvx5`, `encoderType`), software and revision, serial number,
// loaded and enabled modules and the ten stream counts.
void parseStaticBlock(std::string_view text, EncoderSettings& encoder);

// General (KVX) block. `programEncType` receives the same encoder type as `encoder.encType`. The
// options the encoder reports with it (keepalive, teletext field output, KVX5 character output,
// the modem strings) are remembered as reported.
void parseGeneralBlock(std::string_view text, EncoderSettings& encoder, int& programEncType);

// Module-wide block of any module with a ModuleSettings record. The caption module's repeat
// intervals go to `repeats`, and a "vchip_code=" value, read as hex, to `receivedVchipCode`; its
// upload options ("flushbytes=", "caption_pause=") are remembered as reported.
void parseModuleBlock(std::string_view text, ModuleSettings& module,
                      CaptionRepeatIntervals& repeats,
                      std::optional<std::uint32_t>& receivedVchipCode);

// Module-wide block of `kind` into its record in `params` (nothing for NABRIDGE and UNI, which
// have parsers of their own), as above; a reported V-chip code is also decoded into
// `params.vchip`, so the caption editors show the rating the encoder holds.
void parseModuleBlock(std::string_view text, ModuleKind kind, Parameters& params);

// NABRIDGE block. The capture packet address is kept as its hex digits, without the "0x" an
// encoder may write before them.
void parseBridgeBlock(std::string_view text, BridgeSettings& bridge);

// UNI block. A count above 8 is taken as 8, a negative one as 0; `numberwaves` keeps the count
// taken, so it always tells how many entries are valid.
void parseUniversalBlock(std::string_view text, UniversalWaveformTable& table);

// Data-source block (LAN1 ... BTEST).
void parseDataSourceBlock(std::string_view text, StreamSettings& stream);

}  // namespace kvx
