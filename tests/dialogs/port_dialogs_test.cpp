// The LAN Card Configuration and Serial Port Configuration dialogs on the headless host: what
// they show of the records, the checks of "OK" with their messages in order, and what they
// store (or leave alone) on "OK", "Apply", "Cancel" and the close box.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/lan_card.h"
#include "dialogs/serial_port.h"
#include "platform/clock.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;
using Lines = std::vector<std::string>;

// The caller value that, with DataSource::MODEM, makes the serial dialog restrict its lists;
// RestrictedListsForTheCaptionModem expects 0x11, which also holds this bit, to leave the lists
// full.
constexpr std::uint32_t kCaptionBit = 0x10;

// A message box as a test expects it.
struct Box {
    std::string caption;
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;
    // These defaults fit every error box below; only kReserved overrides both, to ask Yes/No with
    // a warning icon.
    MessageIcon icon = MessageIcon::Error;

    // The defaulted comparison lets EXPECT_EQ compare whole vectors of boxes field by field, so a
    // wrong caption, text, button set or icon each fails.
    bool operator==(const Box&) const = default;
};

// gtest uses this to print a Box when an expectation fails; only caption and text are printed, so
// two boxes that differ only in buttons or icon print alike.
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << '"' << box.caption << "\": \"" << box.text << '"';
}

// Every message box `host` has shown, in order.
std::vector<Box> boxes(const ui::HeadlessHost& host) {
    // Builds Box values from the host's messages so tests compare them with the constants below
    // without depending on the host's own message type.
    std::vector<Box> shown;
    for (const auto& message : host.messages()) {
        shown.push_back({message.caption, message.text, message.buttons, message.icon});
    }
    return shown;
}

// Captions and texts are compared exactly, including the blank before the colon and the "\n"
// breaks, so any change to the dialog's wording must be made here too.
const Box kDuplicate{"Error duplicate port numbers",
                     "At least two ports have the same port number."};
const Box kConfigurationPort{
    "Error reserved encoder port number",
    "The port number 1080 is used for encoder configuration.\nPlease select another value"};
const Box kFeedbackPort{
    "Error reserved encoder port number",
    "The port number 1090 is used for encoder feedback.\nPlease select another value"};
const Box kRange{"Invalid port number",
                 "At least one port has a value outside the valid range 1-65534."};
// This is the only question among the boxes; a test that expects it queues the answer on the host
// before clicking "OK".
const Box kReserved{"Reserved port number",
                    "Warning : Port in reserved range 1-1024. \nDo you wish to continue?",
                    MessageButtons::YesNo, MessageIcon::Warning};
const Box kIpRange{"Error IP out of range",
                   "At least one part of the IP number is outside the range 0-255."};
const Box kNetmaskRange{"Error netmask out of range",
                        "At least one part of the netmask is outside the range 0-255."};

class PortDialogTest : public ::testing::Test {
  protected:
    // Each test starts from known records: IP address and netmask as four dot-separated
    // three-digit parts, DHCP off, LAN ports 2001 to 2008, and modem settings that differ from
    // what the restricted caption modem forces.
    PortDialogTest() {
        params.encoder.ipnum = "192.168.001.020";
        params.encoder.netmask = "255.255.255.000";
        params.encoder.dhcp = "OFF";
        // LAN1 gets 2001 and LAN8 gets 2008: eight distinct ports outside 1-1024 and not 1080 or
        // 1090, so fields a test leaves alone pass every port check.
        for (int lan = 1; lan <= 8; ++lan) {
            streamSettingsFor(params, lan).LANport = static_cast<std::uint32_t>(2000 + lan);
        }
        StreamSettings& modem = streamSettingsFor(params, DataSource::MODEM);
        modem.baud = "9600";
        modem.parity = "Even";
        modem.stopBits = 2;
        modem.wordSize = 7;
        // SelectionFromTheRecord shows -1 selecting "Hardware" in the flow-control list.
        modem.flowCntrl = -1;
    }

    // Declared before host because members are built in declaration order and the host is given
    // both the clock and the stream.
    ManualClock clock{1000};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    // Declared after host and filled in the constructor body, which runs before any derived member
    // is built.
    Parameters params;
};

