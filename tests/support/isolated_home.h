#pragma once
// Tests never touch the real home folder: every test program points HOME,
// APPDATA and XDG_CONFIG_HOME at a temporary folder of its own before any test
// runs, and removes it at the end.
#include <filesystem>
#include <string>

namespace pelora::test {

// Creates the temporary home and sets the variables; idempotent.
void isolate_home();
// The temporary home made by isolate_home().
std::filesystem::path isolated_home();
// Removes it again (registered with atexit by isolate_home()).
void remove_isolated_home();

// A fresh folder under the isolated home, removed with its contents on destruction.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "tmp");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating its parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file (empty when it cannot be read).
std::string read_file_bytes(const std::filesystem::path& path);

}  // namespace pelora::test
