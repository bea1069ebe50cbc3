/*
 * Starts a browser's private window through its WebDriver program and directs Chromium downloads
 * to a folder. The browser name selects the driver and the capabilities, the settings then adjust
 * both, and only after that is the session started. Failures to find the given driver or to open
 * the session reach the caller as BrowserStartError with a message for the person, while the
 * driver's own words go to the status callback.
 */
#include "platform/webdriver/browser_options.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/path_text.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/drivers/driver_resolver.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pelora {
namespace fs = std::filesystem;

namespace {

// Linux: this program runs as root, and the Chromium sandbox, which refuses
// root, is on (the product never switches it off; only tests do).
bool root_with_sandbox(const std::vector<std::string>& extra_arguments) {
#ifdef _WIN32
    (void)extra_arguments;
    return false;
#else
    // The effective user id decides, and the switch must match exactly: an argument such as
    // "--no-sandbox=1" would not count.
    return geteuid() == 0 &&
           std::find(extra_arguments.begin(), extra_arguments.end(), "--no-sandbox") == extra_arguments.end();
#endif
}

}  // namespace

std::shared_ptr<WebDriver> start_private_browser(const std::string& browser_name,
                                                 const fs::path& download_directory,
                                                 const BrowserLaunchSettings& settings,
                                                 const StatusCallback& status) {
    DriverLaunch launch;
    launch.startup_limit = settings.startup_limit;
    Json capabilities;
    if (browser_name == "Chrome") {
        launch.driver_name = "chromedriver";
        launch.devtools_vendor = "goog";
        capabilities = chrome_capabilities(download_directory, settings.extra_arguments);
    } else if (browser_name == "Microsoft Edge") {
        launch.driver_name = "msedgedriver";
        launch.devtools_vendor = "ms";
        capabilities = edge_capabilities(download_directory, settings.extra_arguments);
    } else if (browser_name == "Firefox") {
        launch.driver_name = "geckodriver";
        capabilities = firefox_capabilities(download_directory, settings.extra_arguments);
    } else {
        // An unknown name is refused before any driver is looked up or started.
        throw std::invalid_argument("unsupported browser: " + browser_name);
    }
    // Needs the finished capabilities, because it picks its changes by the browser's options key
    // found in them.
    if (settings.without_background_networking)
        capabilities = without_background_networking(std::move(capabilities));
    // An empty path means the driver is looked up by browser name. A given path is used as it is
    // or refused, with no fallback to the lookup. The error_code form turns a path that cannot be
    // examined into "not a regular file", so it ends in the same BrowserStartError.
    if (settings.driver_executable.empty()) {
        launch.driver_executable = resolve_driver(browser_name, status);
    } else if (std::error_code error; fs::is_regular_file(settings.driver_executable, error)) {
        launch.driver_executable = settings.driver_executable;
    } else {
        throw BrowserStartError(driver_missing_message(
            browser_name, "", path_to_utf8(settings.driver_executable.parent_path()), ""));
    }
    // The driver's own (English) words go to the log only, after a Greek sentence.
    const auto logged = [&](const std::string& driver_message) {
        // The callback may be empty; the failure is still thrown, only not logged.
        if (status) status(start_failure_log_line(browser_name, driver_message));
    };
    try {
        return RemoteWebDriver::start(launch, capabilities);
    } catch (const DriverStartError& failure) {
        logged(failure.what());
        throw BrowserStartError(start_failure_message(browser_name, failure.what(), failure.driver_started(),
                                                      root_with_sandbox(settings.extra_arguments)));
    } catch (const DriverConnectionError& failure) {
        logged(failure.what());
        // A lost connection is reported as a driver that did not start, and running as root is not
        // offered as a cause.
        throw BrowserStartError(start_failure_message(browser_name, failure.what(), false, false));
    } catch (const WebDriverError& failure) {
        // Any other refusal of the new session by the driver.
        logged(failure.what());
        // The driver answered with a refusal, so it counts as started, and root with the sandbox
        // on remains a possible cause.
        throw BrowserStartError(start_failure_message(browser_name, failure.what(), true,
                                                      root_with_sandbox(settings.extra_arguments)));
    }
}

bool configure_chromium_downloads(WebDriver& driver, const fs::path& download_directory) {
    const std::string folder = browser_download_folder_text(download_directory);
    bool accepted = false;
    // Both commands are tried whatever the first one's outcome, and a WebDriverError from either
    // only means that it was not accepted. Other exceptions pass through to the caller.
    try {
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               Json{{"behavior", "allow"}, {"downloadPath", folder}, {"eventsEnabled", true}});
        accepted = true;
    } catch (const WebDriverError&) {
    }
    try {
        driver.execute_cdp_cmd("Page.setDownloadBehavior", Json{{"behavior", "allow"}, {"downloadPath", folder}});
        accepted = true;
    } catch (const WebDriverError&) {
    }
    // True when at least one command was accepted; false leaves the download preferences given at
    // session start as the only setting made here.
    return accepted;
}

}  // namespace pelora
