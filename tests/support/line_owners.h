#pragma once

#include <string_view>

#include "protocol/records.h"

namespace kvx {

// Gives the data source `source` a stream of `kind` in `mode` on the lines of the two masks (the
// records' own mask texts, e.g. "0X00000C00").
void setStream(Parameters& params, int source, ModuleKind kind, std::string_view mode,
               std::string_view field1, std::string_view field2);

// Puts the BERT lines of the module of `kind` on the lines of the two masks.
void setBert(Parameters& params, ModuleKind kind, std::string_view field1, std::string_view field2);

}  // namespace kvx
