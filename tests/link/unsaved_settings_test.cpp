// varlon.ini that cannot be written: what was written to it is kept for the run, and the reason
// is told once.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "link/settings.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

TEST(UnsavedSettings, AreReadBackForTheRunAndTheReasonIsToldOnce) {
    test::TempDir home;
    std::filesystem::create_directory(home.path() / "varlon.ini");
    Settings settings(home.path());

    EXPECT_FALSE(settings.write("port", "/dev/ttyUSB0"));
    EXPECT_FALSE(settings.write("feedbackport", "4090"));
    // Read as from the file: keys without regard to case, values cut to the buffer.
    EXPECT_EQ(settings.read("PORT", "error", 100), "/dev/ttyUSB0");
    EXPECT_EQ(settings.read("port", "error", 6), "/dev/");
    EXPECT_EQ(settings.readInt("FeedbackPort", 1090), 4090);
    EXPECT_EQ(settings.read("phoneNumber", "error", 50), "error");
    EXPECT_EQ(settings.find("Port", 6), "/dev/");
    EXPECT_EQ(settings.find("phoneNumber", 50), std::nullopt);

    EXPECT_EQ(settings.takeWriteFailure(), std::optional<std::string>("Is a directory"));
    EXPECT_EQ(settings.takeWriteFailure(), std::nullopt);

    // Once the file takes a value again, the file's value is the one read.
    std::filesystem::remove(home.path() / "varlon.ini");
    EXPECT_TRUE(settings.write("port", "com2"));
    EXPECT_EQ(settings.read("port", "error", 100), "com2");
    EXPECT_EQ(settings.readInt("feedbackport", 1090), 4090);
    EXPECT_EQ(settings.takeWriteFailure(), std::nullopt);
}

}  // namespace
}  // namespace kvx
