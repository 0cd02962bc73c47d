#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// Replaces `target` with `bytes` through a temporary file in the same directory (written, synced,
// renamed), so that the file is always either the old one or the new one, never half written, and
// no temporary file stays behind when something fails. An existing file keeps its permission
// bits; a new one gets 0666 less the umask. False when the file could not be replaced.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The whole of a text file the operator gives the program (a script, an encoder profile), at
// most `maxBytes` long. Nothing, with `error` naming the file and the reason, when it cannot be
// read or is larger than `maxBytes`.
std::optional<std::string> readTextFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                        std::string& error);

// ASCII comparison without regard to case, as the settings file and the encoder's block names
// are matched.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kvx
