#pragma once

#include <filesystem>
#include <string_view>

namespace kvx {

// Replaces `target` with `bytes` through a temporary file in the same directory (written, synced,
// renamed), so that the file is always either the old one or the new one, never half written, and
// no temporary file stays behind when something fails. An existing file keeps its permission
// bits; a new one gets 0666 less the umask. False when the file could not be replaced.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// ASCII comparison without regard to case, as the settings file and the encoder's block names
// are matched.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kvx
