#pragma once
// A private window of Chrome, Microsoft Edge or Firefox whose downloads go,
// without asking and without opening a PDF, into a given folder. The
// certification run and the e-Paravolo run both start their browser here.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/worker_callbacks.h"
#include "platform/webdriver/browser_capabilities.h"
#include "platform/webdriver/webdriver.h"

namespace pelora {

struct BrowserLaunchSettings {
    // Appended to the browser's command line. The product adds none and always
    // shows a window; tests add headless mode and --no-sandbox here.
    std::vector<std::string> extra_arguments;
    // Empty: the browser's driver (chromedriver, msedgedriver, geckodriver) as
    // resolve_driver finds or fetches it.
    std::filesystem::path driver_executable;
    Duration startup_limit = seconds(60);
    // Practice mode: the browser makes no request of its own (updates, sync,
    // Safe Browsing, first-run pages, telemetry), so nothing leaves the computer.
    bool without_background_networking = false;
};

// Starts a private window of "Chrome", "Microsoft Edge" or "Firefox". Another
// name throws std::invalid_argument. A driver that cannot be found or fetched,
// a missing browser, a driver of another version than the browser, or a
// browser that does not start throws BrowserStartError (an AutomationError:
// its Greek text says what happened and what to do; nothing is left running).
// The driver's fetch reports its progress through `status`. On Linux "Chrome"
// is whatever browser chromedriver drives: Google Chrome with Google's driver,
// Chromium with Debian's.
std::shared_ptr<WebDriver> start_private_browser(const std::string& browser_name,
                                                 const std::filesystem::path& download_directory,
                                                 const BrowserLaunchSettings& settings = {},
                                                 const StatusCallback& status = {});

// Sends "Browser.setDownloadBehavior" and then "Page.setDownloadBehavior" (the
// one that an incognito window obeys) for the folder. True when either was
// accepted; a refused command is skipped.
bool configure_chromium_downloads(WebDriver& driver, const std::filesystem::path& download_directory);

}  // namespace pelora