// ---------------------------------------------------------------------------------------------
// LAN Card Configuration

class LanCardTest : public PortDialogTest {
  protected:
    // Copies the records before showing the dialog, so a test can later check that a refused or
    // cancelled dialog left them as they were at opening.
    void open() {
        opened = params;
        host.showModeless(dialog);
    }
    // Field ids run lanPort1 to lanPort8, so LAN n takes array element n-1.
    void typePorts(const std::array<std::string, 8>& ports) {
        for (int lan = 1; lan <= 8; ++lan) {
            host.type(dialog, "lanPort" + std::to_string(lan), ports[lan - 1]);
        }
    }
    // The stem "ip" or "mask" gives the field ids ip1 to ip4 or mask1 to mask4.
    void typeAddress(const std::string& stem, const std::array<std::string, 4>& parts) {
        for (int part = 1; part <= 4; ++part) {
            host.type(dialog, stem + std::to_string(part), parts[part - 1]);
        }
    }
    // Reads the port back from params, the records the dialog stores into.
    std::uint32_t storedPort(int lan) const { return streamSettingsFor(params, lan).LANport; }

    // Built after the base constructor body has filled params, so the dialog sees the fixture's
    // records; it is shown only by open().
    LanCardDialog dialog{params};
    // Left as a default Parameters unless open() is called.
    Parameters opened;  // the records when the dialog opened
};

TEST_F(LanCardTest, OpeningShowsTheRecords) {
    params.encoder.netmask = "255.255.0";  // three parts: the fourth field stays empty
    open();
    const ui::Form& form = dialog.form();
    // The parts appear as stored, leading zeros included ("001"), not as reformatted numbers.
    EXPECT_EQ((Lines{form.text("ip1"), form.text("ip2"), form.text("ip3"), form.text("ip4")}),
              (Lines{"192", "168", "001", "020"}));
    EXPECT_EQ(
        (Lines{form.text("mask1"), form.text("mask2"), form.text("mask3"), form.text("mask4")}),
        (Lines{"255", "255", "0", ""}));
    for (int lan = 1; lan <= 8; ++lan) {
        EXPECT_EQ(form.text("lanPort" + std::to_string(lan)), std::to_string(2000 + lan));
    }
    // The fixture's "OFF" selects the off button and only it.
    EXPECT_TRUE(form.checked("dhcpOff"));
    EXPECT_FALSE(form.checked("dhcpOn"));
    // Opening the dialog shows no message box.
    EXPECT_TRUE(host.messages().empty());
}

TEST_F(LanCardTest, DhcpIsOnWhenItsTextContainsOn) {
    struct Case {
        std::string dhcp;
        bool on;
    };
    // The match is case-sensitive and looks for "ON" anywhere: "xONx" counts, while "on", "OFF"
    // and the empty text do not.
    for (const Case& c : std::vector<Case>{
             {"ON", true}, {"xONx", true}, {"OFF", false}, {"on", false}, {"", false}}) {
        SCOPED_TRACE(c.dhcp);
        // A default Parameters per case, so only the DHCP text varies.
        Parameters caseParams;
        caseParams.encoder.dhcp = c.dhcp;
        LanCardDialog caseDialog(caseParams);
        host.showModeless(caseDialog);
        EXPECT_EQ(caseDialog.form().checked("dhcpOn"), c.on);
        EXPECT_EQ(caseDialog.form().checked("dhcpOff"), !c.on);
    }
}

