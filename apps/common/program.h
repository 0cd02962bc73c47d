#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/configuration_actions.h"
#include "link/session.h"
#include "ui/dialog.h"
#include "ui/headless_host.h"

namespace kvx {

// What sets the two configurators apart; everything else (options, program home, automation
// scripts, the headless and the Qt host) they share.
struct Program {
    std::string_view name;     // "varlon32"
    std::string_view purpose;  // the line of --help that says what it configures
    // The main window, shown modeless for the whole run; it connects to the encoder.
    std::function<std::unique_ptr<ui::Dialog>(Session& session)> mainWindow;
    // --backup, --restore and --diff, run on the headless host without windows; empty for a
    // configurator that has none. Returns the exit status.
    std::function<int(Session& session, ui::HeadlessHost& host,
                      const ConfigurationRequest& request)>
        configurationAction = {};
};

// Runs a configurator with the command line `argv`; returns the exit status.
int runProgram(const Program& program, int argc, char** argv);

}  // namespace kvx
