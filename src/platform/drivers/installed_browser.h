#pragma once
// The browser installed on this computer that a driver would start, and its
// version: what decides which driver fits.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelora {

struct InstalledBrowser {
    std::filesystem::path executable;
    std::string version;  // "131.0.6778.85"; empty when it could not be read
};

// "Chrome", "Microsoft Edge" or "Firefox" as installed here, or nothing.
// Linux: the first of the browser's program names (google-chrome, chromium,
// microsoft-edge, firefox, ...) on PATH or in the usual program folders, and
// its "--version" answer. Windows: the App Paths registry key of the browser's
// program (current user, then machine), then its usual install folders, and
// the version resource of that file.
std::optional<InstalledBrowser> find_installed_browser(const std::string& browser_name);

// Only whether the browser's program is there (no version, nothing started):
// quick enough for the window.
bool browser_installed(const std::string& browser_name);

#ifdef _WIN32
// The file version of a Windows program from its version resource
// ("131.0.6778.86"), or nothing when it has none.
std::optional<std::string> executable_file_version(const std::filesystem::path& executable);
#endif

}  // namespace pelora
