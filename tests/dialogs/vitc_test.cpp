// The VITC stream dialog: the default time code and its check, the two line lists, the user-bit
// groups, frame dropping and the source that controls the time code, all stored on "Apply".

#include "dialogs/vitc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/records.h"
#include "resources/editor_parts.h"
#include "resources/vitc_templates.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/form.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using resources::sourceButtonId;
using ui::MessageAnswer;

constexpr std::uint32_t kVitc = 0x0800;
const std::string kNoSource =
    "No Data Source: Warning : No Data Source Selected\nDo you wish "
    "to continue?";
const std::string kBadTimeCode =
    "Invalid time code: Warning : Incorrect default time code.\nCorrect format is "
    "00:00:00:00.\nNumeric characters only.";

TEST(ValidateTimeCode, FourGroupsOfOneOrTwoDigits) {
    const struct {
        const char* text;
        const char* normalised;  // nullptr: refused
    } cases[] = {
        {"12:30:05:29", "12:30:5:29"},
        {"01:02:03:04", "1:2:3:4"},
        {"0:0:0:0", "0:0:0:0"},
        // The groups are not checked against a clock.
        {"99:99:99:99", "99:99:99:99"},
        {"1:2:3", nullptr},
        {"1a:00:00:00", nullptr},
        {"123:00:00:00", nullptr},
        {"1:2:3:123", nullptr},
        {"1:2:3:4:5", nullptr},
        {"1:2:3:4:", nullptr},
        {"1::3:4", nullptr},
        {":1:2:3", nullptr},
        {"", nullptr},
        {" 1:2:3:4", nullptr},
        {"1:2:3:4 ", nullptr},
        {"+1:2:3:4", nullptr},
        {"1:2:3:4\r\n", nullptr},
        {"1:2:3:0x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::string> result = ValidateTimeCode(c.text);
        if (c.normalised == nullptr) {
            EXPECT_FALSE(result.has_value()) << *result;
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, c.normalised);
        }
    }
}

TEST(VitcTemplates, TitleAndSourcesFollowTheEncoderType) {
    const struct {
        int encType;
        const char* title;
        const char* sourceGroup;
        bool lan;
    } cases[] = {
        {1, "VITC Stream Parameters", "Source", true},
        {0, "VITC Stream Configuration", "Control Source", false},
        {2, "VITC Stream Configuration", "Control Source", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ui::DialogTemplate t = res::vitcStreamTemplateFor(c.encType);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.defaultButton, std::string(res::kApplyId));
        EXPECT_EQ(t.cancelButton, std::string(res::kCancelId));
        const ui::Form form(t);
        EXPECT_EQ(form.control("sourceGroup").label, c.sourceGroup);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::LAN1)), c.lan);
        EXPECT_EQ(form.has(sourceButtonId(DataSource::MODEM)), !c.lan);
        EXPECT_EQ(form.has(res::kConfigurePortId), !c.lan);
        EXPECT_TRUE(form.has(sourceButtonId(DataSource::None)));
        EXPECT_FALSE(form.has(sourceButtonId(DataSource::BTEST)));
        EXPECT_EQ(form.control(res::userDataId(8)).label, "User Data 8");
        EXPECT_EQ(form.control(res::userDataId(1)).definition.maxLength, 3);
        EXPECT_EQ(form.control(res::kTimeCodeId).label, "Default Time Code (00:00:00:00)");
        EXPECT_EQ(form.control(res::kVitcGeneralId).label, "General  Module Configuration");
    }
}

// A LAN encoder in 625-line mode at block 0; the VITC module inserts on window lines 4 and 5,
// controlled from LAN2.
class VitcTest : public test::EditorTest {
  protected:
    VitcTest() {
        ModuleSettings& m = vitc();
        m.line1 = 4;
        m.line2 = 5;
        m.line3 = -1;
        m.frame_drop = 1;
        m.vitc_enabled = 1;
        m.default_tcode = "1:0:0:0";
        record(DataSource::LAN2).streamType = kVitc;
    }

    ModuleSettings& vitc() { return moduleRecord(ModuleKind::VITC); }

