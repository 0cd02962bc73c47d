/*
 * Writes the protocol trace. Each traced port or socket hands the chunks it actually moved to
 * Trace::record. Under one mutex shared by all connections, record runs each chunk through that
 * connection's redactor for its direction and appends what comes out as one timestamped line.
 * Bytes that may still begin a secret wait in the redactor, and the wrappers' destructors call
 * close() to flush them. Once an append fails, the trace complains once and records nothing more.
 */
#include "link/trace.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "protocol/wire_bytes.h"

namespace kvx {

std::string SecretRedactor::pass(std::string_view chunk, const std::vector<std::string>& secrets) {
    // Appending before release lets a secret split across chunks be matched as one piece of text.
    held_.append(chunk);
    return release(false, secrets);
}

std::string SecretRedactor::flush(const std::vector<std::string>& secrets) {
    return release(true, secrets);
}

std::string SecretRedactor::release(bool streamEnds, const std::vector<std::string>& secrets) {
    std::string out;
    out.reserve(held_.size());
    const std::string_view text = held_;
    std::size_t at = 0;
    // Scans left to right: at each position the longest matching secret becomes kShownAs;
    // otherwise one byte passes. Scanning stops where the remaining text is a proper prefix of
    // some secret, unless the stream ends. With the secret "abc", "xxab" releases "xx" and holds
    // "ab"; a following "cd" then releases "<password>d".
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        std::size_t longest = 0;
        bool undecided = false;
        for (const std::string& secret : secrets) {
            if (rest.starts_with(secret)) {
                longest = std::max(longest, secret.size());
            } else if (!streamEnds && rest.size() < secret.size() && secret.starts_with(rest)) {
                // The stream may go on with the rest of this secret: only the next bytes tell.
                undecided = true;
            }
        }
        // Holding back wins over a shorter secret that already matches: with "ab" and "abcd", the
        // text "abc" waits instead of hiding only "ab".
        if (undecided) {
            break;
        }
        if (longest > 0) {
            out += kShownAs;
            at += longest;
        } else {
            out += text[at];
            ++at;
        }
    }
    // Only the scanned bytes leave held_; when the loop stopped undecided, the tail stays for the
    // next call.
    held_.erase(0, at);
    return out;
}

Trace::Trace(std::unique_ptr<AppendFile> file, std::filesystem::path path, Clock& clock,
             Complaint complain)
    : file_(std::move(file)),
      path_(std::move(path)),
      clock_(clock),
      opened_(clock.tickCount()),
      complain_(std::move(complain)) {}

Trace::~Trace() = default;

std::shared_ptr<Trace> Trace::open(const std::filesystem::path& file, Clock& clock,
                                   Complaint complain, std::string& error) {
    std::string reason;
    std::unique_ptr<AppendFile> log = AppendFile::open(file, reason);
    if (!log) {
        error = "cannot open the trace " + file.string() + ": " + reason;
        return nullptr;
    }
    // The constructor is private, so the shared pointer is built with new rather than make_shared.
    return std::shared_ptr<Trace>(new Trace(std::move(log), file, clock, std::move(complain)));
}

void Trace::addSecret(std::string_view secret) {
    const std::lock_guard lock(mutex_);
    // Duplicates are skipped, so the list scanned at every byte holds each distinct secret once.
    if (secret.empty() || std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) {
        return;
    }
    secrets_.emplace_back(secret);
}

void Trace::record(Connection& connection, TraceDirection direction, std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    // After a failure the chunk does not reach the redactor either, so nothing is held back for
    // it.
    if (failed_) {
        return;
    }
    SecretRedactor& redactor =
        direction == TraceDirection::Sent ? connection.sent_ : connection.received_;
    const std::string shown = redactor.pass(bytes, secrets_);
    // A chunk held back whole shows with the next one.
    if (!shown.empty()) {
        writeLine(connection, direction, shown);
    }
}

void Trace::close(Connection& connection) {
    const std::lock_guard lock(mutex_);
    for (const TraceDirection direction : {TraceDirection::Sent, TraceDirection::Received}) {
        SecretRedactor& redactor =
            direction == TraceDirection::Sent ? connection.sent_ : connection.received_;
        // Each redactor is flushed even after a failure, which empties what it held; only the
        // writing is skipped.
        const std::string shown = redactor.flush(secrets_);
        if (!shown.empty() && !failed_) {
            writeLine(connection, direction, shown);
        }
    }
}

bool Trace::writing() const {
    const std::lock_guard lock(mutex_);
    return !failed_;
}

void Trace::writeLine(const Connection& connection, TraceDirection direction,
                      std::string_view text) {
    // Milliseconds since opening, taken as an unsigned difference, which stays correct across a
    // wrap of the tick count.
    std::string line = std::to_string(clock_.tickCount() - opened_);
    line += direction == TraceDirection::Sent ? " tx " : " rx ";
    line += connection.name_;
    line += " \"";
    line += escapeWireBytes(text);
    line += '"';
    if (file_->appendLine(line)) {
        return;
    }
    // Setting failed_ makes this the only complaint: record() and close() write nothing
    // afterwards.
    failed_ = true;
    if (complain_) {
        complain_("cannot write the trace " + path_.string() + ": " +
                  std::generic_category().message(file_->error()) + "; tracing stops");
    }
}

TracedSerialPort::TracedSerialPort(std::unique_ptr<SerialPort> port, std::shared_ptr<Trace> trace,
                                   std::string_view name)
    : port_(std::move(port)), trace_(std::move(trace)), connection_(name) {}

TracedSerialPort::~TracedSerialPort() {
    // Closing writes the bytes still held back for this connection before the wrapper goes away.
    trace_->close(connection_);
}

bool TracedSerialPort::write(std::string_view bytes) {
    const bool written = port_->write(bytes);
    // A write the line refused may have sent any part of the bytes: only whole writes are shown.
    if (written) {
        trace_->record(connection_, TraceDirection::Sent, bytes);
    }
    return written;
}

std::size_t TracedSerialPort::read(char* dst, std::size_t max) {
    const std::size_t count = port_->read(dst, max);
    if (count > 0) {
        trace_->record(connection_, TraceDirection::Received,
                       std::string_view(dst, std::min(count, max)));
    }
    return count;
}

std::size_t TracedSerialPort::readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) {
    const std::size_t count = port_->readArrived(dst, max, firstByteMs);
    if (count > 0) {
        trace_->record(connection_, TraceDirection::Received,
                       std::string_view(dst, std::min(count, max)));
    }
    return count;
}

TracedSocket::TracedSocket(std::unique_ptr<StreamSocket> socket, std::shared_ptr<Trace> trace,
                           std::string_view name)
    : socket_(std::move(socket)), trace_(std::move(trace)), connection_(name) {}

TracedSocket::~TracedSocket() {
    trace_->close(connection_);
}

long TracedSocket::send(std::string_view bytes) {
    const long sent = socket_->send(bytes);
    // Only the bytes the socket took are traced; a zero or negative result records nothing.
    if (sent > 0) {
        trace_->record(connection_, TraceDirection::Sent,
                       bytes.substr(0, static_cast<std::size_t>(sent)));
    }
    return sent;
}

long TracedSocket::receive(char* dst, std::size_t max) {
    const long received = socket_->receive(dst, max);
    if (received > 0) {
        trace_->record(connection_, TraceDirection::Received,
                       std::string_view(dst, std::min(static_cast<std::size_t>(received), max)));
    }
    return received;
}

}  // namespace kvx
