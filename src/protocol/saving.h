#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "protocol/general_block_writer.h"
#include "protocol/module_block_writer.h"
#include "protocol/records.h"
#include "protocol/steps.h"

namespace kvx {

// How the encoder keeps the changes of a run when the configurator leaves it with saving.
enum class SaveMode { Permanently, Temporarily };

// Insertion lines an encoder can carry across all its streams.
inline constexpr int kKvx3InsertionLines = 24;
inline constexpr int kKvx5InsertionLines = 23;

// The insertion lines the streams of sources 1-14 take: each window position a stream uses in
// either field counts once for that stream.
int insertionLinesInUse(const Parameters& params);

// Whether the streams fit the encoder's insertion-line budget (24 lines on a KVX3, 23 on a KVX5).
bool insertionLineBudgetOk(const Parameters& params);

// Everything a saving exit sends, in the encoder's order: the general block, the module block of
// every enabled module (NABTS for the NABTS or bridge bit; WINK before VITC when saving
// permanently, VITC before WINK when saving temporarily), the bridge block when the bridge is
// enabled, the fourteen data-source blocks, and the exit command.
std::vector<Transmission> savingUpload(const Parameters& params, const EncoderOptions& options,
                                       const CaptionUploadOptions& caption, SaveMode mode);

// Whether the record of a block ("KVX", "NDBS", "NABRIDGE", "LAN1", ...) came whole from the
// encoder in this run.
using BlockWasRead = std::function<bool(std::string_view block)>;

// `upload` without the blocks whose records were not read whole: their values are not the
// encoder's (cleared, or cut short), and sending them would overwrite what it holds. What is not
// a block (the exit command) stays.
std::vector<Transmission> onlyBlocksRead(std::vector<Transmission> upload,
                                         const BlockWasRead& wasRead);

// Puts the records back to the encoder's factory values: no streams, no auxiliary or BERT lines,
// the first insertion block, data zero level low, and the waveform and module settings of every
// enabled module.
void applyFactoryValues(Parameters& params);

// What a factory reset sends: the general block, then the module block of every enabled module in
// the order NDBS, JTTX, CAP, WDBS, WDBS2, BRDL, WINK, VITC. The streams reach the encoder with the
// next saving exit.
std::vector<Transmission> factoryResetUpload(const Parameters& params,
                                             const EncoderOptions& options,
                                             const CaptionUploadOptions& caption);

}  // namespace kvx
