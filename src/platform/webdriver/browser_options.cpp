#include "platform/webdriver/browser_options.h"

#include <stdexcept>

#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

std::string absolute_text(const fs::path& folder) { return fs::absolute(folder).string(); }

Json chromium_capabilities(const char* browser, const char* options_key, const char* private_switch,
                           const fs::path& download_directory, const std::vector<std::string>& extra_arguments) {
    Json arguments = Json::array({private_switch});
    for (const auto& argument : extra_arguments) arguments.push_back(argument);
    return Json{{"browserName", browser},
                {options_key,
                 Json{{"args", arguments}, {"prefs", chromium_download_preferences(download_directory)}}}};
}

}  // namespace

Json chromium_download_preferences(const fs::path& download_directory) {
    return Json{{"credentials_enable_service", false},
                {"profile.password_manager_enabled", false},
                {"download.default_directory", absolute_text(download_directory)},
                {"download.prompt_for_download", false},
                {"download.directory_upgrade", true},
                {"plugins.always_open_pdf_externally", true}};
}

Json chrome_capabilities(const fs::path& download_directory, const std::vector<std::string>& extra_arguments) {
    return chromium_capabilities("chrome", "goog:chromeOptions", "--incognito", download_directory, extra_arguments);
}

Json edge_capabilities(const fs::path& download_directory, const std::vector<std::string>& extra_arguments) {
    return chromium_capabilities("MicrosoftEdge", "ms:edgeOptions", "--inprivate", download_directory,
                                 extra_arguments);
}

Json firefox_capabilities(const fs::path& download_directory, const std::vector<std::string>& extra_arguments) {
    Json options{{"prefs", Json{{"browser.privatebrowsing.autostart", true},
                                {"signon.rememberSignons", false},
                                {"browser.download.folderList", 2},
                                {"browser.download.dir", absolute_text(download_directory)},
                                {"browser.download.useDownloadDir", true},
                                {"browser.helperApps.neverAsk.saveToDisk", "application/pdf,application/octet-stream"},
                                {"pdfjs.disabled", true}}}};
    if (!extra_arguments.empty()) options["args"] = extra_arguments;
    return Json{{"browserName", "firefox"}, {"moz:firefoxOptions", options}};
}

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
    return RemoteWebDriver::start(launch, capabilities);
}

bool configure_chromium_downloads(WebDriver& driver, const fs::path& download_directory) {
    const std::string folder = absolute_text(download_directory);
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
