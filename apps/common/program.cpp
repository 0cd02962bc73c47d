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
#include "link/trace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/home_dir.h"
#include "platform/profile_file.h"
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
  --trace FILE   append every chunk sent to or received from the encoder to FILE (passwords
                 shown as <password>); without it, the key "trace" of varlon.ini names the
                 file (relative to the program home)
  --help         show this text
  --version      show the version

Environment: VARLON_HOME (the program home when --home is not given), VARLON_TIME_SCALE
(a positive number that scales every wait, default 1), QT_QPA_PLATFORM=offscreen (windows
without a display).

Exit status: 0 when the run ends normally or the script runs to its end, 1 when an
expectation of the script fails, 2 for a bad command line, script or environment, 3 when
a headless script has nothing left to wait for, 4 when there is no display to show the
windows on, 7 when a save may not have reached the encoder.
)";

// The configuration file actions, for a configurator that has them.
constexpr std::string_view kConfigurationOptions = R"(
Configuration files (no window; progress and failures on stderr; docs/backup.md):
  --backup FILE  (no window) connect, write every block of the encoder to FILE and leave
                 it without saving
  --restore FILE (no window) check FILE, connect, load it and leave with "Exit + Save
                 Permanently"; the encoder keeps its identity and network address
  --diff FILE    (no window) connect and print what differs between the encoder and FILE
  --via METHOD   with the three above: lan, serial or modem, with the settings of varlon.ini
                 (default: its key "method", else lan)

Exit status of these: 0 done (--diff: no difference), 1 --diff found differences, 2 bad
command line or file (FILE:LINE: what is wrong), 5 no connection or not every block received,
6 the file does not fit the encoder, 7 the save did not reach the encoder, 8 the backup file
could not be written.
)";

// Where the manual page and the documents named above are, installed or in the source tree.
std::string documentation(std::string_view name) {
    return "\nMore: man " + std::string(name) +
           "; the docs/ files are in /usr/share/doc/varlon (or the source tree).\n";
}

std::string usage(const kvx::Program& program) {
    const std::string name(program.name);
    std::string forms =
        "Usage: " + name + " [--home DIR] [--trace FILE] [--script FILE [--headless]]\n";
    if (program.configurationAction) {
        forms +=
            "       " + name + " [--home DIR] (--backup|--restore|--diff) FILE [--via METHOD]\n";
    }
    return forms + "       " + name + " --help | --version\n\n" + std::string(program.purpose) +
           "\n" + std::string(kOptions) +
           (program.configurationAction ? std::string(kConfigurationOptions) : std::string()) +
           documentation(program.name);
}

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<fs::path> home;
    std::optional<fs::path> script;
    std::optional<fs::path> trace;
    std::optional<kvx::ConfigurationRequest> configuration;  // --backup, --restore, --diff
    std::optional<kvx::ConnectionMethod> via;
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
        } else if (arg == "--backup" || arg == "--restore" || arg == "--diff") {
            if (!program.configurationAction) {
                error = std::string(arg) +
                        " is not available here: the command protocol of older encoder "
                        "software has no block format to keep (varlon32 has it for encoders "
                        "with the block protocol)";
                return std::nullopt;
            }
            if (options.configuration) {
                error = "only one of --backup, --restore and --diff";
                return std::nullopt;
            }
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = std::string(arg) + " needs a file";
                return std::nullopt;
            }
            options.configuration =
                kvx::ConfigurationRequest{arg == "--backup"    ? kvx::ConfigurationAction::Backup
                                          : arg == "--restore" ? kvx::ConfigurationAction::Restore
                                                               : kvx::ConfigurationAction::Diff,
                                          fs::path(args[++i]), std::nullopt};
        } else if (arg == "--via") {
            options.via =
                i + 1 < args.size() ? kvx::connectionMethodNamed(args[i + 1]) : std::nullopt;
            if (!options.via) {
                error = "--via needs lan, serial or modem";
                return std::nullopt;
            }
            ++i;
        } else if (arg == "--trace") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--trace needs a file";
                return std::nullopt;
            }
            options.trace = fs::path(args[++i]);
        } else {
            error = "unknown argument \"" + std::string(arg) + "\" (see " +
                    std::string(program.name) + " --help)";
            return std::nullopt;
        }
    }
    if (options.configuration) {
        options.configuration->via = options.via;
        if (options.script || options.headless) {
            error = "--backup, --restore and --diff run without windows or script";
            return std::nullopt;
        }
    } else if (options.via) {
        error = "--via needs --backup, --restore or --diff";
        return std::nullopt;
    }
    if (options.headless && !options.script && !options.help && !options.version) {
        error = "--headless needs --script FILE";
        return std::nullopt;
    }
    return options;
}

// Traces the run to the file of --trace, else to the one varlon.ini names. A file given on the
// command line that cannot be opened ends the run; one from varlon.ini is reported and the run
// goes on untraced, as the trace is not what the operator started the program for.
bool startTrace(const kvx::Program& program, const std::optional<fs::path>& option,
                kvx::Session& session) {
    const fs::path file = option ? *option : session.settings.traceFile();
    if (file.empty()) {
        return true;
    }
    std::string error;
    auto trace = kvx::Trace::open(
        file, session.clock, [&program](const std::string& text) { complain(program, text); },
        error);
    if (!trace) {
        complain(program, option ? error : error + " (key \"trace\" of varlon.ini); not tracing");
        return !option;
    }
    session.link.setTrace(std::move(trace));
    return true;
}

// Why the run cannot go on with the settings file of `home`, in a sentence for the operator;
// empty when the file can be read or is not there yet. A file that cannot be read is not taken
// for an empty one: the connection would go to the built-in address as if the operator had set
// it, and the settings the operator keeps would be lost to the first save.
std::string settingsProblem(const fs::path& home) {
    const kvx::ProfileFile file(home / kvx::Settings::kFileName);
    const std::optional<std::string> problem = file.problem();
    if (!problem) {
        return {};
    }
    std::error_code ec;
    const fs::path shown = fs::absolute(file.path(), ec);
    return "Cannot read the settings file " + (ec ? file.path() : shown).string() + ": " +
           *problem +
           ". Replace it with a text file of settings or remove it, then start the program "
           "again.";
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

    // Told once: in a message box when the windows are for the operator, else on stderr.
    const std::string settings = settingsProblem(*home);
    const bool windowsForTheOperator = !options->configuration && !options->headless && !script;
    if (!settings.empty() && (!windowsForTheOperator || !kvx::gui::displayProblem().empty())) {
        complain(program, settings);
        return kUsageError;
    }

    kvx::SteadyClock clock(*scale);
    if (!settings.empty()) {
        kvx::gui::QtApplication application(argv[0]);
        kvx::gui::QtHost host(clock);
        host.messageBox(nullptr, settings, "Error", kvx::ui::MessageButtons::Ok,
                        kvx::ui::MessageIcon::Error);
        return kUsageError;
    }
    kvx::Session session(clock, *home);
    if (!startTrace(program, options->trace, session)) {
        return kUsageError;
    }
    if (options->configuration) {
        // Message boxes of the save path are failures of the run: they go to stderr.
        kvx::ui::HeadlessHost host(clock, std::cerr);
        return program.configurationAction(session, host, *options->configuration);
    }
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
