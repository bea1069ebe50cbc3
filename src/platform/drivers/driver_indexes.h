#pragma once
// The browser makers' published indexes of drivers, read from their texts:
// where the driver that fits a browser version is downloaded from. Plain
// functions of the texts, so that recorded answers can be checked without a
// network.
#include <optional>
#include <string>

namespace pelora {

// The makers' hosts (PELORA_DRIVER_MIRROR replaces them by one mirror that
// serves the same paths).
inline constexpr const char* CHROME_FOR_TESTING_ORIGIN = "https://googlechromelabs.github.io";
inline constexpr const char* CHROME_KNOWN_GOOD_PATH =
    "/chrome-for-testing/known-good-versions-with-downloads.json";
inline constexpr const char* CHROME_LATEST_PATCH_PATH =
    "/chrome-for-testing/latest-patch-versions-per-build-with-downloads.json";
inline constexpr const char* CHROME_LAST_KNOWN_GOOD_PATH =
    "/chrome-for-testing/last-known-good-versions-with-downloads.json";
inline constexpr const char* EDGE_DRIVER_ORIGIN = "https://msedgedriver.microsoft.com";
inline constexpr const char* GECKODRIVER_RELEASES_ORIGIN = "https://api.github.com";
inline constexpr const char* GECKODRIVER_LATEST_RELEASE_PATH = "/repos/mozilla/geckodriver/releases/latest";

// The names the indexes give this system: Chrome for Testing's platform
// ("linux64", "win64", "win32"), the Edge driver's system word ("LINUX",
// "WINDOWS") and file ("edgedriver_linux64.zip"), geckodriver's asset ending
// ("-linux64.tar.gz", "-win64.zip"). Empty where the maker publishes none.
struct DriverPlatform {
    std::string chrome;
    std::string edge_system;
    std::string edge_file;
    std::string gecko_asset_suffix;
};
DriverPlatform this_driver_platform();

struct DriverDownload {
    std::string version;  // the driver's version
    std::string url;
};

// known-good-versions-with-downloads.json: the chromedriver of exactly that version.
std::optional<DriverDownload> chromedriver_of_version(const std::string& index, const std::string& version,
                                                      const std::string& platform);
// latest-patch-versions-per-build-with-downloads.json: the newest chromedriver of
// the version's MAJOR.MINOR.BUILD.
std::optional<DriverDownload> chromedriver_of_build(const std::string& index, const std::string& version,
                                                    const std::string& platform);
// last-known-good-versions-with-downloads.json: the Stable channel's
// chromedriver, when Stable is the browser's major version.
std::optional<DriverDownload> chromedriver_of_stable(const std::string& index, int major,
                                                     const std::string& platform);

// "/LATEST_RELEASE_131_WINDOWS".
std::string edge_latest_release_path(int major, const std::string& system);
// The version in a LATEST_RELEASE answer (UTF-16 with a byte-order mark, as the
// host serves it, or plain text), or nothing when it holds no version.
std::optional<std::string> edge_release_version(const std::string& body);
// "/131.0.2903.70/edgedriver_win64.zip".
std::string edge_download_path(const std::string& version, const std::string& file);

// The latest release's JSON: the asset for this system ("geckodriver-v0.36.0-
// linux64.tar.gz", not its ".asc" signature) and the release's version.
std::optional<DriverDownload> geckodriver_asset(const std::string& release, const std::string& suffix);

}  // namespace pelora