// The port checks in their order: the first that applies is shown, and nothing is stored unless
// all pass (and the reserved-range question is answered Yes).
TEST_F(LanCardTest, PortChecksInOrder) {
    // answer is queued only for cases that reach the reserved-range question; stored means the
    // dialog ended and the typed ports were written.
    struct Case {
        std::string what;
        std::array<std::string, 8> ports;
        std::optional<MessageAnswer> answer;
        std::vector<Box> shown;
        bool stored;
    };
    const std::array<std::string, 8> good = {"3001", "3002", "3003", "3004",
                                             "3005", "3006", "3007", "3008"};
    // Starts from the good ports 3001 to 3008 and replaces the 1-based LAN fields given, so each
    // case differs from a passing set only where it says.
    const auto with = [&](std::vector<std::pair<int, std::string>> changes) {
        std::array<std::string, 8> ports = good;
        for (const auto& [lan, text] : changes) {
            ports[static_cast<std::size_t>(lan - 1)] = text;
        }
        return ports;
    };
    // Checks run by kind, not by field order: 1090 in LAN1 with 1080 in LAN8 still shows the 1080
    // message, and 1024 with 99999 shows the range error before any question. Empty fields count
    // as zero, so eight empty fields are a duplicate, while two fields of the same letters are not
    // one.
    const std::vector<Case> cases = {
        {"eight empty fields are eight zeros",
         with({{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}}),
         std::nullopt,
         {kDuplicate},
         false},
        {"1080 twice is a duplicate first",
         with({{2, "1080"}, {7, "1080"}}),
         std::nullopt,
         {kDuplicate},
         false},
        {"1080", with({{3, "1080"}}), std::nullopt, {kConfigurationPort}, false},
        {"1080 before 1090",
         with({{1, "1090"}, {8, "1080"}}),
         std::nullopt,
         {kConfigurationPort},
         false},
        {"1090", with({{4, "1090"}}), std::nullopt, {kFeedbackPort}, false},
        {"1090 before the range",
         with({{1, "0"}, {2, "1090"}}),
         std::nullopt,
         {kFeedbackPort},
         false},
        {"0", with({{5, "0"}}), std::nullopt, {kRange}, false},
        {"65535", with({{6, "65535"}}), std::nullopt, {kRange}, false},
        {"the range before the question",
         with({{1, "1024"}, {2, "99999"}}),
         std::nullopt,
         {kRange},
         false},
        {"65534 passes", with({{8, "65534"}}), std::nullopt, {}, true},
        {"1025 does not ask", with({{1, "1025"}}), std::nullopt, {}, true},
        {"1024 asks, No keeps the dialog open",
         with({{1, "1024"}}),
         MessageAnswer::No,
         {kReserved},
         false},
        {"1024 asks, Yes stores", with({{1, "1024"}}), MessageAnswer::Yes, {kReserved}, true},
        {"1 asks once for two ports",
         with({{1, "1"}, {2, "2"}}),
         MessageAnswer::Yes,
         {kReserved},
         true},
        // A field is a number only when it holds digits; blanks around them do not count.
        {"letters after digits", with({{2, "12a"}}), std::nullopt, {kRange}, false},
        {"a sign", with({{3, "-5"}}), std::nullopt, {kRange}, false},
        {"a plus sign", with({{3, "+5000"}}), std::nullopt, {kRange}, false},
        {"two fields of letters are no duplicate",
         with({{1, "abc"}, {2, "abc"}}),
         std::nullopt,
         {kRange},
         false},
        {"blanks around digits", with({{4, " 4000 "}}), std::nullopt, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own copy of the records, a fresh host so earlier boxes do not pile up
        // in boxes(), and its own dialog.
        Parameters caseParams = params;
        const Parameters before = caseParams;
        ui::HeadlessHost caseHost(clock, out);
        LanCardDialog caseDialog(caseParams);
        caseHost.showModeless(caseDialog);
        for (int lan = 1; lan <= 8; ++lan) {
            caseHost.type(caseDialog, "lanPort" + std::to_string(lan), c.ports[lan - 1]);
        }
        if (c.answer) {
            caseHost.queueAnswer(*c.answer);
        }
        caseHost.click(caseDialog, "ok");

        EXPECT_EQ(boxes(caseHost), c.shown);
        // In these cases the dialog ends exactly when the ports are stored; a refusal or a No
        // keeps it open.
        EXPECT_EQ(caseDialog.ended(), c.stored);
        if (c.stored) {
            EXPECT_EQ(caseDialog.result(), LanCardDialog::kStored);
            for (int lan = 1; lan <= 8; ++lan) {
                // std::stoul skips leading blanks and stops at the first non-digit, so " 4000 " is
                // expected to be stored as 4000; only stored cases reach here, and all of their
                // fields hold digits.
                EXPECT_EQ(streamSettingsFor(caseParams, lan).LANport,
                          static_cast<std::uint32_t>(std::stoul(c.ports[lan - 1])))
                    << "LAN" << lan;
            }
        } else {
            // A refusal leaves the whole Parameters unchanged, not just the port fields.
            EXPECT_EQ(caseParams, before);
        }
    }
}

// Each part becomes three characters (blanks are zeros); a part that is not a number from 0 to
// 255 is refused with the message of its kind.
TEST_F(LanCardTest, AddressParts) {
    struct Case {
        std::string part;
        std::optional<std::string> stored;  // nothing: refused
    };
    // Blanks turn into zeros where they stand and the part is then filled out to three characters:
    // " 7" gives "007" but "7 " gives "070"; 256, letters and a sign are refused.
    const std::vector<Case> cases = {
        {"7", "007"},          {" 7", "007"},        {"7 ", "070"},        {"42", "042"},
        {"255", "255"},        {"", "00"},           {"   ", "000"},       {"256", std::nullopt},
        {"300", std::nullopt}, {"ab", std::nullopt}, {"1a", std::nullopt}, {"-1", std::nullopt},
    };
    // Each case runs twice, once in the second IP field and once in the second netmask field, with
    // the other three parts left as the fixture set them.
    for (const bool netmask : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((netmask ? "netmask part \"" : "IP part \"") + c.part + "\"");
            Parameters caseParams = params;
            const Parameters before = caseParams;
            ui::HeadlessHost caseHost(clock, out);
            LanCardDialog caseDialog(caseParams);
            caseHost.showModeless(caseDialog);
            caseHost.type(caseDialog, netmask ? "mask2" : "ip2", c.part);
            caseHost.click(caseDialog, "ok");

            if (c.stored) {
                EXPECT_TRUE(caseHost.messages().empty());
                EXPECT_EQ(caseDialog.result(), LanCardDialog::kStored);
                EXPECT_EQ(
                    netmask ? caseParams.encoder.netmask : caseParams.encoder.ipnum,
                    (netmask ? "255." : "192.") + *c.stored + (netmask ? ".255.000" : ".001.020"));
            } else {
                // The message depends on which kind of field was refused, and the dialog stays
                // open.
                EXPECT_EQ(boxes(caseHost), std::vector<Box>{netmask ? kNetmaskRange : kIpRange});
                EXPECT_FALSE(caseDialog.ended());
                EXPECT_EQ(caseParams, before);
            }
        }
    }
}

