/*
 * Stands in for the encoder's serial and TCP links in tests. Both endpoints can append what passes
 * through them to a shared event list stamped with the test clock, so a test can compare a whole
 * exchange at once. The serial port hands out queued answers and moves the clock as long as a real
 * read would take. The socket can cut sends short or lose its connection after a set number of
 * sends.
 */
#include "support/fake_endpoints.h"

#include <algorithm>
#include <cstring>

namespace kvx::test {

void ScriptedSerialPort::record(LinkEvent::Kind kind, std::string_view bytes) {
    if (events_ != nullptr) {
        events_->push_back({kind, clock_.tickCount(), std::string(bytes)});
    }
}

bool ScriptedSerialPort::write(std::string_view bytes) {
    record(LinkEvent::Kind::Write, bytes);
    return !failWrites;
}

std::size_t ScriptedSerialPort::read(char* dst, std::size_t max) {
    // A silent read lasts the total time-out: for max 10 that is 2*10+5 = 25 ms. A read that
    // delivers lasts 10 ms.
    return deliver(dst, max, static_cast<std::uint32_t>(2 * max + 5), 10);
}

std::size_t ScriptedSerialPort::readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) {
    return deliver(dst, max, firstByteMs, 0);
}

std::size_t ScriptedSerialPort::deliver(char* dst, std::size_t max, std::uint32_t silentMs,
                                        std::uint32_t deliveringMs) {
    ++reads;
    // When max is 0, nothing is handed out even with answers queued. The read still lasts silentMs
    // and is recorded as empty.
    if (answers_.empty() || max == 0) {
        clock_.sleep(silentMs);
        record(LinkEvent::Kind::Read, "");
        return 0;
    }
    std::string& next = answers_.front();
    const std::size_t n = std::min(max, next.size());
    std::memcpy(dst, next.data(), n);
    // The clock moves before the read is recorded, so the event carries the tick at which the
    // bytes arrived.
    clock_.sleep(deliveringMs);
    record(LinkEvent::Kind::Read, std::string_view(next.data(), n));
    // An answer "ABCDE" read with max 3 delivers "ABC" and leaves "DE" at the front for the next
    // read.
    next.erase(0, n);
    if (next.empty()) {
        answers_.pop_front();
    }
    return n;
}

void ScriptedSerialPort::purgeInput() {
    record(LinkEvent::Kind::Purge, "");
}

long RecordingSocket::send(std::string_view bytes) {
    // With sendsBeforeLoss 2, two sends pass (2 to 1, then 1 to 0) and the third finds 0 and
    // fails. Because lost stays set, every later send fails too.
    if (sendsBeforeLoss == 0) {
        lost = true;
    }
    if (lost) {
        return -1;
    }
    if (sendsBeforeLoss > 0) {
        --sendsBeforeLoss;
    }
    if (acceptAtMost >= 0) {
        bytes = bytes.substr(0, static_cast<std::size_t>(acceptAtMost));
    }
    // A send cut to nothing, by acceptAtMost 0 or by empty input, returns -1 and records no event.
    if (bytes.empty()) {
        return -1;
    }
    sent.append(bytes);
    if (events_ != nullptr) {
        events_->push_back({LinkEvent::Kind::Write, clock_.tickCount(), std::string(bytes)});
    }
    return static_cast<long>(bytes.size());
}

long RecordingSocket::receive(char* dst, std::size_t max) {
    if (chunks_.empty()) {
        return -1;
    }
    std::string next = std::move(chunks_.front());
    chunks_.pop_front();
    // Unlike a serial answer, a chunk longer than max is not kept for later: its tail is dropped.
    const std::size_t n = std::min(max, next.size());
    std::memcpy(dst, next.data(), n);
    return static_cast<long>(n);
}

std::vector<LinkEvent> writesSince(const std::vector<LinkEvent>& events, std::uint32_t start) {
    std::vector<LinkEvent> writes;
    for (const LinkEvent& e : events) {
        if (e.kind == LinkEvent::Kind::Write) {
            // Reads and purges are left out. A write at tick 1500 with start 1000 comes out at
            // 500.
            writes.push_back({e.kind, e.tick - start, e.bytes});
        }
    }
    return writes;
}

}  // namespace kvx::test
