#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace kvx {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Where the file's first line starts: after a UTF-8 byte-order mark, which editors put before
// the first section header and which is no part of it.
std::size_t textStart(std::string_view file) {
    return file.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// One line of the file: its text without the line end, and where it lies.
struct Line {
    std::string_view text;
    std::size_t begin = 0;  // offset of the first byte
    std::size_t end = 0;    // offset just past the text, where the line end starts
    std::size_t next = 0;   // offset of the next line (just past the line end)
};

// Steps to the line at `pos`; false at the end of the file. Lines end in LF, CR LF or a lone CR;
// the last line may have no line end.
bool nextLine(std::string_view file, std::size_t& pos, Line& line) {
    if (pos >= file.size()) {
        return false;
    }
    const std::size_t lineEnd = file.find_first_of("\r\n", pos);
    line.begin = pos;
    line.end = lineEnd == std::string_view::npos ? file.size() : lineEnd;
    line.next = line.end;
    if (line.next < file.size()) {
        const bool crlf = file.substr(line.next, 2) == "\r\n";
        line.next += crlf ? 2 : 1;
    }
    line.text = file.substr(line.begin, line.end - line.begin);
    pos = line.next;
    return true;
}

// What a line means: a section header, a key line, or nothing (blank, comment, malformed).
struct Entry {
    enum class Kind { None, Section, Key };
    Kind kind = Kind::None;
    std::string_view name;
    std::string_view value;
    std::size_t equalsAt = 0;  // offset of "=" in the line, for key lines
};

Entry classify(std::string_view line) {
    Entry entry;
    const std::string_view body = trim(line);
    if (body.empty() || body.front() == ';' || body.front() == '#') {
        return entry;
    }
    if (body.front() == '[') {
        const std::size_t close = body.find(']');
        if (close != std::string_view::npos) {
            entry.kind = Entry::Kind::Section;
            entry.name = trim(body.substr(1, close - 1));
        }
        return entry;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return entry;
    }
    entry.kind = Entry::Kind::Key;
    entry.name = trim(line.substr(0, equals));
    entry.value = trim(line.substr(equals + 1));
    entry.equalsAt = equals;
    return entry;
}

// The value of `key` in the first section named `section`; nothing when either is missing.
std::optional<std::string_view> findValue(std::string_view file, std::string_view section,
                                          std::string_view key) {
    section = trim(section);
    key = trim(key);
    bool inSection = false;
    std::size_t pos = textStart(file);
    Line line;
    while (nextLine(file, pos, line)) {
        const Entry entry = classify(line.text);
        if (entry.kind == Entry::Kind::Section) {
            if (inSection) {
                return std::nullopt;  // only the first section of that name counts
            }
            inSection = equalsIgnoringCase(entry.name, section);
        } else if (entry.kind == Entry::Kind::Key && inSection &&
                   equalsIgnoringCase(entry.name, key)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::string cutToBuffer(std::string_view text, std::size_t bufferSize) {
    if (bufferSize == 0) {
        return {};
    }
    return std::string(text.substr(0, bufferSize - 1));
}

// What is at the path of a settings file.
enum class FileState {
    Missing,   // nothing: reads as empty, the first write creates it
    Dangling,  // a symbolic link that leads nowhere: reads as empty, a write creates where it leads
    Read,      // a text file, read whole
    Refused,   // something that is no settings file, or that cannot be read
};

struct FileRead {
    FileState state = FileState::Missing;
    std::string text;    // Read: the file's bytes
    std::string reason;  // Dangling, Refused: why, in words
    int error = 0;       // Refused: the system's error number closest to the reason
};

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// " (a link to TARGET)" when `path` is a symbolic link, so that the operator sees where the
// reason lies; empty otherwise.
std::string linkNote(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) {
        return {};
    }
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    return ec ? std::string() : " (a link to " + target.string() + ")";
}

FileRead refused(const std::filesystem::path& path, int error, const std::string& reason) {
    FileRead read;
    read.state = FileState::Refused;
    read.error = error;
    read.reason = reason + linkNote(path);
    return read;
}

// Only a regular file holds settings. Opening anything else could block (a named pipe), read
// without end (/dev/zero) or disturb a device (a serial line).
FileRead refuseType(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) {
        return refused(path, EISDIR, systemMessage(EISDIR));
    }
    const char* kind = S_ISFIFO(mode)                   ? "Is a named pipe (FIFO)"
                       : S_ISSOCK(mode)                 ? "Is a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "Is a device"
                                                        : "Is no regular file";
    return refused(path, EINVAL, std::string(kind) + ", not a file");
}

FileRead refuseSize(const std::filesystem::path& path) {
    return refused(path, EFBIG,
                   systemMessage(EFBIG) + " (over " + std::to_string(kMaxProfileFileBytes) +
                       " bytes): not a settings file");
}

// Text that is clearly not a settings file: a profile is plain text, so NUL bytes mean a binary
// file, or text saved as UTF-16. Anything else is text, whatever its lines hold: lines that are
// neither sections, keys nor comments are skipped on reading, as Windows profile files are read.
std::optional<FileRead> refuseContent(const std::filesystem::path& path, std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        return refused(path, EILSEQ, "Is saved as UTF-16 text: save it as plain text (UTF-8)");
    }
    if (text.find('\0') != std::string_view::npos) {
        return refused(path, EILSEQ, "Holds NUL bytes: a binary file, not a text settings file");
    }
    return std::nullopt;
}

// Reads the settings file at `path` whole, or tells what is there instead. Never blocks and never
// reads more than a settings file can hold.
FileRead readProfileFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            return refused(path, error, systemMessage(error));
        }
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            FileRead read;
            read.state = FileState::Dangling;
            read.reason = systemMessage(ENOENT) + linkNote(path);
            return read;
        }
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        return refuseType(path, st.st_mode);
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxProfileFileBytes) {
        return refuseSize(path);
    }
    // Non-blocking and checked again once open, as something else may have taken its place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return error == ENOENT ? FileRead{} : refused(path, error, systemMessage(error));
    }
    FileRead read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? refused(path, error, systemMessage(error))
                                   : refuseType(path, st.st_mode);
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            read.text.append(chunk, static_cast<std::size_t>(n));
            if (read.text.size() > kMaxProfileFileBytes) {
                ::close(fd);
                return refuseSize(path);  // it grew since it was measured
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (n < 0) {
            return refused(path, error, systemMessage(error));
        }
        break;
    }
    if (std::optional<FileRead> bad = refuseContent(path, read.text)) {
        return std::move(*bad);
    }
    read.state = FileState::Read;
    return read;
}

