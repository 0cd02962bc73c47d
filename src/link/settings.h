#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/profile_file.h"
#include "protocol/general_block_writer.h"

namespace kvx {

// varlon.ini, section "varlon", in the program's home directory. Values are read into fixed
// buffers as the configurator always has: a value longer than the buffer is cut to its size minus
// one. Several keys are read with the fallback "error" and count as missing when the value read
// contains "err" (a four-byte read of "error" gives "err").
class Settings {
  public:
    static constexpr std::string_view kFileName = "varlon.ini";
    static constexpr std::string_view kSection = "varlon";

    explicit Settings(const std::filesystem::path& home) : file_(home / kFileName) {}

    const std::filesystem::path& path() const { return file_.path(); }

    std::string read(std::string_view key, std::string_view fallback,
                     std::size_t bufferSize) const {
        return file_.readString(kSection, key, fallback, bufferSize);
    }
    int readInt(std::string_view key, int fallback) const {
        return file_.readInt(kSection, key, fallback);
    }
    bool write(std::string_view key, std::string_view value) {
        return file_.writeString(kSection, key, value);
    }

    // The options the general block carries, with the encoder's defaults for missing keys.
    EncoderOptions encoderOptions() const;

  private:
    ProfileFile file_;
};

}  // namespace kvx
