#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// The file a write to `path` changes: `path` itself, or the file its symbolic links lead to, so
// that a write goes through a link instead of replacing it. A link that leads nowhere gives the
// path it names, which a write then creates. Nothing, with errno set (ELOOP for links that lead
// in a circle), when the links cannot be followed.
std::optional<std::filesystem::path> writeTarget(const std::filesystem::path& path);

// Replaces the file `target` leads to (see writeTarget) with `bytes` through a temporary file in
// the same directory (written, synced, renamed), so that the file is always either the old one or
// the new one, never half written, and no temporary file stays behind when something fails; one
// that a writer killed in the middle left behind (".NAME.XXXXXX", older than a minute) is removed.
//
// An existing file keeps its permission bits, its owner and its group. A file nobody may write
// (no write bit at all, even for the superuser) or that the user may not write is not replaced
// (EACCES), and neither is one whose owner could not be kept (EPERM), nor anything that is not a
// regular file (EISDIR for a directory, EINVAL for a named pipe, a device or a socket). A new
// file is readable only by its owner: 0600 less the umask. False, with errno telling why, when
// the file was not replaced.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// An advisory lock that programs rewriting `file` hold around each read-modify-write, so that
// none of them loses an update another made meanwhile. It is taken on ".NAME.lock" beside the
// file, never on the file itself, which every write replaces. Where no lock can be had (a
// directory that cannot take the lock file, a file system without locks) the holder goes on
// without it, as a lone writer would.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

// The whole of a text file the operator gives the program (a script, an encoder profile), at
// most `maxBytes` long. Nothing, with `error` naming the file and the reason, when it cannot be
// read or is larger than `maxBytes`.
std::optional<std::string> readTextFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                        std::string& error);

// ASCII comparison without regard to case, as the settings file and the encoder's block names
// are matched.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kvx
