#include "sim/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/encoder_protocol.h"

namespace kvx::sim {

namespace {

// The configurator's request for the login prompt, as a line of its own.
constexpr std::string_view kLoginRequest = "login";
constexpr std::string_view kHidden = "<password>";

}  // namespace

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

std::string redactText(std::string_view chunk, std::string_view text, std::string_view shownAs) {
    if (text.empty()) {
        return std::string(chunk);
    }
    std::string out;
    out.reserve(chunk.size());
    std::size_t from = 0;
    for (std::size_t at = chunk.find(text); at != std::string_view::npos;
         at = chunk.find(text, from)) {
        out.append(chunk.substr(from, at - from));
        out += shownAs;
        from = at + text.size();
    }
    out.append(chunk.substr(from));
    return out;
}

std::string redactPassword(std::string_view chunk, std::string_view password) {
    return redactText(chunk, password, kHidden);
}

std::string LoginLineRedactor::redact(std::string_view chunk) {
    std::string out;
    out.reserve(chunk.size());
    for (const char c : chunk) {
        if (c == '\r' || c == '\n') {
            endLine(out);
            out += c;
            continue;
        }
        ++length_;
        printable_ = printable_ && c >= 0x20 && c <= 0x7E;
        if (start_.size() <= kLoginRequest.size()) {
            start_ += c;
        }
        if (!armed_) {
            out += c;
        } else if (!hidden_) {
            held_ += c;
            if (!kLoginRequest.starts_with(start_)) {
                hide(out);
            }
        }
    }
    if (!held_.empty()) {
        hide(out);  // the line goes on in the next chunk, and may be the password
    }
    return out;
}

void LoginLineRedactor::hide(std::string& out) {
    out += kHidden;
    held_.clear();
    hidden_ = true;
}

void LoginLineRedactor::endLine(std::string& out) {
    const bool request = start_ == kLoginRequest;
    if (!held_.empty()) {
        if (request) {
            out += held_;
        } else {
            hide(out);
        }
    }
    const bool taken = length_ > 0 && printable_ && length_ <= EncoderProtocol::kMaxLineLength;
    if (request) {
        armed_ = true;
    } else if (taken) {
        armed_ = false;
    }
    start_.clear();
    held_.clear();
    length_ = 0;
    printable_ = true;
    hidden_ = false;
}

Transcript::~Transcript() {
    ::close(fd_);
}

std::unique_ptr<Transcript> Transcript::open(const std::filesystem::path& file,
                                             std::vector<std::string> passwords,
                                             std::string& error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the transcript " + file.string() + ": " +
                std::generic_category().message(errno);
        return nullptr;
    }
    return std::unique_ptr<Transcript>(new Transcript(fd, std::move(passwords)));
}

std::string Transcript::line(std::uint32_t ms, Direction direction, std::string_view text) {
    std::string out = std::to_string(ms);
    out += direction == Direction::Received ? " rx \"" : " tx \"";
    out += escapeTranscriptText(text);
    out += '"';
    return out;
}

bool Transcript::record(std::uint32_t ms, Direction direction, std::string_view bytes) {
    std::string shown(bytes);
    for (const std::string& password : passwords_) {
        shown = redactPassword(shown, password);
    }
    std::string text = line(ms, direction, shown);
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
