// Writes one key into arbitrary texts of varlon.ini, as writeString does, and checks that the write
// changes no other key: every section and key named in the text before or after reads back as
// before, the key written reads back its value, and a leading byte-order mark stays.
//
// Input layout: byte 0 picks the section, byte 1 the key, byte 2 the value's length; the value
// follows, the rest is the file text. Besides fixed names, the section and key may be taken from
// the text itself, so that names which do occur in the file are written too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/profile_file.h"

namespace {

constexpr std::string_view kSections[] = {"varlon", "VARLON", " varlon ", "other", ""};
constexpr std::string_view kKeys[] = {"port", "Port", "modem", "ip1", " phoneNumber "};
// The names looked up, at most; enough for every file of a few lines.
constexpr std::size_t kMaxNames = 48;
// Read back by no key: tells a missing key from any value.
constexpr std::string_view kAbsent = "\n(absent)\n";
// Before the first line, no part of it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view pick(std::uint8_t selector, std::string_view text, const std::string_view* names,
                      std::size_t count) {
    if (selector < count) {
        return names[selector];
    }
    const std::size_t start = text.empty() ? 0 : (selector * 7u) % text.size();
    return text.substr(start, selector % 16u);
}

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isPlain(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Every (section, key) a line of the text names, whatever the line end: the reader decides which
// of them hold a value.
std::vector<std::pair<std::string_view, std::string_view>> namesIn(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> names;
    std::string_view section;
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty() && names.size() < kMaxNames) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = trim(line.substr(1, line.find(']') - 1));
        } else if (line.find('=') != std::string_view::npos) {
            names.emplace_back(section, trim(line.substr(0, line.find('='))));
        }
    }
    return names;
}

std::string valueIn(std::string_view text, std::string_view section, std::string_view key) {
    return kvx::profileValue(text, section, key, kAbsent, text.size() + kAbsent.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string_view value = rest.substr(0, data[2]);
    const std::string_view text = rest.substr(value.size());
    const std::string_view section =
        pick(data[0], text, kSections, sizeof kSections / sizeof kSections[0]);
    const std::string_view key = pick(data[1], text, kKeys, sizeof kKeys / sizeof kKeys[0]);

    const std::optional<std::string> written = kvx::profileWithValue(text, section, key, value);
    if (!written) {
        // Only names and values that could not read back are refused.
        if (isPlain(trim(section)) && !trim(key).empty() && isPlain(trim(key)) &&
            value.find_first_of("\r\n") == std::string_view::npos) {
            std::abort();
        }
        return 0;
    }
    if (valueIn(*written, section, key) != trim(value)) {
        std::abort();
    }
    // The mark stays first.
    if (text.starts_with(kByteOrderMark) && !written->starts_with(kByteOrderMark)) {
        std::abort();
    }
    std::vector<std::pair<std::string_view, std::string_view>> names = namesIn(text);
    for (const auto& name : namesIn(*written)) {
        names.push_back(name);
    }
    for (const auto& [otherSection, otherKey] : names) {
        if (kvx::equalsIgnoringCase(otherSection, trim(section)) &&
            kvx::equalsIgnoringCase(otherKey, trim(key))) {
            continue;
        }
        if (valueIn(text, otherSection, otherKey) != valueIn(*written, otherSection, otherKey)) {
            std::abort();
        }
    }
    return 0;
}
