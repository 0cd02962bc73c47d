/*
 * Keeps the state of a dialog's controls in a flat vector, filled by walking the template tree in
 * template order. Each control is found by id with a linear search that ends the program on an
 * unknown id. Each setter first brings its input into range: it cuts text to the edit's limit,
 * clamps scroll positions and turns a bad selection into -1. It returns early when nothing would
 * change; otherwise it updates the state and passes the control's id to the observer, or an empty
 * id for the window title. Controls that show their caption keep text and label equal.
 */
#include "ui/form.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace kvx::ui {
namespace {

// Controls whose caption is what they show.
bool showsCaption(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
            return true;
        default:
            return false;
    }
}

// The first `limit` characters of UTF-8 text; a character is never split.
std::string_view cutToCharacters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A byte not of the form 10xxxxxx starts a character, and the cut falls just before the
        // start that would exceed the limit. For example, "héllo" with limit 2 is cut before the
        // first 'l' at byte 3, giving "hé".
        if ((byte & 0xC0) != 0x80) {
            if (characters == limit) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

// The first `limit` bytes of UTF-8 text, shortened so that no character is split.
std::string_view cutToBytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // Steps back while the cut lands on a continuation byte. For example, "aé" (bytes 61 C3 A9)
    // with limit 2 sees A9 at index 2, moves to 1 and gives "a".
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) {
        --limit;
    }
    return text.substr(0, limit);
}

// Only editable fields qualify: a ReadOnlyEdit also defaults to Ascii, but it is cut by characters
// and takesTyped accepts anything for it.
bool takesAsciiOnly(const ControlSpec& definition) {
    return definition.kind == ControlKind::Edit && definition.characters == Characters::Ascii;
}

// The characters of UTF-8 text outside printable ASCII (32 to 126): control codes, DEL and every
// character of more than one byte.
std::size_t foreignCharacters(std::string_view text) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0) == 0x80;
        // Counts only lead or single bytes, so a multi-byte character adds one whatever its
        // length.
        if (!continuation && (byte < kFirstPrintable || byte >= kDelete)) {
            ++count;
        }
    }
    return count;
}

}  // namespace

// Uses the template's label, not one changed later with setLabel.
std::string refusedCharacterMessage(const ControlState& control) {
    return control.definition.label +
           " takes plain ASCII characters only: letters A-Z and a-z, digits, spaces and "
           "punctuation.";
}

Form::Form(const DialogTemplate& dialogTemplate)
    : dialogId_(dialogTemplate.id), title_(dialogTemplate.title) {
    std::vector<std::string> containers;
    // Numbers start at 1, so a radioGroup of 0 means no group; checkRadio then touches only the
    // chosen button.
    std::size_t nextParent = 1;
    addControls(dialogTemplate.root, containers, nextParent);
}

// Walks the tree in template order. `containers` holds the titles of the enclosing groups and
// labelled rows, outermost first; every node with children gets its own number, which is the
// radio group of the radio buttons directly in it.
void Form::addControls(const Node& node, std::vector<std::string>& containers,
                       std::size_t& nextParent) {
    const auto addOne = [&](const ControlSpec& definition, std::size_t radioGroup) {
        ControlState state;
        state.definition = definition;
        state.label = definition.label;
        // Stored innermost first. For example, a field in labelled row "Port" inside group "Link"
        // gets {"Port", "Link"}.
        state.containers.assign(containers.rbegin(), containers.rend());
        if (definition.kind == ControlKind::RadioButton) {
            state.radioGroup = radioGroup;
        }
        if (showsCaption(definition.kind)) {
            state.text = definition.label;
        }
        controls_.push_back(std::move(state));
    };

    if (node.kind == Node::Kind::Control) {
        addOne(node.control, 0);
        return;
    }
    // A group's GroupBox control is listed before the controls inside it.
    if (node.kind == Node::Kind::Group) {
        addOne(node.control, 0);
    }
    const bool titled = node.kind == Node::Kind::Group || node.kind == Node::Kind::LabelledRow;
    if (titled) {
        containers.push_back(node.title);
    }
    // Numbers are taken in pre-order, so radio buttons in a nested container belong to that
    // container's group, not this one.
    const std::size_t parent = nextParent++;
    for (const Node& child : node.children) {
        if (child.kind == Node::Kind::Control) {
            addOne(child.control, parent);
        } else {
            addControls(child, containers, nextParent);
        }
    }
    if (titled) {
        containers.pop_back();
    }
}

