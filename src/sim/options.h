#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/hayes_modem.h"
#include "sim/output_stage.h"

namespace kvx::sim {

inline constexpr std::string_view kDefaultPassword = "JQM4OPENUP";

// Everything the command line of kvxsim sets.
struct SimOptions {
    bool tcp = true;
    std::string bindAddress = "127.0.0.1";
    std::uint16_t feedbackPort = 1090;  // 0: any free port
    std::uint16_t configPort = 1080;
    std::optional<std::filesystem::path> ptyPath;
    bool modem = false;
    std::uint32_t connectDelayMs = 2000;

    std::optional<std::filesystem::path> profileFile;
    std::string builtinName;  // empty: the default built-in profile
    std::optional<std::filesystem::path> stateFile;

    bool olderSoftware = false;
    bool silent = false;
    bool noLogin = false;
    OutputFaults output;
    std::optional<std::uint64_t> dropAfter;  // bytes received before the line drops
    DialOutcome dialOutcome = DialOutcome::Connect;
    std::uint64_t seed = 1;

    std::optional<std::filesystem::path> transcriptFile;
    std::optional<std::filesystem::path> readyFile;
};

// The login words of the configuration interface, set from the environment.
struct Logins {
    std::string password = std::string(kDefaultPassword);  // the serial line's
    std::string tcpUser = std::string(kDefaultTcpUser);    // older software's TCP login
    std::string tcpPassword = std::string(kDefaultTcpPassword);
};

enum class Command { Run, Help, Version, DumpProfile };

struct CommandLine {
    Command command = Command::Run;
    SimOptions options;
};

// Reads the arguments (without the program name). "--name VALUE" and "--name=VALUE" both work;
// --fault may repeat. Nothing, with `error` set, for an unknown option, a missing or bad value or
// options that do not go together.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error);

// Adds one fault ("silent", "split:16", ...) to the options. False, with `error`, when the kind
// is unknown or its argument is missing, superfluous or out of range.
bool addFault(std::string_view fault, SimOptions& options, std::string& error);

// The text of --help.
std::string usageText();

// The state file: --state, else FILE.state beside a --profile FILE, else none (saves stay in
// memory).
std::optional<std::filesystem::path> stateFileOf(const SimOptions& options);

// The built-in profile the options choose: --builtin NAME, else the default profile of the
// protocol (kvx3-legacy with --older-software, kvx5-lan without).
std::string_view builtinNameOf(const SimOptions& options);

// The login password from the value of KVXSIM_PASSWORD (unset or empty: the default). Nothing,
// with `error`, for a value that no login line can carry.
std::optional<std::string> passwordFromSetting(const char* value, std::string& error);

// A login word from the value of the environment variable `variable` (KVXSIM_PASSWORD,
// KVXSIM_TCP_USER, KVXSIM_TCP_PASSWORD); unset or empty gives `fallback`. Nothing, with `error`,
// for a value that no login line or word can carry: longer than 100 characters, or with a byte
// that is not printable. The message never shows the value.
std::optional<std::string> loginFromSetting(const char* value, std::string_view variable,
                                            std::string_view fallback, std::string& error);

}  // namespace kvx::sim
