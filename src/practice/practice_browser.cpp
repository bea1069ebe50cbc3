#include "practice/practice_browser.h"

#include <utility>

#include "platform/webdriver/driver_process.h"

namespace pelora::practice {

bool driver_on_path(const std::string& driver_name) {
    return find_executable_on_path(driver_name).has_value();
}

std::string practice_browser(const DriverFinder& found) {
    // Chrome first: Chromium with its driver is what a Debian or Ubuntu computer
    // has, and Windows computers mostly have Chrome or Edge.
    static const std::pair<const char*, const char*> CHOICES[] = {
        {"Chrome", "chromedriver"}, {"Microsoft Edge", "msedgedriver"}, {"Firefox", "geckodriver"}};
    for (const auto& [browser, driver] : CHOICES) {
        if (found(driver)) return browser;
    }
    return "Chrome";
}

}  // namespace pelora::practice
