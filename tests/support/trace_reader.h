#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::test {

// One line of a configurator's protocol trace (`<ms> tx|rx <connection> "<escaped>"`), its bytes
// unescaped.
struct TraceLine {
    std::uint32_t ms = 0;
    bool sent = false;  // tx: what the configurator sent
    std::string connection;
    std::string bytes;
};

// Every line of a trace's text; a line that is not a trace line fails the test.
std::vector<TraceLine> parseTrace(const std::string& text);

// The bytes of the lines of one direction on one connection, in order.
std::string traced(const std::vector<TraceLine>& lines, bool sent, const std::string& connection);

}  // namespace kvx::test
