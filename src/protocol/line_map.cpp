/*
 * Works out which owners hold which lines of the encoder's insertion window and renders that as a
 * two-column text table. lineMap reads the 625-line flag and insertion block, then adds owners in
 * a fixed order: each data source's stream, the auxiliary lines, the BERT lines of enabled
 * modules, then VITC. LineMap::line turns a window bit into a video line number, and ownersOf
 * lists the owners whose mask holds that bit. lineMapTable builds each row from these two and then
 * notes any lines an owner has beyond the window.
 */
#include "protocol/line_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "protocol/conversions.h"

namespace kvx {

namespace {

constexpr std::array<VideoField, 2> kFields{VideoField::One, VideoField::Two};

// The stream type of the command-protocol encoders' Universal inserter, which has no module
// kind of its own in the block protocol.
constexpr std::uint32_t kUniversalInserterStreamType = 0x002;

// The short names of the modules, as a stream's owner name gives them after its source.
struct ModuleShortName {
    std::uint32_t streamType;
    std::string_view name;
};
// Matched on the exact stream type, so a type with several module bits set matches no entry and is
// shown by its hex value instead.
constexpr std::array<ModuleShortName, 11> kModuleShortNames{{
    {moduleBit(ModuleKind::NDBS), "NABTS"},
    {kUniversalInserterStreamType, "UIP"},
    {moduleBit(ModuleKind::NABRIDGE), "Bridge"},
    {moduleBit(ModuleKind::JTTX), "JTTX"},
    {moduleBit(ModuleKind::CAP), "Caption"},
    {moduleBit(ModuleKind::WDBS), "WST"},
    {moduleBit(ModuleKind::BRDL), "Brandel"},
    {moduleBit(ModuleKind::WINK), "WINK"},
    {moduleBit(ModuleKind::WDBS2), "IDL"},
    {moduleBit(ModuleKind::UNI), "Universal"},
    {moduleBit(ModuleKind::VITC), "VITC"},
}};

// The modules whose bit-error test lines the map shows, with the enable bits that run them:
// the NABTS record serves the data bridge too.
struct BertModule {
    ModuleKind kind;
    std::uint32_t enableBits;
    std::string_view name;
};
constexpr std::array<BertModule, 5> kBertModules{{
    {ModuleKind::NDBS, moduleBit(ModuleKind::NDBS) | moduleBit(ModuleKind::NABRIDGE), "NABTS BERT"},
    {ModuleKind::WDBS, moduleBit(ModuleKind::WDBS), "WST BERT"},
    {ModuleKind::WDBS2, moduleBit(ModuleKind::WDBS2), "IDL BERT"},
    {ModuleKind::WINK, moduleBit(ModuleKind::WINK), "WINK BERT"},
    {ModuleKind::BRDL, moduleBit(ModuleKind::BRDL), "Brandel BERT"},
}};

std::string hexType(std::uint32_t streamType) {
    std::array<char, 16> text{};
    // Upper-case hex without padding: a type of 0x4A0 gives "type 0x4A0".
    std::snprintf(text.data(), text.size(), "type 0x%X", static_cast<unsigned>(streamType));
    return text.data();
}

// "PORTA: WST"; a caption stream whose mode selects XDS is the pair's XDS member.
std::string streamOwnerName(int source, const StreamSettings& stream) {
    std::string module;
    // Only a type that is exactly the caption bit is checked for XDS. The mode's base comes from
    // its prefix, so "0x10" and "16" read alike.
    if (stream.streamType == moduleBit(ModuleKind::CAP) &&
        (parseBase0(stream.mode.view()) & kCaptionXdsModeBit) != 0) {
        module = "XDS";
    } else {
        const auto known = std::find_if(
            kModuleShortNames.begin(), kModuleShortNames.end(),
            [&](const ModuleShortName& entry) { return entry.streamType == stream.streamType; });
        module = known != kModuleShortNames.end() ? std::string(known->name)
                                                  : hexType(stream.streamType);
    }
    // `source` indexes dataSources directly, so it must lie within that table.
    return std::string(dataSources[static_cast<std::size_t>(source)].blockKeyword) + ": " + module;
}

void addOwner(LineMap& map, LineOwnerKind kind, std::string name, LineMask field1,
              LineMask field2) {
    // An owner with no line in either field is dropped, so it shows up neither in the rows nor in
    // the outside-window notes.
    if (field1.bits() == 0 && field2.bits() == 0) {
        return;
    }
    map.owners.push_back(LineOwner{kind, std::move(name), {field1, field2}});
}

// One side of a table row: the line number, right-aligned to `numberWidth`, and its owners.
std::string cell(const LineMap& map, VideoField field, int bit, std::size_t numberWidth) {
    std::string number = std::to_string(map.line(field, bit));
    if (number.size() < numberWidth) {
        number.insert(0, numberWidth - number.size(), ' ');
    }
    const std::string owners = ownerNames(map.ownersOf(field, bit));
    // A line that no one owns shows just its number.
    return owners.empty() ? number : number + " " + owners;
}

// "field 1 lines 23-26 30": the lines of `mask` in `field` beyond the window, runs of adjacent
// lines joined; empty for none.
std::string fieldLinesOutside(LineMask mask, const LineMap& map, VideoField field) {
    std::string numbers;
    int count = 0;
    // Only bits past the window are reported here; the table's rows show the bits inside it.
    for (int bit = kInsertionWindowLines; bit < 32; ++bit) {
        if (!mask.has(bit)) {
            continue;
        }
        // Extends the run over adjacent set bits, writes its first and last line, then skips past
        // it. Window bits 24, 25, 26 and 28 give one range and one single number, and count 4.
        int last = bit;
        while (last + 1 < 32 && mask.has(last + 1)) {
            ++last;
        }
        numbers += " " + std::to_string(map.line(field, bit));
        if (last > bit) {
            numbers += "-" + std::to_string(map.line(field, last));
        }
        count += last - bit + 1;
        bit = last;
    }
    // With no bits found the result is empty; otherwise count picks "line" or "lines".
    if (count == 0) {
        return numbers;
    }
    return std::string(field == VideoField::One ? "field 1 " : "field 2 ") +
           (count == 1 ? "line" : "lines") + numbers;
}

}  // namespace

std::uint32_t insertionBlock(const EncoderSettings& encoder) {
    return parseHex(encoder.insertBlock.view());
}

int windowLine(bool line625, std::uint32_t block, VideoField field, int bit) {
    // Unsigned, so that a wrapped window line adds its bit without overflow.
    return static_cast<int>(static_cast<std::uint32_t>(firstWindowLine(line625, block, field)) +
                            static_cast<std::uint32_t>(bit));
}

LineMask streamLines(const StreamSettings& stream, VideoField field) {
    return LineMask::fromText(field == VideoField::One ? stream.field1Lines.view()
                                                       : stream.field2Lines.view());
}

LineMask auxiliaryLines(const EncoderSettings& encoder, VideoField field) {
    return LineMask::fromText(field == VideoField::One ? encoder.auxLinesField1.view()
                                                       : encoder.auxLinesField2.view());
}

LineMask bertLines(const ModuleSettings* module, VideoField field) {
    // A module without a record contributes no BERT lines.
    if (module == nullptr) {
        return LineMask();
    }
    return LineMask::fromText(field == VideoField::One ? module->BERTLinesField1.view()
                                                       : module->BERTLinesField2.view());
}

LineMask vitcLines(const Parameters& params) {
    LineMask lines;
    const ModuleSettings* vitc = moduleSettingsFor(params, ModuleKind::VITC);
    // VITC lines count only when the module's record exists and vitc_enabled is exactly 1.
    if (vitc == nullptr || vitc->vitc_enabled != 1) {
        return lines;
    }
    for (const int position : {vitc->line1, vitc->line2}) {
        // Only positions inside the window are set, so -1 or a position past the window adds
        // nothing.
        if (position >= 0 && position < kInsertionWindowLines) {
            lines.set(position);
        }
    }
    return lines;
}

int LineMap::line(VideoField field, int bit) const {
    return windowLine(line625, block, field, bit);
}

std::vector<const LineOwner*> LineMap::ownersOf(VideoField field, int bit) const {
    std::vector<const LineOwner*> holders;
    for (const LineOwner& owner : owners) {
        if (owner.lines(field).has(bit)) {
            // The pointers point into `owners` and stay valid only while that list is left
            // unchanged.
            holders.push_back(&owner);
        }
    }
    return holders;
}

LineMap lineMap(const Parameters& params) {
    LineMap map;
    // Any nonzero line625 counts as 625-line mode.
    map.line625 = params.encoder.line625 != 0;
    map.block = insertionBlock(params.encoder);

    // Sources are visited in index order, so stream owners come first and in source order.
    for (int source = DataSource::LAN1; source < DataSource::kCount; ++source) {
        const StreamSettings& stream = streamSettingsFor(params, source);
        // The caption output port is no stream, and a VITC stream only names the source that
        // controls VITC: the time code's lines are the module's.
        if (stream.streamType == 0 || stream.streamType == kCaptionOutputStreamType ||
            stream.streamType == moduleBit(ModuleKind::VITC)) {
            continue;
        }
        const LineOwnerKind kind = stream.streamType == moduleBit(ModuleKind::CAP)
                                       ? LineOwnerKind::Caption
                                       : LineOwnerKind::Stream;
        addOwner(map, kind, streamOwnerName(source, stream), streamLines(stream, VideoField::One),
                 streamLines(stream, VideoField::Two));
    }

    // The auxiliary lines are added whichever modules are enabled.
    addOwner(map, LineOwnerKind::Auxiliary, "Auxiliary",
             auxiliaryLines(params.encoder, VideoField::One),
             auxiliaryLines(params.encoder, VideoField::Two));

    const std::uint32_t enabled = modulesEnabledMask(params.encoder);
    for (const BertModule& module : kBertModules) {
        // An owner is added when any of its enable bits is set: the NABTS BERT lines appear when
        // NABTS or the bridge is enabled.
        if ((enabled & module.enableBits) == 0) {
            continue;
        }
        const ModuleSettings* record = moduleSettingsFor(params, module.kind);
        addOwner(map, LineOwnerKind::Bert, std::string(module.name),
                 bertLines(record, VideoField::One), bertLines(record, VideoField::Two));
    }

    if ((enabled & moduleBit(ModuleKind::VITC)) != 0) {
        const LineMask vitc = vitcLines(params);
        // The same positions serve both fields.
        addOwner(map, LineOwnerKind::Vitc, "VITC", vitc, vitc);
    }
    return map;
}

std::string ownerNames(const std::vector<const LineOwner*>& owners) {
    std::string names;
    for (const LineOwner* owner : owners) {
        // Names are joined with ", ": owners A and B give "A, B", and no owners give an empty
        // string.
        if (!names.empty()) {
            names += ", ";
        }
        names += owner->name;
    }
    return names;
}

std::string linesOutsideWindow(const LineMap& map, const LineOwner& owner) {
    std::string lines = fieldLinesOutside(owner.lines(VideoField::One), map, VideoField::One);
    const std::string field2 =
        fieldLinesOutside(owner.lines(VideoField::Two), map, VideoField::Two);
    // The "; " separator appears only when both fields have lines outside the window.
    if (!lines.empty() && !field2.empty()) {
        lines += "; ";
    }
    return lines + field2;
}

std::string lineMapTable(const LineMap& map) {
    constexpr std::string_view kField1Heading = "Field 1";
    constexpr std::string_view kColumnGap = "   ";
    std::array<std::size_t, 2> numberWidth{};
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        for (int bit = 0; bit < kInsertionWindowLines; ++bit) {
            numberWidth[f] =
                std::max(numberWidth[f], std::to_string(map.line(kFields[f], bit)).size());
        }
    }
    std::array<std::string, kInsertionWindowLines> left;
    // The left column is at least as wide as its heading.
    std::size_t leftWidth = kField1Heading.size();
    for (int bit = 0; bit < kInsertionWindowLines; ++bit) {
        left[static_cast<std::size_t>(bit)] = cell(map, VideoField::One, bit, numberWidth[0]);
        leftWidth = std::max(leftWidth, left[static_cast<std::size_t>(bit)].size());
    }
    const auto padded = [leftWidth](std::string text) {
        // Pads a cell with spaces to the left column's width. leftWidth is the widest cell, so no
        // cell is cut.
        text.resize(leftWidth, ' ');
        return text;
    };

    std::string table = padded(std::string(kField1Heading)) + std::string(kColumnGap) + "Field 2\n";
    for (int bit = 0; bit < kInsertionWindowLines; ++bit) {
        table += padded(left[static_cast<std::size_t>(bit)]) + std::string(kColumnGap) +
                 cell(map, VideoField::Two, bit, numberWidth[1]) + "\n";
    }
    // The notes follow the rows, one per owner that has lines beyond the window, in owner order.
    for (const LineOwner& owner : map.owners) {
        const std::string outside = linesOutsideWindow(map, owner);
        if (!outside.empty()) {
            table += "Outside the insertion window: " + owner.name + " (" + outside + ")\n";
        }
    }
    return table;
}

}  // namespace kvx
