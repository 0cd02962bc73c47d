/*
 * Lists serial device paths for an operator to choose from: every entry of serial/by-id under the
 * root, then the root's ttyUSB, ttyACM and ttyS entries, each group kept together and sorted in
 * natural order. One helper scans a single directory, keeps the names with a given prefix, sorts
 * the bare names with naturalLess and only then joins them onto the directory. An error opening or
 * advancing a directory ends that scan quietly, so a missing directory adds nothing.
 */
#include "platform/serial_devices.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace kvx {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Natural order: runs of digits compare by their value, everything else byte by byte.
bool naturalLess(std::string_view a, std::string_view b) {
    // i walks a and j walks b separately, because equal numbers may take different widths ("02"
    // against "2").
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            // Leading zeros do not count towards the value.
            std::string_view numberA = a.substr(i, endA - i);
            std::string_view numberB = b.substr(j, endB - j);
            // An all-zero run has no non-zero digit, so find returns npos and the min strips the
            // whole run, leaving an empty view that compares as zero.
            numberA.remove_prefix(std::min(numberA.find_first_not_of('0'), numberA.size()));
            numberB.remove_prefix(std::min(numberB.find_first_not_of('0'), numberB.size()));
            // With leading zeros gone, a shorter run is a smaller number: "ttyS2" against "ttyS10"
            // compares "2" with "10", and 1 < 2 puts ttyS2 first.
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            if (numberA != numberB) {
                return numberA < numberB;
            }
            // Equal values ("007" and "7") skip both runs and go on comparing after them.
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // Once one side runs out, the side with fewer characters left is less; equal leftovers give
    // false, as equal names must.
    return a.size() - i < b.size() - j;
}

// The entries of `dir` whose names start with `prefix`, as full paths in natural order.
std::vector<std::string> entriesStartingWith(const std::filesystem::path& dir,
                                             std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads never throw: an unreadable or missing directory sets error and ends
    // the loop.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // An empty prefix matches every name.
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), naturalLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        paths.push_back((dir / name).string());
    }
    return paths;
}

}  // namespace

std::vector<std::string> serialDevices(const std::filesystem::path& devRoot) {
    std::vector<std::string> devices = entriesStartingWith(devRoot / "serial" / "by-id", "");
    constexpr std::array<std::string_view, 3> kKernelNames = {"ttyUSB", "ttyACM", "ttyS"};
    for (const std::string_view prefix : kKernelNames) {
        const std::vector<std::string> found = entriesStartingWith(devRoot, prefix);
        devices.insert(devices.end(), found.begin(), found.end());
    }
    return devices;
}

}  // namespace kvx
