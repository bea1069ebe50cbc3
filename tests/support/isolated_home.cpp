/*
 * Gives the test process one temporary home, whose path sits in a function-local static shared by
 * setup, lookup and removal. Temporary folders are made inside it, setting it up first if needed,
 * so removing the home at exit also takes any folder whose destructor did not run. A failure to
 * create a folder throws; a failure to remove one is ignored.
 */
#include "isolated_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pelora::test {
namespace fs = std::filesystem;

namespace {
fs::path& home_slot() {
    static fs::path home;
    return home;
}
}  // namespace

void isolate_home() {
    if (!home_slot().empty()) return;
    std::string pattern = (fs::temp_directory_path() / "pelora-test-home-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_slot() = pattern;
    const fs::path appdata = home_slot() / "AppData" / "Roaming";
    const fs::path config = home_slot() / ".config";
    fs::create_directories(appdata);
    fs::create_directories(config);
    setenv("HOME", home_slot().c_str(), 1);
    setenv("USERPROFILE", home_slot().c_str(), 1);
    setenv("APPDATA", appdata.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The static path was constructed before this registration, so at exit the handler runs first
    // and still finds it intact.
    std::atexit(remove_isolated_home);
}

fs::path isolated_home() {
    isolate_home();
    return home_slot();
}

void remove_isolated_home() {
    if (home_slot().empty()) return;
    std::error_code ignored;
    fs::remove_all(home_slot(), ignored);
}

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
    std::string pattern = (isolated_home() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace pelora::test
