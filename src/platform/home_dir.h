#pragma once

#include <filesystem>
#include <optional>

namespace kvx {

// Where varlon.ini and KVX.CFG live: the directory given on the command line (--home DIR), else
// $VARLON_HOME, else the directory of the executable when varlon.ini is already there (a copy
// kept beside its program, as on a stick), else $XDG_CONFIG_HOME/varlon (~/.config/varlon),
// created on first use. The same for every user, the superuser too: the program never makes a
// file of its own beside the executable, which for an installed program is a system directory.
// Empty values count as unset; an $XDG_CONFIG_HOME or $HOME that is not an absolute path is
// ignored. Paths have no length limit. Nothing when no candidate can be used (then the caller
// reports it).
struct HomeDirInputs {
    std::optional<std::filesystem::path> commandLine;  // --home
    const char* varlonHome = nullptr;                  // $VARLON_HOME
    std::optional<std::filesystem::path> executableDir;
    const char* xdgConfigHome = nullptr;  // $XDG_CONFIG_HOME
    const char* home = nullptr;           // $HOME
};

std::optional<std::filesystem::path> programHome(const HomeDirInputs& inputs);

// The inputs of this process: its environment and the directory of /proc/self/exe.
HomeDirInputs processHomeDirInputs(std::optional<std::filesystem::path> commandLine);

}  // namespace kvx
