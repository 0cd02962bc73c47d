#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "link/session.h"
#include "protocol/configuration_file.h"
#include "ui/dialog.h"
#include "ui/headless_host.h"
#include "ui/host.h"

namespace kvx {

// How a run without windows reaches the encoder: the three buttons of the Connection dialog.
enum class ConnectionMethod { Lan, Serial, Modem };

// "lan", "serial" or "modem"; nothing for another word.
std::optional<ConnectionMethod> connectionMethodNamed(std::string_view name);

// The method varlon.ini names with its "method" key, else the LAN.
ConnectionMethod defaultConnectionMethod(const Settings& settings);

// What a run without windows does with a configuration file.
enum class ConfigurationAction {
    Backup,   // retrieve every block and write them to the file
    Restore,  // check the file, retrieve, load it into the records and save permanently
    Diff,     // retrieve and print what differs from the file
};

struct ConfigurationRequest {
    ConfigurationAction action = ConfigurationAction::Backup;
    std::filesystem::path file;
    std::optional<ConnectionMethod> via;  // nothing: defaultConnectionMethod
};

// Exit statuses of a run without windows.
inline constexpr int kActionDone = 0;
inline constexpr int kActionDiffers = 1;       // --diff: the encoder and the file differ
inline constexpr int kActionBadFile = 2;       // the file cannot be read or is refused
inline constexpr int kActionNoEncoder = 5;     // no connection, or not every block arrived
inline constexpr int kActionRefused = 6;       // the file does not fit this encoder
inline constexpr int kActionUploadFailed = 7;  // the save did not reach the encoder
inline constexpr int kActionWriteFailed = 8;   // the backup file could not be written

// The largest configuration file read: far more than the encoder's blocks take.
inline constexpr std::uintmax_t kMaxConfigurationBytes = 1u << 20;

// Runs `request` on the headless host without a script: connects with the method and the
// settings of varlon.ini (no question is asked), retrieves every block, then backs up, restores
// or compares. Progress lines and every failure go to `err`; --diff prints its differences on
// `out`. Leaves the encoder without saving, except after a restore, which leaves it as "Exit +
// Save Permanently" does. Returns the exit status.
int runConfigurationAction(Session& session, ui::HeadlessHost& host,
                           const ConfigurationRequest& request, std::ostream& out,
                           std::ostream& err);

// The configuration the encoder holds after a saving exit of the records as they are now: the
// blocks as the encoder sent them, with every value the save would send put in. Nothing, with
// `error`, when a block the retrieval received cannot be read back.
std::optional<Configuration> currentConfiguration(const Session& session, std::string& error);

// "Save configuration as...": asks for a file and writes the current configuration to it.
void saveConfigurationAs(ui::Host& host, ui::Dialog& owner, Session& session);

// "Load configuration...": asks for a file, reads and checks it and puts its values into the
// records; the encoder's identity and network address stay its own. Every fault is told in a
// box and changes nothing. Returns whether the records changed.
bool loadConfigurationFile(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
