/*
 * Reads and writes the "varlon" section of the profile file. Values the file refused are kept in a
 * lower-cased map for the rest of the run, and that map is consulted before the file. Every read
 * asks unsaved() first, which holds the mutex only for the lookup. find() tells a missing key from
 * an empty one, and the option getters build on find() so that absent keys stay empty.
 */
#include "link/settings.h"

#include <algorithm>
#include <utility>

#include "protocol/conversions.h"

namespace kvx {

namespace {

// The options are read into the buffers the encoder's configurators always used.
constexpr std::size_t kOptionSize = 11;
constexpr std::size_t kModemStringSize = 41;
// "flush" and "caption_pause": at most 9 characters each.
constexpr std::size_t kCaptionOptionSize = 10;
// A file path: as long as the system allows one.
constexpr std::size_t kPathSize = 4096;
// A number is read whole, as the profile reads integers.
constexpr std::size_t kNumberSize = 4096;
// No value of the file holds a line break: a read that gives this found no key.
constexpr std::string_view kNoValue = "\n";

// Fills the five slots from keys `key`1 to `key`5, such as "external_str1" to "external_str5"; a
// slot whose key is missing stays empty.
void readModemStrings(const Settings& settings, std::string_view key,
                      std::array<std::optional<std::string>, 5>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = settings.find(std::string(key) + std::to_string(i + 1), kModemStringSize);
    }
}

// A missing key gives nothing; a present one, even an empty one, goes through profileInt.
std::optional<int> findInt(const Settings& settings, std::string_view key) {
    const std::optional<std::string> value = settings.find(key, kNumberSize);
    return value ? std::optional<int>(profileInt(*value)) : std::nullopt;
}

// Keys match without regard to case, as in the file.
std::string keyName(std::string_view key) {
    std::string name(key);
    for (char& c : name) {
        // Only ASCII letters are lowered, so "KeepAlive" and "keepalive" share one entry in
        // unsaved_.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

}  // namespace

std::optional<std::string> Settings::unsaved(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    const auto it = unsaved_.find(keyName(key));
    if (it == unsaved_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string Settings::read(std::string_view key, std::string_view fallback,
                           std::size_t bufferSize) const {
    // A kept value is cut as a file read would cut it: a buffer of 11 returns at most 10
    // characters, and a buffer of 0 gives an empty string.
    if (const std::optional<std::string> value = unsaved(key)) {
        return bufferSize == 0 ? std::string() : value->substr(0, bufferSize - 1);
    }
    return file_.readString(kSection, key, fallback, bufferSize);
}

int Settings::readInt(std::string_view key, int fallback) const {
    if (const std::optional<std::string> value = unsaved(key)) {
        return profileInt(*value);
    }
    return file_.readInt(kSection, key, fallback);
}

std::optional<std::string> Settings::find(std::string_view key, std::size_t bufferSize) const {
    if (const std::optional<std::string> value = unsaved(key)) {
        return bufferSize == 0 ? std::string() : value->substr(0, bufferSize - 1);
    }
    // The buffer is at least 2 so that the one-character fallback comes back whole. With a buffer
    // of 1 it would be cut to an empty string and look like an empty value.
    std::string value =
        file_.readString(kSection, key, kNoValue, std::max(bufferSize, std::size_t{2}));
    if (value == kNoValue) {
        return std::nullopt;
    }
    return bufferSize == 0 ? std::string() : value.substr(0, bufferSize - 1);
}

bool Settings::write(std::string_view key, std::string_view value) {
    const std::lock_guard lock(mutex_);
    // A successful write drops any kept value so that later reads go to the file; a failed write
    // keeps the newest value.
    if (file_.writeString(kSection, key, value)) {
        unsaved_.erase(keyName(key));
        return true;
    }
    unsaved_[keyName(key)] = std::string(value);
    // Only the first failure is kept until takeWriteFailure() takes it; later failures leave its
    // reason in place.
    if (!writeFailure_) {
        writeFailure_ = file_.writeFailure();
    }
    return false;
}

std::optional<std::string> Settings::takeWriteFailure() {
    const std::lock_guard lock(mutex_);
    if (!writeFailure_) {
        return std::nullopt;
    }
    std::optional<std::string> reason = std::move(writeFailure_);
    writeFailure_.reset();
    return reason;
}

EncoderOptions Settings::encoderOptions() const {
    EncoderOptions options;
    options.keepalive = find("keepalive", kOptionSize);
    options.fieldOutput = find("field_output", kOptionSize);
    options.kvx5CharOut = find("kvx5_char_out", kOptionSize);
    options.externalModem = findInt(*this, "external_modem");
    options.customModem = findInt(*this, "custom_modem");
    readModemStrings(*this, "external_str", options.externalStrings);
    readModemStrings(*this, "custom_str", options.customStrings);
    return options;
}

std::filesystem::path Settings::traceFile() const {
    const std::string value = read("trace", "", kPathSize);
    // A value of only spaces and tabs counts as unset, as does a missing key, which reads as the
    // empty fallback. An absolute value replaces the home path when joined below.
    if (value.find_first_not_of(" \t") == std::string::npos) {
        return {};
    }
    // varlon.ini lies in the program home.
    return path().parent_path() / value;
}

CaptionUploadOptions Settings::captionUploadOptions() const {
    CaptionUploadOptions options;
    options.flush = find("flush", kCaptionOptionSize);
    // The pause is set only when the key is present; parseDecimal decides what its text gives.
    if (const std::optional<std::string> pause = find("caption_pause", kCaptionOptionSize)) {
        options.captionPause = parseDecimal(*pause);
    }
    return options;
}

}  // namespace kvx
