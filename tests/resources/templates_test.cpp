// The dialog templates as a script and the dialog code see them: every control with its kind,
// label and length limit, unique ids, and the reference labels that scripts use to find them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
};

bool operator==(const Expected& a, const Expected& b) {
    return a.id == b.id && a.kind == b.kind && a.label == b.label && a.maxLength == b.maxLength;
}

void PrintTo(const Expected& e, std::ostream* out) {
    *out << "{" << e.id << ", kind " << static_cast<int>(e.kind) << ", \"" << e.label << "\", max "
         << e.maxLength << "}";
}

// The controls of the form in template order, group boxes left out.
std::vector<Expected> controlsOf(const Form& form) {
    std::vector<Expected> found;
    for (const ui::ControlState& control : form.controls()) {
        if (control.definition.kind != ControlKind::GroupBox) {
            found.push_back({control.definition.id, control.definition.kind, control.label,
                             control.definition.maxLength});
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

// Resolves a script reference "LABEL" [in "NAME"] [#N] as the script runner does: the N-th
// control in template order whose label is LABEL and that lies inside NAME. Empty when none.
std::string resolve(const Form& form, const std::string& label, const std::string& container,
                    int index = 1) {
    int matches = 0;
    for (const ui::ControlState& control : form.controls()) {
        if (control.label != label) {
            continue;
        }
        if (!container.empty() && std::find(control.containers.begin(), control.containers.end(),
                                            container) == control.containers.end()) {
            continue;
        }
        if (++matches == index) {
            return control.definition.id;
        }
    }
    return {};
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

    std::vector<Expected> expected = {
        {"encoderType", ControlKind::ReadOnlyEdit, "Encoder Type"},
        {"serialNumber", ControlKind::ReadOnlyEdit, "Serial Number"},
        {"firmwareNumber", ControlKind::ReadOnlyEdit, "Firmware Number"},
        {"rev", ControlKind::ReadOnlyEdit, "Rev"},
        {"lineMode", ControlKind::ReadOnlyEdit, ""},
        {"insertBlock", ControlKind::ReadOnlyEdit, "Insert Block"},
        {"encoderConfigure", ControlKind::Button, "Configure"},
        {"moduleHeading", ControlKind::Label, "Module"},
        {"sourceHeading", ControlKind::Label, "Data Source"},
    };
    for (int row = 1; row <= 8; ++row) {
        const std::string stream = "stream" + std::to_string(row);
        expected.push_back({stream + "Module", ControlKind::DropDown, "Module"});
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
        // The column headings come first in their group.
        {"Module", "Stream Setup", 1, "moduleHeading"},
        {"Module", "Stream Setup", 2, "stream1Module"},
        {"Data Source", "Stream Setup", 6, "stream5Source"},
        {"Encoder Type", "ID", 1, "encoderType"},
        {"Serial Number", "", 1, "serialNumber"},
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
             {"progress", ControlKind::ListBox, ""},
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
        {modemConnectionTemplate(),
         "Modem Connection",
         {
             {"com", ControlKind::Edit, "Com", 2},
             {"phone", ControlKind::Edit, "Phone", 50},
             {"ok", ControlKind::Button, "OK"},
             {"abort", ControlKind::Button, "Abort"},
         }},
        {serialConnectionTemplate(),
         "Serial Port Connection",
         {
             {"com", ControlKind::Edit, "Com", 2},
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

// A port setting that is a device path is shown and edited whole: the Com field of both dialogs
// then takes as much as the serial session reads of the setting. Nothing else changes.
TEST(ConnectionTemplates, ComFieldTakesADevicePath) {
    struct Case {
        DialogTemplate number;
        DialogTemplate path;
    };
    const std::vector<Case> cases = {
        {modemConnectionTemplate(ComField::PortNumber),
         modemConnectionTemplate(ComField::DevicePath)},
        {serialConnectionTemplate(ComField::PortNumber),
         serialConnectionTemplate(ComField::DevicePath)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.title);
        const Form number(c.number);
        const Form path(c.path);
        EXPECT_EQ(number.control("com").definition.maxLength, 2);
        EXPECT_EQ(path.control("com").definition.maxLength, 99);
        EXPECT_EQ(path.title(), number.title());
        EXPECT_EQ(path.control("com").label, "Com");
        std::vector<Expected> others = controlsOf(path);
        for (Expected& control : others) {
            if (control.id == "com") {
                control.maxLength = 2;
            }
        }
        EXPECT_EQ(others, controlsOf(number));
    }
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
