// oldkvx32: the configurator of KVX encoders whose older software speaks the command protocol.
// Opens the main window, which connects to the encoder; with --script the same windows are
// driven by an automation script, on real widgets or, with --headless, without any.

#include <memory>

#include "legacy/legacy_main_window.h"
#include "program.h"

int main(int argc, char** argv) {
    const kvx::Program program{
        "oldkvx32",
        "Configures a KVX3 or KVX5 VBI data encoder with older, command-protocol software\n"
        "over a serial port, a modem or TCP.",
        [](kvx::Session& session) {
            return std::make_unique<kvx::legacy::LegacyMainWindow>(session);
        }};
    return kvx::runProgram(program, argc, argv);
}
