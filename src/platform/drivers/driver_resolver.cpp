/*
 * Decides which driver executable starts a browser. Places on this computer are tried first, then
 * the cache of fetched drivers, then a fetch, and the first that fits is returned. Candidates
 * carries the browser's major version through the local search and remembers a driver passed over
 * for its version, so that the final error can mention it. Failures of the fetch are caught here
 * and turned into BrowserStartError with a text for the user.
 */
#include "platform/drivers/driver_resolver.h"

#include <vector>

#include "app/file_io.h"
#include "app/path_text.h"
#include "app/program_folders.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/drivers/driver_fetch.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/installed_browser.h"
#include "platform/drivers/program_output.h"
#include "platform/webdriver/driver_process.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pelora {
namespace fs = std::filesystem;

namespace {

// A missing file or a failed lookup gives false rather than an exception. Windows has no execute
// permission test here, so a regular file is enough there.
bool runnable(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
#ifdef _WIN32
    return true;
#else
    return access(file.c_str(), X_OK) == 0;
#endif
}

// The driver named in browser_drivers.json, when the file is valid and names one.
std::optional<fs::path> configured_driver(const std::string& browser_name, const StatusCallback& status) {
    const fs::path file = BROWSER_DRIVERS_PATH();
    std::error_code error;
    // Having no settings file is normal and gives no message; an unreadable or invalid one gives a
    // status line below. In both cases the search goes on with the other places.
    if (!fs::exists(file, error)) return std::nullopt;
    const auto content = read_file(file);
    const auto drivers = content ? parse_browser_driver_settings(*content) : std::nullopt;
    if (!drivers) {
        if (status)
            status("Το αρχείο ρυθμίσεων οδηγών «" + path_to_utf8(file) + "» δεν είναι έγκυρο και αγνοείται.");
        return std::nullopt;
    }
    const auto found = drivers->find(browser_name);
    if (found == drivers->end()) return std::nullopt;
    // The path is returned untested; callers check that it can be run and otherwise move on.
    return found->second;
}

struct Candidates {
    std::string browser_name;
    std::optional<int> browser_major;
    std::string mismatched_driver_major;  // a driver passed over for its version

    // Whether a driver found on this computer fits the installed browser. One
    // that cannot tell its version is left for the session to judge.
    bool fits(const fs::path& driver) {
        if (!runnable(driver)) return false;
        // With an unknown browser version there is nothing to compare, and geckodriver is numbered
        // apart from Firefox, so a runnable file is enough and is not started.
        if (!browser_major || browser_name == "Firefox") return true;
        const auto answer = program_output(driver, {"--version"}, seconds(20));
        const auto version = answer ? first_version_number(*answer) : std::nullopt;
        const auto major = version ? major_version(*version) : std::nullopt;
        if (!major || *major == *browser_major) return true;
        // For browser 131 and a driver that answers 130, this keeps "130" for the error text. A
        // later mismatch overwrites it, so the last one passed over is named.
        mismatched_driver_major = std::to_string(*major);
        return false;
    }
};

// The order of the list is the order of preference. Apart from what the PATH search does itself,
// nothing is tested here, so entries may name files that do not exist.
std::vector<fs::path> found_on_this_computer(const std::string& browser_name, const StatusCallback& status) {
    const std::string driver = driver_name_for(browser_name);
    std::vector<fs::path> found;
    if (auto configured = configured_driver(browser_name, status)) found.push_back(*configured);
    if (const fs::path beside = program_drivers_directory(); !beside.empty())
        found.push_back(beside / driver_file_name(driver));
    // The user's own driver folder, where the messages say a driver may be put by hand.
    found.push_back(DRIVER_CACHE_DIRECTORY() / driver / driver_file_name(driver));
    if (auto on_path = find_executable_on_path(driver)) found.push_back(*on_path);
    return found;
}

}  // namespace

