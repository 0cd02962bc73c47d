/*
 * Checks and stores the LAN card settings: the dotted IP address and netmask, the DHCP switch and
 * one TCP port per LAN source. onInit fills the form from the records, splitting each address into
 * four fields. On "OK", storeIfValid reads all ports into an array of optional numbers, runs the
 * duplicate, reserved, range and reserved-range checks on that array, then rebuilds both
 * addresses, and writes the records only after the last check. The helpers in the anonymous
 * namespace do the text work: trimming, digit tests, zero-padding address parts and splitting at
 * dots.
 */
#include "dialogs/lan_card.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/conversions.h"
#include "resources/port_templates.h"
#include "ui/host.h"

namespace kvx {
namespace {

// The loops reach these sources as DataSource::LAN1 plus 0 to 7.
constexpr int kLanSources = 8;
constexpr int kAddressParts = 4;
// An address part shorter than this is left-padded with zeros: "7" becomes "007".
constexpr std::size_t kAddressPartDigits = 3;

// Ports the encoder keeps for itself, and the range it accepts.
constexpr int kConfigurationPort = 1080;
constexpr int kFeedbackPort = 1090;
constexpr int kHighestPort = 65534;
// Ports from 1 up to this value are accepted only after the operator answers "Yes" to a warning.
constexpr int kHighestReservedPort = 1024;
constexpr int kHighestAddressPart = 255;

// Form field id of LAN source `lan`, counted from 1: lanPort1 to lanPort8.
std::string lanPortId(int lan) {
    return "lanPort" + std::to_string(lan);
}

std::string partId(std::string_view stem, int part) {
    return std::string(stem) + std::to_string(part);
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips leading and trailing spaces only; an empty or all-blank text gives an empty view. For "
// 80 " first is 1 and last is 2, giving "80".
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A port field as a decimal number; blanks around it do not count, and an empty field is 0.
// Nothing for a field that holds anything but digits ("12a", "-5"): no port at all.
std::optional<int> readPort(std::string_view field) {
    field = trimmed(field);
    // An empty text passes allDigits, since all_of over an empty range is true, which is how a
    // blank field reaches parseDecimal.
    if (!allDigits(field)) {
        return std::nullopt;
    }
    return parseDecimal(field);
}

// One part of a dotted address as the encoder takes it: every blank a zero, then leading zeros
// up to three digits; an empty part is "00".
std::string addressPart(std::string_view field) {
    std::string part(field);
    // Blanks inside the part become zeros too: "1 2" becomes "102".
    std::replace(part.begin(), part.end(), ' ', '0');
    if (part.empty()) {
        return "00";
    }
    // Parts of three or more characters are left as they are; a longer one such as "0255" still
    // goes on to the range check.
    if (part.size() < kAddressPartDigits) {
        part.insert(0, kAddressPartDigits - part.size(), '0');
    }
    return part;
}

bool addressPartInRange(std::string_view part) {
    // The digit test runs first, so parseDecimal is called here only on a digit string; "256" and
    // "1a" both fail.
    return allDigits(part) && parseDecimal(part) <= kHighestAddressPart;
}

// The four parts of fields `stem`1 to `stem`4 joined with "."; nothing when a part is not a
// number from 0 to 255.
std::optional<std::string> readAddress(const ui::Form& form, std::string_view stem) {
    std::string address;
    for (int part = 1; part <= kAddressParts; ++part) {
        const std::string text = addressPart(form.text(partId(stem, part)));
        if (!addressPartInRange(text)) {
            return std::nullopt;
        }
        if (part > 1) {
            address += '.';
        }
        address += text;
    }
    return address;
}

// Fields `stem`1 to `stem`4 show the parts of `address` split at ".".
void showAddress(ui::Form& form, std::string_view stem, std::string_view address) {
    for (int part = 1; part <= kAddressParts; ++part) {
        // Without a dot the rest of the address goes into this part and later parts get empty
        // text; anything after a fourth dot is dropped.
        const std::size_t dot = address.find('.');
        form.setText(partId(stem, part), address.substr(0, dot));
        address = dot == std::string_view::npos ? std::string_view() : address.substr(dot + 1);
    }
}

using Ports = std::array<std::optional<int>, kLanSources>;

// True when some port was read as a number and passes `test`; fields that held non-digits are
// skipped here and caught by outOfRange.
bool anyPort(const Ports& ports, bool (*test)(int)) {
    return std::any_of(ports.begin(), ports.end(),
                       [test](const std::optional<int>& port) { return port && test(*port); });
}

// Compares each pair of the eight entries once; unread ports never count as equal.
bool hasDuplicate(const Ports& ports) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t k = i + 1; k < ports.size(); ++k) {
            if (ports[i] && ports[k] && *ports[i] == *ports[k]) {
                return true;
            }
        }
    }
    return false;
}

