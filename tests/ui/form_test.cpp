/*
 * Checks the dialog template builders and the Form model built from a template. The tests cover
 * the order of controls and their container names, radio groups, and edit limits that never split
 * a UTF-8 character. They also cover what ASCII fields accept, captions, list selection, scroll
 * ranges, observer notifications and the fatal stop on an unknown id. Each test builds a fresh
 * Form from sampleTemplate, so no state carries over between cases.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace kvx::ui {
namespace {

// A dialog laid out the way the configurator's dialogs are: groups, labelled rows, radio
// buttons in two rows, a grid with its own column headings.
DialogTemplate sampleTemplate() {
    // The form tests depend on these details: com is an ASCII edit limited to 2, and path is a
    // free edit limited to 2. The two rows of radio buttons form separate groups. keep sits in a
    // group nested in another group, so it has two containers. lines3 has no limit.
    return {"sample", "Sample",
            column({
                group("port_group", "Port",
                      {
                          labelledRow("Com", {edit("com", "", 2)}),
                          labelledRow("Path", {freeEdit("path", "", 2)}),
                          row({radioButton("lan", "LAN"), radioButton("serial", "Serial")}),
                          row({radioButton("fast", "Fast"), radioButton("slow", "Slow")}),
                          group("inner_group", "Advanced", {checkBox("keep", "Keep alive")}),
                      }),
                labelledRow("Stream 3", {edit("lines3", "Lines"), readOnlyEdit("module3", "")}),
                grid(2, {label("heading", "Name"), dropDown("mode", "Mode"),
                         listBox("progress", ""), scrollBar("amp", "")}),
                button("ok", "OK"),
            })};
}

TEST(DialogTemplate, LabelledRowLabelsItsFieldsAndListsThatHaveNone) {
    // The first child is a row of two edits, so the label reaches fields nested one level deeper
    // too.
    const Node node = labelledRow(
        "IP Address", {row({edit("ip1", ""), edit("ip2", "Own")}), readOnlyEdit("ro", ""),
                       dropDown("dd", ""), listBox("lb", ""), scrollBar("sb", ""),
                       button("b", "Go"), checkBox("c", ""), label("l", "")});
    ASSERT_EQ(node.kind, Node::Kind::LabelledRow);
    EXPECT_EQ(node.title, "IP Address");
    const std::vector<Node>& inner = node.children[0].children;
    EXPECT_EQ(inner[0].control.label, "IP Address");
    EXPECT_EQ(inner[1].control.label, "Own");  // a label of its own stays
    // Children 1 to 4 (read-only edit, drop-down, list box and scroll bar) have no label of their
    // own, so each takes the row's title.
    for (std::size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(node.children[i].control.label, "IP Address") << node.children[i].control.id;
    }
    // Captioned controls are never given the row's label.
    EXPECT_EQ(node.children[5].control.label, "Go");
    EXPECT_EQ(node.children[6].control.label, "");
    EXPECT_EQ(node.children[7].control.label, "");
}

TEST(DialogTemplate, BuildersFillKindsAndLimits) {
    const Node g = group("g", "Title", {edit("e", "E", 3)});
    EXPECT_EQ(g.kind, Node::Kind::Group);
    EXPECT_EQ(g.title, "Title");
    EXPECT_EQ(g.control.id, "g");
    EXPECT_EQ(g.control.kind, ControlKind::GroupBox);
    EXPECT_EQ(g.control.label, "Title");
    // The third argument of edit is the maximum length.
    EXPECT_EQ(g.children[0].control.maxLength, 3);
    EXPECT_EQ(grid(4, {}).columns, 4);
}

TEST(Form, ListsControlsInTemplateOrderWithTheirContainers) {
    const Form form(sampleTemplate());
    EXPECT_EQ(form.title(), "Sample");
    std::vector<std::string> ids;
    for (const ControlState& control : form.controls()) {
        ids.push_back(control.definition.id);
    }
    // The order is depth first, and each group comes before its contents.
    EXPECT_EQ(ids, (std::vector<std::string>{"port_group", "com", "path", "lan", "serial", "fast",
                                             "slow", "inner_group", "keep", "lines3", "module3",
                                             "heading", "mode", "progress", "amp", "ok"}));

    using Names = std::vector<std::string>;
    EXPECT_EQ(form.control("port_group").containers, Names{});
    // Containers run innermost first: the labelled row Com, then the group Port. keep likewise
    // lists Advanced before Port.
    EXPECT_EQ(form.control("com").containers, (Names{"Com", "Port"}));
    EXPECT_EQ(form.control("com").label, "Com");
    EXPECT_EQ(form.control("inner_group").containers, Names{"Port"});
    EXPECT_EQ(form.control("keep").containers, (Names{"Advanced", "Port"}));
    EXPECT_EQ(form.control("lines3").containers, Names{"Stream 3"});
    EXPECT_EQ(form.control("lines3").label, "Lines");
    // A read-only edit with an empty label takes the row's title, while lines3 keeps its own
    // label, Lines.
    EXPECT_EQ(form.control("module3").label, "Stream 3");
    EXPECT_EQ(form.control("ok").containers, Names{});
    EXPECT_EQ(form.control("inner_group").definition.kind, ControlKind::GroupBox);
    EXPECT_EQ(form.control("inner_group").label, "Advanced");
}

TEST(Form, RadioButtonsOfOneParentNodeFormAGroup) {
    Form form(sampleTemplate());
    // 0 means the control belongs to no radio group.
    const std::size_t first = form.control("lan").radioGroup;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(form.control("serial").radioGroup, first);
    EXPECT_NE(form.control("fast").radioGroup, first);
    EXPECT_EQ(form.control("fast").radioGroup, form.control("slow").radioGroup);
    EXPECT_EQ(form.control("keep").radioGroup, 0u);

    form.checkRadio("fast");
    form.checkRadio("lan");
    // Checking serial unchecks lan in the same row. fast, in the other row's group, stays checked.
    form.checkRadio("serial");
    EXPECT_FALSE(form.checked("lan"));
    EXPECT_TRUE(form.checked("serial"));
    EXPECT_TRUE(form.checked("fast"));  // the other row is another group
    EXPECT_FALSE(form.checked("slow"));
}

// An ASCII field ("com") counts its limit in bytes, a free one ("path") in characters; neither
// ever splits a character.
TEST(Form, EditsKeepTheirLengthLimitWithoutSplittingACharacter) {
    const struct {
        const char* id;
        const char* text;
        const char* kept;
    } cases[] = {
        {"com", "123", "12"},
        {"com", "7", "7"},
        {"com", "\xC3\xA9\xC3\xA9x", "\xC3\xA9"},           // two bytes: one character
        {"com", "a\xC3\xA9", "a"},                          // the character would not fit whole
        {"com", "a\xE2\x82\xAC", "a"},                      // nor a three-byte one
        {"path", "123", "12"},                              //
        {"path", "\xC3\xA9\xC3\xA9x", "\xC3\xA9\xC3\xA9"},  // two characters
    };
    // Example: "a" then é into com uses 1 byte, and é needs 2 more, which makes 3 and exceeds the
    // limit of 2, so only "a" stays. The same é é x into path keeps two characters, which is 4
    // bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.text);
        Form form(sampleTemplate());
        form.setText(c.id, c.text);
        EXPECT_EQ(form.text(c.id), c.kept);
    }
    Form form(sampleTemplate());
    const std::string longText(300, 'x');
    // lines3 was built without a limit, so all 300 characters stay.
    form.setText("lines3", longText);  // no limit
    EXPECT_EQ(form.text("lines3"), longText);
}

// What the operator may put into a field: an ASCII field takes printable ASCII and refuses any
// other character it does not hold already; a free field takes anything.
TEST(Form, AsciiFieldsTakeNoNewCharacterOutsidePrintableAscii) {
    const struct {
        const char* id;
        const char* before;
        const char* typed;
        bool taken;
    } cases[] = {
        {"lines3", "", "KVX 7-~!", true},
        {"lines3", "", "", true},
        {"lines3", "", "Caf\xC3\xA9 \xCE\xA9", false},
        {"lines3", "", "\xC3\xA9", false},
        {"lines3", "", "\xE2\x82\xAC", false},  // a three-byte character
        {"lines3", "", "a\tb", false},
        {"lines3", "", "a\r\nb", false},
        {"lines3", "", "\x7F", false},
        // A text that came with such a character (from the encoder or a file) may be shortened
        // or replaced, but gets no new one.
        {"lines3", "Caf\xC3\xA9", "Caf", true},
        {"lines3", "Caf\xC3\xA9", "af\xC3\xA9", true},
        {"lines3", "Caf\xC3\xA9", "Caf\xC3\xA9\xC3\xA9", false},
        {"path", "", "/dev/caf\xC3\xA9 \xCE\xA9\t", true},
        {"module3", "", "\xC3\xA9", true},  // read-only: never typed into
    };
    // The Café cases show that the count matters, not only the kind: shortening the text or
    // keeping its one é is taken, but a second é is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " '" + c.before + "' <- '" + c.typed + "'");
        Form form(sampleTemplate());
        form.setText(c.id, c.before);
        EXPECT_EQ(form.takesTyped(c.id, c.typed), c.taken);
    }
    Form form(sampleTemplate());
    // The message names the field by its control's label, Lines.
    EXPECT_EQ(refusedCharacterMessage(form.control("lines3")),
              "Lines takes plain ASCII characters only: letters A-Z and a-z, digits, spaces and "
              "punctuation.");
}

TEST(Form, CaptionedControlsShowTheirLabelAsText) {
    Form form(sampleTemplate());
    // A button's text is its label. Setting the text of a label control likewise changes its
    // label.
    EXPECT_EQ(form.text("ok"), "OK");
    form.setLabel("ok", "Apply");
    EXPECT_EQ(form.text("ok"), "Apply");
    form.setText("heading", "Port name");
    EXPECT_EQ(form.control("heading").label, "Port name");
    // An edit's reference label and its content are separate.
    form.setText("lines3", "10-20");
    form.setLabel("lines3", "Field 1 lines");
    EXPECT_EQ(form.text("lines3"), "10-20");
    EXPECT_EQ(form.control("lines3").label, "Field 1 lines");
}

TEST(Form, ListsSelectOnlyItemsTheyHave) {
    Form form(sampleTemplate());
    // addItem returns the new item's index; a list starts with no selection (-1).
    EXPECT_EQ(form.addItem("mode", "525"), 0);
    EXPECT_EQ(form.addItem("mode", "625"), 1);
    EXPECT_EQ(form.selection("mode"), -1);
    EXPECT_EQ(form.selectedText("mode"), "");
    EXPECT_TRUE(form.selectItem("mode", "625"));
    EXPECT_EQ(form.selectedText("mode"), "625");
    // selectItem needs an exact match. "62" fails and leaves the selection at 1.
    EXPECT_FALSE(form.selectItem("mode", "62"));
    EXPECT_EQ(form.selection("mode"), 1);
    // With two items, index 2 is out of range and clears the selection.
    form.setSelection("mode", 2);
    EXPECT_EQ(form.selection("mode"), -1);
    form.setSelection("mode", 0);
    // Clearing the items also clears the selection.
    form.clearItems("mode");
    EXPECT_TRUE(form.items("mode").empty());
    EXPECT_EQ(form.selection("mode"), -1);
}

TEST(Form, ScrollBarsKeepTheirPositionInsideTheirRange) {
    Form form(sampleTemplate());
    EXPECT_EQ(form.scrollPosition("amp"), 0);
    std::vector<std::string> heard;
    form.setObserver([&](std::string_view id) { heard.emplace_back(id); });
    form.setScrollRange("amp", 0, 60);
    // The second, identical range is not a change, so it is heard once.
    form.setScrollRange("amp", 0, 60);
    const struct {
        int set;
        int kept;
    } positions[] = {{12, 12}, {60, 60}, {61, 60}, {-1, 0}, {-2147483647 - 1, 0}};
    for (const auto& p : positions) {
        form.setScrollPosition("amp", p.set);
        EXPECT_EQ(form.scrollPosition("amp"), p.kept) << p.set;
    }
    // A new range takes the position with it; a range the wrong way round is a single place.
    form.setScrollRange("amp", 10, 20);
    EXPECT_EQ(form.scrollPosition("amp"), 10);
    form.setScrollRange("amp", 5, 1);
    EXPECT_EQ(form.scrollMinimum("amp"), 5);
    EXPECT_EQ(form.scrollMaximum("amp"), 5);
    EXPECT_EQ(form.scrollPosition("amp"), 5);
    // The position is already 5, so nothing is heard.
    form.setScrollPosition("amp", 5);
    // Heard: the range 0-60, the positions 12, 60 and 0, the ranges 10-20 and 5-5.
    EXPECT_EQ(heard, (std::vector<std::string>{"amp", "amp", "amp", "amp", "amp", "amp"}));
}

TEST(Form, ObserverHearsEveryRealChange) {
    Form form(sampleTemplate());
    std::vector<std::string> heard;
    form.setObserver([&](std::string_view id) { heard.emplace_back(id); });
    // A title change is heard with an empty id, and only the first time.
    form.setTitle("Other");
    form.setTitle("Other");
    form.setText("com", "1");
    form.setText("com", "1");
    form.setChecked("keep", true);
    form.setEnabled("ok", false);
    form.setVisible("ok", false);
    form.checkRadio("lan");
    // checkRadio on serial reports lan's unchecking before serial itself.
    form.checkRadio("serial");  // unchecks lan too
    form.addItem("progress", "Attempting to Connect");
    form.setSelection("progress", 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"", "com", "keep", "ok", "ok", "lan", "lan",
                                               "serial", "progress", "progress"}));
}

TEST(FormDeathTest, UnknownIdStopsTheProgramNamingIdAndDialog) {
    const Form form(sampleTemplate());
    EXPECT_TRUE(form.has("com"));
    EXPECT_FALSE(form.has("port"));
    // EXPECT_DEATH runs the call in a child process and matches the pattern against what it writes
    // to stderr. The (void) discards the result the call would return.
    EXPECT_DEATH((void)form.text("port"), "dialog \"sample\" has no control \"port\"");
}

}  // namespace
}  // namespace kvx::ui
