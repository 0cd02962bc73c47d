#pragma once

#include <cstddef>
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
// Lines end in LF, CR LF or a lone CR. Section and key names match without regard to case;
// blanks around names and values are trimmed; the first matching section and the first matching
// key in it count. A value is cut to the caller's buffer size minus one character, as the
// encoder settings have always been read. A missing or unreadable file reads as empty.
//
// A write never changes another key's value: it keeps every other line of the file as it was and
// replaces the file atomically (see replaceFileAtomically: a failed write leaves the old file
// intact, a symbolic link leads to the file written, a read-only file is refused, the owner and
// the permissions stay). Each write holds the file's lock from its read to its rename, so that
// programs writing at the same time lose none of each other's keys.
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
    // could not be kept, EINVAL for a refused name or value. 0 after a writeString that
    // succeeded.
    int writeError() const { return writeError_; }

  private:
    std::filesystem::path path_;
    int writeError_ = 0;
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
