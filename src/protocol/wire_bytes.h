#pragma once

#include <string>
#include <string_view>

namespace kvx {

// Bytes of the wire as one line of text, the way the simulator's transcript and the
// configurators' trace both write a chunk: CR, LF, TAB, backslash and the double quote as \r \n
// \t \\ \", every other byte outside 0x20..0x7E as \xNN (two lowercase hex digits), the rest as
// it is. The result is printable and holds no bare double quote, so a line can quote it.
std::string escapeWireBytes(std::string_view bytes);

}  // namespace kvx
