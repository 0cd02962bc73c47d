#pragma once

#include <string_view>

#include "dialogs/stream_editor.h"
#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// "Japanese Teletext Stream Configuration": one Japanese teletext stream on the data source
// `session.editors.currentSource`. It is the common stream-editor frame with nothing of its own
// but the stream's data mode, which the module always takes as "0x0000", and "General  Module
// Configuration", which opens "Japanese Teletext General Parameters". The module takes no data
// from the test source: the dialog has no "Btest data".
class JttxStreamEditor : public StreamEditor {
  public:
    explicit JttxStreamEditor(Session& session);

  protected:
    void onModuleCommand(std::string_view id, ui::Notification notification) override;
    void storeModuleFields(StreamSettings& record) override;
};

// Opens the Japanese teletext stream editor over `owner` on `session.editors.currentSource`,
// which the caller has set (0 for a row without a stream).
void openJttxStreamEditor(ui::Host& host, ui::Dialog& owner, Session& session);

}  // namespace kvx
