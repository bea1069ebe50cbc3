// Working folders left by a program that was killed are removed at the next
// start; a folder whose program still runs, or one being made, is kept.
#include "platform/webdriver/private_directory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

TEST(PrivateDirectory, AbandonedWorkingFoldersAreRemovedAndLiveOnesKept) {
    test::TemporaryDirectory scratch("claims");
    const std::string prefix = "pelora-webdriver-";
    const fs::path killed = create_private_directory(scratch.path(), prefix);
    const fs::path live = create_private_directory(scratch.path(), prefix);
    const fs::path being_made = create_private_directory(scratch.path(), prefix);
    const fs::path other = create_private_directory(scratch.path(), "pelora-practice-");
    test::write_file(killed / "driver.log", "left behind");

    // Another program holds `killed` until it is killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        FolderClaim claim(killed);
        const char held = claim.held() ? 'y' : 'n';
        [[maybe_unused]] const auto written = write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    FolderClaim claim(live);
    ASSERT_TRUE(claim.held());

    EXPECT_EQ(remove_abandoned_private_directories(scratch.path(), prefix), 0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    EXPECT_EQ(remove_abandoned_private_directories(scratch.path(), prefix), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(being_made));
    EXPECT_TRUE(fs::exists(other));

    claim.release();
    EXPECT_EQ(remove_abandoned_private_directories(scratch.path(), prefix), 1);
    EXPECT_FALSE(fs::exists(live));
}

}  // namespace
}  // namespace pelora
