// Feeds arbitrary bytes to the settings file reader as the text of varlon.ini.
//
// Input layout: byte 0 picks the buffer size, byte 1 the section, byte 2 the key; the rest is the
// file text. Besides fixed names, the section and key may be taken from the text itself, so that
// names which do occur in the file are looked up too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile_file.h"

namespace {

constexpr std::string_view kSections[] = {"varlon", "VARLON", " varlon ", "other", ""};
constexpr std::string_view kKeys[] = {"port", "Port", "modem", "ip1", "phoneNumber", ""};

std::string_view pick(std::uint8_t selector, std::string_view text, const std::string_view* names,
                      std::size_t count) {
    if (selector < count) {
        return names[selector];
    }
    // A slice of the text: its start and length come from the selector.
    const std::size_t start = text.empty() ? 0 : (selector * 7u) % text.size();
    return text.substr(start, selector % 16u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t bufferSize = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string_view section =
        pick(data[1], text, kSections, sizeof kSections / sizeof kSections[0]);
    const std::string_view key = pick(data[2], text, kKeys, sizeof kKeys / sizeof kKeys[0]);

    const std::string value = kvx::profileValue(text, section, key, "error", bufferSize);
    const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
    if (value.size() > limit) {
        std::abort();
    }
    // A value never spans a line, and a found value carries no blanks at its ends.
    if (value.find('\n') != std::string::npos) {
        std::abort();
    }
    const std::string whole = kvx::profileValue(text, section, key, "", size + 1);
    if (value != whole.substr(0, limit) && value != std::string_view("error").substr(0, limit)) {
        std::abort();
    }
    if (!whole.empty() && (whole.front() == ' ' || whole.front() == '\t')) {
        std::abort();
    }
    return 0;
}