bool outOfRange(const Ports& ports) {
    return std::any_of(ports.begin(), ports.end(), [](const std::optional<int>& port) {
        // An unreadable field counts as out of range, so "12a" is refused with the range message;
        // 0 and 65535 are refused as well.
        return !port || *port <= 0 || *port > kHighestPort;
    });
}

}  // namespace

LanCardDialog::LanCardDialog(Parameters& params)
    : ui::Dialog(resources::lanCardTemplate()), params_(params) {}

void LanCardDialog::onInit() {
    const EncoderSettings& encoder = params_.encoder;
    showAddress(form(), "ip", encoder.ipnum.view());
    showAddress(form(), "mask", encoder.netmask.view());
    // Any dhcp text containing "ON" selects dhcpOn; anything else, an empty text included, selects
    // dhcpOff.
    form().checkRadio(encoder.dhcp.contains("ON") ? "dhcpOn" : "dhcpOff");
    for (int lan = 1; lan <= kLanSources; ++lan) {
        form().setText(
            lanPortId(lan),
            std::to_string(streamSettingsFor(params_, DataSource::LAN1 + lan - 1).LANport));
    }
}

void LanCardDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "ok") {
        // A refused check leaves the dialog open so the operator can correct the fields.
        if (storeIfValid()) {
            end(kStored);
        }
    } else if (id == "cancel") {
        end(kCancelled);
    }
}

void LanCardDialog::refuse(std::string_view text, std::string_view caption) {
    host().messageBox(this, text, caption, ui::MessageButtons::Ok, ui::MessageIcon::Error);
}

// Every check runs first, in the encoder's order, and stops at the first refusal; the records
// change only once all have passed, so a refused "OK" leaves nothing half stored.
bool LanCardDialog::storeIfValid() {
    Ports ports;
    for (int lan = 1; lan <= kLanSources; ++lan) {
        ports[static_cast<std::size_t>(lan - 1)] = readPort(form().text(lanPortId(lan)));
    }
    // The checks run in this order, so a port of 1080 entered twice is reported as a duplicate,
    // not as the reserved port.
    if (hasDuplicate(ports)) {
        refuse("At least two ports have the same port number.", "Error duplicate port numbers");
        return false;
    }
    if (anyPort(ports, [](int port) { return port == kConfigurationPort; })) {
        refuse(
            "The port number 1080 is used for encoder configuration.\nPlease select another value",
            "Error reserved encoder port number");
        return false;
    }
    if (anyPort(ports, [](int port) { return port == kFeedbackPort; })) {
        refuse("The port number 1090 is used for encoder feedback.\nPlease select another value",
               "Error reserved encoder port number");
        return false;
    }
    if (outOfRange(ports)) {
        refuse("At least one port has a value outside the valid range 1-65534.",
               "Invalid port number");
        return false;
    }
    // Reached only when every port is a unique number from 1 to 65534; any answer but "Yes" keeps
    // the dialog open with nothing stored.
    if (anyPort(ports, [](int port) { return port <= kHighestReservedPort; }) &&
        host().messageBox(this,
                          "Warning : Port in reserved range 1-1024. \nDo you wish to continue?",
                          "Reserved port number", ui::MessageButtons::YesNo,
                          ui::MessageIcon::Warning) != ui::MessageAnswer::Yes) {
        return false;
    }

    // Addresses are checked after the ports, so an address error shows only once the ports, and
    // the reserved-range question, have passed.
    const std::optional<std::string> ipnum = readAddress(form(), "ip");
    if (!ipnum) {
        refuse("At least one part of the IP number is outside the range 0-255.",
               "Error IP out of range");
        return false;
    }
    const std::optional<std::string> netmask = readAddress(form(), "mask");
    if (!netmask) {
        refuse("At least one part of the netmask is outside the range 0-255.",
               "Error netmask out of range");
        return false;
    }

    // Each optional here holds a value, because outOfRange refused any empty one above.
    for (int lan = 1; lan <= kLanSources; ++lan) {
        streamSettingsFor(params_, DataSource::LAN1 + lan - 1).LANport =
            static_cast<std::uint32_t>(*ports[static_cast<std::size_t>(lan - 1)]);
    }
    EncoderSettings& encoder = params_.encoder;
    encoder.ipnum = *ipnum;
    encoder.netmask = *netmask;
    encoder.dhcp = form().checked("dhcpOn") ? "ON" : "OFF";
    return true;
}

}  // namespace kvx
