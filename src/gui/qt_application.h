#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kvx::gui {

// What decides whether Qt can show windows: the platform it is told to use and the displays the
// environment names.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM, e.g. "offscreen" or "wayland;xcb"
    std::string x11Display;      // DISPLAY, e.g. ":0"
    std::string waylandDisplay;  // WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR or a path
    std::string runtimeDir;      // XDG_RUNTIME_DIR
};

// Whether a local stream socket accepts a connection: `address` is a path, or "@name" for a
// socket in the abstract namespace.
using SocketProbe = std::function<bool(const std::string& address)>;

// The probe of this machine: connects to the socket and hangs up at once.
bool localSocketAnswers(const std::string& address);

// Why Qt could not show a window in `env`, in words for the operator; empty when it can. A
// platform that needs no display (offscreen, minimal) can always; an X display on this machine
// or a Wayland compositor counts only when its socket answers. A display on another host is
// taken as it stands.
std::string displayProblem(const DisplayEnvironment& env, const SocketProbe& reachable);

// The same for this process's environment and this machine's sockets.
std::string displayProblem();

// The Qt application object of a program, created before any QtHost. Qt sees only the program's
// name: the configurator's own options are none of its business.
class QtApplication {
  public:
    explicit QtApplication(char* programName);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx::gui
