#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kvx::sim {

// A chunk as one transcript text: CR, LF, TAB, backslash and the double quote as \r \n \t \\ \",
// every other byte outside 0x20..0x7E as \xNN (two lowercase hex digits), the rest as it is.
std::string escapeTranscriptText(std::string_view bytes);

// The chunk with every occurrence of `password` replaced by "<password>". An empty password
// leaves the chunk as it is. A password split across two chunks is not recognised.
std::string redactPassword(std::string_view chunk, std::string_view password);

enum class Direction { Received, Sent };

// The record of every chunk the simulator received or sent: one line per chunk,
// `<ms> rx|tx "<escaped text>"`, appended to the file and written out line by line so that a
// reader sees each line as soon as the chunk has passed. The login password is replaced before a
// chunk is written.
class Transcript {
  public:
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Opens (creates) `file` for appending. On failure fills `error` and returns nothing.
    static std::unique_ptr<Transcript> open(const std::filesystem::path& file, std::string password,
                                            std::string& error);

    // Appends the chunk's line. False when the file could not take it.
    bool record(std::uint32_t ms, Direction direction, std::string_view bytes);

  private:
    Transcript(int fd, std::string password) : fd_(fd), password_(std::move(password)) {}

    // The line of one chunk as it is written (without its line end).
    static std::string line(std::uint32_t ms, Direction direction, std::string_view text);

    int fd_;
    std::string password_;
};

}  // namespace kvx::sim
