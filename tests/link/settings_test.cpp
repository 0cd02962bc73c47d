/*
 * Tests how Settings reads varlon.ini from a home directory into encoder options, caption upload
 * options and single lookups. Each test writes the file into a fresh TempDir, builds Settings on
 * that path and checks which keys come back as present, how far values are cut and how numbers are
 * parsed. Section and key names match whatever their case, and spaces around the value are
 * dropped.
 */
#include "link/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace kvx {
namespace {

// A key the file lacks is left to the encoder: nothing stands in for it.
TEST(EncoderOptions, MissingKeysAreNotThere) {
    test::TempDir home;
    // The file holds only port, so every encoder key should come back absent.
    home.write("varlon.ini", "[varlon]\r\nport=com2\r\n");
    const EncoderOptions options = Settings(home.path()).encoderOptions();

    EXPECT_EQ(options.keepalive, std::nullopt);
    EXPECT_EQ(options.fieldOutput, std::nullopt);
    EXPECT_EQ(options.kvx5CharOut, std::nullopt);
    EXPECT_EQ(options.externalModem, std::nullopt);
    EXPECT_EQ(options.customModem, std::nullopt);
    // There are five external and five custom string slots.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(options.externalStrings[i], std::nullopt);
        EXPECT_EQ(options.customStrings[i], std::nullopt);
    }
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

    // The key names count from 1, so external_str3 lands in index 2. Its 45 characters are cut to
    // forty.
    EXPECT_EQ(options.keepalive, "OFF_AND_MU");  // ten characters
    EXPECT_EQ(options.fieldOutput, "ON");
    EXPECT_EQ(options.kvx5CharOut, "12");
    EXPECT_EQ(options.externalModem, 1);
    using Strings = std::array<std::optional<std::string>, 5>;
    EXPECT_EQ(options.externalStrings,
              (Strings{"ATZ", std::nullopt, std::string(40, 'm'), std::nullopt, std::nullopt}));
    EXPECT_EQ(options.customModem, 2);
    EXPECT_EQ(options.customStrings, Strings{});
}

// A key that is there counts, even with an empty value or one that is no number.
TEST(EncoderOptions, KeysWithoutValuesAreThere) {
    test::TempDir home;
    home.write("varlon.ini",
               "[varlon]\r\nkeepalive=\r\nexternal_modem=\r\ncustom_modem=yes\r\n"
               "custom_str2=\r\n");
    const EncoderOptions options = Settings(home.path()).encoderOptions();

    EXPECT_EQ(options.keepalive, "");
    // An empty or non-numeric modem value still counts as present and reads as 0.
    EXPECT_EQ(options.externalModem, 0);
    EXPECT_EQ(options.customModem, 0);
    EXPECT_EQ(options.customStrings[1], "");
    EXPECT_EQ(options.customStrings[0], std::nullopt);
}

// The file's values are cut as read() cuts them; an empty value is there, a missing key is not.
TEST(SettingsFind, TellsAKeyThatIsThereFromOneThatIsNot) {
    test::TempDir home;
    home.write("varlon.ini", "[varlon]\r\nflush=0102\r\nempty=\r\n");
    const Settings settings(home.path());

    EXPECT_EQ(settings.find("flush", 10), "0102");
    // The length acts as a buffer size that keeps room for a terminator: 3 keeps two characters,
    // and 0 still gives an empty value for a key that is there.
    EXPECT_EQ(settings.find("FLUSH", 3), "01");
    EXPECT_EQ(settings.find("empty", 10), "");
    EXPECT_EQ(settings.find("missing", 10), std::nullopt);
    EXPECT_EQ(settings.find("flush", 0), "");
    EXPECT_EQ(settings.find("missing", 0), std::nullopt);
}

TEST(CaptionUploadOptions, MissingKeysAreNotThere) {
    test::TempDir home;
    // No varlon.ini is written here, so both options come back absent.
    const CaptionUploadOptions options = Settings(home.path()).captionUploadOptions();

    EXPECT_EQ(options.flush, std::nullopt);
    EXPECT_EQ(options.captionPause, std::nullopt);
}

TEST(CaptionUploadOptions, ValuesAreCutToNineCharactersAndThePauseReadAsDecimal) {
    struct Case {
        const char* file;
        std::optional<std::string> flush;
        std::optional<int> captionPause;
    };
    // The pause is cut to nine characters before it is read as a leading decimal. So 12345678901
    // becomes 123456789, 0x200 stops at the x and gives 0, and " -40ms" gives -40.
    const Case cases[] = {
        {"flush=8080\r\ncaption_pause=2000\r\n", "8080", 2000},
        {"FLUSH = 0102030405060708\r\nCaption_Pause=12345678901\r\n", "010203040", 123456789},
        {"caption_pause=0x200\r\n", std::nullopt, 0},
        {"caption_pause= -40ms\r\n", std::nullopt, -40},
        {"caption_pause=\r\nflush=\r\n", "", 0},
    };
    for (const Case& c : cases) {
        // The trace names the file text of a failing case.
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
