/*
 * Turns kvxsim's arguments into a SimOptions. parseCommandLine() splits "--name=VALUE", takes the
 * value from the next argument when none is attached, and passes it to applyValue(), which checks
 * the value and sets the field; --fault values go on to addFault(). checkCombination() runs only
 * after every argument has been read, so options that depend on each other may come in any order.
 * The remaining functions derive settings from the parsed options or from the environment, or
 * build the help text.
 */
#include "sim/options.h"

#include <arpa/inet.h>

#include <limits>

#include "sim/encoder_state.h"

namespace kvx::sim {

namespace {

constexpr std::size_t kMaxSplitSize = 65536;
constexpr std::uint64_t kMaxConnectDelayMs = 600000;

// A decimal number without sign, blanks or base prefix, at most `max`.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
    // Twenty digits are enough for any 64-bit value, so longer text is refused before the loop.
    // Leading zeros are accepted: "0080" gives 80.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Stops before value * 10 + digit can exceed `max`. With max 65535 and value 6553, digit 6
        // fails because (65535 - 6) / 10 is 6552, while digit 5 passes because (65535 - 5) / 10 is
        // 6553.
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

bool parsePort(std::string_view name, std::string_view text, std::uint16_t& port,
               std::string& error) {
    // Port 0 is accepted; the options give it the meaning of any free port.
    const auto value = parseNumber(text, 65535);
    if (!value) {
        error = std::string(name) + " needs a port number from 0 to 65535, not \"" +
                std::string(text) + "\"";
        return false;
    }
    port = static_cast<std::uint16_t>(*value);
    return true;
}

// Options that take a value.
bool takesValue(std::string_view name) {
    // Each name here needs a branch in applyValue, and a new option that takes a value must be
    // added to both. Any other option is treated as a bare flag by parseCommandLine.
    static constexpr std::string_view kNames[] = {"--bind",    "--feedback-port", "--config-port",
                                                  "--pty",     "--connect-delay", "--profile",
                                                  "--builtin", "--state",         "--fault",
                                                  "--seed",    "--transcript",    "--ready-file"};
    for (const std::string_view known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

bool applyValue(std::string_view name, std::string_view value, SimOptions& options,
                std::string& error) {
    // An empty --fault value is passed on, so addFault reports it as an unknown fault and lists
    // the known kinds.
    if (value.empty() && name != "--fault") {
        error = std::string(name) + " needs a value";
        return false;
    }
    if (name == "--bind") {
        in_addr address{};
        // inet_pton with AF_INET accepts only the dotted form, so a host name is refused here and
        // not resolved.
        if (::inet_pton(AF_INET, std::string(value).c_str(), &address) != 1) {
            error = "--bind needs a dotted IPv4 address, not \"" + std::string(value) + "\"";
            return false;
        }
        options.bindAddress = std::string(value);
    } else if (name == "--feedback-port") {
        // Each branch overwrites its field, so when an option repeats, the last value wins. Only
        // --fault accumulates.
        return parsePort(name, value, options.feedbackPort, error);
    } else if (name == "--config-port") {
        return parsePort(name, value, options.configPort, error);
    } else if (name == "--pty") {
        options.ptyPath = std::filesystem::path(value);
    } else if (name == "--connect-delay") {
        // The cap of 600000 keeps the value within the uint32 field that the modem's clock
        // arithmetic uses.
        const auto ms = parseNumber(value, kMaxConnectDelayMs);
        if (!ms) {
            error = "--connect-delay needs milliseconds from 0 to " +
                    std::to_string(kMaxConnectDelayMs) + ", not \"" + std::string(value) + "\"";
            return false;
        }
        options.connectDelayMs = static_cast<std::uint32_t>(*ms);
    } else if (name == "--profile") {
        options.profileFile = std::filesystem::path(value);
    } else if (name == "--builtin") {
        // The name is checked at once, so a misspelt profile fails here, with the list of valid
        // names, before anything starts.
        if (!builtinProfile(value)) {
            error = "no built-in profile \"" + std::string(value) + "\" (there are " +
                    builtinProfileNames() + ")";
            return false;
        }
        options.builtinName = std::string(value);
    } else if (name == "--state") {
        options.stateFile = std::filesystem::path(value);
    } else if (name == "--fault") {
        return addFault(value, options, error);
    } else if (name == "--seed") {
        // The full uint64 range is allowed: "18446744073709551615" is accepted, and one more is
        // refused.
        const auto seed = parseNumber(value, std::numeric_limits<std::uint64_t>::max());
        if (!seed) {
            error = "--seed needs a decimal number, not \"" + std::string(value) + "\"";
            return false;
        }
        options.seed = *seed;
    } else if (name == "--transcript") {
        options.transcriptFile = std::filesystem::path(value);
    } else if (name == "--ready-file") {
        options.readyFile = std::filesystem::path(value);
    }
    return true;
}

bool checkCombination(const CommandLine& line, std::string& error) {
    const SimOptions& o = line.options;
    if (o.profileFile && !o.builtinName.empty()) {
        error = "--profile and --builtin cannot be used together";
        return false;
    }
    // --dump-profile only prints and exits, so the checks on the modem, the pty and the ports
    // below are skipped for it.
    if (line.command == Command::DumpProfile) {
        if (o.profileFile) {
            error = "--dump-profile prints a built-in profile; it does not take --profile";
            return false;
        }
        return true;
    }
    if (o.modem && !o.ptyPath) {
        error = "--modem needs --pty PATH (the modem sits on the serial line)";
        return false;
    }
    if (o.dialOutcome != DialOutcome::Connect && !o.modem) {
        error = "the faults busy and no-carrier need --modem";
        return false;
    }
    if (!o.tcp && !o.ptyPath) {
        error = "--no-tcp needs --pty PATH: there would be nothing to connect to";
        return false;
    }
    // Two port settings of 0 may coincide, since each one then picks its own free port. Without
    // TCP the ports are not used, so they are not compared.
    if (o.tcp && o.feedbackPort != 0 && o.feedbackPort == o.configPort) {
        error = "the feedback port and the configuration port must differ";
        return false;
    }
    return true;
}

}  // namespace

bool addFault(std::string_view fault, SimOptions& options, std::string& error) {
    // The kind is the text before the first colon and the argument is everything after it.
    // "split:16:2" gives the argument "16:2", which parseNumber refuses.
    const std::size_t colon = fault.find(':');
    const std::string_view kind = fault.substr(0, colon);
    const bool hasArgument = colon != std::string_view::npos;
    const std::string_view argument = hasArgument ? fault.substr(colon + 1) : std::string_view{};

    // Kinds that need an argument skip the unknown-kind test. If their colon is missing, the empty
    // argument fails parsing below and gives the range message.
    const bool needsArgument = kind == "split" || kind == "drop-after";
    bool* flag = nullptr;
    if (kind == "silent") {
        flag = &options.silent;
    } else if (kind == "no-login") {
        flag = &options.noLogin;
    } else if (kind == "garbage") {
        flag = &options.output.garbage;
    } else if (kind == "nul") {
        flag = &options.output.nul;
    } else if (kind == "oversize") {
        flag = &options.output.oversize;
    } else if (kind == "merge") {
        flag = &options.output.merge;
    } else if (kind == "slow") {
        flag = &options.output.slow;
    } else if (kind != "busy" && kind != "no-carrier" && !needsArgument) {
        error = "unknown fault \"" + std::string(fault) +
                "\" (known: silent, no-login, garbage, nul, oversize, merge, slow, split:N, "
                "drop-after:N, busy, no-carrier)";
        return false;
    }
    // A flag kind is checked here, before it is set, so "silent:1" changes nothing.
    if (!needsArgument && hasArgument) {
        error = "the fault " + std::string(kind) + " takes no argument";
        return false;
    }
    if (flag != nullptr) {
        *flag = true;
        return true;
    }
    if (kind == "busy" || kind == "no-carrier") {
        const DialOutcome outcome = kind == "busy" ? DialOutcome::Busy : DialOutcome::NoCarrier;
        // Giving the same dial outcome twice is accepted. Mixing busy and no-carrier is refused in
        // either order.
        if (options.dialOutcome != DialOutcome::Connect && options.dialOutcome != outcome) {
            error = "the faults busy and no-carrier exclude each other";
            return false;
        }
        options.dialOutcome = outcome;
        return true;
    }
    if (kind == "split") {
        const auto size = parseNumber(argument, kMaxSplitSize);
        if (!size || *size == 0) {
            error = "the fault split needs a piece size from 1 to " +
                    std::to_string(kMaxSplitSize) + " bytes (split:N)";
            return false;
        }
        options.output.splitSize = static_cast<std::size_t>(*size);
        return true;
    }
    // Only drop-after reaches this point, because every other kind has already returned.
    const auto count = parseNumber(argument, std::numeric_limits<std::uint32_t>::max());
    if (!count || *count == 0) {
        error = "the fault drop-after needs a byte count of at least 1 (drop-after:N)";
        return false;
    }
    options.dropAfter = *count;
    return true;
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Only arguments that start with "--" are split at "="; "-h=x" stays whole and ends as an
        // unknown option.
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (takesValue(name)) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    error = std::string(name) + " needs a value";
                    return std::nullopt;
                }
                // The next argument is taken as the value even when it looks like an option:
                // "--profile --modem" loads a file named "--modem".
                value = args[++i];
            }
            if (!applyValue(name, *value, line.options, error)) {
                return std::nullopt;
            }
            continue;
        }
        if (value) {
            error = std::string(name) + " takes no value";
            return std::nullopt;
        }
        if (name == "--help" || name == "-h") {
            line.command = Command::Help;
            // Help and version return at once. Later arguments are not read, and no combination is
            // checked.
            return line;
        }
        if (name == "--version") {
            line.command = Command::Version;
            return line;
        }
        if (name == "--dump-profile") {
            line.command = Command::DumpProfile;
        } else if (name == "--modem") {
            line.options.modem = true;
        } else if (name == "--no-tcp") {
            line.options.tcp = false;
        } else if (name == "--older-software") {
            line.options.olderSoftware = true;
        } else {
            error = "unknown option \"" + std::string(name) + "\" (see --help)";
            return std::nullopt;
        }
    }
    if (!checkCombination(line, error)) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::filesystem::path> stateFileOf(const SimOptions& options) {
    if (options.stateFile) {
        return options.stateFile;
    }
    if (options.profileFile) {
        // ".state" is appended to the whole file name: "enc.kvx" gives "enc.kvx.state" in the same
        // directory.
        std::filesystem::path state = *options.profileFile;
        state += ".state";
        return state;
    }
    return std::nullopt;
}