    VitcStreamEditor& open(int source) {
        session.editors.currentSource = source;
        editor = std::make_unique<VitcStreamEditor>(session);
        host.showModeless(*editor);
        return *editor;
    }
    ui::Form& form() { return editor->form(); }
    void click(std::string_view id) { host.click(*editor, id); }
    void chooseEntry(std::string_view list, std::string_view item) {
        const std::vector<std::string>& items = form().items(list);
        const auto at = std::find(items.begin(), items.end(), item);
        ASSERT_NE(at, items.end()) << item;
        host.choose(*editor, list, static_cast<int>(at - items.begin()));
    }

    std::unique_ptr<VitcStreamEditor> editor;
};

// "None", then one entry per window line 2-17: the line number in 525-line mode, the lines of
// both fields in 625-line mode.
TEST_F(VitcTest, TheLineListsReadTheEncodersWindow) {
    const struct {
        int line625;
        const char* block;
        const char* first;
        const char* last;
    } cases[] = {
        {1, "0", "7 - 320", "22 - 335"},
        {1, "2", "23 - 336", "38 - 351"},
        {0, "0", "10", "25"},
        {0, "1E", "250", "265"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first));
        session.params.encoder.line625 = c.line625;
        session.params.encoder.insertBlock = c.block;
        open(DataSource::LAN2);
        for (const std::string_view list : {res::kVitcLine1Id, res::kVitcLine2Id}) {
            const std::vector<std::string>& items = form().items(list);
            ASSERT_EQ(items.size(), 17u);
            EXPECT_EQ(items.front(), "None");
            EXPECT_EQ(items[1], c.first);
            EXPECT_EQ(items.back(), c.last);
        }
        editor->end(0);
    }
}

// A stored position the lists offer is selected; -1 and positions past 20 show "None". Any
// other position has no entry: nothing is selected, and "Apply" keeps it as it stands rather
// than storing a line the operator did not choose.
TEST_F(VitcTest, StoredPositionsSelectTheirEntries) {
    const struct {
        int stored;
        const char* shown;  // "" for no selection
        int storedBack;
    } cases[] = {
        {2, "7 - 320", 2},
        {17, "22 - 335", 17},
        {-1, "None", -1},
        {21, "None", -1},
        {0, "", 0},
        {1, "", 1},
        {18, "", 18},
        {20, "", 20},
        // Its line number, 1, begins "10 - 323": it must not select that line.
        {-4, "", -4},
        {-3, "", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        vitc().line1 = c.stored;
        vitc().line2 = 9;
        open(DataSource::LAN2);
        EXPECT_EQ(form().selectedText(res::kVitcLine1Id), c.shown);
        EXPECT_EQ(form().selectedText(res::kVitcLine2Id), "14 - 327");
        click(res::kApplyId);
        ASSERT_TRUE(editor->ended());
        EXPECT_EQ(vitc().line1, c.storedBack);
        EXPECT_EQ(vitc().line2, 9);
        EXPECT_EQ(vitc().line3, -1);
    }
}

TEST_F(VitcTest, OpeningShowsTheModulesSettings) {
    vitc().user1 = 0x1F;  // bits above the group's four as the encoder may report them
    vitc().user2 = 0x0A;
    vitc().default_tcode = "10:0:0:0";
    vitc().frame_drop = 0;
    open(DataSource::LAN2);
    EXPECT_EQ(form().text(res::userDataId(1)), "0xF");
    EXPECT_EQ(form().text(res::userDataId(2)), "0xA");
    EXPECT_EQ(form().text(res::userDataId(8)), "0x0");
    EXPECT_EQ(form().text(res::kTimeCodeId), "10:0:0:0");
    EXPECT_FALSE(form().checked(res::kFrameDropId));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::LAN2)));
    EXPECT_EQ(form().control(sourceButtonId(DataSource::LAN2)).label, "Port 2002");
    EXPECT_EQ(form().selectedText(res::kVitcLine1Id), "9 - 322");
}

