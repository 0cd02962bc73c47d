#include "dialogs/connection_setup_dialogs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "resources/connection_templates.h"

namespace kvx {

namespace {

// What a missing key reads as: the fallback, whose readers test for "err" or "error".
constexpr std::string_view kMissing = "error";
// A "comN" value lives in a six-byte buffer.
constexpr std::size_t kPortBuffer = 6;
// A device path is read as the serial session reads the port: into 100 bytes.
constexpr std::size_t kDevicePathBuffer = 100;
constexpr std::size_t kPhoneBuffer = 50;
constexpr std::size_t kOctetBuffer = 4;
constexpr std::string_view kDefaultPort = "com1";
constexpr std::string_view kDefaultOctet = "102";
constexpr std::array<std::string_view, 4> kOctetKeys = {"ip1", "ip2", "ip3", "ip4"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The Com field shows a "comN" port without its "com".
std::string comFieldText(std::string_view port) {
    constexpr std::size_t kPrefix = 3;
    return port.size() > kPrefix ? std::string(port.substr(kPrefix)) : std::string();
}

resources::ComField comFieldFor(bool devicePath) {
    return devicePath ? resources::ComField::DevicePath : resources::ComField::PortNumber;
}

// Writes the Com field back as the port: "com" and the number, or the device path as typed.
void writePort(Settings& settings, bool devicePath, std::string_view field) {
    settings.write("port", devicePath ? std::string(field) : "com" + std::string(field));
}

// The modem dialog has always tested the port for "err", the serial dialog for "error".
constexpr std::string_view kModemDialogMark = "err";
constexpr std::string_view kSerialDialogMark = "error";

}  // namespace

bool isDevicePath(std::string_view port) {
    return !port.empty() && port.front() == '/';
}

PortReading readPortSetting(const Settings& settings, std::string_view missingMark) {
    std::string value = settings.read("port", kMissing, kDevicePathBuffer);
    if (isDevicePath(value)) {
        return {std::move(value), false};
    }
    value.resize(std::min(value.size(), kPortBuffer - 1));
    if (contains(value, missingMark)) {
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

ConnectionSetupDialog::ConnectionSetupDialog(ui::DialogTemplate dialogTemplate, Session& session)
    : ui::Dialog(std::move(dialogTemplate)), session_(session) {}

void ConnectionSetupDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    if (id == "ok") {
        writeSettings();
        end(kAccepted);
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

void LanAddressDialog::onInit() {
    for (std::string_view key : kOctetKeys) {
        const std::string value = settings().read(key, kMissing, kOctetBuffer);
        form().setText(key, contains(value, "err") ? kDefaultOctet : value);
    }
}

void LanAddressDialog::writeSettings() {
    for (std::string_view key : kOctetKeys) {
        settings().write(key, form().text(key));
    }
}

ModemConnectionDialog::ModemConnectionDialog(Session& session)
    : ModemConnectionDialog(
          session, isDevicePath(readPortSetting(session.settings, kModemDialogMark).port)) {}

ModemConnectionDialog::ModemConnectionDialog(Session& session, bool devicePath)
    : ConnectionSetupDialog(resources::modemConnectionTemplate(comFieldFor(devicePath)), session),
      devicePath_(devicePath) {}

void ModemConnectionDialog::onInit() {
    const std::string port = readPortSetting(settings(), kModemDialogMark).port;
    form().setText("com", devicePath_ ? port : comFieldText(port));
    form().setText("phone", readPhoneSetting(settings(), "err").number);
}

void ModemConnectionDialog::writeSettings() {
    writePort(settings(), devicePath_, form().text("com"));
    settings().write("phoneNumber", form().text("phone"));
}

SerialConnectionDialog::SerialConnectionDialog(Session& session)
    : SerialConnectionDialog(
          session, isDevicePath(readPortSetting(session.settings, kSerialDialogMark).port)) {}

SerialConnectionDialog::SerialConnectionDialog(Session& session, bool devicePath)
    : ConnectionSetupDialog(resources::serialConnectionTemplate(comFieldFor(devicePath)), session),
      devicePath_(devicePath) {}

void SerialConnectionDialog::onInit() {
    const std::string port = readPortSetting(settings(), kSerialDialogMark).port;
    form().setText("com", devicePath_ ? port : comFieldText(port));
}

void SerialConnectionDialog::writeSettings() {
    writePort(settings(), devicePath_, form().text("com"));
}

}  // namespace kvx
