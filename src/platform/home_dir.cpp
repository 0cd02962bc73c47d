#include "platform/home_dir.h"

#include <cstdlib>
#include <system_error>

namespace kvx {

namespace {

namespace fs = std::filesystem;

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// The executable's directory serves only when it already holds the settings file. Anything of
// that name counts, a link that leads nowhere too: the operator put it there, and the program
// tells what is wrong with it rather than going elsewhere.
bool executableDirServes(const fs::path& directory) {
    std::error_code ec;
    return fs::symlink_status(directory / "varlon.ini", ec).type() != fs::file_type::not_found &&
           !ec;
}

// $XDG_CONFIG_HOME/varlon (an XDG value that is not absolute is ignored), else
// $HOME/.config/varlon.
std::optional<fs::path> userConfigDir(const HomeDirInputs& inputs) {
    if (isSet(inputs.xdgConfigHome) && fs::path(inputs.xdgConfigHome).is_absolute()) {
        return fs::path(inputs.xdgConfigHome) / "varlon";
    }
    if (isSet(inputs.home) && fs::path(inputs.home).is_absolute()) {
        return fs::path(inputs.home) / ".config" / "varlon";
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> programHome(const HomeDirInputs& inputs) {
    if (inputs.commandLine && !inputs.commandLine->empty()) {
        return inputs.commandLine;
    }
    if (isSet(inputs.varlonHome)) {
        return fs::path(inputs.varlonHome);
    }
    if (inputs.executableDir && !inputs.executableDir->empty() &&
        executableDirServes(*inputs.executableDir)) {
        return inputs.executableDir;
    }
    const std::optional<fs::path> config = userConfigDir(inputs);
    if (!config) {
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(*config, ec);
    if (ec || !fs::is_directory(*config, ec)) {
        return std::nullopt;
    }
    return config;
}

HomeDirInputs processHomeDirInputs(std::optional<fs::path> commandLine) {
    HomeDirInputs inputs;
    inputs.commandLine = std::move(commandLine);
    inputs.varlonHome = std::getenv("VARLON_HOME");
    inputs.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    inputs.home = std::getenv("HOME");
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && executable.has_parent_path()) {
        inputs.executableDir = executable.parent_path();
    }
    return inputs;
}

}  // namespace kvx
