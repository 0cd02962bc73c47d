#pragma once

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

// `port` as the connection dialogs read it: a "comN" value into six bytes (so at most five
// characters), a device path whole. A value that is not a device path and contains
// `missingMark` ("err" or "error": each reader keeps the test it has always made) is missing:
// then "com1" is used, and `missing` tells the caller, who decides whether to write it back.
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

    // OK: writes the fields to varlon.ini.
    virtual void writeSettings() = 0;

    Settings& settings() { return session_.settings; }

  private:
    Session& session_;
};

// "LAN Configuration Address": ip1 to ip4, each read into 4 bytes ("102" when it reads "err"),
// written back unchanged, without any check.
class LanAddressDialog final : public ConnectionSetupDialog {
  public:
    explicit LanAddressDialog(Session& session);
    void onInit() override;

  private:
    void writeSettings() override;
};

// "Modem Connection": the port and the number to dial.
class ModemConnectionDialog final : public ConnectionSetupDialog {
  public:
    explicit ModemConnectionDialog(Session& session);
    void onInit() override;

  private:
    // The Com field's variant follows the port setting as the dialog opens.
    ModemConnectionDialog(Session& session, bool devicePath);
    void writeSettings() override;

    bool devicePath_;
};

// "Serial Port Connection": the port.
class SerialConnectionDialog final : public ConnectionSetupDialog {
  public:
    explicit SerialConnectionDialog(Session& session);
    void onInit() override;

  private:
    // The Com field's variant follows the port setting as the dialog opens.
    SerialConnectionDialog(Session& session, bool devicePath);
    void writeSettings() override;

    bool devicePath_;
};

}  // namespace kvx
