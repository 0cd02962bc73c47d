#include "gui/dialog_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "gui/window_placement.h"

namespace kvx::gui {

using ui::ControlKind;
using ui::ControlSpec;
using ui::ControlState;
using ui::Node;
using ui::Notification;

namespace {

// Widths of fields, in digits. A field among several side by side (the octets of an address)
// is narrow; a read-only field on its own holds a short identity text; an edit without a limit
// holds a number or a name. Longer limits scroll rather than widen the dialog. A field keeps its
// width whatever it shows, so that no text moves the controls around it.
constexpr int kNarrowFieldChars = 4;
constexpr int kFieldChars = 10;
constexpr int kFreeEditChars = 16;
constexpr int kShortestEditChars = 2;
constexpr int kWidestEditChars = 30;
constexpr int kNarrowAmongFields = 3;
// A drop-down without a length limit is at least this wide and grows to its widest entry.
constexpr int kComboChars = 8;
constexpr int kScrollBarChars = 8;
// A list box shows a progress line of the connection dialog in full and a few of them at once.
constexpr int kListChars = 42;
constexpr int kListLines = 8;

QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList toQt(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        list.append(toQt(item));
    }
    return list;
}

int digitsWidth(const QWidget& widget, int digits) {
    return QFontMetrics(widget.font()).horizontalAdvance(QString(digits, QLatin1Char('0')));
}

// The width of a line edit whose text is `textWidth` pixels wide, frame and margins included.
int lineEditWidth(const QLineEdit& edit, int textWidth) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit.textMargins();
    // The line edit keeps 2 pixels on either side of its text, and one for the cursor.
    const QSize contents(textWidth + 2 * 2 + 1 + margins.left() + margins.right(),
                         QFontMetrics(edit.font()).height());
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &edit).width();
}

// The width of a drop-down list whose entries are `textWidth` pixels wide, arrow included.
int comboBoxWidth(const QComboBox& combo, int textWidth) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    const QSize contents(textWidth, QFontMetrics(combo.font()).height());
    return combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &combo).width();
}

// The light colours read-only fields are tinted with (the line map's kinds of owner); dark text
// stays readable on each.
QColor toneColour(ui::Tone tone) {
    switch (tone) {
        case ui::Tone::Blue:
            return QColor(0xCF, 0xE2, 0xFF);
        case ui::Tone::Green:
            return QColor(0xD3, 0xF0, 0xD3);
        case ui::Tone::Amber:
            return QColor(0xFF, 0xE6, 0xB0);
        case ui::Tone::Rose:
            return QColor(0xF8, 0xD0, 0xDA);
        case ui::Tone::Violet:
            return QColor(0xE2, 0xD4, 0xF5);
        case ui::Tone::Grey:
            return QColor(0xD8, 0xD8, 0xD8);
        case ui::Tone::None:
            break;
    }
    return QColor();
}

// A field without a tone keeps the palette it inherits; a tinted one paints its background.
void showTone(QLineEdit& edit, ui::Tone tone) {
    if (tone == ui::Tone::None) {
        if (edit.testAttribute(Qt::WA_SetPalette)) {
            edit.setPalette(QPalette());
        }
        return;
    }
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, toneColour(tone));
    palette.setColor(QPalette::Text, Qt::black);
    edit.setPalette(palette);
}

// Room for the window's title in its title bar, beside the window's icon and buttons.
constexpr int kTitleBarButtonsWidth = 100;

int titleBarWidth(const QWidget& window, const QString& title) {
    QFont font = window.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtonsWidth;
}

bool isControl(const Node& node, ControlKind kind) {
    return node.kind == Node::Kind::Control && node.control.kind == kind;
}

bool isField(const Node& node) {
    return isControl(node, ControlKind::Edit) || isControl(node, ControlKind::ReadOnlyEdit);
}

int fieldCount(const std::vector<Node>& nodes) {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), isField));
}

// A row of static labels only: the column headings of the labelled rows below it.
bool isHeadingRow(const Node& node) {
    return node.kind == Node::Kind::Row && !node.children.empty() &&
           std::all_of(node.children.begin(), node.children.end(),
                       [](const Node& child) { return isControl(child, ControlKind::Label); });
}

// Labelled rows with the same controls in the same order can share columns.
bool sameShape(const std::vector<Node>& nodes, std::size_t begin, std::size_t end) {
    const std::vector<Node>& first = nodes[begin].children;
    for (std::size_t i = begin; i < end; ++i) {
        const std::vector<Node>& row = nodes[i].children;
        if (row.size() != first.size()) {
            return false;
        }
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row[k].kind != Node::Kind::Control || first[k].kind != Node::Kind::Control ||
                row[k].control.kind != first[k].control.kind) {
                return false;
            }
        }
    }
    return true;
}

