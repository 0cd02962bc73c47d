#pragma once

#include <cstdint>
#include <string_view>

#include "link/session.h"
#include "protocol/records.h"
#include "ui/dialog.h"

namespace kvx {

// The frame every stream editor shares: the data-source buttons, the working copy of the
// stream's record, the line and frame boxes with their "Set All" and "Clear All", the priority,
// and "Apply", which checks the stream in the encoder's order and stores it. A module's editor
// derives from it, builds its template from the shared parts (resources/editor_parts.h) and adds
// its own fields through the hooks below.
//
// The editor works on `session.editors.currentSource`, set by its opener (0 for a row without a
// stream). Nothing is sent: a stored stream reaches the encoder with the data-source blocks when
// the operator leaves with saving.
class StreamEditor : public ui::Dialog {
  public:
    struct Shape {
        ModuleKind module;
        // The template has the "Frames Enabled" boxes.
        bool frames = true;
        // The window's every line is kept in either line mode (the WST and IDL editors); the
        // others drop bits 0 and 1 in 525-line mode.
        bool allLinesInEitherMode = false;
        // The boxes are numbered the 625-line way whatever the line mode.
        bool numbered625 = false;
        // "Apply" asks about missing frames and lines and runs the module's field checks before
        // it looks at the priority (the WINK editor), not after it.
        bool fieldsBeforePriority = false;
    };

    StreamEditor(Session& session, ui::DialogTemplate dialogTemplate, Shape shape);

    void onInit() override;
    void onCommand(std::string_view id, ui::Notification notification) override;

  protected:
    // After the common opening steps: `newStream` when the record carried no stream and the
    // working copy holds the module's defaults.
    virtual void openModule(bool newStream) { (void)newStream; }
    // Commands the frame does not handle.
    virtual void onModuleCommand(std::string_view id, ui::Notification notification) {
        (void)id;
        (void)notification;
    }
    // The module's warnings before the frames are checked; false when the operator declined.
    virtual bool confirmModuleWarnings() { return true; }
    // The module's field checks after the frame and line warnings; false (after its message)
    // when a field is refused.
    virtual bool checkModuleFields() { return true; }
    // Writes the module's own fields from the dialog into the stored record.
    virtual void storeModuleFields(StreamSettings& record) { (void)record; }

    Session& session() { return session_; }
    Parameters& params() { return session_.params; }
    StreamSettings& working() { return working_; }
    int currentSource() const { return session_.editors.currentSource; }
    int openingSource() const { return openingSource_; }
    bool line625() const;

  private:
    void chooseSource(int source);
    bool sourceAvailable(int source) const;
    void showSource();
    void clickLineBox(VideoField field, int bit);
    void setAllLines();
    void clearAllLines();
    std::uint32_t keptBits(VideoField field) const;
    void apply();
    bool confirm(std::string_view text, std::string_view caption);
    bool confirmContentAndFields(int source);

    Session& session_;
    Shape shape_;
    StreamSettings working_;
    int openingSource_ = 0;
    int openingPriority_ = 0;
    std::uint32_t field1Mask_ = 0;
    std::uint32_t field2Mask_ = 0;
    std::uint32_t frameMask_ = 0;
};

}  // namespace kvx
