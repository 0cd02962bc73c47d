// varlon32: the configurator of KVX encoders that speak the block protocol. Opens the main
// window, which connects to the encoder; with --script the same windows are driven by an
// automation script, on real widgets or, with --headless, without any.

#include <iostream>
#include <memory>

#include "app/configuration_actions.h"
#include "app/main_window.h"
#include "program.h"

int main(int argc, char** argv) {
    const kvx::Program program{
        "varlon32",
        "Configures a KVX3 or KVX5 VBI data encoder over a serial port, a modem or TCP.",
        [](kvx::Session& session) { return std::make_unique<kvx::MainWindow>(session); },
        [](kvx::Session& session, kvx::ui::HeadlessHost& host,
           const kvx::ConfigurationRequest& request) {
            return kvx::runConfigurationAction(session, host, request, std::cout, std::cerr);
        }};
    return kvx::runProgram(program, argc, argv);
}