// A row of push buttons only: the buttons that close a dialog when it is its last row.
bool isButtonRow(const Node& node) {
    return node.kind == Node::Kind::Row && !node.children.empty() &&
           std::all_of(node.children.begin(), node.children.end(),
                       [](const Node& child) { return isControl(child, ControlKind::Button); });
}

// Shows each line of a list whole, wrapped to the list's width: a long line (a failure on a
// serial device named by its full path) breaks after the slashes of its paths as well as at its
// spaces, so that none of it is off to the right.
class WrappingItems final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    }
};

// A window manager's frame before it has told its size: a title bar and thin borders. The
// window is placed again once the real one is known.
constexpr QMargins kLikelyFrame(4, 30, 4, 4);

// How often and how long a window just shown waits for its frame, in milliseconds.
constexpr int kSettleTickMs = 50;
constexpr int kSettleTicks = 20;

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A caption as the operator reads it: "Abort " is Abort.
bool captioned(const QPushButton& button, std::initializer_list<const char*> captions) {
    const QString text = button.text().trimmed();
    return std::any_of(captions.begin(), captions.end(),
                       [&](const char* caption) { return text == QLatin1String(caption); });
}

bool isCancel(const QPushButton& button) {
    return captioned(button, {"Cancel", "Abort"});
}

// The first of `buttons` that the window shows and `wanted` accepts.
template <typename Wanted>
QPushButton* firstShown(const std::vector<QPushButton*>& buttons, Wanted wanted) {
    const auto it = std::find_if(buttons.begin(), buttons.end(), [&](const QPushButton* button) {
        return button->isVisibleTo(button->window()) && wanted(*button);
    });
    return it == buttons.end() ? nullptr : *it;
}

}  // namespace

// Keeps out of an ASCII field what it cannot take, whether typed, pasted or dropped: the edit
// undoes a change its validator finds invalid, so the refused text never enters the field. A
// window that is going lets go of its guards first: its fields may still ask them while the
// window's base is being taken down.
class DialogWindow::CharacterGuard final : public QValidator {
  public:
    CharacterGuard(DialogWindow& window, std::string id)
        : QValidator(&window), window_(&window), id_(std::move(id)) {}

    State validate(QString& input, int&) const override {
        return window_ == nullptr || window_->takesTyped(id_, input) ? Acceptable : Invalid;
    }

    void release() { window_ = nullptr; }

  private:
    DialogWindow* window_;
    std::string id_;
};

// Keeps a window alive while one of its handlers runs: dialog code may run nested event loops in
// which the window is retired.
class DialogWindow::Busy {
  public:
    explicit Busy(DialogWindow& window) : window_(window) { ++window_.busy_; }
    ~Busy() {
        if (--window_.busy_ == 0 && window_.retired_) {
            window_.deleteLater();
        }
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    DialogWindow& window_;
};

// Marks the copying of Form state into widgets: whatever the widgets do meanwhile (a field that
// is hidden or disabled gives its focus away) is not the operator's doing.
class DialogWindow::Syncing {
  public:
    explicit Syncing(DialogWindow& window) : window_(window), before_(window.syncing_) {
        window_.syncing_ = true;
    }
    ~Syncing() { window_.syncing_ = before_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

  private:
    DialogWindow& window_;
    bool before_;
};

// Turns a template into widgets and layouts. Rows become horizontal boxes, columns vertical
// ones, groups titled group boxes, grids grid layouts. Consecutive labelled rows share one grid
// so that their labels and fields line up; a row of labels just above them gives the headings of
// their columns.
class DialogWindow::Builder {
  public:
    Builder(DialogWindow& window, const ui::Form& form) : window_(window), form_(form) {}

    QVBoxLayout* build(const Node& root) {
        const Item item = buildNode(root, 0);
        if (auto* column = qobject_cast<QVBoxLayout*>(item.layout)) {
            return column;
        }
        auto* layout = new QVBoxLayout;
        add(*layout, item);
        return layout;
    }

  private:
    struct Item {
        QWidget* widget = nullptr;
        QLayout* layout = nullptr;
    };

    static void add(QBoxLayout& layout, const Item& item) {
        if (item.widget != nullptr) {
            layout.addWidget(item.widget);
        } else {
            layout.addLayout(item.layout);
        }
    }

    static void place(QGridLayout& grid, const Item& item, int row, int column) {
        if (item.widget != nullptr) {
            grid.addWidget(item.widget, row, column);
        } else {
            grid.addLayout(item.layout, row, column);
        }
    }

