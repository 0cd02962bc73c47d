#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kvx {

// A log file that lines are appended to, each with one write as soon as it is known, so that a
// reader sees every line once it has happened and lines of other writers appending to the same
// file never interleave inside a line. A new file is readable by its owner only (0600 less the
// umask): the lines may tell what an encoder was sent.
class AppendFile {
  public:
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `file` for appending, creating it when it is not there. On failure fills `error`
    // with the reason in the system's words ("Permission denied") and returns nothing.
    static std::unique_ptr<AppendFile> open(const std::filesystem::path& file, std::string& error);

    // Appends `line` and a line feed. False when the file did not take all of it; error() then
    // holds the errno.
    bool appendLine(std::string_view line);

    int error() const { return error_; }

  private:
    explicit AppendFile(int fd) : fd_(fd) {}

    int fd_;
    int error_ = 0;
};

}  // namespace kvx
