#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile_file.h"
#include "protocol/general_block_writer.h"
#include "protocol/module_block_writer.h"

namespace kvx {

// varlon.ini, section "varlon", in the program's home directory. Values are read into fixed
// buffers as the configurator always has: a value longer than the buffer is cut to its size minus
// one. Several keys are read with the fallback "error" and count as missing when the value read
// contains "err" (a four-byte read of "error" gives "err").
//
// A value the file refuses (a read-only home, say) is not lost: it is kept for the rest of the
// run, and every read of its key gives it, so a connection attempt goes on with what the operator
// entered. Reads may come from the session thread while the window thread writes.
class Settings {
  public:
    static constexpr std::string_view kFileName = "varlon.ini";
    static constexpr std::string_view kSection = "varlon";

    explicit Settings(const std::filesystem::path& home) : file_(home / kFileName) {}

    const std::filesystem::path& path() const { return file_.path(); }

    std::string read(std::string_view key, std::string_view fallback, std::size_t bufferSize) const;
    int readInt(std::string_view key, int fallback) const;
    // The value of `key` cut as read() cuts it; nothing when the file does not hold the key (an
    // empty value is held).
    std::optional<std::string> find(std::string_view key, std::size_t bufferSize) const;
    // False when varlon.ini could not keep the value; the value is then kept for this run.
    bool write(std::string_view key, std::string_view value);

    // Why the first write since the last call failed, in the system's words ("Permission
    // denied") or in words for what is no settings file ("Is a named pipe (FIFO), not a file"),
    // and forgets it; nothing when every write since then succeeded.
    std::optional<std::string> takeWriteFailure();

    // The options the general block carries, as far as the file holds them: a missing key is
    // left to the encoder's own value (generalBlockOptions).
    EncoderOptions encoderOptions() const;

    // The file of the protocol trace named by the key "trace": a relative path is taken from the
    // program home. Empty when the key is missing or blank.
    std::filesystem::path traceFile() const;

    // The caption block's flush bytes and pause, as far as the file holds them: a missing key is
    // left to the encoder's own value (captionUploadValues).
    CaptionUploadOptions captionUploadOptions() const;

  private:
    // The value kept for `key` because the file refused it.
    std::optional<std::string> unsaved(std::string_view key) const;

    ProfileFile file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> unsaved_;  // by key in lower case
    std::optional<std::string> writeFailure_;     // why the first failed write not yet taken failed
};

}  // namespace kvx
