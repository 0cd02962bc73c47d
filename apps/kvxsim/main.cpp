// kvxsim: the encoder simulator. Serves the encoder's blocks over TCP and a pseudo-terminal until
// SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "sim/encoder_state.h"
#include "sim/options.h"
#include "sim/simulator.h"

namespace {

using kvx::sim::EncoderState;

constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;
constexpr int kUsageError = 2;
constexpr int kRuntimeError = 1;

void complain(const std::string& text) {
    std::cerr << "kvxsim: " << text << std::endl;
}

std::optional<EncoderState> parseProfile(std::string_view text, const std::string& origin,
                                         std::string& error) {
    std::string why;
    auto state = EncoderState::parse(text, why);
    if (!state) {
        error = origin + ": " + why;
    }
    return state;
}

// What the encoder holds at start: its permanent memory (the state file) when there is one,
// else the profile.
std::optional<EncoderState> initialState(const kvx::sim::SimOptions& options,
                                         const std::optional<std::filesystem::path>& stateFile,
                                         std::string& error) {
    std::error_code code;
    if (stateFile && std::filesystem::symlink_status(*stateFile, code).type() !=
                         std::filesystem::file_type::not_found) {
        const auto text = kvx::readTextFile(*stateFile, kMaxProfileBytes, error);
        if (!text) {
            return std::nullopt;
        }
        complain("loading the saved state " + stateFile->string());
        return parseProfile(*text, stateFile->string(), error);
    }
    if (options.profileFile) {
        const auto text = kvx::readTextFile(*options.profileFile, kMaxProfileBytes, error);
        if (!text) {
            return std::nullopt;
        }
        return parseProfile(*text, options.profileFile->string(), error);
    }
    const std::string name = options.builtinName.empty()
                                 ? std::string(kvx::sim::kDefaultProfileName)
                                 : options.builtinName;
    return parseProfile(*kvx::sim::builtinProfile(name), "built-in profile " + name, error);
}

// Writes the line to a temporary file beside `file` and renames it, so that a reader sees the
// whole line or no file.
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const auto commandLine = kvx::sim::parseCommandLine(args, error);
    if (!commandLine) {
        complain(error);
        return kUsageError;
    }
    const kvx::sim::SimOptions& options = commandLine->options;
    switch (commandLine->command) {
        case kvx::sim::Command::Help:
            std::cout << kvx::sim::usageText();
            return 0;
        case kvx::sim::Command::Version:
            std::cout << "kvxsim " << KVX_VERSION << '\n';
            return 0;
        case kvx::sim::Command::DumpProfile: {
            const std::string name = options.builtinName.empty()
                                         ? std::string(kvx::sim::kDefaultProfileName)
                                         : options.builtinName;
            std::cout << *kvx::sim::builtinProfile(name);
            return std::cout.flush() ? 0 : kRuntimeError;
        }
        case kvx::sim::Command::Run:
            break;
    }

    const auto scale = kvx::timeScaleFromEnvironment(error);
    if (!scale) {
        complain(error);
        return kUsageError;
    }
    const auto password = kvx::sim::passwordFromSetting(std::getenv("KVXSIM_PASSWORD"), error);
    if (!password) {
        complain(error);
        return kUsageError;
    }
    const auto stateFile = kvx::sim::stateFileOf(options);
    auto state = initialState(options, stateFile, error);
    if (!state) {
        complain(error);
        return kUsageError;
    }

    // A configurator that goes away mid-write must not end the simulator.
    ::signal(SIGPIPE, SIG_IGN);
    kvx::SteadyClock clock(*scale);
    kvx::sim::EncoderMemory memory(std::move(*state), stateFile);
    auto simulator = kvx::sim::Simulator::create(options, *password, clock, memory, error);
    if (!simulator) {
        complain(error);
        return kRuntimeError;
    }
    const std::string ready = simulator->readyLine();
    std::cout << ready << std::endl;
    if (options.readyFile && !kvx::replaceFileAtomically(*options.readyFile, ready + "\n")) {
        complain("cannot write " + options.readyFile->string());
        return kRuntimeError;
    }
    return simulator->run();
}
