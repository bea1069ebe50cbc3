// Neither the driver nor the browser outlives its session, and the browser's
// own profile folder goes with it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <thread>

#include "browser_harness.h"
#include "isolated_home.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

// The ids and the profile path are copied while the session is alive, so they can still be checked
// after it has quit or been destroyed.
struct Started {
    std::shared_ptr<RemoteWebDriver> session;
    long driver_pid;
    long browser_pid;
    fs::path profile;
};

Started start(const fs::path& downloads) {
    auto session = std::dynamic_pointer_cast<RemoteWebDriver>(test::start_test_browser(downloads));
    // This throws because the fatal gtest assertions can only be used in functions that return
    // void.
    if (!session) throw std::runtime_error("not a RemoteWebDriver");
    return {session, session->driver_process_id(), session->browser_process_id(),
            session->browser_user_data_directory()};
}

// Each process id is also checked as a process group id, so child processes left behind in either
// group are found even when the leader itself has gone. It uses only the copied values, so the
// session pointer may already be null.
void expect_all_gone(const Started& started) {
    EXPECT_FALSE(process_running(started.driver_pid));
    EXPECT_FALSE(process_running(started.browser_pid));
    EXPECT_TRUE(test::live_processes_in_group(started.driver_pid).empty());
    EXPECT_TRUE(test::live_processes_in_group(started.browser_pid).empty());
    EXPECT_FALSE(fs::exists(started.profile)) << started.profile;
}

TEST(WebDriverLifecycle, QuitEndsDriverAndBrowserAndRemovesTheProfile) {
    test::TemporaryDirectory downloads("downloads");
    const Started started = start(downloads.path());
    // These are fatal checks because expect_all_gone would also pass for a browser that never ran
    // or a profile that never existed.
    ASSERT_GT(started.browser_pid, 0);
    ASSERT_TRUE(process_running(started.browser_pid));
    ASSERT_TRUE(fs::is_directory(started.profile)) << started.profile;
    started.session->quit();
    expect_all_gone(started);
    EXPECT_THROW(started.session->current_url(), DriverConnectionError);
    started.session->quit();  // a second quit does nothing
}

TEST(WebDriverLifecycle, BrowserIsEndedByItsProcessIdWhenTheDriverDied) {
    test::TemporaryDirectory downloads("downloads");
    Started started = start(downloads.path());
    // SIGKILL leaves the driver no chance to close its browser, so the client has to end the
    // browser by process id.
    ASSERT_EQ(kill(static_cast<pid_t>(started.driver_pid), SIGKILL), 0);
    EXPECT_THROW(started.session->current_url(), DriverConnectionError);
    ASSERT_TRUE(process_running(started.browser_pid));  // the browser outlives its driver by itself
    started.session.reset();  // the last owner going away quits as well
    expect_all_gone(started);
}

TEST(WebDriverLifecycle, DriverAndBrowserEndWithAProgramThatEndsWithoutQuitting) {
    test::TemporaryDirectory downloads("downloads");
    // The quotes keep a folder path with spaces together as one shell argument. The helper exits
    // with 2 unless it gets exactly one.
    const std::string command = std::string(PELORA_SESSION_ORPHAN_HELPER) + " '" + downloads.path().string() + "'";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    long driver = 0, browser = 0;
    char profile[4096] = {};
    // The width of 4095 leaves room in the buffer for the closing zero. %s stops at white space,
    // so the profile path must not contain any.
    const int read = std::fscanf(output, "%ld %ld %4095s", &driver, &browser, profile);
    // pclose waits for the helper to end, so the wait below starts with the program already gone.
    // It comes before the fatal check on the number of values read, so the helper is reaped even
    // when its output was short.
    EXPECT_EQ(pclose(output), 0);
    ASSERT_EQ(read, 3);
    ASSERT_GT(driver, 0);
    ASSERT_GT(browser, 0);

    // The program is gone; its watchdog ends the rest within a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends as soon as both processes and the profile are gone, or after 20 seconds. The
    // checks after it decide the result in either case.
    while ((process_running(driver) || process_running(browser) || fs::exists(profile)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(process_running(driver));
    EXPECT_FALSE(process_running(browser));
    EXPECT_TRUE(test::live_processes_in_group(driver).empty());
    EXPECT_FALSE(fs::exists(profile)) << profile;
}

TEST(WebDriverLifecycle, BrowserThatDoesNotStartIsAStartError) {
    DriverLaunch launch{"chromedriver", {}, "goog", seconds(30)};
    // The browser path does not exist, so the failure comes when the session is requested from the
    // driver, and it must still arrive as a start error.
    const Json capabilities{{"browserName", "chrome"},
                            {"goog:chromeOptions", {{"binary", "/nonexistent/chromium"}, {"args", {"--headless=new"}}}}};
    EXPECT_THROW(RemoteWebDriver::start(launch, capabilities), DriverStartError);
}

}  // namespace
}  // namespace pelora