    // `fieldsBeside`: how many fields the node's parent holds, the node included.
    Item buildNode(const Node& node, int fieldsBeside) {
        switch (node.kind) {
            case Node::Kind::Row:
                return {nullptr, buildRow(node)};
            case Node::Kind::Column: {
                // A column taller than its contents keeps the room below them rather than
                // stretching its group boxes.
                auto* layout = new QVBoxLayout;
                fillColumn(*layout, node.children);
                layout->addStretch();
                return {nullptr, layout};
            }
            case Node::Kind::Group:
                return {buildGroup(node), nullptr};
            case Node::Kind::LabelledRow:
                return {nullptr, buildLabelledRow(node)};
            case Node::Kind::Grid:
                return {nullptr, buildGrid(node)};
            case Node::Kind::Control:
                return {buildControl(node.control, fieldsBeside), nullptr};
        }
        return {nullptr, new QVBoxLayout};
    }

    void fillColumn(QVBoxLayout& layout, const std::vector<Node>& children) {
        const int fields = fieldCount(children);
        std::size_t i = 0;
        while (i < children.size()) {
            const Node* headings = nullptr;
            std::size_t begin = i;
            if (isHeadingRow(children[i]) && i + 1 < children.size() &&
                children[i + 1].kind == Node::Kind::LabelledRow) {
                headings = &children[i];
                ++begin;
            }
            if (children[begin].kind == Node::Kind::LabelledRow) {
                std::size_t end = begin;
                while (end < children.size() && children[end].kind == Node::Kind::LabelledRow) {
                    ++end;
                }
                layout.addLayout(buildLabelledRows(headings, children, begin, end));
                i = end;
                continue;
            }
            add(layout, buildNode(children[i], fields));
            ++i;
        }
    }

    QLayout* buildLabelledRows(const Node* headings, const std::vector<Node>& rows,
                               std::size_t begin, std::size_t end) {
        auto* grid = new QGridLayout;
        const bool shared = sameShape(rows, begin, end);
        const int columns = static_cast<int>(rows[begin].children.size());
        int line = 0;
        if (headings != nullptr) {
            if (shared && static_cast<int>(headings->children.size()) <= columns) {
                for (std::size_t k = 0; k < headings->children.size(); ++k) {
                    grid->addWidget(buildControl(headings->children[k].control, 0), 0,
                                    static_cast<int>(k) + 1);
                }
            } else {
                grid->addLayout(buildRow(*headings), 0, 0, 1, -1);
            }
            line = 1;
        }
        for (std::size_t r = begin; r < end; ++r, ++line) {
            const Node& row = rows[r];
            grid->addWidget(plainLabel(toQt(row.title)), line, 0);
            const int fields = fieldCount(row.children);
            if (shared) {
                for (std::size_t k = 0; k < row.children.size(); ++k) {
                    place(*grid, buildNode(row.children[k], fields), line, static_cast<int>(k) + 1);
                }
            } else {
                auto* box = new QHBoxLayout;
                for (const Node& child : row.children) {
                    add(*box, buildNode(child, fields));
                }
                box->addStretch();
                grid->addLayout(box, line, 1);
            }
        }
        // What the window has to spare goes to the right of the fields.
        grid->setColumnStretch((shared ? columns : 1) + 1, 1);
        return grid;
    }

    // Buttons alone in a row stand centred; other rows start at the left.
    QLayout* buildRow(const Node& node) {
        auto* layout = new QHBoxLayout;
        const bool buttons =
            !node.children.empty() &&
            std::all_of(node.children.begin(), node.children.end(),
                        [](const Node& n) { return isControl(n, ControlKind::Button); });
        if (buttons) {
            layout->addStretch();
        }
        const int fields = fieldCount(node.children);
        for (const Node& child : node.children) {
            add(*layout, buildNode(child, fields));
        }
        layout->addStretch();
        return layout;
    }

    QLayout* buildLabelledRow(const Node& node) {
        auto* layout = new QHBoxLayout;
        layout->addWidget(plainLabel(toQt(node.title)));
        const int fields = fieldCount(node.children);
        for (const Node& child : node.children) {
            add(*layout, buildNode(child, fields));
        }
        return layout;
    }

    QLayout* buildGrid(const Node& node) {
        auto* grid = new QGridLayout;
        const int columns = std::max(node.columns, 1);
        const int fields = fieldCount(node.children);
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const int index = static_cast<int>(i);
            place(*grid, buildNode(node.children[i], fields), index / columns, index % columns);
        }
        return grid;
    }

    QWidget* buildGroup(const Node& node) {
        auto* box = new QGroupBox(toQt(node.title));
        auto* layout = new QVBoxLayout(box);
        fillColumn(*layout, node.children);
        // A group drawn taller than its contents (beside a taller one) keeps them at its top.
        layout->addStretch();
        registerControl(node.control, box);
        return box;
    }

