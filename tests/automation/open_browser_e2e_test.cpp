// Opening the run's browser: a private Chromium window whose downloads land in
// the run's own session folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/paths.h"
#include "app/polling_wait.h"
#include "automation/pelora_automation.h"
#include "browser_harness.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

TEST(OpenBrowser, ChromeOpensPrivatelyWithDownloadsInTheSessionFolder) {
    test::FixtureServer server;
    std::vector<std::string> lines;
    PeloraAutomation run("/tmp/doc.pdf", "user", "secret", true, "Chrome",
                         [&](const std::string& line) { lines.push_back(line); }, nullptr, server.endpoints(),
                         test::short_timeouts(), test::test_launch_settings());
    run._open_browser();
    ASSERT_NE(run.driver, nullptr);
    // Both DevTools download commands were accepted: no refusal line.
    EXPECT_EQ(lines, std::vector<std::string>{"Άνοιγμα ιδιωτικού παραθύρου Chrome…"});
    EXPECT_EQ(run.driver->browser_name(), "chrome");

    const fs::path folder = run.session_download_directory;
    EXPECT_EQ(folder.parent_path(), DOWNLOAD_DIRECTORY());
    EXPECT_TRUE(folder.filename().string().starts_with(".pelora-session-"));
    EXPECT_GT(folder.filename().string().size(), std::string(".pelora-session-").size());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(run._active_download_directory(), folder);

    // A plain PDF link is saved, not shown, into the session folder of the incognito window.
    run.driver->get(server.url("/toolkit/downloads.html"));
    run.driver->find_element(By::id, "pdf").click();
    const fs::path saved = folder / "sample.pdf";
    EXPECT_NO_THROW(poll_until([&] { return fs::exists(saved); }, seconds(10), seconds(0.1)));

    run._cleanup_session_download_directory();
    EXPECT_FALSE(fs::exists(folder));
    run.driver->quit();
}

}  // namespace
}  // namespace pelora
