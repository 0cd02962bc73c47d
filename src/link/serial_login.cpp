#include "link/serial_login.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "link/session.h"

namespace kvx {

namespace {

// Waits are cut into slices of at most this many milliseconds, so a stop is seen quickly.
constexpr std::uint32_t kWaitSliceMs = 50;

// varlon.ini is read with the buffer sizes the encoder's configurators always used.
constexpr std::size_t kSettingSize = 100;
constexpr std::size_t kPhoneNumberSize = 50;
constexpr std::size_t kPasswordSize = 256;
constexpr std::string_view kMissing = "error";
constexpr std::string_view kDefaultPassword = "JQM4OPENUP";

// The login exchange reads 400 bytes at a time.
constexpr std::size_t kLoginRead = 400;

constexpr int kConnectPolls = 15;
constexpr int kLoginTries = 6;

// Wakes the encoder's login prompt: CR, "login", CR, CR.
constexpr std::string_view kWakeLogin = "\rlogin\r\r";

// The encoder's answer to a wrong password.
constexpr std::string_view kLoginRefused = "Login incorrect";

// What a Hayes modem answers when the call does not come up. Each ends the dial at once.
constexpr std::string_view kDialFailures[] = {"BUSY", "NO CARRIER", "NO DIALTONE", "NO DIAL TONE",
                                              "NO ANSWER"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

SerialLogin::SerialLogin(Session& session, const std::atomic<bool>& stop, SerialFailure& failure,
                         std::uint32_t dialAnswerMs)
    : session_(session),
      link_(session.link),
      stop_(stop),
      failure_(failure),
      dialAnswerMs_(dialAnswerMs) {}

bool SerialLogin::run() {
    const std::string port = session_.settings.read("port", kMissing, kSettingSize);
    if (contains(port, kMissing)) {
        return end(kSessionNoPortSetting, false);
    }
    // A port an earlier run left open would keep the device from opening again.
    link_.closeSerial();
    std::unique_ptr<SerialPort> serial = session_.openSerialPort(port, failure_.open);
    if (!serial) {
        return end(kSessionPortFailed, false);
    }
    const bool modem = contains(session_.settings.read("modem", kMissing, kSettingSize), "true");
    link_.attachSerial(std::move(serial), modem ? kTraceModem : kTraceSerial);
    if (modem) {
        return dialModem();
    }
    return loginDirect();
}

bool SerialLogin::wait(std::uint32_t ms) {
    return waitInSlices(link_.clock(), ms, kWaitSliceMs, [this] { return stop_.load(); });
}

bool SerialLogin::end(int result, bool closeThePort) {
    if (closeThePort) {
        link_.closeSerial();
    }
    result_ = result;
    return false;
}

std::string_view SerialLogin::readSome() {
    link_.ClearReceiveBuffer();
    link_.ReadAvailable(kLoginRead);
    return link_.receiveBuffer().text();
}

void SerialLogin::sendLoginPassword() {
    const std::string password =
        session_.settings.read("loginPassword", kDefaultPassword, kPasswordSize);
    link_.keepSecret(password);
    link_.SendText(password + "\r\n");
}

bool SerialLogin::refused(std::string_view answer) {
    if (!contains(answer, kLoginRefused)) {
        return false;
    }
    failure_.answer = "The encoder answered \"" + std::string(kLoginRefused) +
                      "\" to the login password (loginPassword in varlon.ini)";
    end(kSessionLoginRefused, true);
    return true;
}

bool SerialLogin::dialModem() {
    link_.SendText(session_.settings.read("modemInit", kMissing, kSettingSize) + "\r");
    if (!wait(1000)) {
        return false;
    }
    link_.SendText("ATDT" + session_.settings.read("phoneNumber", kMissing, kPhoneNumberSize) +
                   "\r");
    if (!wait(dialAnswerMs_)) {
        return false;
    }
    bool connected = false;
    for (int poll = 0; poll < kConnectPolls && !connected; ++poll) {
        const std::string_view answer = readSome();
        connected = contains(answer, "CONNECT");
        if (connected) {
            break;
        }
        for (const std::string_view report : kDialFailures) {
            if (contains(answer, report)) {
                failure_.answer = "The modem answered " + std::string(report);
                return end(kSessionNoLogin, true);
            }
        }
        if (!wait(5000)) {
            return false;
        }
    }
    if (!connected) {
        return end(kSessionNoLogin, true);
    }
    // Over the modem the prompt is not looked for: the login goes out after a fixed pause.
    link_.SendText(kWakeLogin);
    if (!wait(6000)) {
        return false;
    }
    link_.PurgeInput();
    sendLoginPassword();
    if (refused(readSome()) || !wait(1000)) {
        return false;
    }
    return !refused(readSome());
}

bool SerialLogin::loginDirect() {
    link_.SendText(kWakeLogin);
    bool prompted = false;
    for (int attempt = 0; attempt < kLoginTries && !prompted; ++attempt) {
        if (!wait(1000)) {
            return false;
        }
        // Case matters: the echo of our own "login" is not the prompt.
        prompted = contains(readSome(), "Login");
    }
    if (!prompted) {
        return end(kSessionNoLogin, true);
    }
    session_.sessionProgress.store(kSerialLoggedInStep);
    sendLoginPassword();
    if (!wait(500)) {
        return false;
    }
    // What the encoder echoed of the login, and its answer to the password.
    return !refused(readSome());
}

}  // namespace kvx