// Everything goes into the VITC record and the source is marked; nothing is sent.
TEST_F(VitcTest, ApplyStoresTheModulesSettings) {
    vitc().user1 = 0x1F;
    open(DataSource::LAN2);
    chooseEntry(res::kVitcLine1Id, "7 - 320");
    chooseEntry(res::kVitcLine2Id, "None");
    click(res::kFrameDropId);
    host.type(*editor, res::kTimeCodeId, "12:30:05:24");
    const struct {
        int number;
        const char* typed;
        std::uint8_t stored;
    } users[] = {
        {2, "0xF", 0xF}, {3, "0x3", 3}, {4, "a", 0xA}, {5, "0", 0}, {6, "05", 5}, {7, "F", 0xF},
    };
    for (const auto& u : users) {
        host.type(*editor, res::userDataId(u.number), u.typed);
    }
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_TRUE(host.messages().empty());
    const ModuleSettings& m = vitc();
    EXPECT_EQ(m.line1, 2);
    EXPECT_EQ(m.line2, -1);
    EXPECT_EQ(m.line3, -1);
    EXPECT_EQ(m.frame_drop, 0u);
    EXPECT_EQ(m.vitc_enabled, 1u);
    EXPECT_EQ(m.default_tcode, "12:30:5:24");
    // The group shown as "0xF" is stored as its one hex digit.
    EXPECT_EQ(m.user1, 0xF);
    const std::uint8_t* stored[] = {&m.user2, &m.user3, &m.user4, &m.user5, &m.user6, &m.user7};
    for (std::size_t i = 0; i < std::size(users); ++i) {
        SCOPED_TRACE(users[i].typed);
        EXPECT_EQ(*stored[i], users[i].stored);
    }
    EXPECT_EQ(m.user8, 0);
    EXPECT_EQ(record(DataSource::LAN2).streamType, kVitc);
    EXPECT_TRUE(events.empty());
}

// A time code that is not four groups of digits is refused with its warning, and the dialog
// stays open with every record as it was.
TEST_F(VitcTest, ARefusedTimeCodeStoresNothing) {
    for (const char* typed : {"1:2:3", "1a:00:00:00", "123:00:00:00", ""}) {
        SCOPED_TRACE(typed);
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open(DataSource::LAN2);
        click(res::kFrameDropId);
        host.type(*editor, res::kTimeCodeId, typed);
        click(res::kApplyId);
        EXPECT_FALSE(editor->ended());
        ASSERT_EQ(shown().size(), seen + 1);
        EXPECT_EQ(shown().back(), kBadTimeCode);
        EXPECT_TRUE(session.params == before);
        editor->end(0);
    }
}

// A time code of the right form must also lie on the clock of the line mode: hours 0-23, minutes
// and seconds 0-59, frames below 30 (525 lines) or 25 (625 lines).
TEST(TimeCodeOnClock, HoursMinutesSecondsAndFramesOfTheLineMode) {
    const struct {
        const char* text;
        bool on525;
        bool on625;
    } cases[] = {
        {"0:0:0:0", true, true},       {"23:59:59:24", true, true},   {"23:59:59:29", true, false},
        {"12:30:05:25", true, false},  {"23:59:59:30", false, false}, {"24:00:00:00", false, false},
        {"00:60:00:00", false, false}, {"00:00:60:00", false, false}, {"99:99:99:99", false, false},
        {"1:2:3", false, false},       {"1a:00:00:00", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeCodeOnClock(c.text, false), c.on525);
        EXPECT_EQ(TimeCodeOnClock(c.text, true), c.on625);
    }
}

