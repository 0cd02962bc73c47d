#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kvx {

// What the link needs of a serial line. The real port is TermiosSerialPort; tests use a scripted
// port. Reads and writes are synchronous and bounded by the time-outs the port was opened with.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Writes every byte, waiting as the write time-out allows. False when not all went out.
    virtual bool write(std::string_view bytes) = 0;

    // Reads up to `max` bytes into `dst`: returns when `max` bytes have arrived, when the
    // inter-byte time-out passes after a byte, or at the total time-out. 0 when nothing came or
    // the read failed.
    virtual std::size_t read(char* dst, std::size_t max) = 0;

    // Reads up to `max` bytes and returns at once with what has arrived; only while nothing has
    // arrived yet does it wait, up to `firstByteMs` clock milliseconds, for the first byte (0:
    // never waits). The command-protocol encoder's line is read this way, so that a reader that
    // knows its answer is over never sits out a time-out. A port that cannot tell what has
    // arrived reads under its own time-outs.
    virtual std::size_t readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) {
        static_cast<void>(firstByteMs);
        return read(dst, max);
    }

    // Throws away what was received and not yet read.
    virtual void purgeInput() = 0;

    // Clears a pending error state so that later reads and writes are not blocked by it.
    virtual void clearError() = 0;

    // The line has hung up (the modem dropped the call, the device went away): nothing more will
    // ever be read from it.
    virtual bool hungUp() const { return false; }
};

// Why a device could not be opened, in words an operator can act on.
struct SerialOpenError {
    int code = 0;        // errno of the failing call
    std::string device;  // the device path that was tried
    std::string reason;  // e.g. "permission denied (add the user to group dialout)"
};

// Maps the settings value of the serial port to a device path: "comN" (any case) is
// /dev/ttyS<N-1>; a value starting with "/" is a device path as it stands. Anything else has no
// device (empty result).
std::string serialDevicePath(std::string_view portSetting);

// The encoder's configuration port: 9600 baud, 8 data bits, no parity, 1 stop bit, raw, no flow
// control (neither XON/XOFF nor CTS: the encoder's line defines no XON/XOFF characters, and a CTS
// line that an adapter leaves unwired would hold every write back). Only a character device whose
// line settings can be read is opened (a serial adapter or a pseudo-terminal); anything else
// fails as "not a serial device" without a byte written to it. Opening raises DTR and RTS and
// purges both queues; an ioctl the device refuses (DTR on a pseudo-terminal, new line settings)
// is tolerated, as the encoder link goes on with the line as it is. Reads time out 10 ms after
// the last byte, and at the latest after 2 ms per requested byte plus 5 ms; writes are
// synchronous with a total time-out of 2 ms per byte plus 5 ms. Time-outs are clock
// milliseconds, so a scaled clock scales them too.
class TermiosSerialPort final : public SerialPort {
  public:
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    // Opens `device` (a path) for exclusive read and write. On failure fills `error`, and nothing
    // was written to the device.
    static std::unique_ptr<TermiosSerialPort> open(const std::string& device, Clock& clock,
                                                   SerialOpenError& error);

    bool write(std::string_view bytes) override;
    std::size_t read(char* dst, std::size_t max) override;
    std::size_t readArrived(char* dst, std::size_t max, std::uint32_t firstByteMs) override;
    void purgeInput() override;
    void clearError() override;
    bool hungUp() const override { return hungUp_; }

    int fd() const { return fd_; }

  private:
    TermiosSerialPort(int fd, Clock& clock) : fd_(fd), clock_(clock) {}

    int fd_;
    Clock& clock_;
    bool hungUp_ = false;
};

}  // namespace kvx
