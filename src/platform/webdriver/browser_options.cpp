#include "platform/webdriver/browser_options.h"

#include <stdexcept>
#include <utility>

#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

std::shared_ptr<WebDriver> start_private_browser(const std::string& browser_name, const fs::path& download_directory,
                                                 const BrowserLaunchSettings& settings) {
    DriverLaunch launch;
    launch.driver_executable = settings.driver_executable;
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
        throw std::invalid_argument("unsupported browser: " + browser_name);
    }
    if (settings.without_background_networking)
        capabilities = without_background_networking(std::move(capabilities));
    return RemoteWebDriver::start(launch, capabilities);
}

bool configure_chromium_downloads(WebDriver& driver, const fs::path& download_directory) {
    const std::string folder = browser_download_folder_text(download_directory);
    bool accepted = false;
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
    return accepted;
}

}  // namespace pelora
