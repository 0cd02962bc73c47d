#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.h"

namespace kvx::sim {

// The chunk with every occurrence of `text` replaced by `shownAs`. An empty text leaves the chunk
// as it is. A text split across two chunks is not recognised.
std::string redactText(std::string_view chunk, std::string_view text, std::string_view shownAs);

// The chunk with every occurrence of `password` replaced by "<password>".
std::string redactPassword(std::string_view chunk, std::string_view password);

// Follows what one connection or serial session receives and hides its login line, whatever it
// holds: the configurator may send a password other than the simulator's own. The login line is
// the line after the login request ("login", which the encoder answers with its prompt) that the
// encoder takes as the password; lines end at CR or LF, and lines the encoder passes over (empty,
// not printable, overlong) do not count, nor does a repeated request.
class LoginLineRedactor {
  public:
    // The chunk as the transcript shows it: the bytes of the login line replaced by one
    // "<password>" in the chunk where the line starts; the rest of a line cut across chunks is
    // left out of the later ones. A chunk that ends in the first bytes of "login" after a request
    // shows them as "<password>" too, as the line may yet turn out to be the password.
    std::string redact(std::string_view chunk);

  private:
    void endLine(std::string& out);
    void hide(std::string& out);

    std::string start_;       // the line's first bytes, enough to tell the request
    std::size_t length_ = 0;  // the line's length so far
    bool printable_ = true;
    bool armed_ = false;   // a request came: the next line the encoder takes is the login line
    std::string held_;     // the line's bytes in this chunk, held while they may be a request
    bool hidden_ = false;  // the line is shown as "<password>" already
};

enum class Direction { Received, Sent };

// The record of every chunk the simulator received or sent: one line per chunk,
// `<ms> rx|tx "<escaped text>"`, appended to the file and written out line by line so that a
// reader sees each line as soon as the chunk has passed. The simulator's passwords are replaced
// wherever they occur before a chunk is written; the login line or words, whatever they hold,
// are hidden by the simulator before the chunk gets here.
class Transcript {
  public:
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Opens `file` for appending, creating it readable by its owner only (0600 less the umask).
    // Every one of `passwords` is shown as "<password>". On failure fills `error` and returns
    // nothing.
    static std::unique_ptr<Transcript> open(const std::filesystem::path& file,
                                            std::vector<std::string> passwords, std::string& error);

    // Appends the chunk's line. False when the file could not take it.
    bool record(std::uint32_t ms, Direction direction, std::string_view bytes);

  private:
    Transcript(std::unique_ptr<AppendFile> file, std::vector<std::string> passwords)
        : file_(std::move(file)), passwords_(std::move(passwords)) {}

    // The line of one chunk as it is written (without its line end).
    static std::string line(std::uint32_t ms, Direction direction, std::string_view text);

    std::unique_ptr<AppendFile> file_;
    std::vector<std::string> passwords_;
};

}  // namespace kvx::sim
