/*
 * Checks how a path reaches the desktop opener by pointing PATH at a temporary folder that holds
 * either a recording script named xdg-open or nothing. The test polls for the script's record, so
 * it does not depend on the opener having finished when the call returns.
 */
#include "platform/shell/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "isolated_home.h"

namespace pelora {
namespace {

namespace fs = std::filesystem;

// Points PATH at one folder for the life of the object.
class PathOverride {
public:
    // The value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    explicit PathOverride(const fs::path& folder) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", folder.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

std::string wait_for_file(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string content = test::read_file_bytes(path);
        // The script prints its newline last, so a final newline means the record is complete.
        // After ten seconds whatever is there is returned, and the caller's comparison then shows
        // it.
        if (!content.empty() && content.back() == '\n') return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test::read_file_bytes(path);
}

TEST(ShellOpen, HandsThePathToTheDesktopOpenerAsOneArgument) {
    test::TemporaryDirectory bin("bin");
    // Passed through a shell unquoted, this name would split into several arguments and run touch,
    // leaving the file x that the last expectation looks for.
    test::TemporaryDirectory target("folder with blanks; $(touch x) and \"quotes\"");
    const fs::path record = bin / "record.txt";
    // A stand-in opener that writes down what it was given.
    test::write_file(bin / "xdg-open",
                     "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + record.string() + "'\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);

    {
        PathOverride path(bin.path());
        open_with_default_application(target.path());
    }
    EXPECT_EQ(wait_for_file(record), "1|" + target.path().string() + "\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST(ShellOpen, MissingOpenerIsReportedAsASystemError) {
    test::TemporaryDirectory empty("empty-bin");
    PathOverride path(empty.path());
    EXPECT_THROW(open_with_default_application(empty.path()), std::system_error);
}

}  // namespace
}  // namespace pelora
