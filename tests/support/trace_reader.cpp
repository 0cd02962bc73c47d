/*
 * Reads a configurator protocol trace. Each line's shape is checked, the connection name is cut
 * out, and the rest goes to the transcript parser for the tick, the direction and the unescaping.
 * traced then joins the bytes of one direction on one connection.
 */
#include "support/trace_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/transcript_reader.h"

namespace kvx::test {

std::vector<TraceLine> parseTrace(const std::string& text) {
    std::vector<TraceLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Without its connection the line is one of the simulator's transcript.
        const std::size_t direction = line.find(' ');
        // For 120 tx lan1 "Login\r": direction is 3, name is 6 and quote is 11. The transcript
        // line becomes 120 tx "Login\r", and the connection is the 4 characters from 7, lan1.
        const std::size_t name =
            direction == std::string::npos ? direction : line.find(' ', direction + 1);
        const std::size_t quote = name == std::string::npos ? name : line.find(' ', name + 1);
        const bool known = quote != std::string::npos &&
                           (line.compare(direction + 1, 3, "tx ") == 0 ||
                            line.compare(direction + 1, 3, "rx ") == 0) &&
                           line.compare(quote, 2, " \"") == 0;
        if (!known) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        const std::vector<TranscriptLine> parsed =
            parseTranscript(line.substr(0, name) + line.substr(quote));
        // A line the transcript parser rejects has already failed the test there, so it is only
        // skipped here.
        if (parsed.size() != 1) {
            continue;
        }
        // sent is the inverse of the transcript's received flag: tx lines are what the
        // configurator sent.
        lines.push_back({parsed[0].ms, !parsed[0].received, line.substr(name + 1, quote - name - 1),
                         parsed[0].bytes});
    }
    return lines;
}

std::string traced(const std::vector<TraceLine>& lines, bool sent, const std::string& connection) {
    std::string bytes;
    for (const TraceLine& line : lines) {
        if (line.sent == sent && line.connection == connection) {
            // Bytes are joined in trace order, so split writes on one connection come out as one
            // stream.
            bytes += line.bytes;
        }
    }
    return bytes;
}

}  // namespace kvx::test
