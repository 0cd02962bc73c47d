/*
 * Tests serialDevices, which lists the serial-port device paths under a given device root. Links
 * under serial/by-id come first. Kernel tty names of serial drivers follow, sorted with their
 * numbers compared as numbers. Consoles, pseudo-terminals, by-path links and other nodes are left
 * out, and an empty or missing root gives an empty list. Each test builds a fake device tree in a
 * temporary directory.
 */
#include "platform/serial_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Traced expectation: the ttyUSB names come before ttyACM and ttyS, and ttyUSB9 precedes ttyUSB10
// even though "10" sorts before "9" as text.
TEST(SerialDevices, StableNamesFirstThenEachKernelNameInNaturalOrder) {
    test::TempDir dev;
    fs::create_directories(dev.path() / "serial" / "by-id");
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM0", "ttyUSB10", "ttyUSB9",
                             "ttyUSB0", "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                             "serial/by-id/usb-Prolific_PL2303-if00-port0",
                             // Not serial ports: consoles, pseudo-terminals, other devices.
                             "tty", "tty1", "ttyprintk", "console", "null", "ptmx"}) {
        dev.write(name, "");
    }
    // A pts directory and a by-path link are present only to show they are not listed.
    fs::create_directories(dev.path() / "pts");
    fs::create_directories(dev.path() / "serial" / "by-path");
    dev.write("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "");

    const std::string root = dev.path().string();
    EXPECT_EQ(serialDevices(dev.path()),
              (std::vector<std::string>{
                  root + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                  root + "/serial/by-id/usb-Prolific_PL2303-if00-port0",
                  root + "/ttyUSB0",
                  root + "/ttyUSB9",
                  root + "/ttyUSB10",
                  root + "/ttyACM0",
                  root + "/ttyS0",
                  root + "/ttyS2",
                  root + "/ttyS10",
              }));
}

TEST(SerialDevices, NothingWhereThereIsNothing) {
    test::TempDir dev;
    dev.write("tty0", "");
    EXPECT_TRUE(serialDevices(dev.path()).empty());
    // A root that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(serialDevices(dev.path() / "missing").empty());
}

}  // namespace
}  // namespace kvx
