#include "dialogs/connection_setup_dialogs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "link/retrieval_paths.h"
#include "platform/serial_devices.h"
#include "resources/connection_templates.h"
#include "ui/host.h"

namespace kvx {

namespace {

// What a missing key reads as: the fallback, whose readers test for "err" or "error".
constexpr std::string_view kMissing = "error";
// The port is read as the serial session reads it, into 100 bytes, so that the dialogs show the
// port the session opens.
constexpr std::size_t kPortBuffer = 100;
constexpr std::size_t kPhoneBuffer = 50;
constexpr std::size_t kOctetBuffer = 4;
// The port number after "com": one or two digits.
constexpr std::size_t kPortNumberDigits = 2;
constexpr std::string_view kDefaultPort = "com1";
constexpr std::string_view kDefaultOctet = "102";
constexpr std::array<std::string_view, 4> kOctetKeys = {"ip1", "ip2", "ip3", "ip4"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool startsWithCom(std::string_view text) {
    constexpr std::string_view kCom = "com";
    if (text.size() < kCom.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kCom.size(); ++i) {
        if (static_cast<char>(text[i] | 0x20) != kCom[i]) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The Com field shows a "comN" port by its number, as the operator types it; any other port (a
// device path, "com" with a longer number) as it stands, so that OK writes back the same port.
std::string comFieldText(const std::string& port) {
    constexpr std::size_t kPrefix = 3;
    const std::string number = port.substr(std::min(port.size(), kPrefix));
    if (startsWithCom(port) && isNumber(number) && number.size() <= kPortNumberDigits) {
        return number;
    }
    return port;
}

// Why a Com field names no port, and what it takes instead.
std::string comFieldProblem(std::string_view field) {
    std::string problem;
    if (field.empty()) {
        problem = "The Com field is empty.";
    } else if (isNumber(field)) {
        problem.append("A port number has one or two digits: \"")
            .append(field)
            .append("\" has more.");
    } else {
        problem.append("\"").append(field).append("\" is neither a port number nor a device.");
    }
    return problem.append(
        "\nEnter a port number (2 for com2), comN, or a device path such as /dev/ttyUSB0.");
}

// The modem dialog has always tested the port for "err", the serial dialog for "error".
constexpr std::string_view kModemDialogMark = "err";
constexpr std::string_view kSerialDialogMark = "error";

}  // namespace

bool isDevicePath(std::string_view port) {
    return !port.empty() && port.front() == '/';
}

PortReading readPortSetting(const Settings& settings, std::string_view missingMark) {
    std::string value = settings.read("port", kMissing, kPortBuffer);
    if (!isDevicePath(value) && contains(value, missingMark)) {
        return {std::string(kDefaultPort), true};
    }
    return {std::move(value), false};
}

PhoneReading readPhoneSetting(const Settings& settings, std::string_view missingMark) {
    std::string value = settings.read("phoneNumber", kMissing, kPhoneBuffer);
    if (contains(value, missingMark)) {
        return {std::string(kDefaultPhoneNumber), true};
    }
    return {std::move(value), false};
}

std::optional<std::string> portFromComField(std::string_view field) {
    field = trimmed(field);
    if (isNumber(field)) {
        if (field.size() > kPortNumberDigits) {
            return std::nullopt;
        }
        return std::string("com").append(field);
    }
    if (startsWithCom(field) || isDevicePath(field)) {
        return std::string(field);
    }
    return std::nullopt;
}

ConnectionSetupDialog::ConnectionSetupDialog(ui::DialogTemplate dialogTemplate, Session& session)
    : ui::Dialog(std::move(dialogTemplate)), session_(session) {}

void ConnectionSetupDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "ok") {
        if (writeSettings()) {
            end(kAccepted);
        }
    } else if (id == "abort") {
        end(kAborted);
    }
}

// The close box leaves the settings as they are, and the attempt goes on with them.
void ConnectionSetupDialog::onClose() {
    end(kClosed);
}

LanAddressDialog::LanAddressDialog(Session& session)
    : ConnectionSetupDialog(resources::lanAddressTemplate(), session) {}

// With no address in varlon.ini at all the fields start empty: the operator enters the encoder's
// own address rather than confirm one the program made up.
void LanAddressDialog::onInit() {
    const bool configured = addressConfigured(settings());
    for (std::string_view key : kOctetKeys) {
        const std::string value = settings().read(key, kMissing, kOctetBuffer);
        form().setText(key, contains(value, "err") ? (configured ? kDefaultOctet : "") : value);
    }
}

// Each field must hold an octet of an IPv4 address, a number from 0 to 255; written as typed
// ("007" stays "007" and connects to 7).
bool LanAddressDialog::writeSettings() {
    constexpr int kLargestOctet = 255;
    for (std::size_t field = 0; field < kOctetKeys.size(); ++field) {
        const std::string& text = form().text(kOctetKeys[field]);
        if (isNumber(text) && text.size() <= kOctetBuffer - 1 && std::stoi(text) <= kLargestOctet) {
            continue;
        }
        const std::string which = "Field " + std::to_string(field + 1) + " of the address ";
        host().messageBox(this,
                          (text.empty() ? which + "is empty" : which + "holds \"" + text + "\"") +
                              ".\nEach field takes a number from 0 to 255.",
                          form().title(), ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        return false;
    }
    for (std::string_view key : kOctetKeys) {
        settings().write(key, form().text(key));
    }
    return true;
}

SerialPortDialog::SerialPortDialog(ui::DialogTemplate dialogTemplate, Session& session,
                                   std::filesystem::path devRoot, std::string_view missingMark)
    : ConnectionSetupDialog(std::move(dialogTemplate), session),
      devRoot_(std::move(devRoot)),
      missingMark_(missingMark) {}

void SerialPortDialog::onInit() {
    const PortReading reading = readPortSetting(settings(), missingMark_);
    form().setText("com", comFieldText(reading.port));
    const std::vector<std::string> devices = serialDevices(devRoot_);
    for (const std::string& device : devices) {
        form().addItem("detected", device);
    }
    form().selectItem("detected", reading.port);
    // The list shows nothing until a device is chosen: the label tells how many it holds.
    if (devices.empty()) {
        form().setLabel("detectedLabel", "None detected");
        form().setEnabled("detected", false);
    } else {
        form().setLabel("detectedLabel", "Detected (" + std::to_string(devices.size()) + ")");
    }
}

void SerialPortDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (id == "detected" && notification == ui::Notification::SelectionChange) {
        const std::string device = form().selectedText("detected");
        if (!device.empty()) {
            form().setText("com", device);
        }
        return;
    }
    ConnectionSetupDialog::onCommand(id, notification);
}

bool SerialPortDialog::writePort() {
    const std::string& field = form().text("com");
    const std::optional<std::string> port = portFromComField(field);
    if (!port) {
        host().messageBox(this, comFieldProblem(trimmed(field)), form().title(),
                          ui::MessageButtons::Ok, ui::MessageIcon::Warning);
        return false;
    }
    settings().write("port", *port);
    return true;
}

ModemConnectionDialog::ModemConnectionDialog(Session& session, std::filesystem::path devRoot)
    : SerialPortDialog(resources::modemConnectionTemplate(), session, std::move(devRoot),
                       kModemDialogMark) {}

void ModemConnectionDialog::onInit() {
    SerialPortDialog::onInit();
    form().setText("phone", readPhoneSetting(settings(), "err").number);
}

bool ModemConnectionDialog::writeSettings() {
    if (!writePort()) {
        return false;
    }
    settings().write("phoneNumber", form().text("phone"));
    return true;
}

SerialConnectionDialog::SerialConnectionDialog(Session& session, std::filesystem::path devRoot)
    : SerialPortDialog(resources::serialConnectionTemplate(), session, std::move(devRoot),
                       kSerialDialogMark) {}

bool SerialConnectionDialog::writeSettings() {
    return writePort();
}

}  // namespace kvx