// The text a read of the file goes by: empty unless it could be read.
std::string fileText(const std::filesystem::path& path) {
    return std::move(readProfileFile(path).text);
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

// Keys and sections that would read back as something else, or break the file, are refused.
bool isWritableKey(std::string_view key) {
    return !key.empty() && !hasLineBreak(key) && key.find('=') == key.npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#';
}

bool isWritableSection(std::string_view section) {
    return !hasLineBreak(section) && section.find(']') == section.npos;
}

bool isWritable(std::string_view section, std::string_view key, std::string_view value) {
    return isWritableSection(section) && isWritableKey(key) && !hasLineBreak(value);
}

// The line end the file already uses (that of its first line: LF, CR LF or a lone CR), LF for a
// file without one.
std::string_view lineEndOf(std::string_view file) {
    const std::size_t at = file.find_first_of("\r\n");
    if (at == std::string_view::npos || file[at] == '\n') {
        return "\n";
    }
    return file.substr(at, 2) == "\r\n" ? "\r\n" : "\r";
}

// What must go before a new line that starts at offset `at`: nothing at the start of the text
// (after a byte-order mark, which stays where it is) or after a line end, the file's line end
// after a last line that has none, and LF after a lone CR when the file's lines end in LF or
// CR LF, so that even a reader that knows only those line ends sees the new line as a line of its
// own and the one before it unchanged.
std::string_view breakBefore(std::string_view file, std::size_t at, std::string_view lineEnd) {
    if (at == textStart(file) || file[at - 1] == '\n') {
        return {};
    }
    if (file[at - 1] == '\r') {
        return lineEnd == "\r" ? std::string_view() : std::string_view("\n");
    }
    return lineEnd;
}

// The file's text with `key` set to `value` in `section`; every other line stays as it was.
std::string withValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::string_view lineEnd = lineEndOf(file);
    bool found = false;
    bool inSection = false;
    Line insertAfter;  // the section's header or its last key line
    std::size_t pos = textStart(file);
    Line line;
    while (nextLine(file, pos, line)) {
        const Entry entry = classify(line.text);
        if (entry.kind == Entry::Kind::Section) {
            if (inSection) {
                break;
            }
            if (!found && equalsIgnoringCase(entry.name, section)) {
                found = inSection = true;
                insertAfter = line;
            }
        } else if (entry.kind == Entry::Kind::Key && inSection) {
            if (equalsIgnoringCase(entry.name, key)) {
                std::string out(file.substr(0, line.begin + entry.equalsAt + 1));
                out.append(value);
                out.append(file.substr(line.end));
                return out;
            }
            insertAfter = line;
        }
    }
    const std::size_t at = found ? insertAfter.next : file.size();
    std::string out(file.substr(0, at));
    out.append(breakBefore(file, at, lineEnd));
    if (!found) {
        out.append("[").append(section).append("]").append(lineEnd);
    }
    out.append(key).append("=").append(value).append(lineEnd);
    out.append(file.substr(at));
    return out;
}

}  // namespace

