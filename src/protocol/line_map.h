#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/records.h"

namespace kvx {

// Which VBI line carries what. Each field has an insertion window of 18 lines that starts where
// the insertion block and the line mode put it; bit i of a line mask is the i-th line of the
// window. Streams, the auxiliary video input, the modules' bit-error test lines and the VITC
// lines each hold lines of the windows; this is where their records are read as lines, for the
// editors' conflict tests and for the line map alike.

// The lines of one field's insertion window, and the window as a mask (bits 0-17).
inline constexpr int kInsertionWindowLines = 18;
inline constexpr std::uint32_t kWindowMask = (1u << kInsertionWindowLines) - 1;

// The insertion block B of the records (`insertBlock`, hexadecimal).
std::uint32_t insertionBlock(const EncoderSettings& encoder);

// The line number of bit `bit` of a field's window. A block too large for the encoder's 32-bit
// line arithmetic wraps as the encoder's does.
int windowLine(bool line625, std::uint32_t block, VideoField field, int bit);

// The lines a stream record inserts on in `field` (`field1Lines` or `field2Lines`).
LineMask streamLines(const StreamSettings& stream, VideoField field);
// The lines the auxiliary video input takes in `field`.
LineMask auxiliaryLines(const EncoderSettings& encoder, VideoField field);
// A module's bit-error test lines in `field`; none for a module without a record.
LineMask bertLines(const ModuleSettings* module, VideoField field);
// The window positions VITC inserts on, in both fields: `line1` and `line2` of the VITC record
// while `vitc_enabled` is 1; a position outside the window takes no line.
LineMask vitcLines(const Parameters& params);

// What holds a line, as the map tells the kinds apart.
enum class LineOwnerKind {
    Stream,     // a data source's stream
    Caption,    // a caption or XDS stream, which no other stream may share a line with
    Auxiliary,  // the auxiliary video input
    Bert,       // a module's bit-error test lines
    Vitc,       // the VITC module's time-code lines
};

// One holder of lines: its short name ("PORTA: WST", "Auxiliary", "NABTS BERT", "VITC") and its
// masks as its record gives them, lines outside the window included.
struct LineOwner {
    LineOwnerKind kind = LineOwnerKind::Stream;
    std::string name;
    std::array<LineMask, 2> masks{};  // field 1, field 2

    LineMask lines(VideoField field) const { return masks[field == VideoField::One ? 0 : 1]; }
};

// Every holder of lines of one encoder, for its line mode and insertion block. The encoder runs
// the bit-error tests and VITC only of the modules it has enabled; streams of different modules
// may share lines, so a line may have several owners.
struct LineMap {
    bool line625 = false;
    std::uint32_t block = 0;
    // The data sources' streams in source order (LAN1 ... BTEST), then the auxiliary input, the
    // BERT lines of NABTS, WST, IDL (X31 / IETF), WINK and Brandel, then VITC. Only owners that
    // hold a line are listed.
    std::vector<LineOwner> owners;

    int line(VideoField field, int bit) const;
    // The owners of window bit `bit` of `field`, in the order above; none for a free line.
    std::vector<const LineOwner*> ownersOf(VideoField field, int bit) const;
};

LineMap lineMap(const Parameters& params);

// The owners of a line as one text: their names joined by ", "; empty for a free line.
std::string ownerNames(const std::vector<const LineOwner*>& owners);

// The lines `owner` holds beyond the window, runs of adjacent lines joined, such as "field 1
// lines 23-25 30; field 2 line 340"; empty when it holds none.
std::string linesOutsideWindow(const LineMap& map, const LineOwner& owner);

// The map as plain text: a heading, then one row per window line with the field-1 line and its
// owners beside the field-2 line and its owners, aligned in two columns; free lines show their
// number alone. Lines an owner holds outside the window follow the table, one owner a line.
std::string lineMapTable(const LineMap& map);

}  // namespace kvx
