/*
 * Turns a browser's name and version into a checked driver in the cache. The maker's index is
 * asked first and yields a version and an archive URL; the archive is then downloaded and unpacked
 * in a hidden staging folder beside the cached versions. The unpacked driver is run once to learn
 * its own version, and that version names the folder the staging folder is renamed to. That order
 * matters: a version folder appears under its final name after the check has passed, so a search
 * of the cache does not meet a half-written one. Failures found here are thrown as
 * DriverFetchError with a short reason.
 */
#include "platform/drivers/driver_fetch.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "app/path_text.h"
#include "app/run_stop.h"
#include "app/timeouts.h"
#include "platform/drivers/driver_archive.h"
#include "platform/drivers/driver_download.h"
#include "platform/drivers/driver_indexes.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/program_output.h"
#include "platform/webdriver/private_directory.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// Byte bounds handed to the downloader and the unpacker: 32 MiB for an index text, 200 MiB for the
// archive, 400 MiB for the driver taken out of it.
constexpr std::size_t INDEX_LIMIT = 32 * 1024 * 1024;
constexpr std::size_t ARCHIVE_LIMIT = 200 * 1024 * 1024;
constexpr std::size_t DRIVER_LIMIT = 400 * 1024 * 1024;
// Folders of fetches under way; one left by a program that ended mid-fetch has no holder.
constexpr const char* STAGING_PREFIX = ".fetch-";

// What the driver says of itself on its first line.
const char* driver_identity(const std::string& driver_name) {
    // The names come from fetch_driver, which knows three drivers, so the last return needs no
    // test of its own.
    if (driver_name == "chromedriver") return "ChromeDriver";
    if (driver_name == "msedgedriver") return "Microsoft Edge WebDriver";
    return "geckodriver";
}

// An index answer that is a web page (a proxy's or a captive portal's) rather than the index.
void refuse_a_page(const std::string& answer) {
    // The search string is a set of characters, so the three bytes of a UTF-8 byte-order mark are
    // skipped like blanks. An empty or blank answer passes here and is left to the index readers,
    // which return nothing for it.
    const auto start = answer.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start != std::string::npos && answer[start] == '<')
        throw DriverIndexUnexpectedError("η απάντηση του διακομιστή δεν ήταν αυτή που περιμέναμε");
}

// Asks three indexes from the closest match to the loosest and stops at the first that gives a
// download. For browser 131.0.6778.85 these look for exactly that version, then for build
// 131.0.6778, then for a Stable channel whose major is 131.
DriverDownload chrome_download(const DriverDownloader& downloader, const std::string& version, int major) {
    const std::string platform = this_driver_platform().chrome;
    // An empty platform name marks a system without a published driver, so it is refused before
    // anything is downloaded.
    if (platform.empty()) throw DriverFetchError("δεν δημοσιεύεται οδηγός για αυτό το σύστημα");
    const std::string origin = CHROME_FOR_TESTING_ORIGIN;
    // The exact version, else the newest patch of its build, else the current
    // stable when that is the browser's major version. An index missing on the
    // host only moves on to the next.
    const auto in_index = [&](const char* path, auto&& pick) -> std::optional<DriverDownload> {
        // Only the host's "not there" answer counts as no match. A refused page throws
        // DriverIndexUnexpectedError, a sibling type, which passes through this catch and ends the
        // search with its own message.
        try {
            const std::string index = downloader.text(origin + path, INDEX_LIMIT);
            refuse_a_page(index);
            return pick(index);
        } catch (const DriverNotOnHostError&) {
            return std::nullopt;
        }
    };
    if (auto found = in_index(CHROME_KNOWN_GOOD_PATH, [&](const std::string& index) {
            return chromedriver_of_version(index, version, platform);
        }))
        return *found;
    if (auto found = in_index(CHROME_LATEST_PATCH_PATH, [&](const std::string& index) {
            return chromedriver_of_build(index, version, platform);
        }))
        return *found;
    if (auto found = in_index(CHROME_LAST_KNOWN_GOOD_PATH, [&](const std::string& index) {
            return chromedriver_of_stable(index, major, platform);
        }))
        return *found;
    throw DriverFetchError("δεν δημοσιεύεται οδηγός για την έκδοση " + version);
}