// A single "OK" is expected to store ports, IP address, netmask and DHCP together.
TEST_F(LanCardTest, OkStoresEverythingTogether) {
    open();
    typePorts({"4001", "4002", "4003", "4004", "4005", "4006", "4007", "4008"});
    typeAddress("ip", {"10", "1", "1", "2"});
    typeAddress("mask", {"255", "255", "0", "0"});
    host.click(dialog, "dhcpOn");
    host.click(dialog, "ok");

    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(dialog.result(), LanCardDialog::kStored);
    for (int lan = 1; lan <= 8; ++lan) {
        EXPECT_EQ(storedPort(lan), static_cast<std::uint32_t>(4000 + lan));
    }
    EXPECT_EQ(params.encoder.ipnum, "010.001.001.002");
    EXPECT_EQ(params.encoder.netmask, "255.255.000.000");
    // Choosing the on button stores the text "ON".
    EXPECT_EQ(params.encoder.dhcp, "ON");
}

TEST_F(LanCardTest, DhcpOffStored) {
    params.encoder.dhcp = "ON";
    open();
    host.click(dialog, "dhcpOff");
    host.click(dialog, "ok");
    // The off button stores "OFF" over the earlier "ON".
    EXPECT_EQ(params.encoder.dhcp, "OFF");
}

// A netmask refused after a good IP address: the IP address is not stored either.
TEST_F(LanCardTest, NetmaskFailureLeavesTheIpAddress) {
    open();
    typeAddress("ip", {"10", "1", "1", "2"});
    // The second netmask part, 999, fails while all four IP parts would pass.
    typeAddress("mask", {"255", "999", "0", "0"});
    host.click(dialog, "ok");
    EXPECT_EQ(boxes(host), std::vector<Box>{kNetmaskRange});
    // The records equal their state at opening, so the IP address that passed its check was not
    // stored before the netmask was refused.
    EXPECT_EQ(params, opened);
}

