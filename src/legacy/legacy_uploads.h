#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/legacy_records.h"
#include "link/encoder_link.h"
#include "link/retrieval_report.h"
#include "protocol/exit_commands.h"
#include "protocol/saving.h"
#include "protocol/steps.h"

namespace kvx::legacy {

// What the legacy configurator sends when the operator saves or resets. The encoder opens a
// record with its "^" or "%" line, takes one key=value line after another (each ended LF CR and
// followed by 200 ms), and is left by "\n\r" on the serial line or "EXIT" over TCP.
//
// The single uploads send the records' texts as they stand: line masks must already be in the
// encoder's numbering. The jobs (saveJob, factoryResetJob) see to that themselves.

// The general parameters ("KVX3"). The encoder type is "LAN" when the status answer said so.
Transmission generalUpload(const LegacyRecords& records, TransportKind transport);

// The general parameters of one module (not the bridge). The caption module's "flushbytes=" is
// `flush`, the "flush" setting of varlon.ini, when varlon.ini holds the key; else what the
// encoder reported (empty when it reported none).
Transmission moduleGeneralUpload(const LegacyRecords& records, LegacyModule module,
                                 TransportKind transport, std::optional<std::string_view> flush);

// The bridge's capture settings ("NABRIDGE"); the encoder leaves the record on its own bare line.
Transmission bridgeUpload(const BridgeRecord& bridge);

// Port record `index` (0 LAN1 ... 13 BTEST): its address and stream type, and the stream's
// settings only when a stream runs on it (a stream type that is neither 0 nor the caption output
// port's 0x37).
Transmission portUpload(const PortRecord& port, std::size_t index, TransportKind transport);

// How the configurator leaves the encoder's configuration interface: apply and store
// permanently, apply only, or leave without applying.
Transmission closingSequence(ExitCommand command);

// Whether the encoder numbers its line-mask bits two places lower than the configurator: software
// revisions below "J".
bool numbersLinesLower(const LegacyGeneral& general);

// After retrieval: the auxiliary line masks and the BERT line masks of NDBS, WDBS, WDBS2, WINK and
// BRDL are taken into the configurator's numbering (times 4, written "0X%08lX", with more digits
// when the encoder's bits 30 and 31 are set), when the encoder numbers lower. Empty masks stay
// empty.
void convertLineMasksUp(LegacyRecords& records);

// A copy of the records with those masks in the encoder's numbering (divided by 4 when it numbers
// lower): what every upload job sends from. The records themselves keep the configurator's.
LegacyRecords inEncoderNumbering(const LegacyRecords& records);

// A line mask the encoder cannot hold: one that is more than 32 bits in the encoder's numbering.
// For the operator, the first such mask with its value ("BERTLinesField1 of NDBS: 0X400000000");
// nothing when every mask fits. No job may be sent from records that hold one.
std::optional<std::string> lineMaskBeyondEncoder(const LegacyRecords& records);

// What the jobs need besides the records.
struct JobContext {
    // How each record came from the encoder in this run. A record that did not come whole (by
    // the report's names: "KVX3", a module's keyword, "NABRIDGE", a port's name) is not sent:
    // its values are not the encoder's.
    const RetrievalReport& retrieval;
    TransportKind transport = TransportKind::Serial;
    // The caption module's "flush" setting, when varlon.ini holds the key.
    std::optional<std::string> flush;
};

// A save in the parts its outcome depends on: the uploads (and, for a permanent save, the ">"
// that applies them); the command that makes the encoder keep the changes ("$", or ">" until it
// restarts) with the encoder's wait after it; the "*" that leaves. A save cut off before the
// keeping command went out whole left the encoder's stored configuration as it was; one cut off
// after it may have changed it.
struct SaveJob {
    std::vector<Transmission> uploads;
    Transmission keep;
    Transmission leave;
};

// Saving: the general parameters, the general parameters of every enabled module (NDBS for the
// NDBS or the bridge bit, then JTTX, UIP, CAP, WDBS, WDBS2, BRDL, WINK), the bridge when enabled,
// the fourteen port records, and the closing sequence of `mode`. One transmission per upload;
// the closing sequence is cut where the keeping command begins and where "*" begins.
SaveJob saveJob(const LegacyRecords& records, SaveMode mode, const JobContext& context);

// Factory reset: the same uploads without the port records and without a closing sequence (the
// configurator stays connected). Send it from records put to their factory values.
std::vector<Transmission> factoryResetJob(const LegacyRecords& records, const JobContext& context);

// The records of a factory reset: no stream on any port, and every module's defaults (no BERT
// lines, all BERT frames, the nominal amplitude and start time the encoder reported, captions
// passed through).
void resetToFactoryValues(LegacyRecords& records);

}  // namespace kvx::legacy
