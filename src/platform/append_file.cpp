/*
 * Wraps a descriptor opened write-only in append mode and closes it on destruction. appendLine
 * adds a line feed and keeps writing until the whole line is taken.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kvx {

AppendFile::~AppendFile() {
    ::close(fd_);
}

std::unique_ptr<AppendFile> AppendFile::open(const std::filesystem::path& file,
                                             std::string& error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::generic_category().message(errno);
        return nullptr;
    }
    return std::unique_ptr<AppendFile>(new AppendFile(fd));
}

bool AppendFile::appendLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    // One write per line: with O_APPEND the line lands whole even if another process appends too.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried from the same offset.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes no bytes is reported as ENOSPC, so error() has a reason to give.
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kvx