// After a refused check, "Cancel" or the close box leave the records as they were when the
// dialog opened.
TEST_F(LanCardTest, CancelOrCloseAfterAFailedCheckChangesNothing) {
    // Runs once with "Cancel" and once with the close box, each on fresh records, host and dialog.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        Parameters caseParams = params;
        const Parameters before = caseParams;
        ui::HeadlessHost caseHost(clock, out);
        LanCardDialog caseDialog(caseParams);
        caseHost.showModeless(caseDialog);
        caseHost.type(caseDialog, "lanPort1", "5000");
        caseHost.type(caseDialog, "lanPort2", "5000");
        caseHost.type(caseDialog, "ip1", "10");
        caseHost.click(caseDialog, "dhcpOn");
        // LAN1 and LAN2 both hold 5000, so this "OK" is refused as a duplicate.
        caseHost.click(caseDialog, "ok");  // duplicate
        caseHost.type(caseDialog, "lanPort2", "5001");
        // With the ports now distinct, a netmask part of 300 refuses the second "OK".
        caseHost.type(caseDialog, "mask4", "300");
        caseHost.click(caseDialog, "ok");  // netmask
        // One box per refused "OK".
        EXPECT_EQ(caseHost.messages().size(), 2u);
        if (closeBox) {
            caseHost.close(caseDialog);
        } else {
            caseHost.click(caseDialog, "cancel");
        }
        EXPECT_TRUE(caseDialog.ended());
        EXPECT_EQ(caseDialog.result(), LanCardDialog::kCancelled);
        // Nothing typed or clicked before dismissal reached the records, including the IP part and
        // the DHCP choice.
        EXPECT_EQ(caseParams, before);
    }
}

// ---------------------------------------------------------------------------------------------
// Serial Port Configuration

class SerialPortTest : public PortDialogTest {
  protected:
    // Returns the entries of the list with this id, in the order the dialog shows them.
    Lines items(const ui::Dialog& dialog, const std::string& id) const {
        return dialog.form().items(id);
    }
};

// Index 0 is "115200" and index 6 is "1200"; the choose() calls below select by these positions.
const Lines kAllBauds = {"115200", "57600", "38400", "19200", "9600", "2400", "1200"};
// Index 0 is Software, 1 Hardware, 2 None.
const Lines kAllFlows = {"Software", "Hardware", "None"};

// Only the caption editor's modem input is restricted, and its restricted values are stored at
// opening, even when the dialog is cancelled.
TEST_F(SerialPortTest, RestrictedListsForTheCaptionModem) {
    struct Case {
        int source;
        std::uint32_t caller;
        bool restricted;
    };
    // Only the exact caller value with the modem source is restricted: a different caller, one
    // with an extra bit, or another source keeps the full lists.
    for (const Case& c : std::vector<Case>{{DataSource::MODEM, kCaptionBit, true},
                                           {DataSource::MODEM, 0x01, false},
                                           {DataSource::MODEM, 0x11, false},
                                           {DataSource::PORTA, kCaptionBit, false}}) {
        SCOPED_TRACE("source " + std::to_string(c.source) + ", caller " + std::to_string(c.caller));
        Parameters caseParams = params;
        StreamSettings& record = streamSettingsFor(caseParams, c.source);
        // Values the restricted dialog does not offer, so its forcing of the record can be seen.
        record.parity = "Even";
        record.stopBits = 2;
        record.wordSize = 7;
        const StreamSettings before = record;
        SerialPortConfigurationDialog dialog(caseParams, c.source, c.caller);
        host.showModeless(dialog);

        // Baud and flow-control lists stay full in every case.
        EXPECT_EQ(items(dialog, "baud"), kAllBauds);
        EXPECT_EQ(items(dialog, "flowControl"), kAllFlows);
        if (c.restricted) {
            EXPECT_EQ(items(dialog, "parity"), Lines{"None"});
            EXPECT_EQ(items(dialog, "stopBits"), Lines{"1 stop bit"});
            EXPECT_EQ(items(dialog, "dataBits"), Lines{"8 data bits"});
            EXPECT_EQ(dialog.form().selectedText("parity"), "None");
            EXPECT_EQ(dialog.form().selectedText("stopBits"), "1 stop bit");
            EXPECT_EQ(dialog.form().selectedText("dataBits"), "8 data bits");
        } else {
            // The list order is fixed: the fixture's "Even", 2 and 7 come first because they are
            // the lists' first entries, not because the record holds them.
            EXPECT_EQ(items(dialog, "parity"), (Lines{"Even", "Odd", "None"}));
            EXPECT_EQ(items(dialog, "stopBits"), (Lines{"2 stop bits", "1 stop bit"}));
            EXPECT_EQ(items(dialog, "dataBits"), (Lines{"7 data bits", "8 data bits"}));
        }
        // Cancel after opening: the restricted case still expects the forced values in the record,
        // while the others expect the record untouched.
        host.click(dialog, "cancel");
        EXPECT_EQ(dialog.result(), SerialPortConfigurationDialog::kCancelled);
        if (c.restricted) {
            EXPECT_EQ(record.parity, "None");
            EXPECT_EQ(record.stopBits, 1);
            EXPECT_EQ(record.wordSize, 8);
        } else {
            EXPECT_EQ(record, before);
        }
    }
}

