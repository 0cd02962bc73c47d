#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/session.h"
#include "link/settings.h"
#include "ui/dialog.h"

namespace kvx {

// The phone number used when varlon.ini has none: 12 characters, three groups of digits.
inline constexpr std::string_view kDefaultPhoneNumber = "800-555-0100";

// A `port` value that names a device path ("/dev/ttyUSB0", a pseudo-terminal) instead of "comN".
bool isDevicePath(std::string_view port);

// `port` as the serial session reads it (into 100 bytes), so that what the dialogs show is the
// port the session opens. A value that is not a device path and contains `missingMark` ("err"
// or "error": each reader keeps the test it has always made) is missing: then "com1" is used,
// and `missing` tells the caller, who decides whether to write it back.
struct PortReading {
    std::string port;
    bool missing = false;
};
PortReading readPortSetting(const Settings& settings, std::string_view missingMark);

// `phoneNumber` read into 50 bytes; a value containing `missingMark` gives the default number.
struct PhoneReading {
    std::string number;
    bool missing = false;
};
PhoneReading readPhoneSetting(const Settings& settings, std::string_view missingMark);

// The `port` value for the text of a Com field (blanks around it do not count): "com" and the
// number for a port number of one or two digits ("2" gives "com2"), the text as it stands when it
// starts with "com" (any case) or "/". Nothing for anything else.
std::optional<std::string> portFromComField(std::string_view field);

// The three small dialogs in which the operator edits the connection settings before an
// attempt. Each ends with one of the results below: OK writes the fields to varlon.ini, Abort
// abandons the attempt, and the close box closes without writing and without abandoning it.
class ConnectionSetupDialog : public ui::Dialog {
  public:
    static constexpr int kAborted = 0;
    static constexpr int kAccepted = 1;
    static constexpr int kClosed = 2;

    void onCommand(std::string_view id, ui::Notification notification) override;
    void onClose() override;

  protected:
    ConnectionSetupDialog(ui::DialogTemplate dialogTemplate, Session& session);

    // OK: writes the fields to varlon.ini. False, with nothing written, when a field holds what
    // the setting cannot take: the operator has been told, and the dialog stays open.
    virtual bool writeSettings() = 0;

    Settings& settings() { return session_.settings; }

  private:
    Session& session_;
};

// "LAN Configuration Address": ip1 to ip4, each read into 4 bytes ("102" when it reads "err",
// empty fields when varlon.ini holds no address at all). OK writes them back as typed once each
// is a number from 0 to 255; otherwise it says which field is wrong and the dialog stays open.
class LanAddressDialog final : public ConnectionSetupDialog {
  public:
    explicit LanAddressDialog(Session& session);
    void onInit() override;

  private:
    bool writeSettings() override;
};

// The serial port part of the serial and modem dialogs: the Com field, and the devices found
// under `devRoot` to choose from.
class SerialPortDialog : public ConnectionSetupDialog {
  public:
    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  protected:
    SerialPortDialog(ui::DialogTemplate dialogTemplate, Session& session,
                     std::filesystem::path devRoot, std::string_view missingMark);

    // Writes `port` from the Com field; false, after telling the operator why, when the field
    // names no port.
    bool writePort();

  private:
    std::filesystem::path devRoot_;
    std::string_view missingMark_;
};

// "Modem Connection": the port and the number to dial.
class ModemConnectionDialog final : public SerialPortDialog {
  public:
    explicit ModemConnectionDialog(Session& session, std::filesystem::path devRoot = "/dev");
    void onInit() override;

  private:
    bool writeSettings() override;
};

// "Serial Port Connection": the port.
class SerialConnectionDialog final : public SerialPortDialog {
  public:
    explicit SerialConnectionDialog(Session& session, std::filesystem::path devRoot = "/dev");

  private:
    bool writeSettings() override;
};

}  // namespace kvx