    QWidget* buildControl(const ControlSpec& definition, int fieldsBeside) {
        const QString caption = toQt(definition.label);
        const std::string id = definition.id;
        DialogWindow* window = &window_;
        QWidget* widget = nullptr;
        switch (definition.kind) {
            case ControlKind::Label:
                widget = plainLabel(caption);
                break;
            case ControlKind::Edit:
            case ControlKind::ReadOnlyEdit: {
                auto* edit = new QLineEdit;
                const bool readOnly = definition.kind == ControlKind::ReadOnlyEdit;
                edit->setReadOnly(readOnly);
                int digits = kFreeEditChars;
                if (definition.maxLength > 0) {
                    edit->setMaxLength(definition.maxLength);
                }
                if (definition.widthChars > 0) {
                    digits = definition.widthChars + 1;
                } else if (definition.maxLength > 0) {
                    digits =
                        std::clamp(definition.maxLength, kShortestEditChars, kWidestEditChars) + 1;
                } else if (readOnly) {
                    digits = fieldsBeside >= kNarrowAmongFields ? kNarrowFieldChars : kFieldChars;
                }
                edit->setFixedWidth(lineEditWidth(*edit, digitsWidth(*edit, digits)));
                if (!readOnly && definition.characters == ui::Characters::Ascii) {
                    edit->setValidator(new DialogWindow::CharacterGuard(*window, id));
                }
                if (!readOnly) {
                    QObject::connect(
                        edit, &QLineEdit::textEdited, window,
                        [window, id](const QString& text) { window->onTextEdited(id, text); });
                    QObject::connect(edit, &QLineEdit::returnPressed, window,
                                     [window, id] { window->onFocusLost(id); });
                    edit->installEventFilter(window);
                }
                widget = edit;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(caption);
                // The window picks the button Return presses (keyPressEvent), not Qt.
                button->setAutoDefault(false);
                QObject::connect(button, &QAbstractButton::clicked, window,
                                 [window, id] { window->onButtonClicked(id); });
                widget = button;
                break;
            }
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: {
                QAbstractButton* button = nullptr;
                if (definition.kind == ControlKind::CheckBox) {
                    button = new QCheckBox(caption);
                } else {
                    auto* radio = new QRadioButton(caption);
                    radio->setAutoExclusive(false);
                    button = radio;
                }
                QObject::connect(button, &QAbstractButton::clicked, window,
                                 [window, id] { window->onButtonClicked(id); });
                widget = button;
                break;
            }
            case ControlKind::GroupBox:
                widget = new QGroupBox(caption);
                break;
            case ControlKind::DropDown: {
                auto* combo = new QComboBox;
                if (definition.widthChars > 0) {
                    // Drawn for the longest entry it is meant to hold, it keeps its width
                    // whatever entries it holds.
                    combo->setFixedWidth(
                        comboBoxWidth(*combo, digitsWidth(*combo, definition.widthChars)));
                } else {
                    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                    combo->setMinimumContentsLength(kComboChars);
                }
                QObject::connect(combo, &QComboBox::activated, window,
                                 [window, id](int index) { window->onSelected(id, index); });
                widget = combo;
                break;
            }
            case ControlKind::ListBox: {
                auto* list = new QListWidget;
                list->setSelectionMode(QAbstractItemView::SingleSelection);
                // Long lines wrap: the list never scrolls sideways.
                list->setWordWrap(true);
                list->setTextElideMode(Qt::ElideNone);
                list->setUniformItemSizes(false);
                list->setResizeMode(QListView::Adjust);
                list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
                list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                list->setItemDelegate(new WrappingItems(list));
                const QFontMetrics metrics(list->font());
                const int textWidth = definition.widthChars > 0
                                          ? digitsWidth(*list, definition.widthChars)
                                          : metrics.averageCharWidth() * kListChars;
                // Around the text: the frame, the item's margins and the vertical scroll bar.
                const int margins =
                    2 * list->frameWidth() +
                    2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) +
                    list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) +
                    metrics.averageCharWidth();
                list->setMinimumSize(textWidth + margins, metrics.lineSpacing() * kListLines);
                QObject::connect(list, &QListWidget::itemSelectionChanged, window,
                                 [window, list, id] {
                                     const QList<QListWidgetItem*> selected = list->selectedItems();
                                     window->onSelected(
                                         id, selected.isEmpty() ? -1 : list->row(selected.front()));
                                 });
                widget = list;
                break;
            }
            case ControlKind::ScrollBar: {
                auto* bar = new QScrollBar(Qt::Horizontal);
                bar->setMinimumWidth(digitsWidth(*bar, kScrollBarChars));
                QObject::connect(bar, &QAbstractSlider::actionTriggered, window,
                                 [window, id](int action) { window->onScrolled(id, action); });
                widget = bar;
                break;
            }
        }
        registerControl(definition, widget);
        return widget;
    }

    void registerControl(const ControlSpec& definition, QWidget* widget) {
        widget->setObjectName(toQt(definition.id));
        // A hidden control leaves its place empty, as on a dialog drawn from a template.
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
        if (!definition.id.empty() && form_.has(definition.id)) {
            window_.addControl(form_.control(definition.id), widget);
        }
    }

    DialogWindow& window_;
    const ui::Form& form_;
};

