#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::test {

// One line of a kvxsim transcript (`<ms> rx|tx "<escaped>"`), its bytes unescaped.
struct TranscriptLine {
    std::uint32_t ms = 0;
    bool received = false;  // rx: what arrived at the simulator
    std::string bytes;
};

// Every line of a transcript's text; a line that is not a transcript line fails the test.
std::vector<TranscriptLine> parseTranscript(const std::string& text);

}  // namespace kvx::test
