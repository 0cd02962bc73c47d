// The dialog templates as a script and the dialog code see them: every control with its kind,
// label and length limit, unique ids, and the reference labels that scripts use to find them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resources/connection_templates.h"
#include "resources/main_window_template.h"
#include "ui/dialog_template.h"
#include "ui/form.h"

namespace kvx::resources {
namespace {

using ui::ControlKind;
using ui::DialogTemplate;
using ui::Form;
using ui::Node;

struct Expected {
    std::string id;
    ControlKind kind;
    std::string label;  // the caption, or the reference label of an edit or list
    int maxLength = 0;
    int widthChars = 0;
};

bool operator==(const Expected& a, const Expected& b) {
    return a.id == b.id && a.kind == b.kind && a.label == b.label && a.maxLength == b.maxLength &&
           a.widthChars == b.widthChars;
}

void PrintTo(const Expected& e, std::ostream* out) {
    *out << "{" << e.id << ", kind " << static_cast<int>(e.kind) << ", \"" << e.label << "\", max "
         << e.maxLength << ", width " << e.widthChars << "}";
}

// The controls of the form in template order, group boxes left out.
std::vector<Expected> controlsOf(const Form& form) {
    std::vector<Expected> found;
    for (const ui::ControlState& control : form.controls()) {
        if (control.definition.kind != ControlKind::GroupBox) {
            found.push_back({control.definition.id, control.definition.kind, control.label,
                             control.definition.maxLength, control.definition.widthChars});
        }
    }
    return found;
}

// Every id of the template, group boxes included.
std::vector<std::string> idsOf(const DialogTemplate& dialog) {
    std::vector<std::string> ids;
    const std::function<void(const Node&)> walk = [&](const Node& node) {
        if (node.kind == Node::Kind::Control || node.kind == Node::Kind::Group) {
            ids.push_back(node.control.id);
        }
        for (const Node& child : node.children) {
            walk(child);
        }
    };
    walk(dialog.root);
    return ids;
}

// The group boxes of the template as "id: title".
std::vector<std::string> groupsOf(const DialogTemplate& dialog) {
    std::vector<std::string> groups;
    const std::function<void(const Node&)> walk = [&](const Node& node) {
        if (node.kind == Node::Kind::Group) {
            groups.push_back(node.control.id + ": " + node.title);
        }
        for (const Node& child : node.children) {
            walk(child);
        }
    };
    walk(dialog.root);
    return groups;
}

// Resolves a script reference "LABEL" [in "NAME"] [#N] as the script runner does to inspect a
// control: the N-th control in template order whose label is LABEL and that lies inside NAME,
// static labels only when no other control carries LABEL there. Empty when none.
std::string resolve(const Form& form, const std::string& label, const std::string& container,
                    int index = 1) {
    std::vector<const ui::ControlState*> matches;
    for (const ui::ControlState& control : form.controls()) {
        if (control.label == label &&
            (container.empty() || std::find(control.containers.begin(), control.containers.end(),
                                            container) != control.containers.end())) {
            matches.push_back(&control);
        }
    }
    const auto isStatic = [](const ui::ControlState* control) {
        return control->definition.kind == ControlKind::Label ||
               control->definition.kind == ControlKind::GroupBox;
    };
    if (!std::all_of(matches.begin(), matches.end(), isStatic)) {
        std::erase_if(matches, isStatic);
    }
    if (index < 1 || static_cast<std::size_t>(index) > matches.size()) {
        return {};
    }
    return matches[static_cast<std::size_t>(index) - 1]->definition.id;
}

void expectUniqueIds(const DialogTemplate& dialog) {
    std::set<std::string> seen;
    for (const std::string& id : idsOf(dialog)) {
        EXPECT_FALSE(id.empty()) << dialog.id;
        EXPECT_TRUE(seen.insert(id).second) << dialog.id << ": " << id << " twice";
    }
}

TEST(MainWindowTemplate, HasEveryGroupRowAndButton) {
    const DialogTemplate dialog = mainWindowTemplate();
    EXPECT_EQ(dialog.title, "Varlon32 Version 5.9");
    // Return and Escape press nothing in the main window.
    EXPECT_EQ(dialog.defaultButton, std::optional<std::string>(""));
    EXPECT_EQ(dialog.cancelButton, std::optional<std::string>(""));

    std::vector<Expected> expected = {
        // Drawn for the longest texts they can show: the records' widths, "625 Line", and four
        // line numbers of eleven characters at most.
        {"encoderType", ControlKind::ReadOnlyEdit, "Encoder Type", 0, 49},
        {"serialNumberLabel", ControlKind::Label, "Serial Number"},
        {"serialNumber", ControlKind::ReadOnlyEdit, "Serial Number", 0, 19},
        {"firmwareNumber", ControlKind::ReadOnlyEdit, "Firmware Number", 0, 19},
        {"revLabel", ControlKind::Label, "Rev"},
        {"rev", ControlKind::ReadOnlyEdit, "Rev", 0, 1},
        {"lineMode", ControlKind::ReadOnlyEdit, "", 0, 8},
        {"insertBlock", ControlKind::ReadOnlyEdit, "Insert Block", 0, 49},
        {"encoderConfigure", ControlKind::Button, "Configure"},
        {"moduleHeading", ControlKind::Label, "Module"},
        {"sourceHeading", ControlKind::Label, "Data Source"},
    };
    for (int row = 1; row <= 8; ++row) {
        const std::string stream = "stream" + std::to_string(row);
        // As wide as the longest entry of the catalogue, "NABTS Data Broadcast Software".
        expected.push_back({stream + "Module", ControlKind::DropDown, "Module", 0, 29});
        expected.push_back({stream + "Source", ControlKind::ReadOnlyEdit, "Data Source"});
        expected.push_back({stream + "Configure", ControlKind::Button, "Configure"});
    }
    expected.push_back({"factoryReset", ControlKind::Button, "Factory Reset"});
    for (int part = 1; part <= 4; ++part) {
        expected.push_back(
            {"ipAddress" + std::to_string(part), ControlKind::ReadOnlyEdit, "IP Address"});
    }
    for (int part = 1; part <= 4; ++part) {
        expected.push_back(
            {"netmask" + std::to_string(part), ControlKind::ReadOnlyEdit, "Netmask"});
    }
    expected.insert(expected.end(),
                    {
                        {"dhcp", ControlKind::ReadOnlyEdit, "DHCP"},
                        {"lineMap", ControlKind::Button, "Line Map"},
                        {"saveConfiguration", ControlKind::Button, "Save configuration as..."},
                        {"loadConfiguration", ControlKind::Button, "Load configuration..."},
                        {"properties", ControlKind::Button, "Properties"},
                        {"exitSavePermanently", ControlKind::Button, "Exit + Save Permanently"},
                        {"exitSaveTemporarily", ControlKind::Button, "Exit + Save Temporarily"},
                        {"exitLoseChanges", ControlKind::Button, "Exit + Lose Changes"},
                    });

    const Form form(dialog);
    EXPECT_EQ(form.title(), "Varlon32 Version 5.9");
    EXPECT_EQ(controlsOf(form), expected);
    EXPECT_EQ(groupsOf(dialog), (std::vector<std::string>{"idGroup: ID", "encoderGroup: Encoder",
                                                          "streamGroup: Stream Setup",
                                                          "addressGroup: TCP/IP Address"}));
    expectUniqueIds(dialog);
}

TEST(MainWindowTemplate, StreamRowIdsFollowTheRowNumber) {
    EXPECT_EQ(streamControlId(1, "Module"), "stream1Module");
    EXPECT_EQ(streamControlId(8, "Configure"), "stream8Configure");
    const Form form(mainWindowTemplate());
    for (int row = 1; row <= kStreamRows; ++row) {
        for (const char* part : {"Module", "Source", "Configure"}) {
            EXPECT_TRUE(form.has(streamControlId(row, part))) << row << part;
        }
    }
}

// What scripts write to reach the main window's fields.
TEST(MainWindowTemplate, ScriptReferencesFindTheirControls) {
    struct Case {
        std::string label;
        std::string container;
        int index;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"Data Source", "Stream 3", 1, "stream3Source"},
        {"Module", "Stream 1", 1, "stream1Module"},
        {"Configure", "Stream 8", 1, "stream8Configure"},
        {"Configure", "Stream Setup", 2, "stream2Configure"},
        // The first "Configure" of the window is the Encoder group's.
        {"Configure", "", 1, "encoderConfigure"},
        {"Configure", "Encoder", 1, "encoderConfigure"},
        // The column headings give way to the fields under them, as the labels beside fields do.
        {"Module", "Stream Setup", 1, "stream1Module"},
        {"Module", "Stream Setup", 2, "stream2Module"},
        {"Data Source", "Stream Setup", 6, "stream6Source"},
        {"Encoder Type", "ID", 1, "encoderType"},
        {"Serial Number", "", 1, "serialNumber"},
        {"Serial Number", "ID", 2, ""},
        {"Firmware Number", "", 1, "firmwareNumber"},
        {"Rev", "ID", 1, "rev"},
        {"Insert Block", "Encoder", 1, "insertBlock"},
        {"IP Address", "TCP/IP Address", 1, "ipAddress1"},
        {"IP Address", "TCP/IP Address", 4, "ipAddress4"},
        {"Netmask", "", 3, "netmask3"},
        {"DHCP", "TCP/IP Address", 1, "dhcp"},
        {"Factory Reset", "Stream Setup", 1, "factoryReset"},
        {"Exit + Lose Changes", "", 1, "exitLoseChanges"},
        // Not there: a ninth stream, a field outside its group.
        {"Module", "Stream 9", 1, ""},
        {"IP Address", "ID", 1, ""},
        {"IP Address", "", 5, ""},
    };
    const Form form(mainWindowTemplate());
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(form, c.label, c.container, c.index), c.id)
            << "\"" << c.label << "\" in \"" << c.container << "\" #" << c.index;
    }
}