// Edge has no search by exact version here: the host is asked for the latest driver of the major
// version, and the full browser version serves only the error texts.
DriverDownload edge_download(const DriverDownloader& downloader, const std::string& version, int major) {
    const DriverPlatform platform = this_driver_platform();
    if (platform.edge_system.empty()) throw DriverFetchError("δεν δημοσιεύεται οδηγός για αυτό το σύστημα");
    const std::string origin = EDGE_DRIVER_ORIGIN;
    std::string answer;
    try {
        // For major 131 on Windows this asks for /LATEST_RELEASE_131_WINDOWS. The answer is one
        // version number, so 4096 bytes leave ample room.
        answer = downloader.text(origin + edge_latest_release_path(major, platform.edge_system), 4096);
    } catch (const DriverNotOnHostError&) {
        throw DriverFetchError("δεν δημοσιεύεται οδηγός για την έκδοση " + version);
    }
    refuse_a_page(answer);
    const auto latest = edge_release_version(answer);
    // The answer must be a version of the major that was asked for; an unreadable one or, say,
    // 130.x for 131 ends the fetch, as the download path is built from it.
    if (!latest || major_version(*latest) != major)
        throw DriverFetchError("δεν δημοσιεύεται οδηγός για την έκδοση " + version);
    return {*latest, origin + edge_download_path(*latest, platform.edge_file)};
}

// Takes no browser version: the latest release is used for whatever Firefox is installed. A 404 is
// not caught here and reaches the caller as the DriverFetchError it derives from.
DriverDownload gecko_download(const DriverDownloader& downloader) {
    const std::string suffix = this_driver_platform().gecko_asset_suffix;
    if (suffix.empty()) throw DriverFetchError("δεν δημοσιεύεται οδηγός για αυτό το σύστημα");
    const std::string release = downloader.text(
        std::string(GECKODRIVER_RELEASES_ORIGIN) + GECKODRIVER_LATEST_RELEASE_PATH, INDEX_LIMIT);
    refuse_a_page(release);
    if (auto found = geckodriver_asset(release, suffix)) return *found;
    throw DriverFetchError("η τελευταία έκδοση του οδηγού δεν έχει αρχείο για αυτό το σύστημα");
}

// Checks the unpacked driver: it runs, says it is that driver, and (Chrome,
// Edge) is of the browser's major version. Returns the version it gives.
std::string checked_driver_version(const fs::path& driver, const std::string& driver_name,
                                   std::optional<int> major) {
    // No answer from the run is reported as a driver that cannot run on this computer, apart from
    // the later case of a program that answers as something else.
    const auto answer = program_output(driver, {"--version"}, seconds(30));
    if (!answer) throw DriverFetchError("ο οδηγός που κατέβηκε δεν εκτελείται σε αυτόν τον υπολογιστή");
    const auto version = first_version_number(*answer);
    // Both the name and a number must be in the output. The number is held to digits and dots
    // because fetch_driver uses it as a folder name, and cached_driver later reads that name back
    // as a version.
    if (answer->find(driver_identity(driver_name)) == std::string::npos || !version ||
        version->find_first_not_of("0123456789.") != std::string::npos)
        throw DriverFetchError("το αρχείο που κατέβηκε δεν είναι ο οδηγός " + driver_name);
    // An empty major, as passed for Firefox, skips this comparison, since geckodriver's numbers do
    // not follow the browser's.
    if (major && major_version(*version) != major)
        throw DriverFetchError("ο οδηγός που κατέβηκε είναι για άλλη έκδοση (" + *version + ")");
    return *version;
}

// Reports "Λήψη του οδηγού chromedriver 131… 45 %" at every tenth.
class ProgressLines {
public:
    // The callback is kept by reference, so it must outlive this object; the label is owned.
    ProgressLines(const StatusCallback& status, std::string label)
        : status_(status), label_(std::move(label)) {}
    void operator()(double share) {
        if (!status_) return;
        // Rounds down to whole tenths: a share of 0.456 gives 4 and reports 40 %, and a following
        // 0.47 gives 4 again and is silent. A share above 1 is held to 100 %.
        const int tenth = static_cast<int>(std::floor(std::min(share, 1.0) * 10.0));
        if (tenth <= last_) return;
        last_ = tenth;
        status_(label_ + " " + std::to_string(tenth * 10) + " %");
    }

private:
    const StatusCallback& status_;
    std::string label_;
    // The last tenth reported. Starting at 0 means that 0 % gets no line of its own.
    int last_ = 0;
};

}  // namespace

