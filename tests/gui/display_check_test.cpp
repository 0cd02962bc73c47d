// The check varlon32 makes before it starts Qt: without a display Qt would end the process.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "gui/qt_application.h"
#include "support/temp_dir.h"

namespace kvx::gui {
namespace {

// The table runs displayProblem over QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and a fourth field
// that the expected texts show is joined to a relative WAYLAND_DISPLAY as its directory. An empty
// problem means a window can be shown.
TEST(DisplayProblem, NamesWhyNoWindowCanBeShown) {
    // The sockets that answer on the machine of every case.
    const std::set<std::string> live = {"@/tmp/.X11-unix/X0", "/tmp/.X11-unix/X1",
                                        "/run/user/1000/wayland-0", "/tmp/wayland-path"};
    // Only the addresses in `live` answer, so no real socket is touched. The expected texts show
    // ":7" is tried at /tmp/.X11-unix/X7. ":0" passes through the abstract name and ":1" through
    // the path. "remote.example:10" passes although no X10 socket is live.
    const SocketProbe probe = [&](const std::string& address) { return live.count(address) > 0; };
    // With no platform named, either display is enough: ":7" fails but wayland-0 answers. An
    // absolute WAYLAND_DISPLAY needs no runtime directory. A named platform ignores the other
    // display, and "wayland;xcb" reports both reasons in the order the platforms are named.
    const struct {
        DisplayEnvironment env;
        std::string problem;
    } cases[] = {
        // Platforms without a display server.
        {{"offscreen", "", "", ""}, ""},
        {{"minimal", "", "", ""}, ""},
        {{"offscreen:fontengine=freetype", "", "", ""}, ""},
        {{"vnc", "", "", ""}, ""},
        {{"xcb;offscreen", "", "", ""}, ""},
        // Qt's choice: an X display or a Wayland compositor.
        {{"", "", "", ""}, "no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {{"", ":0", "", ""}, ""},
        {{"", ":0.1", "", ""}, ""},
        {{"", "unix:1", "", ""}, ""},
        {{"", "remote.example:10", "", ""}, ""},
        {{"", ":7", "", ""},
         "no display (no X server answers on DISPLAY :7 at /tmp/.X11-unix/X7; WAYLAND_DISPLAY is "
         "unset)"},
        {{"", "nonsense", "", ""},
         "no display (DISPLAY \"nonsense\" names no X display; WAYLAND_DISPLAY is unset)"},
        {{"", ":x", "", ""},
         "no display (DISPLAY \":x\" names no X display; WAYLAND_DISPLAY is unset)"},
        {{"", ":7", "wayland-0", "/run/user/1000"}, ""},
        {{"", "", "/tmp/wayland-path", ""}, ""},
        {{"", "", "wayland-1", "/run/user/1000"},
         "no display (DISPLAY is unset; no Wayland compositor answers on WAYLAND_DISPLAY "
         "wayland-1 at /run/user/1000/wayland-1)"},
        {{"", "", "wayland-0", ""},
         "no display (DISPLAY is unset; XDG_RUNTIME_DIR, where WAYLAND_DISPLAY wayland-0 is, is "
         "unset)"},
        // The platform named: only its own display counts.
        {{"xcb", ":0", "", ""}, ""},
        {{"xcb", "", "wayland-0", "/run/user/1000"},
         "no display for QT_QPA_PLATFORM=xcb (DISPLAY is unset)"},
        {{"wayland", ":0", "", ""},
         "no display for QT_QPA_PLATFORM=wayland (WAYLAND_DISPLAY is unset)"},
        {{"wayland;xcb", ":7", "", ""},
         "no display for QT_QPA_PLATFORM=wayland;xcb (WAYLAND_DISPLAY is unset; no X server "
         "answers on DISPLAY :7 at /tmp/.X11-unix/X7)"},
        {{"wayland;xcb", ":1", "", ""}, ""},
    };
    for (const auto& c : cases) {
        const DisplayEnvironment& env = c.env;
        // All rows share one test, so each failure names its environment.
        EXPECT_EQ(displayProblem(env, probe), c.problem)
            << "QT_QPA_PLATFORM=" << env.qpaPlatform << " DISPLAY=" << env.x11Display
            << " WAYLAND_DISPLAY=" << env.waylandDisplay;
    }
}

// A listening stream socket at `address` (a path, or "@name" in the abstract namespace).
class Listener {
  public:
    // For "@name" the '@' is overwritten with NUL and the length stops at the last character, so
    // the name lies in the abstract namespace. For a path, one more byte is counted for its
    // terminating NUL. For example, "@/x" binds "\0/x" with a length of the sun_path offset plus
    // 3.
    explicit Listener(const std::string& address) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        std::memcpy(local.sun_path, address.data(), address.size());
        std::size_t length = offsetof(sockaddr_un, sun_path) + address.size();
        if (address.front() == '@') {
            local.sun_path[0] = '\0';
        } else {
            ++length;
        }
        // True only if the socket was created, bound and put to listening, in that order, each
        // step running only after the previous one succeeded.
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&local),
                            static_cast<socklen_t>(length)) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    // Closing removes an abstract name at once. A path's socket file stays in the directory.
    ~Listener() { ::close(fd_); }
    // Copies are deleted so the descriptor is closed exactly once.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return listening_; }

  private:
    int fd_ = -1;
    bool listening_ = false;
};

// A path and the same text taken as an abstract name are different addresses, and
// localSocketAnswers must keep them apart.
TEST(LocalSocketAnswers, ConnectsToPathsAndAbstractNames) {
    // The temporary directory makes the path, and so the abstract name built from it, unique to
    // this run.
    const test::TempDir dir;
    const std::string path = (dir.path() / "display").string();
    const std::string abstract = "@" + path;
    EXPECT_FALSE(localSocketAnswers(path));
    EXPECT_FALSE(localSocketAnswers(abstract));
    {
        // The listener lives only in this block. Its name is gone before the abstract listener is
        // bound.
        const Listener onPath(path);
        ASSERT_TRUE(onPath.listening());
        EXPECT_TRUE(localSocketAnswers(path));
        EXPECT_FALSE(localSocketAnswers(abstract));
    }
    const Listener onName(abstract);
    ASSERT_TRUE(onName.listening());
    EXPECT_TRUE(localSocketAnswers(abstract));
    // 205 characters exceed sun_path, so the call must report false.
    EXPECT_FALSE(localSocketAnswers("/tmp/" + std::string(200, 'x'))) << "longer than an address";
    // The directory exists but nothing listens on it.
    EXPECT_FALSE(localSocketAnswers(dir.path().string())) << "a directory";
}

}  // namespace
}  // namespace kvx::gui
