/*
 * Fills the five lists of the serial port dialog from resource tables, selects the entries that
 * match the source's StreamSettings record and, on Apply, writes the selected entries back into
 * that record. record_ is a reference taken from streamSettingsFor at construction, so every
 * write, including the restricted values set in onInit, goes straight into params with no copy to
 * commit or discard. Record values are matched to entries by case-insensitive prefix (baud), by
 * capital letters (parity) and by fixed switch tables (the rest); apply turns the texts back into
 * values.
 */
#include "dialogs/serial_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/conversions.h"
#include "resources/port_templates.h"

namespace kvx {
namespace {

// Fills a list with its entries, or only with the last one when it is restricted.
template <std::size_t N>
void fill(ui::Form& form, std::string_view id, const std::array<std::string_view, N>& entries,
          bool restricted) {
    // A restricted list starts at index N - 1, so it holds only the table's last entry; baud and
    // flow control are never restricted.
    for (std::size_t i = restricted ? N - 1 : 0; i < N; ++i) {
        form.addItem(id, entries[i]);
    }
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Each character is cast to unsigned char before std::tolower, whose argument must
               // be representable as unsigned char or be EOF.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The baud rate: the first entry that begins with the record's text, whatever its case.
void selectBaud(ui::Form& form, std::string_view baud) {
    const std::vector<std::string>& items = form.items("baud");
    // The first item with this prefix wins, so a record text of "960" selects the same entry as
    // "9600"; an empty record text matches the very first item.
    const auto found = std::find_if(items.begin(), items.end(), [baud](const std::string& item) {
        return startsWithIgnoringCase(item, baud);
    });
    if (found != items.end()) {
        form.setSelection("baud", static_cast<int>(found - items.begin()));
    }
}

// The parity by the capital letters of the record's word: N, then E, then O, the last that
// applies winning.
void selectParity(ui::Form& form, std::string_view parity) {
    std::string_view entry;
    // Example: "Even" has only a capital E and selects Even; "None" has only N; "NO" selects Odd
    // because the O test runs last; "none" has no capital letter and selects nothing.
    if (parity.find('N') != std::string_view::npos) {
        entry = "None";
    }
    if (parity.find('E') != std::string_view::npos) {
        entry = "Even";
    }
    if (parity.find('O') != std::string_view::npos) {
        entry = "Odd";
    }
    if (!entry.empty()) {
        form.selectItem("parity", entry);
    }
}

std::string_view stopBitsEntry(int stopBits) {
    switch (stopBits) {
        case 1:
            return "1 stop bit";
        case 2:
            return "2 stop bits";
        default:
            // Any other count gives an empty text, which selectEntry turns into no selection.
            return {};
    }
}

std::string_view dataBitsEntry(int wordSize) {
    switch (wordSize) {
        case 7:
            return "7 data bits";
        case 8:
            return "8 data bits";
        default:
            return {};
    }
}

std::string_view flowControlEntry(int flowCntrl) {
    switch (flowCntrl) {
        case 0:
            return "None";
        case 1:
            return "Software";
        // -1 is the same code that apply stores for a Hardware entry.
        case -1:
            return "Hardware";
        default:
            return {};
    }
}

// Selects the entry with exactly this text; an empty text or none that matches leaves the list
// without a selection.
void selectEntry(ui::Form& form, std::string_view id, std::string_view entry) {
    if (!entry.empty()) {
        form.selectItem(id, entry);
    }
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

SerialPortConfigurationDialog::SerialPortConfigurationDialog(Parameters& params, int source,
                                                             std::uint32_t callerModuleBit)
    : ui::Dialog(resources::serialPortTemplate()),
      record_(streamSettingsFor(params, source)),
      restricted_(source == DataSource::MODEM && callerModuleBit == moduleBit(ModuleKind::CAP)) {}

void SerialPortConfigurationDialog::onInit() {
    fill(form(), "baud", resources::kBaudRates, false);
    fill(form(), "parity", resources::kParities, restricted_);
    fill(form(), "stopBits", resources::kStopBits, restricted_);
    fill(form(), "dataBits", resources::kDataBits, restricted_);
    fill(form(), "flowControl", resources::kFlowControls, false);

    // These values are written before the selections below, so the lists select from them and not
    // from the record's old values.
    if (restricted_) {
        record_.parity = "None";
        record_.stopBits = 1;
        record_.wordSize = 8;
    }

    selectBaud(form(), record_.baud.view());
    selectParity(form(), record_.parity.view());
    selectEntry(form(), "stopBits", stopBitsEntry(record_.stopBits));
    selectEntry(form(), "dataBits", dataBitsEntry(record_.wordSize));
    selectEntry(form(), "flowControl", flowControlEntry(record_.flowCntrl));
}

void SerialPortConfigurationDialog::onCommand(std::string_view id, ui::Notification notification) {
    if (notification != ui::Notification::Click) {
        return;
    }
    // Apply always ends the dialog, since apply() has no check that can refuse.
    if (id == "apply") {
        apply();
        end(kStored);
    } else if (id == "cancel") {
        end(kCancelled);
    }
}

void SerialPortConfigurationDialog::apply() {
    const std::string baud = form().selectedText("baud");
    // An empty selection leaves this field as it is stored.
    if (!baud.empty()) {
        record_.baud = baud;
    }
    const std::string parity = form().selectedText("parity");
    if (!parity.empty()) {
        record_.parity = parity;
    }
    // "1 stop bit", "8 data bits": the number they begin with.
    const std::string stopBits = form().selectedText("stopBits");
    if (!stopBits.empty()) {
        record_.stopBits = static_cast<std::int16_t>(parseDecimal(stopBits));
    }
    const std::string dataBits = form().selectedText("dataBits");
    if (!dataBits.empty()) {
        record_.wordSize = static_cast<std::int16_t>(parseDecimal(dataBits));
    }
    const std::string flow = form().selectedText("flowControl");
    // Matching is by substring, and Hardware is tested first, so an entry containing both
    // "Hardware" and "None" stores -1.
    if (contains(flow, "Hardware")) {
        record_.flowCntrl = -1;
    } else if (contains(flow, "None")) {
        record_.flowCntrl = 0;
    } else {
        record_.flowCntrl = 1;
    }
}

}  // namespace kvx
