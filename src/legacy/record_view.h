#pragma once

#include "legacy/legacy_records.h"
#include "protocol/records.h"

namespace kvx::legacy {

// The dialogs the legacy configurator shares with the block-protocol one work on `Parameters`.
// The legacy records stay the truth: before such a dialog opens, the records are copied into the
// parameters; when it has closed, what the dialog may have changed is copied back.

// Fills `params` from the records (everything the parameters have a place for).
void toParameters(const LegacyRecords& records, Parameters& params);

// Copies back into the records what the shared dialogs change: the general parameters, the module
// general parameters, the bridge and the port records. Fields the parameters have no place for
// keep their values.
void fromParameters(const Parameters& params, LegacyRecords& records);

// The data-source index of the parameters (DataSource::LAN1 ...) of port record `port` (0-13).
int dataSourceOfPort(std::size_t port);

}  // namespace kvx::legacy
