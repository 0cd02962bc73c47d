#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// A settings file with the semantics operators know from Windows profile files:
//
//   [section]
//   key=value
//   ; comment
//
// Lines end in LF, CR LF or a lone CR; a UTF-8 byte-order mark before the first line is skipped
// (and kept by a write). Section and key names match without regard to case; blanks around names
// and values are trimmed; the first matching section and the first matching key in it count;
// other lines are skipped. A value is cut to the caller's buffer size minus one character, as the
// encoder settings have always been read.
//
// A missing file reads as empty. So does one that is no settings file (see problem()): anything
// but a regular file (a directory, a named pipe, a device such as /dev/zero, a link in a circle),
// one larger than kMaxProfileFileBytes, or one with NUL bytes (binary, or saved as UTF-16). Such
// a file is never opened in a way that could block, never read past the limit, and never written.
//
// A write never changes another key's value: it keeps every other line of the file as it was and
// replaces the file atomically (see replaceFileAtomically: a failed write leaves the old file
// intact, a symbolic link leads to the file written, a read-only file is refused, the owner and
// the permissions stay). Each write holds the file's lock from its read to its rename, so that
// programs writing at the same time lose none of each other's keys.
// Far more than any settings file holds (the encoder's has a few dozen keys).
inline constexpr std::uintmax_t kMaxProfileFileBytes = 1u << 20;

class ProfileFile {
  public:
    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The value of `key`, or `fallback` when there is none; either cut to bufferSize - 1
    // characters (nothing for a bufferSize of 0).
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback, std::size_t bufferSize) const;

    // The value's leading decimal number (optional sign); `fallback` when the key is missing;
    // 0 when the value has no digits.
    int readInt(std::string_view section, std::string_view key, int fallback) const;

    // Sets `key` in `section`, adding either when missing, in the line end style the file uses.
    // False when the file could not be read or written; the old file then stays as it was. Also
    // false, with nothing written, for names or values that would not read back as written: a
    // line break anywhere, an empty key, a key with "=" or starting with "[", ";" or "#", a
    // section with "]".
    bool writeString(std::string_view section, std::string_view key, std::string_view value);

    // Why the last writeString failed, as the system's error number: EACCES for a directory the
    // user may not write or a read-only file, EISDIR for a directory where the file should be,
    // ENOENT for a missing directory (also where a link leads), EPERM for a file whose owner
    // could not be kept, EINVAL for a refused name or value or for something that is no file
    // (a named pipe, a device, a socket), EFBIG for a file over the limit, EILSEQ for one with
    // NUL bytes. 0 after a writeString that succeeded.
    int writeError() const { return writeError_; }
    // The same in words, for the operator: the system's message ("Permission denied"), or what
    // is there instead of a settings file ("Is a named pipe (FIFO), not a file"), with the
    // link's target when the path is a symbolic link. Empty after a writeString that succeeded.
    const std::string& writeFailure() const { return writeFailure_; }

    // Why the file cannot serve as the settings file, in the same words: it is no settings file
    // (see above), cannot be read ("Permission denied"), or is a symbolic link that leads nowhere
    // (the settings kept where it leads are not there). Nothing when it can be read, or when
    // there is no file at all.
    std::optional<std::string> problem() const;

  private:
    bool fail(int error, std::string reason);

    std::filesystem::path path_;
    int writeError_ = 0;
    std::string writeFailure_;
};

// Reading from and writing to a text held in memory, for the fuzz targets and for callers that
// already hold the file's bytes.
std::string profileValue(std::string_view fileText, std::string_view section, std::string_view key,
                         std::string_view fallback, std::size_t bufferSize);

// The text with `key` set to `value` in `section`, exactly as writeString would write it; nothing
// for a name or value that writeString refuses.
std::optional<std::string> profileWithValue(std::string_view fileText, std::string_view section,
                                            std::string_view key, std::string_view value);

// A value read as a number, as readInt reads it: its leading decimal number (optional sign first),
// 0 when it has no digits.
int profileInt(std::string_view value);

}  // namespace kvx
