/*
 * Gives each test a private directory made by mkdtemp under the system temporary directory, plus
 * byte-exact file helpers. Before removing the whole tree, it restores the owner's rights on the
 * directory and on every subdirectory beneath it.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kvx::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so pattern holds the real
    // name afterwards. Without a directory no test can run, hence the abort.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvxtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Tests take rights away to provoke failures; give them back so that everything can go.
    std::error_code ignored;
    namespace fs = std::filesystem;
    // The root comes first: without owner read and execute, the iterator below could not enter it.
    // Every error goes to ignored, so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    // trunc makes a rewritten file hold only the new bytes. binary keeps line endings as written.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // If the file cannot be opened, nothing is inserted, so the result is empty.
    text << in.rdbuf();
    return text.str();
}

}  // namespace kvx::test
