/*
 * Writes line assignments straight into a parameter record, so a test can decide which lines a
 * data source's stream or a module's BERT owns without going through an editor.
 */
#include "support/line_owners.h"

namespace kvx {

void setStream(Parameters& params, int source, ModuleKind kind, std::string_view mode,
               std::string_view field1, std::string_view field2) {
    StreamSettings& stream = streamSettingsFor(params, source);
    // The stream type becomes moduleBit(kind) alone, replacing whatever type the source had.
    stream.streamType = moduleBit(kind);
    stream.mode = mode;
    stream.field1Lines = field1;
    stream.field2Lines = field2;
}

void setBert(Parameters& params, ModuleKind kind, std::string_view field1,
             std::string_view field2) {
    ModuleSettings& module = *moduleSettingsFor(params, kind);
    module.BERTLinesField1 = field1;
    module.BERTLinesField2 = field2;
}

}  // namespace kvx