void Form::setTitle(std::string_view title) {
    if (title_ == title) {
        return;
    }
    title_ = title;
    changed("");
}

bool Form::has(std::string_view id) const {
    for (const ControlState& state : controls_) {
        if (state.definition.id == id) {
            return true;
        }
    }
    return false;
}

const ControlState& Form::control(std::string_view id) const {
    return controls_[indexOf(id)];
}

ControlState& Form::mutableControl(std::string_view id) {
    return controls_[indexOf(id)];
}

std::size_t Form::indexOf(std::string_view id) const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].definition.id == id) {
            return i;
        }
    }
    // Dialog code naming a control its template does not have is a programming error; going on
    // would show the operator a dialog that silently ignores what they do.
    std::cerr << "kvx: dialog \"" << dialogId_ << "\" has no control \"" << id << "\"\n";
    std::abort();
}

void Form::changed(std::string_view id) {
    if (observer_) {
        observer_(id);
    }
}

const std::string& Form::text(std::string_view id) const {
    return control(id).text;
}

bool Form::checked(std::string_view id) const {
    return control(id).checked;
}

bool Form::enabled(std::string_view id) const {
    return control(id).enabled;
}

bool Form::visible(std::string_view id) const {
    return control(id).visible;
}

Tone Form::tone(std::string_view id) const {
    return control(id).tone;
}

const std::vector<std::string>& Form::items(std::string_view id) const {
    return control(id).items;
}

int Form::selection(std::string_view id) const {
    return control(id).selection;
}

std::string Form::selectedText(std::string_view id) const {
    const ControlState& state = control(id);
    // Also covers -1, which means no selection; the result is then empty.
    if (state.selection < 0 || static_cast<std::size_t>(state.selection) >= state.items.size()) {
        return {};
    }
    return state.items[static_cast<std::size_t>(state.selection)];
}

void Form::setText(std::string_view id, std::string_view text) {
    ControlState& state = mutableControl(id);
    // ASCII edits count bytes, other fields count UTF-8 characters. For example, limit 4 keeps
    // "héllo" as "hél" in an ASCII edit but as "héll" in a free one.
    if (state.definition.maxLength > 0) {
        const auto limit = static_cast<std::size_t>(state.definition.maxLength);
        text = takesAsciiOnly(state.definition) ? cutToBytes(text, limit)
                                                : cutToCharacters(text, limit);
    }
    // Compared after cutting, so a text that differs only beyond the limit does not notify.
    if (state.text == text) {
        return;
    }
    state.text = text;
    // For captioned controls the text is the caption; setLabel keeps the same pair in step from
    // the other side.
    if (showsCaption(state.definition.kind)) {
        state.label = text;
    }
    changed(state.definition.id);
}

bool Form::takesTyped(std::string_view id, std::string_view text) const {
    const ControlState& state = control(id);
    // A typed text is taken when it has no more foreign characters than the current one. For
    // example, with "café" (one), "cafés" is taken but "cafés ü" is not.
    return !takesAsciiOnly(state.definition) ||
           foreignCharacters(text) <= foreignCharacters(state.text);
}

void Form::setChecked(std::string_view id, bool checked) {
    ControlState& state = mutableControl(id);
    if (state.checked == checked) {
        return;
    }
    state.checked = checked;
    changed(state.definition.id);
}

