#pragma once
// The session capabilities of each browser's private window: plain JSON, so
// that they can be built and checked without starting anything.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/webdriver/webdriver.h"

namespace pelora {

// Chromium preferences of Chrome and Edge: no password saving, downloads into
// the folder without a question, PDFs saved instead of shown.
Json chromium_download_preferences(const std::filesystem::path& download_directory);

// The session capabilities of each browser's private window. The download
// folder goes in as UTF-8 text, whatever the system's code page.
Json chrome_capabilities(const std::filesystem::path& download_directory,
                         const std::vector<std::string>& extra_arguments = {});
Json edge_capabilities(const std::filesystem::path& download_directory,
                       const std::vector<std::string>& extra_arguments = {});
Json firefox_capabilities(const std::filesystem::path& download_directory,
                          const std::vector<std::string>& extra_arguments = {});

// The capabilities with the browser's own traffic off: for Chrome and Edge the
// switches against background networking, component updates, sync, the first
// run, Safe Browsing and the autofill server, the two checks no switch stops
// pointed at a port the browser refuses, and the preference that turns Safe
// Browsing off; for
// Firefox the preferences against updates, telemetry, studies, Safe Browsing,
// the captive-portal and connectivity checks and prefetching.
Json without_background_networking(Json capabilities);

// The download folder as the browser is told it: absolute, UTF-8.
std::string browser_download_folder_text(const std::filesystem::path& download_directory);

}  // namespace pelora
