#pragma once

#include <string>
#include <string_view>

namespace kvx {

// The encoder reads a block line by line and ends a line at CR or LF; its C strings end at NUL. A
// value that carried one of them would end its line early and hand the rest to the encoder as a
// line of its own ("LoseChanges", say). So every value a writer puts into a block goes through
// here: CR, LF and NUL are dropped, everything else stays as it is.
std::string lineValue(std::string_view value);

// "key=value\r\n" with the value cleaned as above.
std::string keyValueLine(std::string_view key, std::string_view value);

}  // namespace kvx
