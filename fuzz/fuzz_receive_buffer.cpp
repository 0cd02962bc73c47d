// Drives the serial receive buffer through the encoder link (ReadAvailable, WaitForMarker) and the
// LAN chunk and collecting buffers with bytes from a scripted line, on a manual clock.
//
// Input layout: a sequence of records, each beginning with a header byte h; h % 8 says what it is.
//   0-2  the line delivers bytes: the length is (h >> 3) * 256 + the next byte, the bytes follow.
//        One read takes at most what one delivery holds; the rest stays for the next read. An
//        empty delivery is a read that times out.
//   3    WaitForMarker: the next byte m picks the marker, from a fixed list, or (m >= 0x80) the
//        next m & 0x1F bytes of the input; bit 3 of h clears the receive buffer first, h >> 4
//        (when not 0) sets the stop flag during that many-th read.
//   4    ReadAvailable: at most the next byte * 8 + (h >> 5) bytes.
//   5    ClearReceiveBuffer, with bit 3 of h PurgeInput, and with bit 4 the line hangs up for good.
//   6    one LAN read (ReadChunk), collected into an AccumulationBuffer and, for comparison, into
//        a ReceiveBuffer of its own.
//   7    a new LAN answer: both collecting buffers emptied.
//
// What must hold: the receive buffer's text never exceeds 1999 characters nor holds a NUL; after
// a clear, WaitForMarker collects exactly the non-NUL bytes it read, cut at 1999, keeps whatever
// text was there before, and stops with the read that brings the marker in (Whole when the marker
// lies in the kept text, Cut when it came only after the cut); without the marker it gives up
// only at its time limit, on the stop flag or when the line has hung up, and never reads once the
// flag is set or the line is down. A chunk holds one read up to its first NUL and stays
// terminated; the collecting buffers agree with each other and with the non-NUL bytes received,
// cut at 1999.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/encoder_link.h"
#include "link/receive_buffer.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"

namespace {

using kvx::AccumulationBuffer;
using kvx::AnswerOutcome;
using kvx::ChunkBuffer;
using kvx::EncoderLink;
using kvx::ReceiveBuffer;

constexpr std::string_view kMarkers[] = {"EndStatic", "EndKVX",   "EndLAN1", "EndNDBS", "Login",
                                         "CONNECT",   "Password", "End",     ""};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string withoutNuls(std::string_view bytes) {
    std::string text;
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text),
                 [](char c) { return c != '\0'; });
    return text;
}

// What the encoder has sent and nobody has read yet, one delivery after another, with a log of
// what the reads took. Serial reads and socket receives take from the same line.
struct Line {
    std::deque<std::string> deliveries;
    std::vector<std::string> reads;  // what each read since the last look took
    int stopAtRead = 0;              // sets the stop flag during this read (counted from 1)
    int readsAfterStop = 0;
    std::atomic<bool> stop{false};
    bool hungUp = false;

    std::string take(std::size_t max) {
        if (stop.load()) {
            ++readsAfterStop;
        }
        std::string bytes;
        if (!deliveries.empty()) {
            std::string& next = deliveries.front();
            bytes = next.substr(0, max);
            next.erase(0, bytes.size());
            if (next.empty()) {
                deliveries.pop_front();
            }
        }
        reads.push_back(bytes);
        if (static_cast<int>(reads.size()) == stopAtRead) {
            stop.store(true);
        }
        return bytes;
    }
};

// A port at 9600 baud: a read that gets bytes lasts about a millisecond per byte plus the 10 ms
// inter-byte time-out, a silent one its total time-out of 2 ms per byte plus 5 ms.
class ScriptedPort final : public kvx::SerialPort {
  public:
    ScriptedPort(Line& line, kvx::Clock& clock) : line_(line), clock_(clock) {}

