#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>

namespace kvx {
namespace {

// The permission bits a new file gets: 0600 less the process's umask, as the settings file can
// hold the login password. The umask can only be read by changing it, which would race with
// other threads; Linux shows it in /proc instead.
mode_t newFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
            break;
        }
    }
    return 0600 & ~mask;
}

// Symbolic links followed before giving up, as many as the kernel follows.
constexpr int kMaxLinks = 40;

// mkostemp names a temporary file with six letters and digits after the prefix.
constexpr std::size_t kTemporaryLetters = 6;
// A temporary file this old belongs to no write under way: a write renames its file at once.
constexpr time_t kStaleSeconds = 60;

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kTemporaryLetters && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       isAsciiAlnum);
}

// Removes the temporary files `prefix`XXXXXX that a writer killed between creating and renaming
// its file left in `directory`. Only regular files of that exact naming, and only old ones.
void removeStaleTemporaries(const std::filesystem::path& directory, std::string_view prefix) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (isTemporaryName(entry->d_name, prefix) &&
            ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && now - st.st_mtime > kStaleSeconds) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// A file the user has made read-only stays as it is, although its directory would let a rename
// replace it. The superuser passes every access() test: a file without any write bit counts as
// read-only for the superuser too.
bool mayReplace(const std::filesystem::path& target, const struct stat& old) {
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EACCES;
        return false;
    }
    return ::access(target.c_str(), W_OK) == 0;
}

// The new file takes the old one's owner and group, so that a file rewritten by someone else (the
// superuser, a member of its group) stays its owner's. A write that cannot keep the owner fails; a
// group that cannot be kept (the user has left it) does not stop the user rewriting the file.
bool keepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return false;
    }
    if (now.st_uid != old.st_uid) {
        return ::fchown(fd, old.st_uid, old.st_gid) == 0;
    }
    if (now.st_gid != old.st_gid) {
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<std::filesystem::path> writeTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return target;  // nothing there yet: a write creates it
            }
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            return target;
        }
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) {
            errno = ec.value();
            return std::nullopt;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::optional<std::filesystem::path> resolved = writeTarget(path);
    if (!resolved) {
        return false;
    }
    const std::filesystem::path& target = *resolved;
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // The rename would put a file where a named pipe, a device or a socket was.
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (exists && !mayReplace(target, old)) {
        return false;
    }
    const std::string prefix = "." + target.filename().string() + ".";
    removeStaleTemporaries(directory, prefix);
    std::string temporary = (directory / (prefix + "XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    bool ok = writeAll(fd, bytes) && (!exists || keepOwner(fd, old)) &&
              ::fchmod(fd, exists ? (old.st_mode & 07777) : newFileMode()) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable; the new file is in place either way.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

FileLock::FileLock(const std::filesystem::path& file) {
    const std::filesystem::path lockFile =
        file.parent_path() / ("." + file.filename().string() + ".lock");
    // A lock needs only an open descriptor: read access lets everyone who shares the file (the
    // superuser's lock file in a user's directory) take it. Never through a link planted there.
    fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::string> readTextFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                        std::string& error) {
    std::error_code code;
    const auto size = std::filesystem::file_size(file, code);
    if (code) {
        error = file.string() + ": " + code.message();
        return std::nullopt;
    }
    if (size > maxBytes) {
        error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace kvx