// The returned view may point into options.builtinName, so the options must outlive it.
std::string_view builtinNameOf(const SimOptions& options) {
    if (!options.builtinName.empty()) {
        return options.builtinName;
    }
    return options.olderSoftware ? kDefaultOlderProfileName : kDefaultProfileName;
}

std::optional<std::string> passwordFromSetting(const char* value, std::string& error) {
    return loginFromSetting(value, "KVXSIM_PASSWORD", kDefaultPassword, error);
}

std::optional<std::string> loginFromSetting(const char* value, std::string_view variable,
                                            std::string_view fallback, std::string& error) {
    // Unset and empty give the same result, so an empty login word cannot be chosen.
    if (value == nullptr || *value == '\0') {
        return std::string(fallback);
    }
    const std::string_view text(value);
    if (text.size() > 100) {
        error = std::string(variable) + " is longer than 100 characters";
        return std::nullopt;
    }
    for (const char c : text) {
        // The range 0x20 to 0x7E includes the space, so a password may contain blanks.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            error = std::string(variable) + " may hold printable characters only";
            return std::nullopt;
        }
    }
    return std::string(text);
}

std::string usageText() {
    std::string plainNames;
    // The list follows the order of builtinProfiles() and is joined with ", " only between names.
    for (const BuiltinProfile& profile : builtinProfiles()) {
        plainNames += plainNames.empty() ? "" : ", ";
        plainNames += profile.name;
    }
    return R"(Usage: kvxsim [OPTION]...
A KVX3/KVX5 encoder simulator for the Varlon configurators: it serves the encoder's parameters
over TCP and over a pseudo-terminal serial line, optionally behind a Hayes modem, in the block
protocol of varlon32 or, as older encoder software, in the command protocol of oldkvx32.

Connections:
  --bind ADDR            listen on this IPv4 address (default 127.0.0.1)
  --feedback-port N      feedback port (default 1090; 0 picks a free port)
  --config-port N        configuration port (default 1080; 0 picks a free port)
  --no-tcp               no TCP ports (needs --pty)
  --pty PATH             create a pseudo-terminal and make PATH a link to it
  --modem                put a Hayes modem in front of the serial line (needs --pty)
  --connect-delay MS     milliseconds from ATDT to CONNECT (default 2000)

Encoder:
  --profile FILE         load the encoder's blocks or records from FILE
  --builtin NAME         use a built-in profile, one of:
                         )" +
           plainNames + R"(
                         (default kvx5-lan; kvx3-legacy with --older-software)
  --dump-profile         print the built-in profile (see --builtin) and exit
  --state FILE           where a permanent save keeps the state; loaded at start when it
                         exists (default: FILE.state beside --profile FILE; with a built-in
                         profile and no --state, permanent saves are kept in memory only)
  --older-software       be an encoder with older software: the configuration port and the
                         serial line speak the command protocol of oldkvx32 (records of a
                         command-protocol profile, such as kvx3-legacy), the feedback port
                         stays silent, and the block protocol's status request is answered
                         with "!" (varlon32 then refers the operator to oldkvx32). A profile
                         of command-protocol records makes any start one of older software.

Testing:
  --fault KIND[:ARG]     inject a fault (repeatable): silent, no-login, garbage, nul,
                         oversize, merge, slow, split:N, drop-after:N, busy, no-carrier
  --seed N               seed of the garbage fault (default 1)
  --transcript FILE      append every chunk received and sent to FILE
  --ready-file FILE      write the ready line to FILE once listening

  --help                 show this text and exit
  --version              show the version and exit

Environment:
  KVXSIM_PASSWORD        the serial login password (default: the factory password)
  KVXSIM_TCP_USER        the user name of older software's TCP login (default: the factory one)
  KVXSIM_TCP_PASSWORD    the password of older software's TCP login (default: the factory one)
  VARLON_TIME_SCALE      scale every delay of the simulator (e.g. 0.05), as the configurator does

More: man kvxsim; docs/kvxsim.md in /usr/share/doc/varlon (or the source tree).
)";
}

}  // namespace kvx::sim
