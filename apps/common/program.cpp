#include "program.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/qt_application.h"
#include "gui/qt_host.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/home_dir.h"
#include "ui/headless_host.h"
#include "ui/host.h"
#include "ui/script.h"

namespace {

namespace fs = std::filesystem;

// A script or command line the program cannot run with.
constexpr int kUsageError = 2;
// No display to show the windows on (3 is the automation runner's "nothing left to wait for").
constexpr int kNoDisplay = 4;
// Far more than any automation script; a larger file is not one.
constexpr std::uintmax_t kMaxScriptBytes = 1u << 20;

constexpr std::string_view kOptions = R"(
  --home DIR     the program home, where varlon.ini and KVX.CFG are kept
  --script FILE  run the automation script FILE (docs/automation.md) on the windows
  --headless     with --script: run the script without any window
  --help         show this text
  --version      show the version

Environment: VARLON_HOME (the program home when --home is not given), VARLON_TIME_SCALE
(a positive number that scales every wait, default 1), QT_QPA_PLATFORM=offscreen (windows
without a display).

Exit status: 0 when the run ends normally or the script runs to its end, 1 when an
expectation of the script fails, 2 for a bad command line, script or environment, 4 when
there is no display to show the windows on.
)";

std::string usage(const kvx::Program& program) {
    const std::string name(program.name);
    return "Usage: " + name + " [--home DIR] [--script FILE [--headless]]\n       " + name +
           " --help | --version\n\n" + std::string(program.purpose) + "\n" + std::string(kOptions);
}

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<fs::path> home;
    std::optional<fs::path> script;
};

void complain(const kvx::Program& program, const std::string& text) {
    std::cerr << program.name << ": " << text << std::endl;
}

std::optional<Options> parseOptions(const kvx::Program& program,
                                    const std::vector<std::string_view>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--home" || arg == "--script") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = std::string(arg) + " needs " + (arg == "--home" ? "a directory" : "a file");
                return std::nullopt;
            }
            (arg == "--home" ? options.home : options.script) = fs::path(args[++i]);
        } else {
            error = "unknown argument \"" + std::string(arg) + "\" (see " +
                    std::string(program.name) + " --help)";
            return std::nullopt;
        }
    }
    if (options.headless && !options.script && !options.help && !options.version) {
        error = "--headless needs --script FILE";
        return std::nullopt;
    }
    return options;
}

// Shows the main window on `host` and runs the program until it quits.
template <typename HostType>
int runConfigurator(const kvx::Program& program, kvx::Session& session, HostType& host,
                    std::optional<kvx::ui::Script> script) {
    std::optional<kvx::ui::ScriptRunner> runner;
    if (script) {
        runner.emplace(std::move(*script), host, std::cout);
        host.setScript(&*runner);
    }
    const std::unique_ptr<kvx::ui::Dialog> window = program.mainWindow(session);
    host.showModeless(*window);
    return host.run();
}

}  // namespace

namespace kvx {

int runProgram(const Program& program, int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const auto options = parseOptions(program, args, error);
    if (!options) {
        complain(program, error);
        return kUsageError;
    }
    if (options->help) {
        std::cout << usage(program);
        return 0;
    }
    if (options->version) {
        std::cout << program.name << ' ' << KVX_VERSION << '\n';
        return 0;
    }

    const auto scale = kvx::timeScaleFromEnvironment(error);
    if (!scale) {
        complain(program, error);
        return kUsageError;
    }
    const auto home = kvx::programHome(kvx::processHomeDirInputs(options->home));
    if (!home) {
        complain(program, "no program home: give --home DIR or set VARLON_HOME");
        return kUsageError;
    }
    std::error_code code;
    if (!fs::is_directory(*home, code)) {
        complain(program, "the program home " + home->string() + " is not a directory");
        return kUsageError;
    }
    std::optional<kvx::ui::Script> script;
    if (options->script) {
        const auto text = kvx::readTextFile(*options->script, kMaxScriptBytes, error);
        if (!text) {
            complain(program, error);
            return kUsageError;
        }
        // The parser's message names the file and line, as the script's own failures do.
        script = kvx::ui::Script::parse(*text, options->script->string(), error);
        if (!script) {
            std::cerr << error << std::endl;
            return kUsageError;
        }
    }

    kvx::SteadyClock clock(*scale);
    kvx::Session session(clock, *home);
    if (options->headless) {
        kvx::ui::HeadlessHost host(clock, std::cout);
        return runConfigurator(program, session, host, std::move(script));
    }
    // Qt ends the process when it cannot reach a display; tell the operator what to do instead.
    if (const std::string problem = kvx::gui::displayProblem(); !problem.empty()) {
        complain(program,
                 "Unable to display main dialog: " + problem +
                     "; run with --headless --script FILE, or set QT_QPA_PLATFORM=offscreen");
        return kNoDisplay;
    }
    kvx::gui::QtApplication application(argv[0]);
    kvx::gui::QtHost host(clock);
    return runConfigurator(program, session, host, std::move(script));
}

}  // namespace kvx