// The folder name is taken as the driver's version, as fetch_driver left it, so no driver is run
// to find the newest.
std::optional<fs::path> cached_driver(const fs::path& cache_root, const std::string& driver_name,
                                      std::optional<int> major) {
    std::optional<fs::path> best;
    std::string best_version;
    std::error_code error;
    // A cache folder that does not exist sets the error at once and gives nothing. An error in
    // mid-listing ends the loop, and the best driver found so far is returned.
    for (fs::directory_iterator entry(cache_root / driver_name, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string version = path_to_utf8(entry->path().filename());
        if (version.empty() || version.front() == '.') continue;  // a fetch in progress
        if (major && major_version(version) != major) continue;
        const fs::path driver = entry->path() / driver_file_name(driver_name);
        // A driver put by hand directly in this folder is listed as well, but a path below a plain
        // file is no regular file, so it is skipped here.
        if (!runnable(driver)) continue;
        if (!best || compare_versions(version, best_version) > 0) {
            best = driver;
            best_version = version;
        }
    }
    return best;
}

std::optional<fs::path> local_driver(const std::string& browser_name) {
    for (const auto& driver : found_on_this_computer(browser_name, {})) {
        // Tests that the file can be run, not its version, so no process is started. A driver of
        // another major is therefore returned here although resolve_driver would pass over it.
        if (runnable(driver)) return driver;
    }
    return cached_driver(DRIVER_CACHE_DIRECTORY(), driver_name_for(browser_name), std::nullopt);
}

fs::path resolve_driver(const std::string& browser_name, const StatusCallback& status) {
    const std::string driver = driver_name_for(browser_name);
    const auto browser = find_installed_browser(browser_name);
    // A browser that was not found is not yet an error: a local driver can still be returned
    // before that is checked.
    const std::string version = browser ? browser->version : std::string();
    Candidates candidates{browser_name, major_version(version), {}};

    for (const auto& found : found_on_this_computer(browser_name, status)) {
        if (candidates.fits(found)) return found;
    }
    // geckodriver 0.36.0 has major 0 and would not match a Firefox major such as 131, so for
    // Firefox the newest cached driver is taken whatever its number.
    const std::optional<int> wanted_major =
        browser_name == "Firefox" ? std::nullopt : candidates.browser_major;
    if (auto cached = cached_driver(DRIVER_CACHE_DIRECTORY(), driver, wanted_major)) return *cached;

    // Without the browser no driver helps, and none is fetched for it.
    if (!browser) throw BrowserStartError(browser_missing_message(browser_name));
    // A folder of the user's own where a driver put by hand is found (the program's folder may be read-only).
    const fs::path own_folder = DRIVER_CACHE_DIRECTORY() / driver;
    std::string fetch_failure;
    try {
        return fetch_driver(browser_name, version, DRIVER_CACHE_DIRECTORY(), status);
    } catch (const DriverIndexUnexpectedError& failure) {
        if (status && !failure.detail().empty())
            status("Η λήψη του οδηγού απέτυχε. Τεχνική περιγραφή: " + failure.detail());
        throw BrowserStartError(unexpected_index_message(browser_name, path_to_utf8(own_folder)));
    } catch (const DriverFetchError& failure) {
        // The reason is kept rather than thrown, because the text also depends on whether a driver
        // was passed over earlier.
        fetch_failure = failure.what();
        if (status && !failure.detail().empty())
            status("Η λήψη του οδηγού απέτυχε. Τεχνική περιγραφή: " + failure.detail());
    }
    // A driver of the wrong version explains more than a missing one, so that message goes first.
    if (!candidates.mismatched_driver_major.empty() && !version.empty())
        throw BrowserStartError(mismatch_after_failed_fetch_message(
            browser_name, candidates.mismatched_driver_major, version, fetch_failure));
    throw BrowserStartError(driver_missing_message(browser_name, version, path_to_utf8(own_folder), fetch_failure));
}

}  // namespace pelora
