// KVX.CFG and the line map tell the same story: every owner's lines in the map are the lines the
// report lists for it (stream insert lines, auxiliary lines, each module's BERT lines, the VITC
// insert lines), in both line modes, lines beyond the window included.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/line_map.h"
#include "protocol/records.h"
#include "report/config_report.h"
#include "support/line_owners.h"

namespace kvx {
namespace {

// Streams of every module that has insert lines, the auxiliary input, the BERT lines of all five
// modules that send them and both VITC lines; one stream also holds lines beyond the window.
Parameters fixture(bool line625, std::string_view insertBlock) {
    Parameters params;
    EncoderSettings& encoder = params.encoder;
    encoder.line625 = line625 ? 1 : 0;
    encoder.insertBlock = insertBlock;
    encoder.modulesEnabled = "0x0DFD";
    encoder.auxLinesField1 = "0x00000009";
    encoder.auxLinesField2 = "0x00020000";
    setStream(params, DataSource::LAN1, ModuleKind::NDBS, "0x0002", "0X00100006", "0X00000006");
    setStream(params, DataSource::LAN2, ModuleKind::CAP, "0x0000", "0X00002000", "0X00002000");
    setStream(params, DataSource::LAN3, ModuleKind::CAP, "0x0400", "0X00002000", "0X00002000");
    setStream(params, DataSource::LAN4, ModuleKind::JTTX, "0x0000", "0X00000300", "0x0");
    setStream(params, DataSource::LAN5, ModuleKind::UNI, "0x0000", "0x0", "0X00003000");
    setStream(params, DataSource::PORTA, ModuleKind::WDBS, "0x0002", "0X00000C00", "0X00000C00");
    setStream(params, DataSource::PORTB, ModuleKind::WDBS2, "0x0009", "0X00008000", "0x0");
    setStream(params, DataSource::PORTC, ModuleKind::WINK, "0x0002", "0X00010000", "0X00000001");
    setStream(params, DataSource::MODEM, ModuleKind::BRDL, "0x0000", "0X00004000", "0X00004000");
    setStream(params, DataSource::TTX645, ModuleKind::NABRIDGE, "0x0002", "0X00000040", "0x0");
    setStream(params, DataSource::BTEST, ModuleKind::NDBS, "0x0002", "0x0", "0X00000100");
    setBert(params, ModuleKind::NDBS, "0X00000004", "0X00000008");
    setBert(params, ModuleKind::WDBS, "0X00000010", "0X00000020");
    setBert(params, ModuleKind::WDBS2, "0X00000040", "0X00000080");
    setBert(params, ModuleKind::WINK, "0X00000100", "0X00000200");
    setBert(params, ModuleKind::BRDL, "0X00000400", "0X00000800");
    ModuleSettings& vitc = *moduleSettingsFor(params, ModuleKind::VITC);
    vitc.vitc_enabled = 1;
    vitc.line1 = 4;
    vitc.line2 = 16;
    return params;
}

// The report's section that starts with the line `heading`, up to the next blank line.
std::string section(const std::string& report, const std::string& heading) {
    const std::size_t start = report.find("\r\n" + heading + "\r\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no section " << heading;
        return {};
    }
    const std::size_t end = report.find("\r\n\r\n", start + 2);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The numbers after `label` on its line of `text`.
std::vector<int> numbersAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line " << label;
        return {};
    }
    const std::size_t begin = at + label.size();
    const std::string_view line =
        std::string_view(text).substr(begin, text.find("\r\n", begin) - begin);
    std::vector<int> numbers;
    const char* p = line.data();
    const char* end = line.data() + line.size();
    while (p != end) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        int value = 0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc()) {
            ADD_FAILURE() << "not a number list: " << line;
            return numbers;
        }
        numbers.push_back(value);
        p = result.ptr;
    }
    return numbers;
}

// Every line the owner holds in `field`, lowest bit first, as the report writes line lists.
std::vector<int> mapLines(const LineMap& map, const LineOwner& owner, VideoField field) {
    std::vector<int> lines;
    for (int bit = 0; bit < 32; ++bit) {
        if (owner.lines(field).has(bit)) {
            lines.push_back(map.line(field, bit));
        }
    }
    return lines;
}

// Where the report lists an owner's lines: its section and the labels of its two lists.
struct ReportPlace {
    std::string owner;
    std::string heading;
    std::string field1;
    std::string field2;
};

const std::vector<ReportPlace> kPlaces = {
    {"LAN1: NABTS", "LAN 1", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"LAN2: Caption", "LAN 2", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"LAN3: XDS", "LAN 3", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"LAN4: JTTX", "LAN 4", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"LAN5: Universal", "LAN 5", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"PORTA: WST", "PORTA", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"PORTB: IDL", "PORTB", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"PORTC: WINK", "PORTC", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"MODEM: Brandel", "MODEM", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"TTX645: Bridge", "TTX645", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"BTEST: NABTS", "BTEST", "Insert Lines Field1:", "Insert Lines Field2:"},
    {"Auxiliary", "General Encoder Setup", "Auxiliary Lines Field 1:", "Auxiliary Lines Field 2:"},
    {"NABTS BERT", "NABTS Configuration", "BERT Lines Field 1:", "BERT Lines Field 2:"},
    {"WST BERT", "WDBS Configuration", "BERT Lines Field1:", "BERT Lines Field2:"},
    {"IDL BERT", "WST IDLA / IDLB Configuration", "BERT Lines Field1:", "BERT Lines Field2:"},
    {"WINK BERT", "WINK Configuration", "BERT Lines Field1:", "BERT Lines Field2:"},
    {"Brandel BERT", "Brandel Encoder Software", "BERT Lines Field 1:", "BERT Lines Field 2:"},
};

TEST(LineMapAndReport, EveryOwnersLinesAreTheLinesTheReportListsForIt) {
    const struct {
        bool line625;
        const char* insertBlock;
    } modes[] = {{true, "0x0002"}, {false, "0x0003"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.line625 ? "625 lines" : "525 lines");
        const Parameters params = fixture(mode.line625, mode.insertBlock);
        const LineMap map = lineMap(params);
        const std::string report = configReport(params, ReportOptions{}, std::tm{});

        std::size_t compared = 0;
        for (const LineOwner& owner : map.owners) {
            SCOPED_TRACE(owner.name);
            if (owner.kind == LineOwnerKind::Vitc) {
                // The report names VITC's two window positions by their field-1 lines.
                const std::string vitc = section(report, "VITC Configuration");
                std::vector<int> listed = numbersAfter(vitc, "Insert Line 1:");
                const std::vector<int> second = numbersAfter(vitc, "Insert Line 2:");
                listed.insert(listed.end(), second.begin(), second.end());
                EXPECT_EQ(mapLines(map, owner, VideoField::One), listed);
                ++compared;
                continue;
            }
            const auto place = std::find_if(kPlaces.begin(), kPlaces.end(),
                                            [&](const auto& p) { return p.owner == owner.name; });
            ASSERT_NE(place, kPlaces.end()) << "an owner the report has no place for";
            const std::string text = section(report, place->heading);
            EXPECT_EQ(mapLines(map, owner, VideoField::One), numbersAfter(text, place->field1));
            EXPECT_EQ(mapLines(map, owner, VideoField::Two), numbersAfter(text, place->field2));
            ++compared;
        }
        // Every owner of the fixture was found in the map and compared.
        EXPECT_EQ(compared, kPlaces.size() + 1);
    }
}

}  // namespace
}  // namespace kvx
