#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx::test {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the test ends.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to a file of the directory, as they stand, and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

// The whole of a file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

}  // namespace kvx::test
