#pragma once
// Where the program looks for a browser's driver before it fetches one.
//
// browser_drivers.json in the data folder names a driver per browser:
//   {"version": 1,
//    "Chrome": "C:\\Tools\\chromedriver.exe",
//    "Microsoft Edge": "...", "Firefox": "..."}      every browser optional
// Each path is absolute. A file with any other member, a value that is not
// such a path, or another version is not used at all (and the run says so).
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace pelora {

inline constexpr const char* BROWSER_DRIVERS_FILE_NAME = "browser_drivers.json";
inline constexpr int BROWSER_DRIVERS_VERSION = 1;
// An origin that takes the place of the drivers' download hosts.
inline constexpr const char* DRIVER_MIRROR_VARIABLE = "PELORA_DRIVER_MIRROR";

// DATA_DIRECTORY/browser_drivers.json
std::filesystem::path BROWSER_DRIVERS_PATH();

// The driver path of each browser named in the file's text, or nothing when any
// part of it is not valid.
std::optional<std::map<std::string, std::filesystem::path>> parse_browser_driver_settings(
    const std::string& content);

// "drivers" beside the program, where an installer puts them.
std::filesystem::path program_drivers_directory();

// The driver's program file name on this system ("chromedriver.exe" on Windows).
std::string driver_file_name(const std::string& driver_name);

}  // namespace pelora
