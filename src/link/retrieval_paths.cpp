#include "link/retrieval_paths.h"

#include <unistd.h>

#include <cstddef>

#include "link/settings.h"
#include "protocol/conversions.h"

namespace kvx {

namespace {

// The sockets' description and state, as the progress list of the LAN set-up shows them.
constexpr std::string_view kSocketsDescription = "TCP/IP sockets (POSIX)";
constexpr std::string_view kSocketsStatus = "Ready";
constexpr std::size_t kHostNameBuffer = 50;

// The encoder's address in varlon.ini, one octet a key, each read into four characters.
constexpr std::array<std::string_view, 4> kAddressKeys = {"ip1", "ip2", "ip3", "ip4"};
constexpr std::size_t kOctetBuffer = 4;
constexpr std::string_view kDefaultOctet = "102";

}  // namespace

// The local host name is shown as a sign that the sockets work; its address is not needed.
bool announceSockets(LanRetrievalOwner& owner) {
    owner.addProgress(kSocketsDescription);
    owner.addProgress(kSocketsStatus);
    std::array<char, kHostNameBuffer> name{};
    if (::gethostname(name.data(), name.size()) != 0) {
        owner.clearProgress();
        owner.addProgress("Host name failure - check wsock32");
        return false;
    }
    name.back() = '\0';  // a cut name need not be terminated
    owner.addProgress(std::string_view(name.data()));
    return true;
}

std::array<std::string, 4> readAddressKeys(Settings& settings) {
    std::array<std::string, 4> octets;
    for (std::size_t i = 0; i < kAddressKeys.size(); ++i) {
        octets[i] = settings.read(kAddressKeys[i], "error", kOctetBuffer);
        if (octets[i].find("err") != std::string::npos) {
            octets[i] = kDefaultOctet;
            settings.write(kAddressKeys[i], kDefaultOctet);
        }
    }
    return octets;
}

bool addressConfigured(const Settings& settings) {
    for (const std::string_view key : kAddressKeys) {
        if (settings.read(key, "error", kOctetBuffer).find("err") == std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string dottedAddress(Settings& settings) {
    std::string address;
    for (const std::string& octet : readAddressKeys(settings)) {
        if (!address.empty()) {
            address += '.';
        }
        address += std::to_string(parseDecimal(octet));
    }
    return address;
}

}  // namespace kvx
