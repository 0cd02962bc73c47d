#pragma once

#include <optional>
#include <string_view>

#include "legacy/legacy_records.h"
#include "link/serial_login.h"
#include "link/session_thread.h"

namespace kvx {
struct Session;
}

namespace kvx::legacy {

// Progress steps of the legacy session: 1 logged in, 2 status, 3 general parameters, 4 bridge,
// 5-12 the modules, 13-26 the fourteen port records LAN1 ... BTEST.
inline constexpr int kLoggedInStep = kSerialLoggedInStep;
inline constexpr int kStatusStep = 2;
inline constexpr int kGeneralStep = 3;
inline constexpr int kFirstPortStep = 13;
inline constexpr int kLastLegacyStep = 26;

// The step of a module's answer (the bridge's too).
constexpr int legacyModuleStep(LegacyModule module) {
    switch (module) {
        case LegacyModule::NABRIDGE:
            return 4;
        case LegacyModule::NDBS:
            return 5;
        case LegacyModule::WDBS:
            return 6;
        case LegacyModule::WDBS2:
            return 7;
        case LegacyModule::WINK:
            return 8;
        case LegacyModule::BRDL:
            return 9;
        case LegacyModule::JTTX:
            return 10;
        case LegacyModule::UIP:
            return 11;
        case LegacyModule::CAP:
            return 12;
    }
    return 0;
}

// The line the progress list shows for a step; the steps of the port records after LAN1 and
// PORTA show nothing.
std::optional<std::string_view> legacyStepLine(int step);

// The worker that logs in to an encoder with command-protocol software over a serial line
// (directly or through a Hayes modem) and retrieves its status, general, module, bridge and port
// records into the records it was given. The connection dialog follows it through the session's
// sessionProgress (steps 1-26) and sessionResult (1 running, 0 done, -1 the port did not open, -2
// varlon.ini has no "port", -3 no login prompt or no modem connection, -4 no answer to the status
// request, -6 the password refused). The records are handed over by the result: 0 is the run's last
// write. A failed or stopped run closes the port; a run that succeeds leaves it open for the
// uploads.
class LegacySessionThread final : public SerialRetrievalThread {
  public:
    LegacySessionThread(Session& session, LegacyRecords& records);
};

}  // namespace kvx::legacy