DialogWindow::DialogWindow(ui::Dialog& dialog, Qt::WindowFlags flags)
    : QDialog(nullptr, flags), dialog_(&dialog) {
    setObjectName(toQt(dialog.dialogTemplate().id));
    Builder builder(*this, dialog.form());
    // The closing row of buttons is drawn apart from the rest, which may have to scroll.
    Node contents = dialog.dialogTemplate().root;
    std::optional<Node> closingRow;
    if (contents.kind == Node::Kind::Column && !contents.children.empty() &&
        isButtonRow(contents.children.back())) {
        closingRow = std::move(contents.children.back());
        contents.children.pop_back();
    }
    body_ = new QWidget;
    QVBoxLayout* bodyLayout = builder.build(contents);
    body_->setLayout(bodyLayout);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(QMargins());
    layout->setSpacing(0);
    layout->addWidget(body_);
    if (closingRow) {
        footer_ = new QWidget;
        QVBoxLayout* footerLayout = builder.build(*closingRow);
        // The row keeps the distance from the contents a row of the column would have.
        const QMargins margins = bodyLayout->contentsMargins();
        footerLayout->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        bodyLayout->setContentsMargins(margins.left(), margins.top(), margins.right(),
                                       bodyLayout->spacing());
        footer_->setLayout(footerLayout);
        layout->addWidget(footer_);
    }
    // The dialog is as large as its contents and no larger, but wide enough for its title.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addStrut(titleBarWidth(*this, toQt(dialog.form().title())));
    setLayout(layout);
    syncAll();
    dialog.form().setObserver([this](std::string_view id) { syncControl(id); });
}

DialogWindow::~DialogWindow() {
    for (CharacterGuard* guard : findChildren<CharacterGuard*>()) {
        guard->release();
    }
    detach();
}

void DialogWindow::detach() {
    if (dialog_ != nullptr) {
        dialog_->form().setObserver(nullptr);
        dialog_ = nullptr;
    }
}

void DialogWindow::retire() {
    if (retired_) {
        return;
    }
    retired_ = true;
    detach();
    hide();
    if (busy_ == 0) {
        deleteLater();
    }
}

QWidget* DialogWindow::control(std::string_view id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.widget;
}

void DialogWindow::clickControl(std::string_view id) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) {
        button->click();
    }
}

void DialogWindow::typeText(std::string_view id, std::string_view text) {
    auto* edit = qobject_cast<QLineEdit*>(control(id));
    if (edit == nullptr) {
        return;
    }
    const Busy busy(*this);
    if (dialog_ != nullptr && !dialog_->form().takesTyped(id, text)) {
        refuseCharacters(std::string(id));
        return;
    }
    {
        // As the operator's typing would leave it: cut to the field's length limit.
        const QSignalBlocker blocker(edit);
        edit->setText(toQt(text));
    }
    const std::string name(id);
    onTextEdited(name, edit->text());
    onFocusLost(name);
}

void DialogWindow::chooseItem(std::string_view id, int index) {
    QWidget* widget = control(id);
    const Busy busy(*this);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        const QSignalBlocker blocker(list);
        list->setCurrentRow(index);
    } else {
        return;
    }
    select(std::string(id), index);
}

void DialogWindow::scrollControl(std::string_view id, ui::ScrollDirection direction) {
    if (auto* bar = qobject_cast<QScrollBar*>(control(id))) {
        bar->triggerAction(direction == ui::ScrollDirection::Up
                               ? QAbstractSlider::SliderSingleStepAdd
                               : QAbstractSlider::SliderSingleStepSub);
    }
}

void DialogWindow::reject() {
    if (QPushButton* cancel = cancelButton()) {
        if (cancel->isEnabled()) {
            cancel->click();
        }
        return;
    }
    // A template that names no cancel button keeps Escape from doing anything.
    if (dialog_ == nullptr || !dialog_->dialogTemplate().cancelButton) {
        closeBox();
    }
}

void DialogWindow::openBeside(QWidget* neighbour) {
    neighbour_ = neighbour;
}

