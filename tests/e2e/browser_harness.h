#pragma once
// Headless Chromium for real-browser tests. Headless mode, --no-sandbox (the
// tests run as root) and the switches that keep Chromium off the closed network
// are test settings only; the product always opens a visible window.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/timeouts.h"
#include "fixture_server.h"
#include "platform/webdriver/browser_options.h"
#include "platform/webdriver/webdriver.h"

namespace pelora::test {

// The browser switches of every real-browser test.
std::vector<std::string> test_browser_arguments();
// Launch settings with those switches (the driver found on PATH).
BrowserLaunchSettings test_launch_settings();

// Limits short enough that every failure path of a page step ends within about a second.
Timeouts short_timeouts();

// A headless private Chrome (Chromium here) window that downloads into `download_directory`.
std::shared_ptr<WebDriver> start_test_browser(const std::filesystem::path& download_directory);

// Ids of the live (not zombie) processes of a process group, or whose parent is `pid`.
std::vector<long> live_processes_in_group(long group);
// Ids of the live processes whose parent is `parent`.
std::vector<long> live_children(long parent);

// The person at the browser. close_browser_by_hand ends the browser's process,
// as closing its last window does; the page dialog is answered through the W3C
// alert endpoints from a second client of the session. Both need a
// RemoteWebDriver session.
void close_browser_by_hand(const std::shared_ptr<BrowserSession>& session);
// Waits up to `limit` for a page dialog; its text, or nothing when none showed.
std::optional<std::string> wait_for_page_dialog(const std::shared_ptr<BrowserSession>& session,
                                                Duration limit);
void answer_page_dialog(const std::shared_ptr<BrowserSession>& session, bool accept);

// One fixture server and one browser for a whole test program: started by the
// first call, quit and stopped when the program's tests have run.
class SharedBrowser {
public:
    static WebDriver& driver();
    static FixtureServer& server();
};

}  // namespace pelora::test
