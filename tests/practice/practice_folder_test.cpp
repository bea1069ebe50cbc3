// Practice folders left behind by programs that ended without removing them
// go at the next start; those of running programs, of other names and behind
// links stay.
#include "practice/practice_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "isolated_home.h"

using namespace pelora;
using namespace pelora::practice;
namespace fs = std::filesystem;

namespace {

// The id of a process that has ended and been collected.
long ended_process_id() {
    // The child leaves through _exit, so none of the exit handlers or output buffers it copied
    // from the test run a second time. Until waitpid collects it, an ended child stays in the
    // process table and its id still counts as existing, which is why the id is returned after the
    // wait.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// An owner of std::nullopt writes no owner file, while an empty string writes an empty one, so the
// two cases can be told apart.
fs::path make_folder(const fs::path& parent, const std::string& name, const std::optional<std::string>& owner,
                     std::chrono::hours age = std::chrono::hours(0)) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    std::ofstream(folder / "practice.sqlite3") << "data";
    if (owner) std::ofstream(folder / PRACTICE_OWNER_FILE) << *owner;
    // The age is set last: creating files inside a folder updates its modification time, which
    // would undo an earlier setting.
    fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
    return folder;
}

}  // namespace

TEST(PracticeFolder, IsPrivateAndNamesItsOwner) {
    const test::TemporaryDirectory parent("practice-parent");
    const fs::path folder = create_practice_folder(parent.path());
    EXPECT_TRUE(folder.filename().string().starts_with(PRACTICE_FOLDER_PREFIX));
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: full access for the
    // owner, none for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    long owner = 0;
    // If the file is missing or doesn't begin with a number, owner stays 0 and cannot equal a
    // process id.
    std::ifstream(folder / PRACTICE_OWNER_FILE) >> owner;
    EXPECT_EQ(owner, static_cast<long>(getpid()));
}

TEST(PracticeFolder, LeftOversOfEndedProgramsGoAtTheNextStart) {
    using std::chrono::hours;
    const test::TemporaryDirectory parent("practice-parent");
    const fs::path& p = parent.path();
    const std::string ended = std::to_string(ended_process_id());
    // The parent process waits for this test, so it is alive, and its id differs from getpid(),
    // which stands for another case below.
    const std::string running = std::to_string(getppid());
    struct Case {
        std::string name;
        std::optional<std::string> owner;
        hours age;
        bool removed;
    };
    // With a readable owner the age doesn't decide: the ended one goes at 0 hours and the running
    // one stays at 48. Without one it does: 25 and 30 hours go, 0 and 1 stay.
    const Case cases[] = {
        {"pelora-practice-ended", ended, hours(0), true},
        {"pelora-practice-running", running, hours(48), false},
        // An earlier program's folder whose process id came round again.
        {"pelora-practice-this-id", std::to_string(getpid()), hours(0), true},
        {"pelora-practice-unowned-old", std::nullopt, hours(25), true},
        {"pelora-practice-unowned-new", std::nullopt, hours(1), false},
        {"pelora-practice-garbled-old", std::string("not a process"), hours(30), true},
        {"pelora-practice-garbled-new", std::string(""), hours(0), false},
        {"other-folder", ended, hours(48), false},
    };
    for (const Case& c : cases) make_folder(p, c.name, c.owner, c.age);
    // A link is not followed, whatever lies behind it.
    const fs::path target = make_folder(p, "linked-target", ended, hours(48));
    // The link carries the practice prefix and its target does not, so the target could be lost
    // here by following the link.
    fs::create_directory_symlink(target, p / "pelora-practice-link");

    const auto removed = remove_stale_practice_folders(p);
    for (const Case& c : cases) {
        EXPECT_EQ(!fs::exists(p / c.name), c.removed) << c.name;
        EXPECT_EQ(std::count(removed.begin(), removed.end(), p / c.name), c.removed ? 1 : 0) << c.name;
    }
    // is_symlink looks at the link itself, where exists would look at what it points to.
    EXPECT_TRUE(fs::is_symlink(p / "pelora-practice-link"));
    EXPECT_TRUE(fs::exists(target / "practice.sqlite3"));
    // The four are ended, this-id, unowned-old and garbled-old; the total also catches a reported
    // path that isn't in the table, such as the link.
    EXPECT_EQ(removed.size(), 4u);
}

TEST(PracticeFolder, AMissingParentRemovesNothing) {
    EXPECT_TRUE(remove_stale_practice_folders(test::isolated_home() / "no-such-folder").empty());
}