    bool write(std::string_view) override { return true; }
    std::size_t read(char* dst, std::size_t max) override {
        const std::string bytes = line_.take(line_.hungUp ? 0 : max);
        std::memcpy(dst, bytes.data(), bytes.size());
        clock_.sleep(bytes.empty() ? static_cast<std::uint32_t>(2 * max + 5)
                                   : static_cast<std::uint32_t>(bytes.size() + 10));
        return bytes.size();
    }
    void purgeInput() override { line_.deliveries.clear(); }
    void clearError() override {}
    bool hungUp() const override { return line_.hungUp; }

  private:
    Line& line_;
    kvx::Clock& clock_;
};

class ScriptedSocket final : public kvx::StreamSocket {
  public:
    explicit ScriptedSocket(Line& line) : line_(line) {}

    long send(std::string_view bytes) override { return static_cast<long>(bytes.size()); }
    long receive(char* dst, std::size_t max) override {
        if (line_.deliveries.empty()) {
            line_.reads.emplace_back();
            return -1;
        }
        const std::string bytes = line_.take(max);
        std::memcpy(dst, bytes.data(), bytes.size());
        return static_cast<long>(bytes.size());
    }
    void shutdownSend() override {}

  private:
    Line& line_;
};

class Run {
  public:
    Run() {
        link_.attachSerial(std::make_unique<ScriptedPort>(line_, clock_));
        link_.attachTcp(std::make_unique<ScriptedSocket>(line_));
        link_.selectSerial();
        link_.setStopFlag(&line_.stop);
    }

    void deliver(std::string bytes) { line_.deliveries.push_back(std::move(bytes)); }

    void waitForMarker(std::string_view marker, bool clearFirst, int stopAtRead) {
        if (clearFirst) {
            link_.ClearReceiveBuffer();
            clean_ = true;
        }
        const std::string before(text());
        line_.reads.clear();
        line_.stopAtRead = stopAtRead;
        line_.readsAfterStop = 0;
        const std::uint32_t start = clock_.tickCount();

        const AnswerOutcome outcome = link_.WaitForMarker(marker);

        const std::uint32_t elapsed = clock_.tickCount() - start;
        const bool stopped = line_.stop.load();
        line_.stop.store(false);
        line_.stopAtRead = 0;
        check(line_.readsAfterStop == 0);
        check(!line_.hungUp || line_.reads.empty());
        checkText();
        check(text().starts_with(before));
        // The reading ends within one more pause and one more read of the time limit.
        check(elapsed <= EncoderLink::kMarkerTimeLimitMs + EncoderLink::kMarkerPauseMs +
                             2 * EncoderLink::kMarkerReadSize + 10);
        if (!clean_) {
            return;  // bytes of an earlier raw read may lie behind the text
        }
        // Everything that arrived, and how much of it had arrived before the last read.
        std::string all = before;
        std::size_t beforeLastRead = all.size();
        for (const std::string& bytes : line_.reads) {
            beforeLastRead = all.size();
            all += withoutNuls(bytes);
        }
        check(text() == std::string_view(all).substr(0, ReceiveBuffer::kMaxText));
        const std::size_t found = all.find(marker);
        if (found == std::string::npos) {
            check(outcome == AnswerOutcome::Missing);
            check(stopped || line_.hungUp || elapsed >= EncoderLink::kMarkerTimeLimitMs);
            return;
        }
        const std::size_t end = found + marker.size();
        if (end <= before.size()) {
            check(line_.reads.empty());
        } else {
            check(!line_.reads.empty() && beforeLastRead < end);
        }
        check(outcome ==
              (end <= ReceiveBuffer::kMaxText ? AnswerOutcome::Whole : AnswerOutcome::Cut));
    }

