#include "link/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/temp_dir.h"

namespace kvx {
namespace {

TEST(EncoderOptions, MissingFileGivesTheEncoderDefaults) {
    test::TempDir home;
    const EncoderOptions options = Settings(home.path()).encoderOptions();

    EXPECT_EQ(options.keepalive, "ON");
    EXPECT_EQ(options.fieldOutput, "OFF");
    EXPECT_EQ(options.kvx5CharOut, "OFF");
    EXPECT_EQ(options.externalModem, 0);
    EXPECT_EQ(options.customModem, 0);
}

TEST(EncoderOptions, ValuesAreCutToTheirBuffers) {
    test::TempDir home;
    home.write("varlon.ini",
               "[Varlon]\r\n"
               "keepalive = OFF_AND_MUCH_MORE\r\n"
               "field_output=ON\r\n"
               "kvx5_char_out=12\r\n"
               "external_modem=1\r\n"
               "external_str1=ATZ\r\n"
               "external_str3=" +
                   std::string(45, 'm') +
                   "\r\n"
                   "custom_modem=2\r\n");

    const EncoderOptions options = Settings(home.path()).encoderOptions();

    EXPECT_EQ(options.keepalive, "OFF_AND_MU");  // ten characters
    EXPECT_EQ(options.fieldOutput, "ON");
    EXPECT_EQ(options.kvx5CharOut, "12");
    EXPECT_EQ(options.externalModem, 1);
    EXPECT_EQ(options.externalStrings,
              (std::array<std::string, 5>{"ATZ", "", std::string(40, 'm'), "", ""}));
    EXPECT_EQ(options.customModem, 2);
}

TEST(CaptionUploadOptions, MissingFileGivesNoFlushBytesAndTheDefaultPause) {
    test::TempDir home;
    const CaptionUploadOptions options = Settings(home.path()).captionUploadOptions();

    EXPECT_EQ(options.flush, "");
    EXPECT_EQ(options.captionPause, 1350);
}

TEST(CaptionUploadOptions, ValuesAreCutToNineCharactersAndThePauseReadAsDecimal) {
    struct Case {
        const char* file;
        const char* flush;
        int captionPause;
    };
    const Case cases[] = {
        {"flush=8080\r\ncaption_pause=2000\r\n", "8080", 2000},
        {"FLUSH = 0102030405060708\r\nCaption_Pause=12345678901\r\n", "010203040", 123456789},
        {"caption_pause=0x200\r\n", "", 0},
        {"caption_pause= -40ms\r\n", "", -40},
        {"caption_pause=\r\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir home;
        home.write("varlon.ini", std::string("[varlon]\r\n") + c.file);

        const CaptionUploadOptions options = Settings(home.path()).captionUploadOptions();

        EXPECT_EQ(options.flush, c.flush);
        EXPECT_EQ(options.captionPause, c.captionPause);
    }
}

}  // namespace
}  // namespace kvx
