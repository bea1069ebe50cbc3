#pragma once
// Which browsers can be driven on this computer, for the window's browser list
// and for the first choice of a person who has made none. Only files are
// looked at (nothing is started, nothing fetched), so the window may ask.
#include <functional>
#include <span>
#include <string>

#include "app/browser_preferences.h"

namespace pelora {

enum class BrowserReadiness {
    ready,            // installed, and its driver is on this computer
    driver_to_fetch,  // installed; its driver will be fetched at the first run
    not_installed,
};

BrowserReadiness browser_readiness(const std::string& browser_name);

// The browser for a person whose preference file names none: the first of
// `order` (the window's list order unless given) that is ready, else the first
// that is installed, else the first of `order`.
std::string first_usable_browser(
    const std::function<BrowserReadiness(const std::string&)>& readiness = browser_readiness,
    std::span<const char* const> order = SUPPORTED_BROWSERS);

}  // namespace pelora
