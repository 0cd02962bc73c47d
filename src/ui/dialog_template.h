#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::ui {

enum class ControlKind {
    Label,         // static text
    Edit,          // editable text field
    ReadOnlyEdit,  // text field the operator cannot change
    Button,        // push button
    CheckBox,
    RadioButton,  // exclusive with the other radio buttons of its container
    GroupBox,     // a titled frame around controls (a Group node)
    DropDown,     // drop-down list
    ListBox,
    ScrollBar,
};

// What an edit takes. The encoder reads its protocol text as plain ASCII, so every field whose
// value goes to it takes ASCII characters only (codes 32 to 126) and counts its length limit in
// bytes; a field whose text stays on this machine (a device path, the number the modem dials, the
// address written to the settings file) takes any text.
enum class Characters { Ascii, Any };

// One control of a dialog. `id` is stable and unique in its template; dialog code and scripts
// use it. `label` is the caption of buttons, boxes, labels and group boxes; edits, lists and
// read-only fields carry the label shown beside them (their labelled row's text, or a column
// heading) as their reference label, which the renderer does not draw again.
struct ControlSpec {
    std::string id;
    ControlKind kind = ControlKind::Label;
    std::string label;
    int maxLength = 0;  // edits: at most this many characters (bytes for ASCII ones); 0 = none
    Characters characters = Characters::Ascii;  // edits
    // Fields, drop-down lists and list boxes: drawn wide enough for texts of this many
    // characters, whatever they show, so that no text moves the controls around them and a list
    // shows such lines whole; 0 = the renderer's choice.
    int widthChars = 0;
};

// The layout tree of a dialog. Rows lay children side by side, columns one under another,
// groups draw a titled frame around a column, labelled rows put a label before a row, grids fill
// `columns` cells per line. A Control node is a leaf.
struct Node {
    enum class Kind { Row, Column, Group, LabelledRow, Grid, Control };

    Kind kind = Kind::Column;
    std::string title;  // Group: frame title; LabelledRow: the label
    int columns = 0;    // Grid
    std::vector<Node> children;
    ControlSpec control;  // Control; for a Group its GroupBox control (id and title)
};

struct DialogTemplate {
    std::string id;     // e.g. "connection"
    std::string title;  // window caption
    Node root;
    // The push button Return presses, by id; "" for none. Unset: the button captioned "OK", else
    // the first push button that is not a cancel button.
    std::optional<std::string> defaultButton = std::nullopt;
    // The push button Escape presses, by id; "" for none (the key does nothing). Unset: the
    // button captioned "Cancel" or "Abort", else Escape acts as the close box.
    std::optional<std::string> cancelButton = std::nullopt;
};

// Builders, so that templates read as the dialogs look.
Node row(std::vector<Node> children);
Node column(std::vector<Node> children);
Node group(std::string id, std::string title, std::vector<Node> children);
// A label before a row of controls; the edits, lists and read-only fields in it without a
// reference label of their own take the row's label.
Node labelledRow(std::string label, std::vector<Node> children);
Node grid(int columns, std::vector<Node> children);

Node label(std::string id, std::string text);
Node edit(std::string id, std::string referenceLabel, int maxLength = 0);
// An edit whose text never reaches the encoder: it takes any characters.
Node freeEdit(std::string id, std::string referenceLabel, int maxLength = 0);
Node readOnlyEdit(std::string id, std::string referenceLabel);
Node button(std::string id, std::string caption);
Node checkBox(std::string id, std::string caption);
Node radioButton(std::string id, std::string caption);
Node dropDown(std::string id, std::string referenceLabel);
Node listBox(std::string id, std::string referenceLabel);
Node scrollBar(std::string id, std::string referenceLabel);

}  // namespace kvx::ui
