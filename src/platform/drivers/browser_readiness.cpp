/*
 * Grades a browser by whether it is installed and whether a driver for it is on this computer, and
 * picks a first browser by walking a list in order with a grading function the caller may replace.
 */
#include "platform/drivers/browser_readiness.h"

#include "platform/drivers/driver_resolver.h"
#include "platform/drivers/installed_browser.h"

namespace pelora {

BrowserReadiness browser_readiness(const std::string& browser_name) {
    if (!browser_installed(browser_name)) return BrowserReadiness::not_installed;
    return local_driver(browser_name) ? BrowserReadiness::ready : BrowserReadiness::driver_to_fetch;
}

std::string first_usable_browser(const std::function<BrowserReadiness(const std::string&)>& readiness,
                                 std::span<const char* const> order) {
    std::string installed;
    for (const char* name : order) {
        const BrowserReadiness state = readiness(name);
        if (state == BrowserReadiness::ready) return name;
        // Only the first such name is kept, and the loop goes on because a later ready browser
        // still wins.
        if (state == BrowserReadiness::driver_to_fetch && installed.empty()) installed = name;
    }
    if (!installed.empty()) return installed;
    return order.empty() ? std::string(DEFAULT_BROWSER) : std::string(order.front());
}

}  // namespace pelora
