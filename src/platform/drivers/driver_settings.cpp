/*
 * Reads the user's browser-to-driver settings and knows where drivers lie beside the program and
 * what their files are called. The settings are taken whole or not at all: one bad entry makes the
 * result empty.
 */
#include "platform/drivers/driver_settings.h"

#include <nlohmann/json.hpp>

#include "app/path_text.h"
#include "app/paths.h"
#include "platform/drivers/browser_start_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pelora {
namespace fs = std::filesystem;

fs::path BROWSER_DRIVERS_PATH() { return DATA_DIRECTORY() / BROWSER_DRIVERS_FILE_NAME; }

std::optional<std::map<std::string, fs::path>> parse_browser_driver_settings(const std::string& content) {
    const nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto version = document.find("version");
    // The type is tested before the value, so a version written as text or as 1.0 is refused.
    if (version == document.end() || !version->is_number_integer() || *version != BROWSER_DRIVERS_VERSION)
        return std::nullopt;
    std::map<std::string, fs::path> drivers;
    for (const auto& [key, value] : document.items()) {
        if (key == "version") continue;
        // A misspelt browser is refused rather than silently ignored.
        if (driver_name_for(key).empty() || !value.is_string()) return std::nullopt;
        const fs::path path = path_from_utf8(value.get<std::string>());
        // A relative path would depend on the folder the program was started from. A path that
        // ends in a separator names no file and also refuses the settings.
        if (!path.is_absolute() || !path.has_filename()) return std::nullopt;
        drivers[key] = path;
    }
    return drivers;
}

fs::path program_drivers_directory() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // When the buffer is too small Windows returns the buffer's full size, so a length that
    // reaches it means a cut path. The empty result makes the resolver leave this place out.
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return fs::path(buffer).parent_path() / "drivers";
#else
    std::error_code error;
    // The link gives the running executable itself, whatever the current folder is; if it cannot
    // be read the result is empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path() / "drivers";
#endif
}

std::string driver_file_name(const std::string& driver_name) {
#ifdef _WIN32
    return driver_name + ".exe";
#else
    return driver_name;
#endif
}

}  // namespace pelora
