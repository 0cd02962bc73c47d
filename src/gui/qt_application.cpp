/*
 * Decides whether Qt could show a window before Qt is started, and owns the QApplication. The
 * displayProblem overload that takes an environment reads the platform list and the display
 * variables. For each platform it checks the X11 or Wayland socket through a SocketProbe. The real
 * probe, localSocketAnswers, opens a Unix stream connection and closes it at once. The no-argument
 * overload feeds it this process's environment.
 */
#include "gui/qt_application.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::gui {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        // The separator goes only between parts: {"a", "b"} gives "a; b".
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

// DISPLAY is "[protocol/][host]:number[.screen]"; a display without a host (or with host "unix")
// is served on this machine through the socket /tmp/.X11-unix/X<number>, which X servers on
// Linux also offer in the abstract namespace.
std::string x11Problem(const std::string& display, const SocketProbe& reachable) {
    if (display.empty()) {
        return "DISPLAY is unset";
    }
    // Example ":0.1": colon is 0, host "", rest "0.1", number "0". "box:10" gives host "box" and
    // is taken as reachable unchecked. A string with no colon leaves rest empty and is refused
    // below.
    const std::size_t colon = display.rfind(':');
    std::string_view host = std::string_view(display).substr(0, colon);
    const std::string_view rest =
        colon == std::string::npos ? "" : std::string_view(display).substr(colon + 1);
    const std::string_view number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
        return "DISPLAY \"" + display + "\" names no X display";
    }
    // A protocol prefix such as "unix/" is dropped, so "unix/:0" counts as local.
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        host.remove_prefix(slash + 1);
    }
    if (!host.empty() && host != "unix") {
        return {};
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    // The abstract name is tried first, then the path in /tmp.
    if (reachable("@" + socket) || reachable(socket)) {
        return {};
    }
    return "no X server answers on DISPLAY " + display + " at " + socket;
}

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, or is the socket's path.
std::string waylandProblem(const DisplayEnvironment& env, const SocketProbe& reachable) {
    const std::string& display = env.waylandDisplay;
    if (display.empty()) {
        return "WAYLAND_DISPLAY is unset";
    }
    // A relative name means nothing without the runtime directory, so it cannot be probed.
    if (display.front() != '/' && env.runtimeDir.empty()) {
        return "XDG_RUNTIME_DIR, where WAYLAND_DISPLAY " + display + " is, is unset";
    }
    const std::string socket = display.front() == '/' ? display : env.runtimeDir + "/" + display;
    if (reachable(socket)) {
        return {};
    }
    return "no Wayland compositor answers on WAYLAND_DISPLAY " + display + " at " + socket;
}

}  // namespace

bool localSocketAnswers(const std::string& address) {
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    const bool abstract = !address.empty() && address.front() == '@';
    // An abstract name starts with a NUL byte in place of the '@'; a path ends with one.
    if (address.size() + (abstract ? 0 : 1) > sizeof peer.sun_path) {
        return false;
    }
    std::memcpy(peer.sun_path, address.data(), address.size());
    if (abstract) {
        peer.sun_path[0] = '\0';
    }
    // The address length counts only the bytes used: the NUL for a path, but none for an abstract
    // name, whose name would otherwise gain a trailing zero.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (abstract ? 0 : 1));
    // SOCK_CLOEXEC keeps the probe's descriptor out of any child started meanwhile.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), length) == 0;
    ::close(fd);
    return answers;
}

std::string displayProblem(const DisplayEnvironment& env, const SocketProbe& reachable) {
    if (env.qpaPlatform.empty()) {
        // Without QT_QPA_PLATFORM Qt chooses a platform itself, so either display answering is
        // enough.
        if (env.x11Display.empty() && env.waylandDisplay.empty()) {
            return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        }
        const std::string x11 = x11Problem(env.x11Display, reachable);
        const std::string wayland = waylandProblem(env, reachable);
        if (x11.empty() || wayland.empty()) {
            return {};
        }
        return "no display (" + joined({x11, wayland}) + ")";
    }
    // A list of platforms to try in turn, each maybe with options: "wayland;xcb",
    // "offscreen:fontengine=freetype".
    std::vector<std::string> problems;
    std::string_view list = env.qpaPlatform;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        // min() covers the last entry, which has no ';' after it: "wayland;xcb" first removes
        // "wayland;", then "xcb".
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
        const std::string_view name = entry.substr(0, entry.find(':'));
        std::string problem;
        if (name == "xcb") {
            problem = x11Problem(env.x11Display, reachable);
        } else if (name.starts_with("wayland")) {
            problem = waylandProblem(env, reachable);
        } else if (!name.empty()) {
            // offscreen, minimal and the platforms that draw on a device of their own (vnc,
            // linuxfb, eglfs) need no display server; Qt tells about their own failures.
            return {};
        }
        // The first platform in the list that can show windows ends the search, since Qt takes the
        // first one that works.
        if (problem.empty()) {
            return {};
        }
        problems.push_back(std::move(problem));
    }
    if (problems.empty()) {
        return {};
    }
    return "no display for QT_QPA_PLATFORM=" + env.qpaPlatform + " (" + joined(problems) + ")";
}

std::string displayProblem() {
    // The values follow the order of DisplayEnvironment's fields: platform, DISPLAY,
    // WAYLAND_DISPLAY, runtime dir.
    const DisplayEnvironment env{environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
                                 environmentValue("WAYLAND_DISPLAY"),
                                 environmentValue("XDG_RUNTIME_DIR")};
    return displayProblem(env, localSocketAnswers);
}

struct QtApplication::Impl {
    // argv ends in a null pointer, as argv arrays do, and Qt is handed only the program name.
    explicit Impl(char* programName) : argv{programName, nullptr}, application(argc, argv) {}

    // `argc` and `argv` are declared before `application`, so they are built first. QApplication
    // keeps references to them for its whole life.
    int argc = 1;
    char* argv[2];
    QApplication application;
};

QtApplication::QtApplication(char* programName) : impl_(std::make_unique<Impl>(programName)) {}

QtApplication::~QtApplication() = default;

}  // namespace kvx::gui
