/*
 * Builds dialog layout trees. The container builders wrap their children in a Row, Column, Group,
 * LabelledRow or Grid node, and the control builders make Control leaves through one helper.
 * labelledRow() hands its label down its whole subtree, however deeply nested, to each edit, list,
 * read-only field or scroll bar that has no reference label yet. A group node carries both a frame
 * title and a GroupBox control spec, so that a form can list the frame as a control.
 */
#include "ui/dialog_template.h"

#include <utility>

namespace kvx::ui {
namespace {

Node container(Node::Kind kind, std::vector<Node> children) {
    Node node;
    node.kind = kind;
    node.children = std::move(children);
    return node;
}

// maxLength defaults to 0, which means no limit; only edit() and freeEdit() pass one.
Node control(std::string id, ControlKind kind, std::string label, int maxLength = 0) {
    Node node;
    node.kind = Node::Kind::Control;
    node.control.id = std::move(id);
    node.control.kind = kind;
    node.control.label = std::move(label);
    node.control.maxLength = maxLength;
    return node;
}

// The controls that show no caption of their own and are known by the label beside them.
bool takesReferenceLabel(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit:
        case ControlKind::DropDown:
        case ControlKind::ListBox:
        case ControlKind::ScrollBar:
            return true;
        default:
            return false;
    }
}

// Recurses through containers down to the leaves and keeps any label already set. An inner
// labelledRow is built before the outer one that contains it, so the inner row's text wins.
void giveReferenceLabel(Node& node, const std::string& label) {
    if (node.kind == Node::Kind::Control) {
        if (takesReferenceLabel(node.control.kind) && node.control.label.empty()) {
            node.control.label = label;
        }
        return;
    }
    for (Node& child : node.children) {
        giveReferenceLabel(child, label);
    }
}

}  // namespace

Node row(std::vector<Node> children) {
    return container(Node::Kind::Row, std::move(children));
}

Node column(std::vector<Node> children) {
    return container(Node::Kind::Column, std::move(children));
}

Node group(std::string id, std::string title, std::vector<Node> children) {
    Node node = container(Node::Kind::Group, std::move(children));
    // Copied, not moved, because title is moved into the GroupBox control's label below.
    node.title = title;
    node.control.id = std::move(id);
    node.control.kind = ControlKind::GroupBox;
    node.control.label = std::move(title);
    return node;
}

Node labelledRow(std::string label, std::vector<Node> children) {
    Node node = container(Node::Kind::LabelledRow, std::move(children));
    for (Node& child : node.children) {
        giveReferenceLabel(child, label);
    }
    // Moved only after the loop, which still reads the label for each child.
    node.title = std::move(label);
    return node;
}

Node grid(int columns, std::vector<Node> children) {
    Node node = container(Node::Kind::Grid, std::move(children));
    // Cells per line. For example, 2 columns and 5 children make three lines, and the last line
    // has one cell.
    node.columns = columns;
    return node;
}

Node label(std::string id, std::string text) {
    return control(std::move(id), ControlKind::Label, std::move(text));
}

Node edit(std::string id, std::string referenceLabel, int maxLength) {
    return control(std::move(id), ControlKind::Edit, std::move(referenceLabel), maxLength);
}

Node freeEdit(std::string id, std::string referenceLabel, int maxLength) {
    Node node = edit(std::move(id), std::move(referenceLabel), maxLength);
    // Only this builder sets Characters::Any; every other edit keeps the Ascii default.
    node.control.characters = Characters::Any;
    return node;
}

Node readOnlyEdit(std::string id, std::string referenceLabel) {
    return control(std::move(id), ControlKind::ReadOnlyEdit, std::move(referenceLabel));
}

Node button(std::string id, std::string caption) {
    return control(std::move(id), ControlKind::Button, std::move(caption));
}

Node checkBox(std::string id, std::string caption) {
    return control(std::move(id), ControlKind::CheckBox, std::move(caption));
}

Node radioButton(std::string id, std::string caption) {
    return control(std::move(id), ControlKind::RadioButton, std::move(caption));
}

Node dropDown(std::string id, std::string referenceLabel) {
    return control(std::move(id), ControlKind::DropDown, std::move(referenceLabel));
}

Node listBox(std::string id, std::string referenceLabel) {
    return control(std::move(id), ControlKind::ListBox, std::move(referenceLabel));
}

Node scrollBar(std::string id, std::string referenceLabel) {
    return control(std::move(id), ControlKind::ScrollBar, std::move(referenceLabel));
}

}  // namespace kvx::ui
