#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/session.h"
#include "protocol/command_editor_writer.h"
#include "protocol/line_map.h"
#include "protocol/records.h"
#include "ui/dialog.h"
#include "ui/host.h"

namespace kvx {

// What every editor of the encoder's parameters shares: the lines of the insertion windows and
// who owns them, the range-checked number fields, the amplitude and start-time lists, and the
// defaults and priorities of streams. The stream editors' common frame is in stream_editor.h.

// ---------------------------------------------------------------------------------------------
// Line windows

// The last insertion block of each line mode.
inline constexpr std::uint32_t kLastBlock525 = 30;
inline constexpr std::uint32_t kLastBlock625 = 37;

// The lines of insertion block `block` as the operator reads them: "10-25" in 525-line mode, where
// any block above the last counts as the last, "5-22 & 318-335" in 625-line mode. A block too
// large for the encoder's 32-bit line arithmetic wraps as the encoder's does.
std::string insertBlockText(bool line625, std::uint32_t block);

// Labels every line box of the group "Line N" for the window of `block` in the given line mode,
// and enables it, except a box whose line lies below 6 (field 1 at block 0 in 625-line mode):
// the encoder cannot insert there, so that box is disabled. Boxes the group does not have are
// skipped.
void labelLineBoxes(ui::Form& form, std::string_view group, bool line625, std::uint32_t block);

// The mask the line boxes of a field show (boxes the group does not have count as clear).
std::uint32_t lineBoxMask(const ui::Form& form, std::string_view group, VideoField field);
// Checks the boxes of the set bits of `mask` and unchecks the others.
void showLineMask(ui::Form& form, std::string_view group, VideoField field, std::uint32_t mask);

// The frame boxes as a mask (bit n = frame n) and back.
std::uint32_t frameBoxMask(const ui::Form& form, std::string_view group);
void showFrameMask(ui::Form& form, std::string_view group, std::uint32_t mask);

// All 30 frames.
inline constexpr std::uint32_t kAllFrames = 0x3FFFFFFF;

// A mask as the records hold it: "0X%08lX".
std::string maskText(std::uint32_t mask);

// ---------------------------------------------------------------------------------------------
// Who owns a line

// Whether the auxiliary video input may take line `bit` of `field`: the message naming the owner
// that holds it, in the order the encoder's owners are tested, or nothing when it is free.
std::optional<std::string_view> auxLineConflict(const Parameters& params, VideoField field,
                                                int bit);
// The same as a dialog asks it: shows the message ("Error", error icon) and returns -1, or
// returns 0.
int CheckAuxLineConflict(ui::Host& host, ui::Dialog* owner, const Parameters& params,
                         VideoField field, int bit);

// Whether a stream may take line `bit` of `field`: caption streams, the auxiliary input and the
// VITC lines exclude it; streams of other modules may share lines.
std::optional<std::string_view> streamLineConflict(const Parameters& params, VideoField field,
                                                   int bit);
// Returns -1 on a conflict, after showing its message when `show` is set; else 0.
int CheckStreamLineConflict(ui::Host& host, ui::Dialog* owner, const Parameters& params,
                            VideoField field, int bit, bool show);

// ---------------------------------------------------------------------------------------------
// Number fields

// Reads the hexadecimal or decimal number typed into `fieldId` (base 16 or 10) as the field's
// text changes, and returns the value to keep: `previous` when the field is empty or holds more
// than a number (the field then shows `previous` again); the number when it lies in low..high;
// otherwise `previous` (or `low` when that is out of range too), written back into the field,
// after the message "NAME must be in range LOW through HIGH." with `caption`. `length` receives
// the number of characters in the field.
std::uint32_t ReadRangedNumber(ui::Dialog& dialog, std::string_view fieldId, std::uint32_t low,
                               std::uint32_t high, std::uint32_t previous, unsigned base,
                               std::string_view name, std::string_view caption,
                               int* length = nullptr);

// Writes `value` into the field: in base 16 as upper-case hex digits, zero-filled to as many
// digits as `high` has (a `high` of 0 leaves the field empty); otherwise as unsigned decimal.
void ShowNumber(ui::Form& form, std::string_view fieldId, std::uint32_t value, std::uint32_t high,
                unsigned base);

// ---------------------------------------------------------------------------------------------
// Amplitude and start-time lists of the module-wide editors

// 255 entries; entry i is the amplitude byte i, shown in IRE ("%2.1f" of i * 100 / 255).
void FillAmplitudeList(ui::Form& form, std::string_view listId);
// Selects the entry of amplitude byte `value`; a value without an entry leaves the selection.
void selectAmplitude(ui::Form& form, std::string_view listId, std::uint32_t value);

// The module's start counts from `minStart` to `maxStart`, each shown as its start time in µs
// ("%5.2f"). Entry k always stands for the count `minStart` + k.
void FillStartTimeList(ui::Form& form, std::string_view listId, const ModuleSettings& module);
// Selects the entry of start count `count`; a count without an entry leaves the selection.
void selectStartTime(ui::Form& form, std::string_view listId, const ModuleSettings& module,
                     int count);
// The start count of entry `index`.
int startCount(const ModuleSettings& module, int index);
// "Nominal": the module's nominal start time and amplitude; nothing is sent.
void selectNominal(ui::Form& form, std::string_view amplitudeListId, std::string_view startListId,
                   const ModuleSettings& module);

// ---------------------------------------------------------------------------------------------
// Streams

// Labels the eight LAN source buttons "Port N" with the LAN sources' port numbers.
void ShowLanPortLabels(ui::Form& form, const Parameters& params);

// Whether a stream editor may move its stream to data source `source`: "no source" always;
// otherwise a source of the encoder's kind as retrieved (LAN ports on a LAN encoder; the serial
// ports and the modem on a serial one; the test source when the module takes data from it) whose
// record is free or is the editor's `openingSource`, and which is not the caption output port.
bool sourceOffered(const Parameters& params, int source, int openingSource, bool testSource);

// Shows `source` as the editor's data source: its button alone checked (none when the dialog has
// no button for it), and "Configure" (when the dialog has it) enabled only for a serial input.
void showSource(ui::Form& form, int source);

// Fills the working copy of a stream that does not exist yet with the defaults of its module.
void ApplyNewStreamDefaults(Parameters& params, StreamSettings& working, ModuleKind kind);

// The priority a new stream is offered: one above the highest of the streams of sources 1-12,
// 0 when there is none, and never above 9.
int proposedPriority(const Parameters& params);

// Moves the priorities of the other streams of sources 0-12 by one towards `openingPriority`
// when the stream of `source` changes its priority from `openingPriority` to `newPriority`
// (both ends included), and gives `source` the new one. Priorities stay within 0-9.
void RenumberPriorities(Parameters& params, int source, int newPriority, int openingPriority);

// Lowest and highest stream priority.
inline constexpr int kLowestPriority = 0;
inline constexpr int kHighestPriority = 9;

// What the command-protocol lines of every general-parameter editor depend on: how the session
// reaches the encoder (TCP, or the serial port and the modem) and the encoder's revision letter.
CommandEditorLink commandEditorLink(const Session& session);

}  // namespace kvx
