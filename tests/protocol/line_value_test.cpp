/*
 * Checks that lineValue removes carriage returns, line feeds and NUL bytes from a value and leaves
 * everything else alone. It also checks that keyValueLine and the general and data-source block
 * writers pass every field through that cleaning. A value with line ends in it therefore cannot
 * split into extra command lines, such as the LoseChanges injected here.
 */
#include "protocol/line_value.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/data_source_block_writer.h"
#include "protocol/general_block_writer.h"

namespace kvx {
namespace {

// The NUL is appended as a char because a string literal containing \0 would end at it when turned
// into a std::string.
const std::string kInjected = std::string("AB\r\nLoseChanges\r\n") + '\0' + "CD";

TEST(LineValue, DropsLineEndsAndNulsOnly) {
    const struct {
        std::string value;
        std::string clean;
    } cases[] = {
        {"", ""},
        {"0x3FFFFFFF", "0x3FFFFFFF"},
        {" spaced\tout = yes ", " spaced\tout = yes "},
        {kInjected, "ABLoseChangesCD"},
        {"\r\n\r\n", ""},
        {"\n\rX", "X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineValue(c.value), c.clean);
    }
    EXPECT_EQ(keyValueLine("station_ID", kInjected), "station_ID=ABLoseChangesCD\r\n");
}

// Whatever a record or the settings file holds, each value goes out as one line of its block.
TEST(LineValue, WritersKeepEveryValueOnItsOwnLine) {
    EncoderSettings encoder;
    encoder.ipnum = "1\r\nLoseChanges\n";
    EncoderOptions options;
    options.keepalive = kInjected;
    const Transmission general = generalBlock(encoder, options);

    StreamSettings stream;
    stream.streamType = moduleBit(ModuleKind::NDBS);
    stream.packetAddress = "1\r\nLose\n";
    const Transmission source = dataSourceBlock(stream, DataSource::LAN1);

    for (const Transmission* sent : {&general, &source}) {
        SCOPED_TRACE(sent->name);
        for (const Step& step : sent->steps) {
            // Each step ends in its own CR LF, so those two characters are cut off and only the
            // body is searched.
            const std::string body = step.text.substr(0, step.text.size() - 2);
            // The search set is built with an explicit length of 3 so that the NUL is one of the
            // characters looked for.
            EXPECT_EQ(body.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << step.text;
        }
    }
    EXPECT_EQ(general.steps[2].text, "ipnum=1LoseChanges\r\n");
    EXPECT_EQ(source.steps[8].text, "packetAddress=1Lose\r\n");
}

}  // namespace
}  // namespace kvx