// Each list selects the entry the record's value stands for, or none.
TEST_F(SerialPortTest, SelectionFromTheRecord) {
    struct Case {
        std::string list;
        StreamSettings record;
        std::string selected;  // "" for no selection
    };
    // Each helper builds a default record with only one field set, so a case tests that field
    // alone.
    const auto baud = [](const char* text) {
        StreamSettings record;
        record.baud = text;
        return record;
    };
    const auto parity = [](const char* text) {
        StreamSettings record;
        record.parity = text;
        return record;
    };
    const auto stop = [](std::int16_t value) {
        StreamSettings record;
        record.stopBits = value;
        return record;
    };
    const auto data = [](std::int16_t value) {
        StreamSettings record;
        record.wordSize = value;
        return record;
    };
    const auto flow = [](std::int16_t value) {
        StreamSettings record;
        record.flowCntrl = value;
        return record;
    };
    // Baud picks the first entry beginning with the text, so "1" finds "115200" before "1200" and
    // "" finds the first entry. For parity N, E and O are checked in that order and the last found
    // wins: "NONE" holds all three and selects "Odd", while lower case matches nothing.
    const std::vector<Case> cases = {
        // The first entry that begins with the text.
        {"baud", baud("9600"), "9600"},
        {"baud", baud("96"), "9600"},
        {"baud", baud("1"), "115200"},
        {"baud", baud("12"), "1200"},
        {"baud", baud(""), "115200"},
        {"baud", baud("4800"), ""},
        {"baud", baud("9600 "), ""},
        // The capital letters N, then E, then O, the last that applies winning.
        {"parity", parity("None"), "None"},
        {"parity", parity("Even"), "Even"},
        {"parity", parity("Odd"), "Odd"},
        {"parity", parity("EVEN"), "Even"},
        {"parity", parity("NONE"), "Odd"},
        {"parity", parity("N"), "None"},
        {"parity", parity("none"), ""},
        {"parity", parity("mark"), ""},
        {"stopBits", stop(1), "1 stop bit"},
        {"stopBits", stop(2), "2 stop bits"},
        {"stopBits", stop(0), ""},
        {"dataBits", data(7), "7 data bits"},
        {"dataBits", data(8), "8 data bits"},
        {"dataBits", data(5), ""},
        {"flowControl", flow(0), "None"},
        {"flowControl", flow(1), "Software"},
        {"flowControl", flow(-1), "Hardware"},
        {"flowControl", flow(2), ""},
    };
    for (const Case& c : cases) {
        Parameters caseParams;
        streamSettingsFor(caseParams, DataSource::PORTB) = c.record;
        // Caller 0x01 with PORTB is not restricted, so all entries are offered.
        SerialPortConfigurationDialog dialog(caseParams, DataSource::PORTB, 0x01);
        host.showModeless(dialog);
        // On failure all record fields are printed, since each case sets only one.
        EXPECT_EQ(dialog.form().selectedText(c.list), c.selected)
            << c.list << " of \"" << c.record.baud.view() << c.record.parity.view() << "\" "
            << c.record.stopBits << '/' << c.record.wordSize << '/' << c.record.flowCntrl;
    }
}