void Form::checkRadio(std::string_view id) {
    const ControlState& chosen = control(id);
    const std::size_t radioGroup = chosen.radioGroup;
    const std::string chosenId = chosen.definition.id;
    // The chosen button is checked and the rest of its group unchecked; only a control that flips
    // notifies.
    for (ControlState& state : controls_) {
        const bool isChosen = state.definition.id == chosenId;
        const bool inGroup = radioGroup != 0 && state.radioGroup == radioGroup;
        if (!isChosen && !inGroup) {
            continue;
        }
        if (state.checked != isChosen) {
            state.checked = isChosen;
            changed(state.definition.id);
        }
    }
}

void Form::setEnabled(std::string_view id, bool enabled) {
    ControlState& state = mutableControl(id);
    if (state.enabled == enabled) {
        return;
    }
    state.enabled = enabled;
    changed(state.definition.id);
}

void Form::setVisible(std::string_view id, bool visible) {
    ControlState& state = mutableControl(id);
    if (state.visible == visible) {
        return;
    }
    state.visible = visible;
    changed(state.definition.id);
}

void Form::setTone(std::string_view id, Tone tone) {
    ControlState& state = mutableControl(id);
    if (state.tone == tone) {
        return;
    }
    state.tone = tone;
    changed(state.definition.id);
}

void Form::setLabel(std::string_view id, std::string_view label) {
    ControlState& state = mutableControl(id);
    if (state.label == label) {
        return;
    }
    state.label = label;
    if (showsCaption(state.definition.kind)) {
        state.text = label;
    }
    changed(state.definition.id);
}

void Form::clearItems(std::string_view id) {
    ControlState& state = mutableControl(id);
    if (state.items.empty() && state.selection == -1) {
        return;
    }
    state.items.clear();
    state.selection = -1;
    changed(state.definition.id);
}

int Form::addItem(std::string_view id, std::string_view item) {
    ControlState& state = mutableControl(id);
    // Always notifies, even for a duplicate item; the returned index is the one setSelection
    // takes.
    state.items.emplace_back(item);
    changed(state.definition.id);
    return static_cast<int>(state.items.size() - 1);
}

void Form::setSelection(std::string_view id, int index) {
    ControlState& state = mutableControl(id);
    // For example, index 3 with three items clears the selection.
    if (index < 0 || static_cast<std::size_t>(index) >= state.items.size()) {
        index = -1;
    }
    if (state.selection == index) {
        return;
    }
    state.selection = index;
    changed(state.definition.id);
}

bool Form::selectItem(std::string_view id, std::string_view item) {
    const ControlState& state = control(id);
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        // With duplicate items the first one is selected. When nothing matches, the selection
        // stays as it was.
        if (state.items[i] == item) {
            setSelection(id, static_cast<int>(i));
            return true;
        }
    }
    return false;
}

int Form::scrollMinimum(std::string_view id) const {
    return control(id).scrollMinimum;
}

int Form::scrollMaximum(std::string_view id) const {
    return control(id).scrollMaximum;
}

int Form::scrollPosition(std::string_view id) const {
    return control(id).scrollPosition;
}

void Form::setScrollRange(std::string_view id, int minimum, int maximum) {
    ControlState& state = mutableControl(id);
    // A maximum below the minimum is raised to it, so std::clamp gets a valid range. For example,
    // range 10..5 at position 2 becomes 10..10 at 10.
    maximum = std::max(minimum, maximum);
    const int position = std::clamp(state.scrollPosition, minimum, maximum);
    // One notification covers both the new range and a position it moved.
    if (state.scrollMinimum == minimum && state.scrollMaximum == maximum &&
        state.scrollPosition == position) {
        return;
    }
    state.scrollMinimum = minimum;
    state.scrollMaximum = maximum;
    state.scrollPosition = position;
    changed(state.definition.id);
}

void Form::setScrollPosition(std::string_view id, int position) {
    ControlState& state = mutableControl(id);
    // For example, with range 0..100, 150 becomes 100 and -5 becomes 0.
    position = std::clamp(position, state.scrollMinimum, state.scrollMaximum);
    if (state.scrollPosition == position) {
        return;
    }
    state.scrollPosition = position;
    changed(state.definition.id);
}

}  // namespace kvx::ui
