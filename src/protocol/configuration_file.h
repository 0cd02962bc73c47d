#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// A configuration kept in a file: the encoder's blocks exactly as it sends them, each block's
// lines ("key=value", or the text lines of the Static block: the maker's name and the model),
// closed by its end line ("EndStatic", "EndKVX", "EndLAN1", ...). The encoder simulator reads
// the same format as a profile.

// Every block the block protocol knows, in the order a configuration file lists them.
inline constexpr std::array<std::string_view, 26> kConfigurationBlocks = {
    "Static", "KVX",  "NABRIDGE", "NDBS",  "WDBS",  "WDBS2", "WINK",   "BRDL", "JTTX",
    "UNI",    "CAP",  "VITC",     "LAN1",  "LAN2",  "LAN3",  "LAN4",   "LAN5", "LAN6",
    "LAN7",   "LAN8", "PORTA",    "PORTB", "PORTC", "MODEM", "TTX645", "BTEST"};

// The block that names the encoder: model, software, serial number, modules. It is kept in a
// file (a profile needs it) but never sent to an encoder and never compared with one.
inline constexpr std::string_view kIdentityBlock = "Static";

// The canonical spelling of a block name ("STATIC" and "static" give "Static"); nothing for a
// name the encoder does not know.
std::optional<std::string_view> configurationBlockName(std::string_view name);

struct ConfigurationLine {
    std::string key;  // the whole text of a line without "="
    std::string value;
    bool hasValue = true;
    int lineNumber = 0;  // in the file it was read from; 0 for lines of the encoder's answers
};

struct ConfigurationBlock {
    std::string name;  // canonical spelling
    int lineNumber = 0;
    std::vector<ConfigurationLine> lines;

    // The line of `key` (case-sensitive, as the encoder's parsers look keys up); null if none.
    const ConfigurationLine* line(std::string_view key) const;
    // Sets the value of the line whose key matches `key` in any case, as the encoder takes an
    // uploaded key, or appends the line.
    void set(std::string_view key, std::string_view value);
    // The block as the encoder sends it: each line and the end line, each ending in CR LF.
    std::string text() const;
};

struct Configuration {
    std::vector<ConfigurationBlock> blocks;  // in kConfigurationBlocks order

    const ConfigurationBlock* find(std::string_view name) const;
    ConfigurationBlock* find(std::string_view name);
    // Puts `block` in its place in the encoder's order, replacing a block of the same name.
    void put(ConfigurationBlock block);
};

// Reads a configuration file and checks every key and value as the editors would: a broken line,
// an unknown block, a block without its end line, a block given twice, a key given twice (in any
// case: the encoder takes "Priority" for "priority"), a key that no such block of the encoder
// holds, a byte in a line that is not printable ASCII, a number that is not one or lies outside
// its range, a text wider than its field, a line mask with lines outside the insertion window, a
// text holding a key of its block ("mode=") that reading the encoder's answer would take for that
// key. Fails with "FILE:LINE: what is wrong" for the first fault found.
std::optional<Configuration> readConfiguration(std::string_view text, std::string_view fileName,
                                               std::string& error);

// What readConfiguration would refuse in the blocks of `configuration` ("BLOCK key: what is
// wrong"), checked as a file's blocks are; nothing when a restore takes them all.
std::optional<std::string> configurationFault(const Configuration& configuration);

// Cuts every text (and hexadecimal text) to the width its record field keeps, as the retrieval
// does when it reads the value: a backup holds what the records hold, and a restore takes it.
void cutToRecordWidths(Configuration& configuration);

// The file text: the blocks in order, each line ending in CR LF, a blank line between blocks.
std::string writeConfiguration(const Configuration& configuration);

// A block as the encoder answered a request for it (`answer`: what the retrieval collected,
// ending with the end line). Only the block's own lines are kept: lines without "=" (echoed
// requests, end lines of other blocks) are dropped, except the Static block's maker and model
// lines; noise in front of the first line, where a line arrives behind whatever came before the
// answer, is cut off up to a key the block knows. Nothing, with `error`, when the end line is not
// in the answer (the text was cut short) or a line cannot be told apart from noise.
std::optional<ConfigurationBlock> blockFromAnswer(std::string_view name, std::string_view answer,
                                                  std::string& error);

// Takes the `key=value` lines of an upload into `configuration`: each transmission named after a
// block the configuration holds sets that block's keys, so the file holds what the encoder holds
// after the upload. A block the configuration lacks (one the encoder never sent) is not added:
// its values would not be the encoder's. The identity block is never uploaded.
void applyUpload(Configuration& configuration, const std::vector<Transmission>& upload);

// Puts the values of a file's blocks (checked by readConfiguration) into the records, converted
// as the retrieval's parsers convert them, each key taken by its exact name: the general block,
// the module blocks, the bridge and Universal blocks and the data-source blocks. A key the file
// leaves out keeps the value the records hold. The identity block is not loaded (it names the
// file's encoder, not this one), nor the encoder's network address (ipnum, netmask, dhcp), which
// stays this encoder's own, nor the keys the records do not hold.
void loadConfiguration(const Configuration& configuration, Parameters& params);

// What a restore sends before its saving exit: the port settings (baud rate, parity, stop bits,
// data bits, pacing, flow control) of each serial input, PORTA to TTX645, whose block in `file`
// holds any of them and which carries no stream once the file is loaded (`loaded`). The saving
// exit's data-source block leaves them out for such an input.
std::vector<Transmission> restoredPortSettings(const Configuration& file, const Parameters& loaded);

// Why the configuration cannot go onto the encoder whose records are `params` (retrieved from
// it): another model, a module block or a stream of a module it does not have enabled, or
// streams that take more insertion lines than it has once loaded. Nothing when it fits. Checks
// the records after loadConfiguration for the line budget.
std::optional<std::string> configurationMismatch(const Configuration& configuration,
                                                 const Parameters& target,
                                                 const Parameters& loaded);

// Keys whose values identify one encoder on its network; a clone keeps its own.
bool isNetworkKey(std::string_view block, std::string_view key);

// One difference between an encoder and a file: a key with different values, or a key only one
// side has (`encoder` or `file` empty then). `restored` is what a restore writes, given only when
// it is not the file's value.
struct ConfigurationDifference {
    std::string block;
    std::string key;
    std::optional<std::string> encoder;
    std::optional<std::string> file;
    std::optional<std::string> restored;
};

// What differs between the encoder's blocks and the file's, key by key in the encoder's block
// order, values compared as the encoder reads them ("0x1F" equals "0X0000001F" for a number).
// The identity block and the network address are left out.
std::vector<ConfigurationDifference> compareConfigurations(const Configuration& encoder,
                                                           const Configuration& file);

// What a restore of `file` would change on the encoder whose blocks are `encoder`, when it sends
// `upload` (everything the restore sends): each key the upload sets to another value than the
// encoder's (values compared as the encoder reads them), with the file's value of the key and,
// when the upload writes another one, that too. Keys a restore never writes are left out, so
// right after a restore of the file there is nothing.
std::vector<ConfigurationDifference> restoreDifferences(const Configuration& encoder,
                                                        const Configuration& file,
                                                        const std::vector<Transmission>& upload);

// "BLOCK key: encoder=X file=Y", with " restore=Z" when a restore writes another value than the
// file's, or the side that has the key alone.
std::string describeDifference(const ConfigurationDifference& difference);

}  // namespace kvx
