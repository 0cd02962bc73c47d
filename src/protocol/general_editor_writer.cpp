/*
 * Builds what the General Encoder Parameters dialog sends over its life. generalEditorOpening goes
 * first, then one generalEditorApply per Apply, then either generalEditorExit or
 * generalEditorClose. Exit and Close differ only in the wait after the last line.
 */
#include "protocol/general_editor_writer.h"

#include <array>
#include <cstdio>
#include <string>

namespace kvx {
namespace {

// The encoder takes a live editor's line in this time.
constexpr std::uint32_t kLiveEditorMs = 500;

constexpr const char* kBlockName = "KVX";

std::string auxLine(int field, std::uint32_t mask) {
    std::array<char, 40> line{};
    // Upper-case hex padded to eight digits, ending in LF CR: field 1 with mask 0x3C gives
    // "auxLinesField1=0X0000003C\n\r". 40 bytes hold that for any 32-bit mask.
    std::snprintf(line.data(), line.size(), "auxLinesField%d=0X%08X\n\r", field,
                  static_cast<unsigned>(mask));
    return std::string(line.data());
}

std::string insertBlockLine(std::uint32_t block) {
    std::array<char, 32> line{};
    // Unpadded: block 5 gives "insertBlock=0X5\n\r".
    std::snprintf(line.data(), line.size(), "insertBlock=0X%X\n\r", static_cast<unsigned>(block));
    return std::string(line.data());
}

// "EndKVX" and "EndSetup" together.
Transmission endLines() {
    Transmission end{kBlockName, {}};
    end.add("EndKVX\r\n").add("EndSetup\r\n");
    return end;
}

}  // namespace

Transmission generalEditorOpening() {
    Transmission opening{kBlockName, {}};
    opening.add("Setup\r\n").add("KVX\r\n", kLiveEditorMs);
    return opening;
}

Transmission generalEditorApply(const GeneralEditorValues& values) {
    Transmission apply{kBlockName, {}};
    // Both mask lines are skipped on a KVX5; the data zero level and insertion block still go out.
    if (!values.kvx5) {
        apply.add(auxLine(1, values.auxLinesField1), kLiveEditorMs);
        apply.add(auxLine(2, values.auxLinesField2), kLiveEditorMs);
    }
    if (values.dataZeroLevel == DataZeroLevel::Low) {
        apply.add("dataZeroLevel=0X4\n\r", kLiveEditorMs);
    } else if (values.dataZeroLevel == DataZeroLevel::High) {
        apply.add("dataZeroLevel=0X40\n\r", kLiveEditorMs);
    } else {
        // Neither level chosen: the encoder still gets its pause before the insertion block.
        apply.add("", kLiveEditorMs);
    }
    apply.add(insertBlockLine(values.insertBlock));
    return apply;
}

Transmission generalEditorExit() {
    Transmission exit = endLines();
    // endLines leaves no wait after "EndSetup"; Exit sets 500 ms on that last of its two steps.
    exit.steps.back().waitMs = kLiveEditorMs;
    return exit;
}

Transmission generalEditorClose() {
    return endLines();
}

}  // namespace kvx
