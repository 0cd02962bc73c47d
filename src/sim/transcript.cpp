#include "sim/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kvx::sim {

std::string escapeTranscriptText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (byte >= 0x20 && byte <= 0x7E) {
                    out += c;
                } else {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                }
        }
    }
    return out;
}

std::string redactPassword(std::string_view chunk, std::string_view password) {
    if (password.empty()) {
        return std::string(chunk);
    }
    std::string out;
    out.reserve(chunk.size());
    std::size_t from = 0;
    for (std::size_t at = chunk.find(password); at != std::string_view::npos;
         at = chunk.find(password, from)) {
        out.append(chunk.substr(from, at - from));
        out += "<password>";
        from = at + password.size();
    }
    out.append(chunk.substr(from));
    return out;
}

Transcript::~Transcript() {
    ::close(fd_);
}

std::unique_ptr<Transcript> Transcript::open(const std::filesystem::path& file,
                                             std::string password, std::string& error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open the transcript " + file.string() + ": " +
                std::generic_category().message(errno);
        return nullptr;
    }
    return std::unique_ptr<Transcript>(new Transcript(fd, std::move(password)));
}

std::string Transcript::line(std::uint32_t ms, Direction direction, std::string_view text) {
    std::string out = std::to_string(ms);
    out += direction == Direction::Received ? " rx \"" : " tx \"";
    out += escapeTranscriptText(text);
    out += '"';
    return out;
}

bool Transcript::record(std::uint32_t ms, Direction direction, std::string_view bytes) {
    std::string text = line(ms, direction, redactPassword(bytes, password_));
    text += '\n';
    // One write per line: with O_APPEND the line lands whole even if another process appends too.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kvx::sim
