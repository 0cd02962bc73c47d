/*
 * Makes the transcript's lines and hides secrets in them. redactText swaps each whole occurrence
 * of a known text. LoginLineRedactor walks received bytes one at a time and keeps per-line state
 * across chunks, so that after a line reading exactly "login" the next line the encoder accepts
 * shows as one "<password>". Transcript::record then replaces every configured password and
 * appends one escaped line per chunk.
 */
#include "sim/transcript.h"

#include "protocol/wire_bytes.h"
#include "sim/encoder_protocol.h"

namespace kvx::sim {

namespace {

// The configurator's request for the login prompt, as a line of its own.
constexpr std::string_view kLoginRequest = "login";
constexpr std::string_view kHidden = "<password>";

}  // namespace

std::string redactText(std::string_view chunk, std::string_view text, std::string_view shownAs) {
    if (text.empty()) {
        return std::string(chunk);
    }
    std::string out;
    out.reserve(chunk.size());
    std::size_t from = 0;
    // The search resumes after each match, so matches never overlap: with text "aa", the chunk
    // "aaa" gets one replacement and keeps its last "a".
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
        // start_ keeps one byte more than "login", so a longer line such as "logins" no longer
        // equals the request.
        if (start_.size() <= kLoginRequest.size()) {
            start_ += c;
        }
        if (!armed_) {
            out += c;
        } else if (!hidden_) {
            held_ += c;
            // Bytes are held only while the line may still be "login". The first byte that breaks
            // that prefix hides the whole line once, and its later bytes are dropped.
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
        // A held line that turns out to be "login" again is a repeated request, not the password,
        // so it is shown.
        if (request) {
            out += held_;
        } else {
            hide(out);
        }
    }
    // Only a line the encoder takes disarms. An empty, unprintable or overlong line after the
    // request leaves the next line still hidden.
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

std::unique_ptr<Transcript> Transcript::open(const std::filesystem::path& file,
                                             std::vector<std::string> passwords,
                                             std::string& error) {
    std::string reason;
    std::unique_ptr<AppendFile> log = AppendFile::open(file, reason);
    if (!log) {
        error = "cannot open the transcript " + file.string() + ": " + reason;
        return nullptr;
    }
    return std::unique_ptr<Transcript>(new Transcript(std::move(log), std::move(passwords)));
}

std::string Transcript::line(std::uint32_t ms, Direction direction, std::string_view text) {
    std::string out = std::to_string(ms);
    out += direction == Direction::Received ? " rx \"" : " tx \"";
    out += escapeWireBytes(text);
    out += '"';
    return out;
}

bool Transcript::record(std::uint32_t ms, Direction direction, std::string_view bytes) {
    std::string shown(bytes);
    for (const std::string& password : passwords_) {
        // Each password is applied to the text the previous ones left, in list order.
        shown = redactPassword(shown, password);
    }
    return file_->appendLine(line(ms, direction, shown));
}

}  // namespace kvx::sim
