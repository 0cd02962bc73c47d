/*
 * Reads kvxsim transcripts line by line into a tick, a direction and the unescaped bytes. A
 * malformed line adds a non-fatal test failure and is skipped, so the remaining lines are still
 * returned.
 */
#include "support/transcript_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

namespace kvx::test {
namespace {

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it stands.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            // Any other escaped character, such as a quote or a backslash, stands for itself.
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<TranscriptLine> parseTranscript(const std::string& text) {
    std::vector<TranscriptLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        // The shortest accepted line is 5 tx "": here blank is 1 and the size is 7, which is blank
        // + 6.
        if (blank == std::string::npos || line.size() < blank + 6 || line.back() != '"') {
            ADD_FAILURE() << "not a transcript line: " << line;
            continue;
        }
        TranscriptLine entry;
        entry.ms = static_cast<std::uint32_t>(std::stoul(line.substr(0, blank)));
        // Anything other than rx counts as sent; the direction text is not checked further.
        entry.received = line.compare(blank + 1, 2, "rx") == 0;
        // The bytes start after the blank, the two direction letters, a blank and the opening
        // quote (blank + 5), and stop before the closing quote. For 5 tx "" that is substr(6, 0),
        // which is empty.
        entry.bytes = unescape(std::string_view(line).substr(blank + 5, line.size() - blank - 6));
        lines.push_back(std::move(entry));
    }
    return lines;
}

}  // namespace kvx::test