std::optional<std::string> profileWithValue(std::string_view fileText, std::string_view section,
                                            std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    if (!isWritable(section, key, value)) {
        return std::nullopt;
    }
    return withValue(fileText, section, key, value);
}

std::string profileValue(std::string_view fileText, std::string_view section, std::string_view key,
                         std::string_view fallback, std::size_t bufferSize) {
    const std::optional<std::string_view> value = findValue(fileText, section, key);
    return cutToBuffer(value ? *value : fallback, bufferSize);
}

// Numbers beyond the range of int stop at its ends.
int profileInt(std::string_view value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    if (negative) {
        return static_cast<int>(-magnitude);
    }
    return static_cast<int>(magnitude > INT_MAX ? INT_MAX : magnitude);
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view fallback, std::size_t bufferSize) const {
    return profileValue(fileText(path_), section, key, fallback, bufferSize);
}

int ProfileFile::readInt(std::string_view section, std::string_view key, int fallback) const {
    const std::string text = fileText(path_);
    const std::optional<std::string_view> value = findValue(text, section, key);
    return value ? profileInt(*value) : fallback;
}

bool ProfileFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    if (!isWritable(trim(section), trim(key), value)) {
        return fail(EINVAL, systemMessage(EINVAL));
    }
    // Rewriting what cannot be read would lose it, and replacing what is no settings file would
    // destroy something else; neither takes so much as the lock file beside it.
    if (const FileRead found = readProfileFile(path_); found.state == FileState::Refused) {
        return fail(found.error, found.reason);
    }
    // Through a symbolic link to the file it leads to, rather than replacing the link.
    const std::optional<std::filesystem::path> target = writeTarget(path_);
    if (!target) {
        const int error = errno;
        return fail(error, systemMessage(error) + linkNote(path_));
    }
    // Held from the read to the rename: another program writing meanwhile would otherwise lose
    // its update, or make this one lose it.
    const FileLock lock(*target);
    const FileRead current = readProfileFile(*target);
    if (current.state == FileState::Refused) {
        return fail(current.error, current.reason);
    }
    errno = 0;
    if (!replaceFileAtomically(*target, *profileWithValue(current.text, section, key, value))) {
        const int error = errno != 0 ? errno : EIO;
        return fail(error, systemMessage(error));
    }
    writeError_ = 0;
    writeFailure_.clear();
    return true;
}

bool ProfileFile::fail(int error, std::string reason) {
    writeError_ = error;
    writeFailure_ = std::move(reason);
    return false;
}

std::optional<std::string> ProfileFile::problem() const {
    FileRead found = readProfileFile(path_);
    if (found.state == FileState::Refused || found.state == FileState::Dangling) {
        return std::move(found.reason);
    }
    return std::nullopt;
}

}  // namespace kvx
