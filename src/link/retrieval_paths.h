#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace kvx {
class Settings;
}

namespace kvx {

// The worker that logs in over a serial line (directly or through a Hayes modem) and retrieves
// the encoder's parameters. The connection dialog follows it only through the session's
// sessionResult and sessionProgress; start, join and openError belong to the window thread, stop
// may be called from any thread.
class SerialRetrieval {
  public:
    virtual ~SerialRetrieval() = default;
    // Stops and joins an earlier run, sets sessionResult to 1 and starts.
    virtual void start() = 0;
    // Asks a running worker to stop at its next wait; it closes the port and ends without
    // changing sessionResult.
    virtual void stop() = 0;
    virtual void join() = 0;
    // Why the port could not be opened (after result -1): device and the system's reason.
    virtual std::optional<SerialOpenError> openError() const = 0;
    // What the modem or the encoder answered that ended the run (after result -3 or -6): "The
    // modem answered BUSY", ...; nothing when the run ended otherwise.
    virtual std::optional<std::string> failureAnswer() const = 0;
};

// What a LAN path needs of the window that runs it: the progress list, the request timer and
// the watching of the socket. Every call comes from the window thread.
class LanRetrievalOwner {
  public:
    enum SocketInterest : unsigned { kReadable = 1, kWritable = 2 };

    virtual ~LanRetrievalOwner() = default;
    virtual void clearProgress() = 0;
    virtual void addProgress(std::string_view line) = 0;
    // The encoder turned out to need another configurator: no more requests go out.
    virtual void stopRequests() = 0;
    // Report `fd` when it is readable or writable (level-triggered) until unwatched; watching it
    // again replaces the interest.
    virtual void watchSocket(int fd, unsigned interest) = 0;
    virtual void unwatchSocket(int fd) = 0;
};

// The LAN method of the connection dialog: connects to the encoder over TCP and retrieves its
// parameters, one request per tick of its owner's timer. Everything runs on the window thread.
class LanPath {
  public:
    // What a tick of the request timer led to.
    enum class Tick {
        Requesting,       // a request went out; more follow
        Finished,         // the parameters are in: the dialog closes
        RetryConfigPort,  // the feedback port never answered: set up again on the next port
        TimedOut,         // no answer: "Request timed out", then a new method
        Abandoned,        // the path has told the operator why in the progress list: a new method
    };

    virtual ~LanPath() = default;

    // The first steps of the set-up, shown in the progress list. False when the attempt cannot
    // go on (the path has said why).
    virtual bool announceSockets() = 0;
    // Whether this attempt asks the operator to confirm the address.
    virtual bool asksForAddress() const = 0;
    // ip1 to ip4 as varlon.ini holds them; each missing key gets its default, written back.
    virtual std::array<std::string, 4> readAddressKeys() = 0;
    // Connects to the address of varlon.ini; the owner's timer then drives the requests.
    virtual void connect() = 0;
    // The period of the owner's request timer.
    virtual std::uint32_t tickPeriodMs() const = 0;
    // A readiness notification of the socket.
    virtual void onSocket(unsigned events) = 0;
    virtual Tick onTick() = 0;
    // Another method is chosen: the socket of an earlier LAN attempt goes.
    virtual void abandon() = 0;

    // Why the last press of LAN came to nothing, once a tick has said TimedOut: the message
    // box's text ("Request timed out" when the encoder did not answer, "Socket Error" when no
    // connection could be made) and one line per address and port tried, saying what happened.
    struct Failure {
        std::string_view message;
        std::vector<std::string> lines;
    };
    virtual Failure failure() const { return {"Request timed out", {}}; }
};

// The first steps of a LAN set-up, shared by both protocols: the sockets' lines and the local
// host name in the owner's progress list. False, with "Host name failure - check wsock32" shown,
// when the host name cannot be read.
bool announceSockets(LanRetrievalOwner& owner);

// ip1 to ip4 as varlon.ini holds them; each missing key becomes "102" and is written back.
std::array<std::string, 4> readAddressKeys(Settings& settings);

// Whether varlon.ini holds any of ip1 to ip4. Without any, there is no address to try: the
// operator is asked for one.
bool addressConfigured(const Settings& settings);

// The address as varlon.ini holds it now, each octet as the decimal text of its value: "007"
// gives 7, text that is not a number 0.
std::string dottedAddress(Settings& settings);

}  // namespace kvx
