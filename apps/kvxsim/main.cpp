// kvxsim: the encoder simulator. Serves the encoder's parameters over TCP and a pseudo-terminal,
// in the block protocol or as older software in the command protocol, until SIGINT or SIGTERM.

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

// Caps each profile or state file read at 16 MiB (16 << 20 = 16,777,216 bytes); readTextFile gets
// this limit, and a larger file is reported through its error text.
constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;
// Exit status for a bad command line, environment, profile or state file; kRuntimeError covers a
// simulator that cannot start, a ready file that cannot be written and a dump that cannot be
// flushed.
constexpr int kUsageError = 2;
constexpr int kRuntimeError = 1;

void complain(const std::string& text) {
    std::cerr << "kvxsim: " << text << std::endl;
}

// What a profile (or state file) makes of the encoder: its memory, and whether it runs older
// software (asked for with --older-software, or told by a profile of command-protocol records).
struct Encoder {
    EncoderState state;
    bool olderSoftware = false;
};

// Parses the text, then asks which protocol its records belong to; whichever step fails fills
// `why`, and the error is prefixed with `origin` (a path or "built-in profile NAME") so the
// operator sees which source was wrong.
std::optional<Encoder> parseProfile(std::string_view text, const std::string& origin,
                                    bool olderSoftware, std::string& error) {
    std::string why;
    auto state = EncoderState::parse(text, why);
    const auto protocol = state ? kvx::sim::protocolOf(*state, why) : std::nullopt;
    if (!protocol) {
        error = origin + ": " + why;
        return std::nullopt;
    }
    // A block-protocol profile with no blocks still passes, so --older-software is refused only
    // when there are block records it would ignore.
    if (olderSoftware && *protocol == kvx::sim::Protocol::Blocks && !state->blocks().empty()) {
        error = origin +
                ": --older-software needs a profile of command-protocol records (Status, KVX3, "
                "...), such as the built-in kvx3-legacy; this one holds the block protocol's "
                "blocks";
        return std::nullopt;
    }
    // The encoder runs older software when it was asked for or when the records are
    // command-protocol ones, whatever the flag said.
    return Encoder{std::move(*state), olderSoftware || *protocol == kvx::sim::Protocol::Commands};
}

// What the encoder holds at start: its permanent memory (the state file) when there is one,
// else the profile.
std::optional<Encoder> initialState(const kvx::sim::SimOptions& options,
                                    const std::optional<std::filesystem::path>& stateFile,
                                    std::string& error) {
    std::error_code code;
    // symlink_status counts a dangling link, or a status that cannot be read, as present, so the
    // read below reports the problem instead of falling back to the profile.
    if (stateFile && std::filesystem::symlink_status(*stateFile, code).type() !=
                         std::filesystem::file_type::not_found) {
        const auto text = kvx::readTextFile(*stateFile, kMaxProfileBytes, error);
        if (!text) {
            return std::nullopt;
        }
        // Reported on stderr so the operator knows the profile options are not what was loaded.
        complain("loading the saved state " + stateFile->string());
        return parseProfile(*text, stateFile->string(), options.olderSoftware, error);
    }
    if (options.profileFile) {
        const auto text = kvx::readTextFile(*options.profileFile, kMaxProfileBytes, error);
        if (!text) {
            return std::nullopt;
        }
        return parseProfile(*text, options.profileFile->string(), options.olderSoftware, error);
    }
    // With neither a state file nor --profile, the built-in profile the options select is parsed
    // the same way.
    const std::string name(kvx::sim::builtinNameOf(options));
    return parseProfile(*kvx::sim::builtinProfile(name), "built-in profile " + name,
                        options.olderSoftware, error);
}

// The login words from the environment.
std::optional<kvx::sim::Logins> loginsFromEnvironment(std::string& error) {
    // Each variable may be unset (getenv gives null) and the helpers decide on its default; the
    // first one that fails ends the lookup with its message in `error`.
    const auto password = kvx::sim::passwordFromSetting(std::getenv("KVXSIM_PASSWORD"), error);
    if (!password) {
        return std::nullopt;
    }
    const auto user = kvx::sim::loginFromSetting(std::getenv("KVXSIM_TCP_USER"), "KVXSIM_TCP_USER",
                                                 kvx::sim::kDefaultTcpUser, error);
    if (!user) {
        return std::nullopt;
    }
    const auto tcpPassword =
        kvx::sim::loginFromSetting(std::getenv("KVXSIM_TCP_PASSWORD"), "KVXSIM_TCP_PASSWORD",
                                   kvx::sim::kDefaultTcpPassword, error);
    if (!tcpPassword) {
        return std::nullopt;
    }
    return kvx::sim::Logins{*password, *user, *tcpPassword};
}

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
        case kvx::sim::Command::DumpProfile:
            std::cout << *kvx::sim::builtinProfile(kvx::sim::builtinNameOf(options));
            // A failed flush, such as a closed pipe, turns the dump into a runtime error rather
            // than a silent success.
            return std::cout.flush() ? 0 : kRuntimeError;
        case kvx::sim::Command::Run:
            break;
    }

    // Environment settings are checked before any file is read, so a bad variable is reported even
    // when the profile is also wrong.
    const auto scale = kvx::timeScaleFromEnvironment(error);
    if (!scale) {
        complain(error);
        return kUsageError;
    }
    const auto logins = loginsFromEnvironment(error);
    if (!logins) {
        complain(error);
        return kUsageError;
    }
    const auto stateFile = kvx::sim::stateFileOf(options);
    auto encoder = initialState(options, stateFile, error);
    if (!encoder) {
        complain(error);
        return kUsageError;
    }
    // The simulator serves with the protocol the loaded state decided, not only the
    // --older-software flag; a command-protocol profile sets it even without the flag.
    kvx::sim::SimOptions serving = options;
    serving.olderSoftware = encoder->olderSoftware;

    // A configurator that goes away mid-write must not end the simulator.
    ::signal(SIGPIPE, SIG_IGN);
    kvx::SteadyClock clock(*scale);
    kvx::sim::EncoderMemory memory(std::move(encoder->state), stateFile);
    auto simulator = kvx::sim::Simulator::create(serving, *logins, clock, memory, error);
    if (!simulator) {
        complain(error);
        return kRuntimeError;
    }
    // The ready line is printed and written only after create succeeded; replaceFileAtomically
    // means a reader of the ready file never sees half a line.
    const std::string ready = simulator->readyLine();
    std::cout << ready << std::endl;
    if (options.readyFile && !kvx::replaceFileAtomically(*options.readyFile, ready + "\n")) {
        complain("cannot write " + options.readyFile->string());
        return kRuntimeError;
    }
    // From here the exit status is whatever run returns when it stops.
    return simulator->run();
}