void DialogWindow::setVisible(bool visible) {
    const bool first = visible && !placed_ && !retired_ && onRealScreen();
    if (first) {
        placed_ = true;
        place(expectedFrame());
    }
    QDialog::setVisible(visible);
    if (first) {
        settling_ = new QTimer(this);
        settling_->setInterval(kSettleTickMs);
        connect(settling_, &QTimer::timeout, this, [this] { settle(); });
        settling_->start();
    }
}

// The screen's available area, the window's frame size and the place of its parent decide; a
// window whose parent or neighbour is not shown yet opens centred on the screen.
void DialogWindow::place(const QMargins& margins) {
    placedFor_ = margins;
    const QWindow* parent = windowHandle() != nullptr ? windowHandle()->transientParent() : nullptr;
    QScreen* screen = this->screen();
    if (neighbour_ != nullptr && neighbour_->isVisible()) {
        screen = neighbour_->screen();
    } else if (parent != nullptr && parent->isVisible()) {
        screen = parent->screen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    fitInto(clientRoom(available, margins));
    const QSize frame = size().grownBy(margins);
    QRect placed;
    if (neighbour_ != nullptr && neighbour_->isVisible()) {
        placed = besideOf(neighbour_->frameGeometry(), frame, available);
    } else if (parent != nullptr && parent->isVisible()) {
        placed = centredOn(parent->frameGeometry(), frame, available);
    } else {
        placed = centredOn(available, frame, available);
    }
    setGeometry(placed.marginsRemoved(margins));
}

void DialogWindow::fitInto(const QSize& room) {
    ensurePolished();
    layout()->activate();
    if (scroll_ == nullptr) {
        if (sizeHint().width() <= room.width() && sizeHint().height() <= room.height()) {
            return;
        }
        // The contents keep the size they are drawn for; the scroll area shows what fits.
        body_->setMinimumSize(body_->sizeHint());
        scroll_ = new QScrollArea;
        scroll_->setObjectName(QStringLiteral("contents"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        delete layout()->replaceWidget(body_, scroll_);
        scroll_->setWidget(body_);
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    const QSize contents = body_->minimumSize();
    const QSize closing = footer_ != nullptr ? footer_->sizeHint() : QSize(0, 0);
    QSize wanted(std::max(contents.width(), closing.width()), contents.height() + closing.height());
    const bool tall = wanted.height() > room.height();
    const bool wide = wanted.width() > room.width();
    wanted += QSize(tall ? bar : 0, wide ? bar : 0);
    setFixedSize(wanted.boundedTo(room));
}

QMargins DialogWindow::expectedFrame() const {
    if (windowHandle() != nullptr && !windowHandle()->frameMargins().isNull()) {
        return windowHandle()->frameMargins();
    }
    // Windows of one program get the same frame.
    for (const QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other != windowHandle() && other->isVisible() && !other->frameMargins().isNull()) {
            return other->frameMargins();
        }
    }
    return kLikelyFrame;
}

// Called while the window is new on the screen. The window manager frames it a moment after it
// is shown; once it has (or has not after a while, for a manager without frames), a frame of
// another size than the one the window was placed for, or a place off the available area, has
// the window placed again, once.
void DialogWindow::settle() {
    ++settleTicks_;
    const QMargins margins =
        windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && settleTicks_ < kSettleTicks) {
        return;
    }
    settling_->stop();
    settling_->deleteLater();
    settling_ = nullptr;
    const QScreen* screen = this->screen();
    const bool inside = screen == nullptr || screen->availableGeometry().contains(frameGeometry());
    if (margins != placedFor_ || !inside) {
        place(margins);
    }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The window goes only when its dialog has ended; the host takes it off the screen then.
    event->ignore();
    closeBox();
}

void DialogWindow::closeBox() {
    const Busy busy(*this);
    if (dialog_ != nullptr && !dialog_->ended()) {
        dialog_->onClose();
    }
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QDialog::keyPressEvent(event);  // Escape comes to reject()
        return;
    }
    QWidget* focus = focusWidget();
    if (qobject_cast<QAbstractItemView*>(focus) != nullptr) {
        event->ignore();  // the list's own Return
        return;
    }
    auto* button = qobject_cast<QPushButton*>(focus);
    if (button == nullptr) {
        button = defaultButton();
    }
    if (button != nullptr && button->isEnabled()) {
        button->click();
    }
}

// Never the cancel button: Return goes on, Escape goes back.
QPushButton* DialogWindow::namedButton(const std::string& id) const {
    return id.empty() ? nullptr : firstShown(pushButtons_, [&](const QPushButton& button) {
        return button.objectName() == QString::fromStdString(id);
    });
}

QPushButton* DialogWindow::defaultButton() const {
    if (dialog_ != nullptr && dialog_->dialogTemplate().defaultButton) {
        return namedButton(*dialog_->dialogTemplate().defaultButton);
    }
    if (QPushButton* ok = firstShown(
            pushButtons_, [](const QPushButton& button) { return captioned(button, {"OK"}); })) {
        return ok;
    }
    return firstShown(pushButtons_, [](const QPushButton& button) { return !isCancel(button); });
}

QPushButton* DialogWindow::cancelButton() const {
    if (dialog_ != nullptr && dialog_->dialogTemplate().cancelButton) {
        return namedButton(*dialog_->dialogTemplate().cancelButton);
    }
    return firstShown(pushButtons_, isCancel);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Focus that goes to another window or to a pop-up comes back to the same field: the
        // operator has not left it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            onFocusLost(watched->objectName().toStdString());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::addControl(const ControlState& state, QWidget* widget) {
    controls_[state.definition.id] = Control{state.definition.kind, widget, state.radioGroup};
    if (state.definition.kind == ControlKind::Button) {
        pushButtons_.push_back(static_cast<QPushButton*>(widget));
    }
    if (state.definition.kind == ControlKind::RadioButton && state.radioGroup != 0) {
        QButtonGroup*& group = radioGroups_[state.radioGroup];
        if (group == nullptr) {
            group = new QButtonGroup(this);
            group->setExclusive(true);
        }
        group->addButton(static_cast<QAbstractButton*>(widget));
    }
}

void DialogWindow::syncAll() {
    if (dialog_ == nullptr) {
        return;
    }
    const Syncing syncing(*this);
    setWindowTitle(toQt(dialog_->form().title()));
    for (const auto& [id, control] : controls_) {
        syncWidget(dialog_->form().control(id), control);
    }
}

void DialogWindow::syncControl(std::string_view id) {
    if (dialog_ == nullptr) {
        return;
    }
    const Syncing syncing(*this);
    if (id.empty()) {
        setWindowTitle(toQt(dialog_->form().title()));
        return;
    }
    const auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    if (it->second.kind == ControlKind::RadioButton && it->second.radioGroup != 0) {
        syncRadioGroup(it->second.radioGroup);
    } else {
        syncWidget(dialog_->form().control(id), it->second);
    }
}

// The Form checks and unchecks the radio buttons of a group one at a time; the group's widgets
// follow the Form as a whole, so that none is left checked by the widgets' own exclusivity.
void DialogWindow::syncRadioGroup(std::size_t radioGroup) {
    for (const auto& [id, control] : controls_) {
        if (control.kind == ControlKind::RadioButton && control.radioGroup == radioGroup) {
            syncWidget(dialog_->form().control(id), control);
        }
    }
}

void DialogWindow::syncWidget(const ControlState& state, const Control& control) {
    QWidget* widget = control.widget;
    const QSignalBlocker blocker(widget);
    // Disabling a group box would disable what it holds, which its dialog did not ask for.
    if (control.kind != ControlKind::GroupBox) {
        widget->setEnabled(state.enabled);
    }
    if (widget->isHidden() == state.visible) {
        widget->setHidden(!state.visible);
    }
    const QString label = toQt(state.label);
    switch (control.kind) {
        case ControlKind::Label: {
            auto* text = static_cast<QLabel*>(widget);
            if (text->text() != label) {
                text->setText(label);
            }
            break;
        }
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit: {
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString text = toQt(state.text);
            if (edit->text() != text) {
                edit->setText(text);
                edit->setCursorPosition(0);
            }
            if (control.kind == ControlKind::ReadOnlyEdit) {
                showTone(*edit, state.tone);
            }
            break;
        }
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (button->text() != label) {
                button->setText(label);
            }
            if (control.kind == ControlKind::Button || button->isChecked() == state.checked) {
                break;
            }
            QButtonGroup* group = button->group();
            if (!state.checked && group != nullptr && group->exclusive()) {
                // An exclusive group keeps its checked button checked; the Form may leave none.
                group->setExclusive(false);
                button->setChecked(false);
                group->setExclusive(true);
            } else {
                button->setChecked(state.checked);
            }
            break;
        }
        case ControlKind::GroupBox: {
            auto* box = static_cast<QGroupBox*>(widget);
            if (box->title() != label) {
                box->setTitle(label);
            }
            break;
        }
        case ControlKind::DropDown: {
            auto* combo = static_cast<QComboBox*>(widget);
            const QStringList items = toQt(state.items);
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i) {
                shown.append(combo->itemText(i));
            }
            if (shown != items) {
                combo->clear();
                combo->addItems(items);
            }
            if (combo->currentIndex() != state.selection) {
                combo->setCurrentIndex(state.selection);
            }
            break;
        }
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(widget);
            const QStringList items = toQt(state.items);
            QStringList shown;
            for (int i = 0; i < list->count(); ++i) {
                shown.append(list->item(i)->text());
            }
            const bool changed = shown != items;
            if (changed) {
                list->clear();
                list->addItems(items);
            }
            const QList<QListWidgetItem*> selected = list->selectedItems();
            const int row = selected.isEmpty() ? -1 : list->row(selected.front());
            if (row != state.selection) {
                if (state.selection < 0) {
                    list->clearSelection();
                    list->setCurrentRow(-1);
                } else {
                    list->setCurrentRow(state.selection);
                }
            }
            // A list that grows line by line (progress) shows its latest line.
            if (changed && state.selection < 0) {
                list->scrollToBottom();
            }
            break;
        }
        case ControlKind::ScrollBar: {
            auto* bar = static_cast<QScrollBar*>(widget);
            bar->setRange(state.scrollMinimum, state.scrollMaximum);
            bar->setValue(state.scrollPosition);
            break;
        }
    }
}

