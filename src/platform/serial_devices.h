#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvx {

// The serial devices of this machine an operator may choose from, as full paths under `devRoot`
// (the system's /dev; tests give a directory of their own): the stable names of
// serial/by-id first, then ttyUSB*, ttyACM* and ttyS*. Each group is in natural order (ttyS2
// before ttyS10). Only what exists is listed; nothing when none does or `devRoot` is unreadable.
std::vector<std::string> serialDevices(const std::filesystem::path& devRoot = "/dev");

}  // namespace kvx