TEST_F(SerialPortTest, ApplyStoresTheChoices) {
    StreamSettings& record = streamSettingsFor(params, DataSource::PORTC);
    record.baud = "1200";
    record.parity = "None";
    record.stopBits = 1;
    record.wordSize = 8;
    record.flowCntrl = 0;
    SerialPortConfigurationDialog dialog(params, DataSource::PORTC, 0x01);
    host.showModeless(dialog);
    // By position: baud 0 is "115200", parity 1 is "Odd", stop bits 0 is "2 stop bits", data bits
    // 0 is "7 data bits", flow 1 is "Hardware".
    host.choose(dialog, "baud", 0);
    host.choose(dialog, "parity", 1);
    host.choose(dialog, "stopBits", 0);
    host.choose(dialog, "dataBits", 0);
    host.choose(dialog, "flowControl", 1);
    host.click(dialog, "apply");

    // "Apply" stores the choices and ends the dialog with kStored.
    EXPECT_EQ(dialog.result(), SerialPortConfigurationDialog::kStored);
    EXPECT_EQ(record.baud, "115200");
    EXPECT_EQ(record.parity, "Odd");
    EXPECT_EQ(record.stopBits, 2);
    EXPECT_EQ(record.wordSize, 7);
    // "Hardware" is stored as -1.
    EXPECT_EQ(record.flowCntrl, -1);
}

TEST_F(SerialPortTest, ApplyStoresEachFlowControl) {
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(kAllFlows[static_cast<std::size_t>(entry)]);
        // Each pass opens a new dialog on the same records, so each "Apply" overwrites flowCntrl.
        SerialPortConfigurationDialog dialog(params, DataSource::PORTA, 0x01);
        host.showModeless(dialog);
        host.choose(dialog, "flowControl", entry);
        host.click(dialog, "apply");
        // Software, Hardware and None are stored as 1, -1 and 0.
        const std::array<std::int16_t, 3> expected = {1, -1, 0};
        EXPECT_EQ(streamSettingsFor(params, DataSource::PORTA).flowCntrl,
                  expected[static_cast<std::size_t>(entry)]);
    }
}

// A list without a choice leaves its field as it was; flow control is then stored as 1.
TEST_F(SerialPortTest, ListsWithoutAChoiceLeaveTheirFields) {
    // Every value here matches no list entry, so no list has a selection.
    StreamSettings& record = streamSettingsFor(params, DataSource::PORTA);
    record.baud = "4800";
    record.parity = "mark";
    record.stopBits = 3;
    record.wordSize = 5;
    record.flowCntrl = 2;
    SerialPortConfigurationDialog dialog(params, DataSource::PORTA, 0x01);
    host.showModeless(dialog);
    for (const char* list : {"baud", "parity", "stopBits", "dataBits", "flowControl"}) {
        EXPECT_EQ(dialog.form().selection(list), -1) << list;
    }
    host.click(dialog, "apply");

    EXPECT_EQ(dialog.result(), SerialPortConfigurationDialog::kStored);
    EXPECT_EQ(record.baud, "4800");
    EXPECT_EQ(record.parity, "mark");
    EXPECT_EQ(record.stopBits, 3);
    EXPECT_EQ(record.wordSize, 5);
    // Unlike the other fields, flow control is written even without a choice, and gets the same 1
    // as "Software".
    EXPECT_EQ(record.flowCntrl, 1);
}

TEST_F(SerialPortTest, CancelAndCloseStoreNothing) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        const Parameters before = params;
        // Caller 0x01 keeps the modem unrestricted, so opening itself writes nothing either.
        SerialPortConfigurationDialog dialog(params, DataSource::MODEM, 0x01);
        host.showModeless(dialog);
        // "1200" and "Software" both differ from the modem's 9600 and -1, so a stored choice would
        // be seen.
        host.choose(dialog, "baud", 6);
        host.choose(dialog, "flowControl", 0);
        if (closeBox) {
            host.close(dialog);
        } else {
            host.click(dialog, "cancel");
        }
        EXPECT_EQ(dialog.result(), SerialPortConfigurationDialog::kCancelled);
        EXPECT_EQ(params, before);
    }
}

}  // namespace
}  // namespace kvx