fs::path fetch_driver(const std::string& browser_name, const std::string& version, const fs::path& cache_root,
                      const StatusCallback& status) {
    const std::string driver = browser_name == "Chrome"           ? "chromedriver"
                               : browser_name == "Microsoft Edge" ? "msedgedriver"
                                                                  : "geckodriver";
    const bool chromium = browser_name != "Firefox";
    const std::optional<int> major = major_version(version);
    // From here on a Chromium browser has a major version, which the dereferences below rely on.
    // Firefox may go on without one.
    if (chromium && !major) throw DriverFetchError("η έκδοση του browser δεν ήταν δυνατό να διαβαστεί");
    const std::string label = chromium ? driver + " " + std::to_string(*major) : driver;
    if (status) status("Αναζήτηση του οδηγού " + label + " για τον " + browser_name + "…");

    const DriverDownloader downloader;
    // The download is chosen before any folder is made, so a failed search leaves the cache as it
    // was.
    const DriverDownload download = browser_name == "Chrome" ? chrome_download(downloader, version, *major)
                                    : chromium               ? edge_download(downloader, version, *major)
                                                             : gecko_download(downloader);

    const fs::path driver_folder = cache_root / driver;
    std::error_code error;
    fs::create_directories(driver_folder, error);
    if (error)
        throw DriverFetchError("δεν ήταν δυνατή η δημιουργία του φακέλου «" + path_to_utf8(driver_folder) +
                               "»");
    remove_abandoned_private_directories(driver_folder, STAGING_PREFIX);
    fs::path staging;
    try {
        // Staging lies inside the driver's own folder so that the final rename stays on one file
        // system. Its name starts with a dot, which makes cached_driver pass over it.
        staging = create_private_directory(driver_folder, STAGING_PREFIX);
    } catch (const fs::filesystem_error&) {
        throw DriverFetchError("δεν ήταν δυνατή η δημιουργία του φακέλου «" + path_to_utf8(driver_folder) +
                               "»");
    }
    FolderClaim claim(staging);
    // Whatever goes wrong from here, the cache keeps nothing of this fetch.
    try {
        const std::string file_name = driver_file_name(driver);
        const fs::path archive = staging / "download.part";
        if (status) status("Λήψη του οδηγού " + label + "…");
        ProgressLines progress(status, "Λήψη του οδηγού " + label + "…");
        downloader.file(download.url, archive, ARCHIVE_LIMIT, [&](double share) { progress(share); });
        extract_driver(archive, file_name, staging / path_from_utf8(file_name), DRIVER_LIMIT);
        // The archive goes first, or it would be carried into the cache with the renamed folder. A
        // failure here is not acted on, and the rename below sets the error afresh.
        fs::remove(archive, error);
        const fs::path unpacked = staging / path_from_utf8(file_name);
        // The check below has to execute the file, and on Linux the resolver later accepts a
        // cached driver only with execute permission. If setting it fails, the check is what
        // reports the trouble.
        fs::permissions(unpacked,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
        const std::string driver_version =
            checked_driver_version(unpacked, driver, chromium ? major : std::nullopt);

        // The folder is named by what the driver says of itself, not by the index's version, for
        // example chromedriver/131.0.6778.85.
        const fs::path target = driver_folder / path_from_utf8(driver_version);
        claim.release();
        // Just after the check ran it, a virus scanner may hold the fresh driver for a
        // moment: the rename is tried again for a while, as the certified PDF's move is.
        const Timeouts limits;
        // A steady clock keeps the wait the same length if the system time is changed meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + limits.publish_retry;
        for (;;) {
            fs::rename(staging, target, error);
            std::error_code ignored;
            // Leaves the loop on success, on an existing target, which more tries would not help,
            // or at the deadline. The existence test has its own error variable so that the
            // rename's result survives for the check after the loop.
            if (!error || fs::exists(target, ignored) || std::chrono::steady_clock::now() >= deadline) break;
            run_pause(limits.publish_retry_interval);
        }
        if (error) {
            // Another run kept the same version meanwhile: that one is used.
            fs::remove_all(staging, error);
            // What decides now is whether the target holds the driver file, not why the rename
            // failed.
            if (!fs::is_regular_file(target / path_from_utf8(file_name)))
                throw DriverFetchError("δεν ήταν δυνατή η αποθήκευση του οδηγού στον φάκελο «" +
                                       path_to_utf8(driver_folder) + "»");
        }
        if (status)
            status("Ο οδηγός " + driver + " " + driver_version + " αποθηκεύτηκε για τις επόμενες φορές.");
        return target / path_from_utf8(file_name);
    } catch (...) {
        // A failure after the first release comes through here too, so release must bear a second
        // call. The removal reports into an error code so that it cannot replace the exception
        // being rethrown.
        claim.release();
        fs::remove_all(staging, error);
        throw;
    }
}

}  // namespace pelora