void DialogWindow::notify(const std::string& id, Notification notification) {
    if (dialog_ == nullptr || dialog_->ended() || syncing_) {
        return;
    }
    dialog_->onCommand(id, notification);
}

void DialogWindow::onButtonClicked(const std::string& id) {
    const Busy busy(*this);
    const auto it = controls_.find(id);
    if (dialog_ == nullptr || syncing_ || it == controls_.end()) {
        return;
    }
    ui::Form& form = dialog_->form();
    if (it->second.kind == ControlKind::CheckBox) {
        form.setChecked(id, static_cast<QAbstractButton*>(it->second.widget)->isChecked());
    } else if (it->second.kind == ControlKind::RadioButton) {
        form.checkRadio(id);
    }
    notify(id, Notification::Click);
}

void DialogWindow::onTextEdited(const std::string& id, const QString& text) {
    const Busy busy(*this);
    if (dialog_ == nullptr || syncing_) {
        return;
    }
    dialog_->form().setText(id, text.toStdString());
    notify(id, Notification::TextChange);
}

// Asked by the field's validator for every change the operator makes; a refusal is told once the
// edit has undone the change, outside the edit's own handling.
bool DialogWindow::takesTyped(const std::string& id, const QString& text) {
    if (dialog_ == nullptr || syncing_ || dialog_->form().takesTyped(id, text.toStdString())) {
        return true;
    }
    if (!refusalPending_) {
        refusalPending_ = true;
        QTimer::singleShot(0, this, [this, id] {
            refusalPending_ = false;
            refuseCharacters(id);
        });
    }
    return false;
}