TEST(ConnectionTemplates, HaveTheirLabelsAndLengthLimits) {
    const std::string kComHint =
        "Port number (2 for com2), comN, or a device path such as /dev/ttyUSB0";
    struct Case {
        DialogTemplate dialog;
        std::string title;
        std::vector<Expected> controls;
    };
    const std::vector<Case> cases = {
        {connectionTemplate(),
         "Connection",
         {
             {"methodLabel", ControlKind::Label, "Connection Method"},
             {"lan", ControlKind::Button, "LAN"},
             {"modem", ControlKind::Button, "Modem"},
             {"serialPort", ControlKind::Button, "Serial Port"},
             // Wide enough for "Configuration Aborted - Get old Setup Software".
             {"progress", ControlKind::ListBox, "", 0, 46},
         }},
        {lanAddressTemplate(),
         "LAN Configuration Address",
         {
             {"ip1", ControlKind::Edit, "IP Address", 3},
             {"ip2", ControlKind::Edit, "IP Address", 3},
             {"ip3", ControlKind::Edit, "IP Address", 3},
             {"ip4", ControlKind::Edit, "IP Address", 3},
             {"ok", ControlKind::Button, "OK"},
             {"abort", ControlKind::Button, "Abort "},
         }},
        // The Com field takes a port number, "comN" or a whole device path (as much as the
        // serial session reads of the setting); the devices found are offered beside it.
        {modemConnectionTemplate(),
         "Modem Connection",
         {
             {"com", ControlKind::Edit, "Com", 99},
             {"detectedLabel", ControlKind::Label, "Detected"},
             {"detected", ControlKind::DropDown, "Detected"},
             {"comHint", ControlKind::Label, kComHint},
             {"phone", ControlKind::Edit, "Phone", 50},
             {"ok", ControlKind::Button, "OK"},
             {"abort", ControlKind::Button, "Abort"},
         }},
        {serialConnectionTemplate(),
         "Serial Port Connection",
         {
             {"com", ControlKind::Edit, "Com", 99},
             {"detectedLabel", ControlKind::Label, "Detected"},
             {"detected", ControlKind::DropDown, "Detected"},
             {"comHint", ControlKind::Label, kComHint},
             {"ok", ControlKind::Button, "OK"},
             {"abort", ControlKind::Button, "Abort"},
         }},
    };
    std::set<std::string> templateIds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.dialog.title, c.title);
        EXPECT_TRUE(templateIds.insert(c.dialog.id).second) << c.dialog.id;
        const Form form(c.dialog);
        EXPECT_EQ(controlsOf(form), c.controls);
        EXPECT_TRUE(groupsOf(c.dialog).empty());
        expectUniqueIds(c.dialog);
    }
    EXPECT_FALSE(templateIds.count(mainWindowTemplate().id));
}

// The fields of the small dialogs are found by their row label and their place in it.
TEST(ConnectionTemplates, ScriptReferencesFindTheirFields) {
    const Form lan(lanAddressTemplate());
    for (int part = 1; part <= 4; ++part) {
        EXPECT_EQ(resolve(lan, "IP Address", "IP Address", part), "ip" + std::to_string(part));
    }
    const Form modem(modemConnectionTemplate());
    EXPECT_EQ(resolve(modem, "Phone", "Phone"), "phone");
    EXPECT_EQ(resolve(modem, "Com", ""), "com");
    EXPECT_EQ(resolve(Form(serialConnectionTemplate()), "Com", "Com"), "com");
    EXPECT_EQ(resolve(Form(connectionTemplate()), "Serial Port", ""), "serialPort");
}

}  // namespace
}  // namespace kvx::resources
