#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/dialog_template.h"

namespace kvx::ui {

// A background tone of a read-only field, for views that tell kinds of content apart by colour
// (the line map's owners). The Qt host paints each as a light colour of its own; the headless
// host has nothing to paint and ignores it.
enum class Tone { None, Blue, Green, Amber, Rose, Violet, Grey };

// The live state of one control.
struct ControlState {
    ControlSpec definition;               // as in the template
    std::string label;                    // the label as shown now (run-time relabelling)
    std::vector<std::string> containers;  // titles of the enclosing groups and labelled rows,
                                          // innermost first
    std::size_t radioGroup = 0;           // radio buttons with the same number are exclusive
    // Edits and read-only fields: their content. Labels, buttons, check boxes, radio buttons and
    // group boxes show their caption, so for them `text` and `label` are kept the same.
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    Tone tone = Tone::None;  // read-only fields only
    std::vector<std::string> items;
    int selection = -1;  // index into items; -1 when nothing is selected
    // Scroll bars: the range of positions and the position, which always lies inside it. The
    // operator's arrows do not move it: they tell the dialog, which sets the position it wants.
    int scrollMinimum = 0;
    int scrollMaximum = 0;
    int scrollPosition = 0;
};

// The caption of the box that refuses a character an ASCII field cannot take.
inline constexpr std::string_view kRefusedCharacterCaption = "Invalid Character";

// "NAME takes plain ASCII characters only: ...", naming the field by its reference label.
std::string refusedCharacterMessage(const ControlState& control);

// The live state of every control of one dialog, which dialog code reads and writes. Changes made
// here are programmatic: they raise no notifications. A host that shows real widgets observes the
// form to keep them in step. Using an id the template does not have is a programming error and
// stops the program with a message naming it.
class Form {
  public:
    explicit Form(const DialogTemplate& dialogTemplate);

    const std::string& title() const { return title_; }
    void setTitle(std::string_view title);

    bool has(std::string_view id) const;
    const std::vector<ControlState>& controls() const { return controls_; }
    const ControlState& control(std::string_view id) const;

    const std::string& text(std::string_view id) const;
    bool checked(std::string_view id) const;
    bool enabled(std::string_view id) const;
    bool visible(std::string_view id) const;
    Tone tone(std::string_view id) const;
    const std::vector<std::string>& items(std::string_view id) const;
    int selection(std::string_view id) const;
    // The selected item's text; empty when nothing is selected.
    std::string selectedText(std::string_view id) const;

    // Edits keep at most their length limit: a longer text is cut, never inside a character. An
    // ASCII field counts bytes, any other characters.
    void setText(std::string_view id, std::string_view text);
    // Whether the operator may put `text` into edit `id` (typed, pasted or set by a script): an
    // ASCII field refuses a text with more characters outside printable ASCII than it holds now,
    // so nothing new of that kind enters while a text that came with one (from the encoder or a
    // file) can still be shortened or replaced. Fields that take any text take everything.
    bool takesTyped(std::string_view id, std::string_view text) const;
    void setChecked(std::string_view id, bool checked);
    // Checks a radio button and unchecks the others of its group.
    void checkRadio(std::string_view id);
    void setEnabled(std::string_view id, bool enabled);
    void setVisible(std::string_view id, bool visible);
    void setTone(std::string_view id, Tone tone);
    void setLabel(std::string_view id, std::string_view label);
    void clearItems(std::string_view id);
    // Adds an item at the end; returns its index.
    int addItem(std::string_view id, std::string_view item);
    // -1 clears the selection; an index out of range clears it too.
    void setSelection(std::string_view id, int index);
    // Selects the first item with exactly this text; false (selection unchanged) when none.
    bool selectItem(std::string_view id, std::string_view item);

    int scrollMinimum(std::string_view id) const;
    int scrollMaximum(std::string_view id) const;
    int scrollPosition(std::string_view id) const;
    // A maximum below the minimum counts as the minimum; the position is moved into the new range.
    void setScrollRange(std::string_view id, int minimum, int maximum);
    // A position outside the range is taken as the nearer end of it.
    void setScrollPosition(std::string_view id, int position);

    // Called after every change with the control's id (the empty id for the title).
    void setObserver(std::function<void(std::string_view id)> observer) {
        observer_ = std::move(observer);
    }

  private:
    ControlState& mutableControl(std::string_view id);
    std::size_t indexOf(std::string_view id) const;
    void changed(std::string_view id);

    void addControls(const Node& node, std::vector<std::string>& containers,
                     std::size_t& nextParent);

    std::string dialogId_;
    std::string title_;
    std::vector<ControlState> controls_;
    std::function<void(std::string_view)> observer_;
};

}  // namespace kvx::ui