void DialogWindow::refuseCharacters(const std::string& id) {
    const Busy busy(*this);
    if (dialog_ == nullptr || !dialog_->shown() || !dialog_->form().has(id)) {
        return;
    }
    dialog_->host().messageBox(dialog_, ui::refusedCharacterMessage(dialog_->form().control(id)),
                               ui::kRefusedCharacterCaption, ui::MessageButtons::Ok,
                               ui::MessageIcon::Error);
}

void DialogWindow::onFocusLost(const std::string& id) {
    const Busy busy(*this);
    notify(id, Notification::FocusLoss);
}

void DialogWindow::onSelected(const std::string& id, int index) {
    const Busy busy(*this);
    if (dialog_ == nullptr || syncing_) {
        return;
    }
    if (index < 0) {
        // A list box keeps its selection: the operator cannot take it away.
        syncControl(id);
        return;
    }
    select(id, index);
}

// Called when the operator has acted on a scroll bar: the bar has already taken its new slider
// position, but not yet its value. The position goes back to the value, the Form's, and the
// dialog hears what was asked; whatever it sets reaches the bar through the Form, and the bar
// keeps that when the action ends.
void DialogWindow::onScrolled(const std::string& id, int action) {
    const Busy busy(*this);
    auto* bar = qobject_cast<QScrollBar*>(control(id));
    if (bar == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(bar);
        bar->setSliderPosition(bar->value());
    }
    Notification notification = Notification::ScrollLineUp;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            notification = Notification::ScrollLineUp;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            notification = Notification::ScrollLineDown;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            notification = Notification::ScrollPageUp;
            break;
        case QAbstractSlider::SliderPageStepSub:
            notification = Notification::ScrollPageDown;
            break;
        default:
            return;
    }
    notify(id, notification);
}

void DialogWindow::select(const std::string& id, int index) {
    if (dialog_ == nullptr) {
        return;
    }
    dialog_->form().setSelection(id, index);
    notify(id, Notification::SelectionChange);
}

}  // namespace kvx::gui
