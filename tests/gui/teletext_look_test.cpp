// The WST and IDL stream editors (LAN and serial encoders) as an operator sees them, with their
// longest texts: tidy, and small enough for a 1024x768 screen. The pictures are kept in
// screenshots/ of the working directory for a look at them.

#include <gtest/gtest.h>

#include <string>

#include "layout_check.h"
#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/teletext_templates.h"
#include "ui/dialog.h"

namespace kvx::gui {
namespace {

namespace res = resources;

void fillCommonFields(ui::Form& form, bool lan) {
    labelLanPorts(form, res::sourceButtonId);
    form.checkRadio(res::sourceButtonId(lan ? DataSource::BTEST : DataSource::PORTC));
    if (!lan) {
        form.checkRadio(res::kPacingOnId);
    }
    form.setText(res::kByteSyncId, "FF");
    form.setText(res::kPriorityId, "9");
    // The teletext editors always number their lines the 625-line way.
    labelLastBlock(form, res::kLinesGroup, true);
    for (int frame = 0; frame < res::kFrames; frame += 3) {
        form.setChecked(res::frameBoxId(res::kFramesGroup, frame), true);
    }
}

TEST(TeletextLook, WstStreamEditorForLanAndSerialEncoders) {
    for (const bool lan : {true, false}) {
        const std::string name = lan ? "wst_stream_lan" : "wst_stream_serial";
        SCOPED_TRACE(name);
        LookDialog dialog(res::wstStreamTemplate(lan));
        ui::Form& form = dialog.form();
        fillCommonFields(form, lan);
        form.setText(res::kPacketAddressId, "FFF");
        form.setText(res::kDataChannelId, "11");
        form.checkRadio(res::kWstDataModes[3].id);
        expectGoodLook(dialog, name);
    }
}

TEST(TeletextLook, IdlStreamEditorForLanAndSerialEncoders) {
    for (const bool lan : {true, false}) {
        const std::string name = lan ? "idl_stream_lan" : "idl_stream_serial";
        SCOPED_TRACE(name);
        LookDialog dialog(res::idlStreamTemplate(lan));
        ui::Form& form = dialog.form();
        fillCommonFields(form, lan);
        res::fillIdlLists(form);
        form.setText(res::kPacketAddressId, "FFFFFF");
        form.selectItem(res::kDataChannelId, "11");
        form.selectItem(res::kPmagId, "P31 / MAG7");
        form.selectItem(res::kGroupId, "15");
        form.selectItem(res::kAuxAddressId, "3");
        form.checkRadio(res::kIdlDataModes[1].id);
        form.setChecked(res::kKelvraFecId, true);
        form.setChecked(res::kPaddingId, true);
        expectGoodLook(dialog, name);
    }
}

}  // namespace
}  // namespace kvx::gui