TEST(ReadUserBits, OneHexDigitWithOrWithoutItsPrefix) {
    const struct {
        const char* text;
        int value;  // -1: refused
    } cases[] = {
        {"0", 0},     {"9", 9},   {"a", 0xA}, {"F", 0xF}, {"0xF", 0xF}, {"0X3", 3}, {"05", 5},
        {"00F", 0xF}, {"1F", -1}, {"10", -1}, {"zz", -1}, {"G", -1},    {"", -1},   {"0x", -1},
        {"0x1F", -1}, {" 5", -1}, {"5 ", -1}, {"-1", -1}, {"+5", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::uint8_t> bits = readUserBits(c.text);
        if (c.value < 0) {
            EXPECT_FALSE(bits.has_value()) << int(*bits);
        } else {
            ASSERT_TRUE(bits.has_value());
            EXPECT_EQ(*bits, c.value);
        }
    }
}

// The dialog refuses a time code off the line mode's clock and a user box that is not one hex
// digit, each with its warning, and stores nothing; the values beside them go through.
TEST_F(VitcTest, ApplyRefusesTimeCodesOffTheClockAndUserBytesOfMoreThanOneDigit) {
    const std::string offClock625 =
        "Invalid time code: Warning : Incorrect default time code.\nHours run from 0 to 23, "
        "minutes and seconds from 0 to 59\nand frames from 0 to 24 in 625 line mode.";
    const std::string offClock525 =
        "Invalid time code: Warning : Incorrect default time code.\nHours run from 0 to 23, "
        "minutes and seconds from 0 to 59\nand frames from 0 to 29 in 525 line mode.";
    const auto badUser = [](int number) {
        return "Invalid user data: Warning : Incorrect user data.\nUser Data " +
               std::to_string(number) + " must be one hex digit, 0 to F (0x0 to 0xF).";
    };
    const struct {
        int line625;
        const char* timeCode;
        int userNumber;
        const char* user;
        std::string message;  // empty: stored
    } cases[] = {
        {1, "23:59:59:24", 3, "0xA", ""},
        {0, "23:59:59:29", 3, "0xA", ""},
        {1, "23:59:59:25", 3, "0xA", offClock625},
        {0, "23:59:59:30", 3, "0xA", offClock525},
        {1, "99:99:99:99", 3, "0xA", offClock625},
        {1, "24:0:0:0", 3, "0xA", offClock625},
        {1, "0:60:0:0", 3, "0xA", offClock625},
        {1, "0:0:60:0", 3, "0xA", offClock625},
        {1, "1:2:3", 3, "0xA", kBadTimeCode},
        {1, "1:0:0:0", 3, "zz", badUser(3)},
        {1, "1:0:0:0", 8, "1F", badUser(8)},
        {1, "1:0:0:0", 1, "", badUser(1)},
        {1, "1:0:0:0", 5, "G", badUser(5)},
        // The time code is checked before the user boxes.
        {1, "25:0:0:0", 2, "zz", offClock625},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.timeCode) + " user " + c.user);
        session.params.encoder.line625 = c.line625;
        const Parameters before = session.params;
        const std::size_t seen = host.messages().size();
        open(DataSource::LAN2);
        click(res::kFrameDropId);
        host.type(*editor, res::kTimeCodeId, c.timeCode);
        host.type(*editor, res::userDataId(c.userNumber), c.user);
        click(res::kApplyId);
        if (c.message.empty()) {
            ASSERT_TRUE(editor->ended());
            EXPECT_EQ(host.messages().size(), seen);
            EXPECT_EQ(vitc().default_tcode, c.timeCode);
            EXPECT_EQ(vitc().user3, 0xA);
        } else {
            EXPECT_FALSE(editor->ended());
            ASSERT_EQ(shown().size(), seen + 1);
            EXPECT_EQ(shown().back(), c.message);
            EXPECT_TRUE(session.params == before);
            editor->end(0);
        }
        session.params = before;
    }
    EXPECT_TRUE(events.empty());
}

// Without a source the operator is asked first; a "No" changes nothing, a "Yes" disables VITC,
// frees the source it had and keeps the lines as chosen.
TEST_F(VitcTest, NoSourceDisablesVitc) {
    const Parameters before = session.params;
    open(DataSource::LAN2);
    click(sourceButtonId(DataSource::None));
    chooseEntry(res::kVitcLine1Id, "12 - 325");
    host.type(*editor, res::kTimeCodeId, "bad");
    host.queueAnswer(MessageAnswer::No);
    click(res::kApplyId);
    EXPECT_FALSE(editor->ended());
    EXPECT_EQ(shown(), std::vector<std::string>{kNoSource});
    EXPECT_TRUE(session.params == before);

    // The time code is checked after the question.
    host.queueAnswer(MessageAnswer::Yes);
    click(res::kApplyId);
    EXPECT_EQ(shown(), (std::vector<std::string>{kNoSource, kNoSource, kBadTimeCode}));
    EXPECT_TRUE(session.params == before);

    host.type(*editor, res::kTimeCodeId, "1:0:0:0");
    host.queueAnswer(MessageAnswer::Yes);
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(vitc().vitc_enabled, 0u);
    EXPECT_EQ(vitc().line1, 7);
    EXPECT_EQ(vitc().line2, 5);
    EXPECT_EQ(record(DataSource::LAN2).streamType, 0u);
}

