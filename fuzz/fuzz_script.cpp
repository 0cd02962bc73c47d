// Parses arbitrary text as an automation script (varlon32 --script FILE).
//
// What must hold: a script that parses has its commands in the order of their lines, each on a
// line of the text that is not blank, with control references of one form and match numbers from
// 1 to 100000; one that does not parse says so as "FILE:LINE: what", naming a line of the text.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/script.h"

namespace {

constexpr std::string_view kFileName = "fuzz.txt";

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The lines of the text as the parser counts them: split at LF, one line for an empty text.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    do {
        const std::size_t newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    } while (!text.empty());
    return lines;
}

bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = linesOf(text);

    std::string error;
    const std::optional<kvx::ui::Script> script =
        kvx::ui::Script::parse(text, std::string(kFileName), error);
    if (!script) {
        // "fuzz.txt:LINE: what"
        const std::string prefix = std::string(kFileName) + ":";
        check(error.starts_with(prefix));
        const std::size_t colon = error.find(": ", prefix.size());
        check(colon != std::string::npos && colon > prefix.size());
        const std::string number = error.substr(prefix.size(), colon - prefix.size());
        check(std::all_of(number.begin(), number.end(),
                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
        check(number.size() <= 9);
        const std::size_t line = std::stoul(number);
        check(line >= 1 && line <= lines.size());
        check(error.size() > colon + 2);
        return 0;
    }
    check(script->fileName == kFileName);
    int previous = 0;
    for (const kvx::ui::ScriptCommand& command : script->commands) {
        check(command.line > previous && static_cast<std::size_t>(command.line) <= lines.size());
        check(!blank(lines[static_cast<std::size_t>(command.line) - 1]));
        previous = command.line;
        check(command.ref.id.empty() ||
              (command.ref.label.empty() && command.ref.container.empty()));
        check(command.ref.index >= 1 && command.ref.index <= 100000);
    }
    return 0;
}