    void readAvailable(std::size_t max) {
        line_.reads.clear();
        const std::size_t count = link_.ReadAvailable(max);
        clean_ = false;
        checkText();
        check(line_.reads.size() <= 1);
        const std::string bytes = line_.reads.empty() ? std::string() : line_.reads.front();
        const std::size_t limit = std::min(max, ReceiveBuffer::kMaxText);
        check(count == bytes.size() && count <= limit);
        // The read lands as it came; only a read that filled its whole space runs into what lay
        // behind it.
        const std::string_view kept = std::string_view(bytes).substr(0, bytes.find('\0'));
        if (kept.size() < limit) {
            check(text() == kept);
        } else {
            check(text().starts_with(kept));
        }
    }

    void clear(bool purge, bool hangUp) {
        link_.ClearReceiveBuffer();
        clean_ = true;
        if (purge) {
            link_.PurgeInput();
        }
        line_.hungUp = line_.hungUp || hangUp;
        check(text().empty());
    }

    void lanRead() {
        line_.reads.clear();
        const long received = link_.ReadChunk();
        const ChunkBuffer& chunk = link_.chunk();
        check(chunk.bytes().size() == ChunkBuffer::kSize && chunk.bytes().back() == '\0');
        if (received < 0) {
            check(chunk.text().empty());
            return;
        }
        check(line_.reads.size() == 1);
        const std::string& bytes = line_.reads.front();
        check(static_cast<std::size_t>(received) == bytes.size() &&
              bytes.size() <= ChunkBuffer::kMaxRead);
        check(chunk.text() == std::string_view(bytes).substr(0, bytes.find('\0')));
        const std::string_view part = chunk.bytes().substr(0, bytes.size());
        check(part == bytes);

        const bool whole = collected_.append(part);
        const std::size_t taken = mirror_.appendText(part.data(), part.size());
        const std::string arrived = withoutNuls(part);
        received_ += arrived;
        const std::string_view expected =
            std::string_view(received_).substr(0, ReceiveBuffer::kMaxText);
        check(collected_.text() == expected && collected_.position() == expected.size());
        check(mirror_.text() == expected);
        // Only a byte that arrives with the buffer full is dropped; NULs are never kept.
        check(whole == (received_.size() <= ReceiveBuffer::kMaxText || arrived.empty()));
        check(whole == (taken == part.size()));
    }

    void newLanAnswer() {
        collected_.reset();
        mirror_.clear();
        received_.clear();
        check(collected_.text().empty() && collected_.position() == 0);
    }

  private:
    std::string_view text() const { return link_.receiveBuffer().text(); }

    void checkText() const {
        check(text().size() <= ReceiveBuffer::kMaxText);
        check(text().find('\0') == std::string_view::npos);
    }

    kvx::ManualClock clock_{0xFFFF0000u};  // shortly before the tick count wraps
    Line line_;
    EncoderLink link_{clock_};
    bool clean_ = true;  // nothing lies behind the receive buffer's text
    AccumulationBuffer collected_;
    ReceiveBuffer mirror_;
    std::string received_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t {
        return at < input.size() ? static_cast<std::uint8_t>(input[at++]) : 0;
    };
    const auto bytes = [&](std::size_t count) {
        const std::string_view part = input.substr(std::min(at, input.size()), count);
        at += part.size();
        return part;
    };

    Run run;
    while (at < input.size()) {
        const std::uint8_t header = next();
        switch (header % 8) {
            case 0:
            case 1:
            case 2: {
                const std::size_t length = (header >> 3) * 256u + next();
                run.deliver(std::string(bytes(length)));
                break;
            }
            case 3: {
                const std::uint8_t pick = next();
                const std::string_view marker =
                    pick >= 0x80 ? bytes(pick & 0x1F)
                                 : kMarkers[pick % (sizeof kMarkers / sizeof kMarkers[0])];
                run.waitForMarker(marker, (header & 0x08) != 0, header >> 4);
                break;
            }
            case 4:
                run.readAvailable(next() * 8u + (header >> 5));
                break;
            case 5:
                run.clear((header & 0x08) != 0, (header & 0x10) != 0);
                break;
            case 6:
                run.lanRead();
                break;
            case 7:
                run.newLanAnswer();
                break;
        }
    }
    return 0;
}