// A LAN encoder offers its free LAN ports and the one the dialog opened on, but not a port that
// carries another stream nor the caption output port. Moving the control frees the old source.
TEST_F(VitcTest, LanSourcesFollowTheStreamEditorsRules) {
    record(DataSource::LAN3).streamType = 0x0001;
    moduleRecord(ModuleKind::CAP).outPort = "8";  // LAN4
    open(DataSource::LAN2);
    for (const int refused : {DataSource::LAN3, DataSource::LAN4}) {
        click(sourceButtonId(refused));
        EXPECT_TRUE(form().checked(sourceButtonId(DataSource::LAN2))) << refused;
        EXPECT_FALSE(form().checked(sourceButtonId(refused)));
    }
    click(sourceButtonId(DataSource::None));
    click(sourceButtonId(DataSource::LAN2));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::LAN2)));
    click(sourceButtonId(DataSource::LAN5));
    EXPECT_FALSE(form().checked(sourceButtonId(DataSource::LAN2)));
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(record(DataSource::LAN2).streamType, 0u);
    EXPECT_EQ(record(DataSource::LAN5).streamType, kVitc);
    EXPECT_EQ(record(DataSource::LAN3).streamType, 0x0001u);
    EXPECT_EQ(vitc().vitc_enabled, 1u);
}

// A serial encoder's ports enable "Configure", which sets up the port for the VITC module; "no
// source" disables it. A serial template on a LAN encoder refuses the serial ports.
TEST_F(VitcTest, SerialSourcesAndConfigure) {
    setEncoderType(0);
    record(DataSource::LAN2).streamType = 0;
    record(DataSource::PORTC).streamType = kVitc;
    record(DataSource::PORTB).streamType = 0x0010;
    open(DataSource::PORTC);
    EXPECT_EQ(form().title(), "VITC Stream Configuration");
    EXPECT_TRUE(form().enabled(res::kConfigurePortId));
    click(sourceButtonId(DataSource::PORTB));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::PORTC)));
    click(sourceButtonId(DataSource::None));
    EXPECT_FALSE(form().enabled(res::kConfigurePortId));
    click(sourceButtonId(DataSource::MODEM));
    EXPECT_TRUE(form().enabled(res::kConfigurePortId));
    record(DataSource::MODEM).baud = "9600";
    runScript(
        "click \"Configure\"\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "choose @baud \"19200\"\n"
        "click \"Apply\"\n"
        "expect dialog \"VITC Stream Configuration\"\n");
    EXPECT_EQ(record(DataSource::MODEM).baud, "19200");
    click(res::kApplyId);
    ASSERT_TRUE(editor->ended());
    EXPECT_EQ(record(DataSource::PORTC).streamType, 0u);
    EXPECT_EQ(record(DataSource::MODEM).streamType, kVitc);

    // The dialog follows the encoder type the KVX block reported, not the edited one.
    session.params.programEncType = 1;
    session.params.encoder.encType = 0;
    open(DataSource::MODEM);
    EXPECT_EQ(form().title(), "VITC Stream Parameters");
    editor->end(0);
    session.params.programEncType = 0;
    session.params.encoder.encType = 1;
    open(DataSource::None);
    click(sourceButtonId(DataSource::PORTA));
    EXPECT_TRUE(form().checked(sourceButtonId(DataSource::PORTA)));
}

TEST_F(VitcTest, CancelAndTheCloseBoxChangeNothing) {
    const Parameters before = session.params;
    for (const bool closeBox : {false, true}) {
        open(DataSource::LAN2);
        click(sourceButtonId(DataSource::LAN6));
        chooseEntry(res::kVitcLine1Id, "None");
        host.type(*editor, res::userDataId(1), "7");
        if (closeBox) {
            host.close(*editor);
        } else {
            click(res::kCancelId);
        }
        EXPECT_TRUE(editor->ended());
        EXPECT_TRUE(session.params == before);
        session.editors.currentSource = DataSource::LAN2;
    }
}

// "General  Module Configuration" runs "General VITC Waveform Parameters" inside its own Setup
// bracket and comes back to the stream dialog.
TEST_F(VitcTest, GeneralModuleConfigurationBracketsTheWaveformEditor) {
    open(DataSource::LAN2);
    mark();
    runScript(
        "click \"General  Module Configuration\"\n"
        "expect dialog \"General VITC Waveform Parameters\"\n"
        "click \"Exit\"\n"
        "expect dialog \"VITC Stream Parameters\"\n");
    EXPECT_EQ(sentText(), "Setup\r\nVITC\r\nEndVITC\r\nEndSetup\r\n");
    EXPECT_EQ(elapsed(), 500u);
    EXPECT_FALSE(editor->ended());
}

}  // namespace
}  // namespace kvx
