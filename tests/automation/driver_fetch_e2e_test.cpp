// A fresh computer: Chromium installed, no chromedriver anywhere. The first
// certification fetches the driver from a local stand-in for the maker's
// index (real paths; the archive made here from the installed chromedriver),
// keeps it, and runs; the next one runs from the cache with the stand-in gone.
// Broken fetches say why and leave nothing in the cache.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "app/paths.h"
#include "app/polling_wait.h"
#include "app/program_folders.h"
#include "app/run_stop.h"
#include "automation/pelora_automation.h"
#include "browser_harness.h"
#include "certification_site.h"
#include "isolated_home.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/installed_browser.h"
#include "platform/webdriver/browser_options.h"
#include "scoped_variable.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Form-encoded spelling of the password that certify() hands to the run: "%40" stands for "@", "+"
// for a space and "%21" for "!". The two spellings must change together, or the site and the run
// disagree about the sign-in.
constexpr const char* PASSWORD_QUERY = "p%40ss+w0rd%21";

// The name goes into the archive exactly as given, so a test can also store a path that climbs out
// with "../".
struct ZipEntry {
    std::string name;
    std::string bytes;
};

// Builds the archive on disk and returns its bytes. Each call overwrites the same made.zip in
// scratch, which is harmless because callers keep the returned bytes and not the file.
std::string zip_of(const std::vector<ZipEntry>& entries, const fs::path& scratch) {
    const fs::path file = scratch / "made.zip";
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Entries are stored uncompressed, so the archive is at least as large as the driver inside
    // it. That size is what makes the slow transfer last long enough to be stopped.
    archive_write_set_options(a, "zip:compression=store");
    EXPECT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        // The zip header carries the size, so it has to be set before archive_write_header, and it
        // must match the bytes written after it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0755);
        archive_write_header(a, entry);
        archive_write_data(a, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory. Reading the file before this would give an
    // archive without its table of contents.
    archive_write_close(a);
    archive_write_free(a);
    return test::read_file_bytes(file);
}

// The maker's index on 127.0.0.1: the three Chrome for Testing indexes at their
// real paths (only the first lists anything), and the archive they point to.
class IndexStandIn {
public:
    // Builds the index around one browser version, registers both routes, and only then starts the
    // listening thread.
    IndexStandIn(const std::string& browser_version) {
        // The port must be known before the index text is put together, since origin() goes into
        // the download address of the archive.
        port_ = server_.bind_to_any_port("127.0.0.1");
        const std::string archive_path =
            "/chrome-for-testing-public/" + browser_version + "/linux64/chromedriver-linux64.zip";
        // Only the last linux64 entry leads back to this server. The older version and the win64
        // build point to the reserved .invalid domain, which never resolves, so choosing the wrong
        // version or platform ends in a failed download.
        const std::string index =
            R"({"timestamp":"2026-12-01T00:00:00.000Z","versions":[{"version":"120.0.6099.109","revision":"1217362",)"
            R"("downloads":{"chromedriver":[{"platform":"linux64","url":"https://example.invalid/old.zip"}]}},)"
            R"({"version":")" +
            browser_version +
            R"(","revision":"1","downloads":{"chrome":[],"chromedriver":[)"
            R"({"platform":"win64","url":"https://example.invalid/win64.zip"},)"
            R"({"platform":"linux64","url":")" +
            origin() + archive_path + R"("}]}}]})";
        server_.Get("/chrome-for-testing/known-good-versions-with-downloads.json",
                    [index, this](const httplib::Request&, httplib::Response& response) {
                        ++requests_;
                        // Handlers run on the server's threads while the test changes the answers
                        // from its own, so the switches are read under the lock.
                        std::lock_guard lock(mutex_);
                        if (page_instead_of_index_) {
                            // A captive portal's sign-in page in place of the index.
                            response.set_content("<!DOCTYPE html><html><body>Wi-Fi login</body></html>",
                                                 "text/html");
                            return;
                        }
                        response.set_content(index, "application/json");
                    });
        server_.Get(archive_path, [this](const httplib::Request&, httplib::Response& response) {
            ++requests_;
            std::lock_guard lock(mutex_);
            // Without an archive the index still lists the download, but fetching it gives 404.
            if (!archive_) {
                response.status = 404;
                return;
            }
            if (!slowly_) {
                response.set_content(*archive_, "application/zip");
                return;
            }
            // 4 KiB every 200 ms: slow, but above the stalled-transfer rule.
            auto body = std::make_shared<std::string>(*archive_);
            // The provider is called again and again after this handler has returned, so the
            // lambda shares ownership of its own copy of the bytes. A later serve() cannot change
            // a transfer already under way.
            response.set_content_provider(
                body->size(), "application/zip",
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    // Sends at most 4096 bytes for each 200 ms pause, about 20 KiB a second: 1 MiB
                    // takes 256 pieces, or some 51 seconds.
                    sink.write(body->data() + offset, std::min<std::size_t>(length, 4096));
                    return true;
                });
        });
        // Started last, so that no request can arrive before both routes are registered.
        // Connections go to the port that was bound above.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~IndexStandIn() { stop(); }
    // Can be called twice: a test may stop the server early and the destructor then calls this
    // again, when the thread is no longer joinable. After it, connections to the port are refused.
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Sets the archive for later requests; std::nullopt makes them end in 404.
    void serve(std::optional<std::string> archive) {
        std::lock_guard lock(mutex_);
        archive_ = std::move(archive);
    }
    int requests() const { return requests_.load(); }
    void answer_with_a_page(bool page) {
        std::lock_guard lock(mutex_);
        page_instead_of_index_ = page;
    }
    void serve_slowly(bool slowly) {
        std::lock_guard lock(mutex_);
        slowly_ = slowly;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards archive_, page_instead_of_index_ and slowly_. The request counter is atomic because
    // the handlers raise it before they take the lock.
    std::mutex mutex_;
    std::optional<std::string> archive_;
    bool page_instead_of_index_ = false;
    bool slowly_ = false;
    std::atomic<int> requests_{0};
};

class DriverFetch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto chromium = find_installed_browser("Chrome");
        // Without a known version there is nothing to list in the index, so the test ends here as
        // failed.
        ASSERT_TRUE(chromium && !chromium->version.empty());
        version = chromium->version;
        // The part before the first dot: "120.0.6099.109" gives "120". The status lines and error
        // texts name the driver by this number.
        major = version.substr(0, version.find('.'));
        stand_in.emplace(version);
        mirror.emplace(DRIVER_MIRROR_VARIABLE, stand_in->origin());
        std::error_code ignored;
        // A driver kept by an earlier test would be used without any fetch. The error_code
        // overload lets a missing folder pass.
        fs::remove_all(DRIVER_CACHE_DIRECTORY(), ignored);
    }
    void TearDown() override {
        // Failures to remove are ignored, so that cleaning up cannot hide the test's own result
        // behind an exception.
        std::error_code ignored;
        fs::remove_all(DRIVER_CACHE_DIRECTORY(), ignored);
        fs::remove_all(DOWNLOAD_DIRECTORY(), ignored);
    }

    // The driver is deliberately not the first entry and sits in a subfolder, as a plain unpacking
    // of the first file would give the licence instead.
    std::string good_archive() {
        return zip_of(
            {{"chromedriver-linux64/LICENSE.chromedriver", "license"},
             {"chromedriver-linux64/chromedriver", test::read_file_bytes("/usr/lib/chromium/chromedriver")}},
            scratch.path());
    }

    // The versions kept in the cache, and anything else left there.
    std::vector<std::string> cache_entries() {
        std::vector<std::string> names;
        std::error_code error;
        // A folder that does not exist sets the error and gives an empty list, so "empty" covers
        // both a cache never created and one left without entries. Temporary leftovers would show
        // up by name.
        for (fs::directory_iterator entry(DRIVER_CACHE_DIRECTORY() / "chromedriver", error), end;
             !error && entry != end; entry.increment(error))
            names.push_back(entry->path().filename().string());
        return names;
    }

    // Must stay declared before path, whose initializer uses it; members are built in the order of
    // declaration.
    test::TemporaryDirectory scratch{"driver-fetch"};
    // PATH holds no chromedriver (the browser is still found where it is installed).
    test::ScopedVariable path{"PATH", (scratch / "bin").string()};
    std::string version;
    std::string major;
    // Optional because the version it needs is first known in SetUp.
    std::optional<IndexStandIn> stand_in;
    std::optional<test::ScopedVariable> mirror;
};

// Status lines with the time each was given.
struct TimedLog {
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    // The callback keeps a pointer to this log, so the log must outlive the run that reports to
    // it. The lock allows lines to arrive from another thread.
    StatusCallback status() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(Clock::now(), line);
        };
    }
    bool said(const std::string& line) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second == line; });
    }
    bool said_starting(const std::string& start) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.second.starts_with(start); });
    }
    // From the first line that starts with `from` to the first that starts with `to`.
    double seconds_between(const std::string& from, const std::string& to) {
        // The search for the end starts at the line that set the beginning. With lines at 1.0 s
        // and 3.5 s the result is 2.5; if either is missing it is -1.
        std::lock_guard lock(mutex);
        std::optional<Clock::time_point> begin;
        for (const auto& [when, line] : lines) {
            if (!begin && line.starts_with(from)) begin = when;
            if (begin && line.starts_with(to)) return std::chrono::duration<double>(when - *begin).count();
        }
        return -1;
    }
    // From the run's start to the first line after the browser is open and driven.
    double seconds_until_driven(Clock::time_point start) {
        std::lock_guard lock(mutex);
        for (const auto& [when, line] : lines) {
            // These are the lines given while the driver is looked for, fetched and stored and the
            // browser opens. The first line that is none of them marks a browser already being
            // driven.
            if (line.starts_with("Άνοιγμα ιδιωτικού") || line.starts_with("Αναζήτηση του οδηγού") ||
                line.starts_with("Λήψη του οδηγού") || line.starts_with("Ο οδηγός "))
                continue;
            return std::chrono::duration<double>(when - start).count();
        }
        return -1;
    }
};

// Runs one whole certification against the site and leaves the browser open: the caller must quit
// result.driver.
AutomationResult certify(test::CertificationSite& site, TimedLog& log, double& seconds_to_driven) {
    // The user and password given to the pages must match those passed to the run below.
    site.set_scenario(std::string("steps=0&save=link&user=user1&pass=") + PASSWORD_QUERY);
    const fs::path pdf = test::isolated_home() / "input" / "fetch.pdf";
    // Written once and reused, so that the second certification works on the same input.
    if (!fs::exists(pdf)) test::write_file(pdf, test::read_file_bytes(test::certified_fixture_pdf()));
    const CertificationRunSettings settings = test::run_settings(site);
    PeloraAutomation run(
        pdf, "user1", "p@ss w0rd!", true, "Chrome", log.status(),
        [](const std::shared_ptr<UiPrompt>&) -> PromptResponse { return false; }, settings.endpoints,
        settings.timeouts, settings.launch_settings);
    // Taken after the input and settings are ready, so only the run itself is timed.
    const auto start = Clock::now();
    AutomationResult result = run.run();
    seconds_to_driven = log.seconds_until_driven(start);
    return result;
}

TEST_F(DriverFetch, FirstCertificationFetchesTheDriverAndTheNextRunsFromTheCache) {
    stand_in->serve(good_archive());
    test::CertificationSite site;

    TimedLog first;
    double first_seconds = 0;
    AutomationResult result = certify(site, first, first_seconds);
    EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document.pdf");
    EXPECT_TRUE(first.said("Αναζήτηση του οδηγού chromedriver " + major + " για τον Chrome…"));
    EXPECT_TRUE(first.said("Λήψη του οδηγού chromedriver " + major + "… 100 %"));
    EXPECT_TRUE(first.said("Ο οδηγός chromedriver " + version + " αποθηκεύτηκε για τις επόμενες φορές."));
    // Exactly one entry, named after the full version, also shows that no temporary file stayed
    // beside it.
    EXPECT_EQ(cache_entries(), std::vector<std::string>{version});
    EXPECT_TRUE(fs::is_regular_file(DRIVER_CACHE_DIRECTORY() / "chromedriver" / version / "chromedriver"));
    result.driver->quit();

    // The stand-in is gone: nothing but the cache can give the driver now.
    stand_in->stop();
    TimedLog second;
    double second_seconds = 0;
    result = certify(site, second, second_seconds);
    // The first run's PDF is still in the download folder, so the second gets the next free name.
    EXPECT_EQ(result.verified_pdf, DOWNLOAD_DIRECTORY() / "pelora_document (1).pdf");
    EXPECT_FALSE(second.said_starting("Αναζήτηση του οδηγού"));
    EXPECT_FALSE(second.said_starting("Λήψη του οδηγού"));
    result.driver->quit();

    // Measured from the first search line to the line that says the driver was stored. The times
    // are recorded for information and no limit is checked.
    const double fetch_seconds = first.seconds_between("Αναζήτηση του οδηγού", "Ο οδηγός chromedriver");
    std::printf(
        "start to a driven browser: first run (fetch) %.2f s, of which the fetch %.2f s; "
        "second run (cache) %.2f s\n",
        first_seconds, fetch_seconds, second_seconds);
    RecordProperty("fetch_seconds", std::to_string(fetch_seconds));
    RecordProperty("first_run_seconds", std::to_string(first_seconds));
    RecordProperty("cached_run_seconds", std::to_string(second_seconds));
}

TEST_F(DriverFetch, BrokenFetchesSayWhyAndLeaveTheCacheClean) {
    const std::string good = good_archive();
    // The script carries version 120.0.6099.109, which the expected "wrong major" message repeats.
    const std::string old_driver = "#!/bin/sh\necho 'ChromeDriver 120.0.6099.109 (stand-in)'\n";
    struct Case {
        const char* what;
        std::optional<std::string> archive;
        bool stopped;
        std::string reason;
    };
    const Case cases[] = {
        {"cut archive", good.substr(0, good.size() / 2), false,
         "το αρχείο του οδηγού που κατέβηκε είναι κατεστραμμένο ή ελλιπές"},
        {"wrong major", zip_of({{"chromedriver-linux64/chromedriver", old_driver}}, scratch.path()), false,
         "ο οδηγός που κατέβηκε είναι για άλλη έκδοση (120.0.6099.109)"},
        {"climbing name", zip_of({{"../../chromedriver", old_driver}}, scratch.path()), false,
         "το αρχείο του οδηγού που κατέβηκε έχει μη αποδεκτό περιεχόμενο"},
        {"404", std::nullopt, false, "ο διακομιστής λήψης δεν έχει το αρχείο (HTTP 404)"},
        {"refused connection", good, true, "δεν ήταν δυνατή η σύνδεση με τον διακομιστή λήψης"},
    };
    for (const Case& c : cases) {
        stand_in->serve(c.archive);
        if (c.stopped) stand_in->stop();
        TimedLog log;
        std::string message;
        try {
            start_private_browser("Chrome", scratch / "downloads", test::test_launch_settings(),
                                  log.status());
            // An unexpected start then fails the comparison below with a readable word instead of
            // passing unnoticed.
            message = "started";
        } catch (const BrowserStartError& error) {
            message = error.what();
        }
        EXPECT_EQ(message,
                  "Ο οδηγός chromedriver για τον Chrome " + major +
                      " δεν βρέθηκε και δεν ήταν δυνατή η λήψη του (" + c.reason +
                      "). Συνδεθείτε στο διαδίκτυο και δοκιμάστε ξανά ή τοποθετήστε τον οδηγό στον φάκελο «" +
                      (DRIVER_CACHE_DIRECTORY() / "chromedriver").string() + "».")
            << c.what;
        EXPECT_TRUE(cache_entries().empty()) << c.what;
        // Looks beside the scratch folder, outside the cache, for a file written through the
        // climbing name.
        EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "chromedriver")) << c.what;
    }
}

TEST_F(DriverFetch, AnIndexAnsweredWithAWebPageIsNamedAsSuchAndADriverPutInTheUsersFolderIsFound) {
    stand_in->serve(good_archive());
    stand_in->answer_with_a_page(true);
    const fs::path own_folder = DRIVER_CACHE_DIRECTORY() / "chromedriver";
    std::string message;
    try {
        // An empty status callback: this test reads only the error text.
        start_private_browser("Chrome", scratch / "downloads", test::test_launch_settings(), {});
        message = "started";
    } catch (const BrowserStartError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, std::string(UNEXPECTED_DRIVER_INDEX_TEXT) +
                           " Ελέγξτε τη σύνδεση στο διαδίκτυο ή τοποθετήστε τον οδηγό chromedriver στον φάκελο «" +
                           own_folder.string() + "».");

    // The folder that the message names is where a driver put by hand is found.
    fs::create_directories(own_folder);
    // Goes directly into the folder and not into a version subfolder like a fetched driver. The
    // index still answers with a web page, so the start below can succeed only with this copy.
    fs::copy_file("/usr/lib/chromium/chromedriver", own_folder / "chromedriver");
    const auto session = start_private_browser("Chrome", scratch / "downloads", test::test_launch_settings(), {});
    ASSERT_NE(session, nullptr);
    session->quit();
}

TEST_F(DriverFetch, AStopDuringASlowDownloadEndsItWithinTwoSecondsAndKeepsNothing) {
    stand_in->serve(good_archive());
    stand_in->serve_slowly(true);
    RunStop stop;
    TimedLog log;
    std::exception_ptr failure;
    Clock::time_point ended;
    // The start runs on its own thread so that the test can ask for the stop meanwhile. An
    // exception leaving the thread would end the whole program, so it is carried over in failure.
    std::thread worker([&] {
        const RunStopScope scope(&stop);
        try {
            start_private_browser("Chrome", scratch / "downloads", test::test_launch_settings(), log.status());
        } catch (...) {
            failure = std::current_exception();
        }
        ended = Clock::now();
    });
    // A timeout becomes false instead of an exception, because leaving the test before
    // worker.join() would destroy a running thread and terminate the program.
    const bool downloading = [&] {
        try {
            return poll_until([&] { return log.said_starting("Λήψη του οδηγού"); }, seconds(30), seconds(0.05));
        } catch (const WaitTimeoutError&) {
            return false;
        }
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the transfer is under way
    const auto stopped = Clock::now();
    stop.request();
    // failure and ended are written by the worker, so they may be read only after this. The
    // assertions that can leave the test early come later for the same reason.
    worker.join();
    ASSERT_TRUE(downloading);
    const double took = std::chrono::duration<double>(ended - stopped).count();
    std::printf("stop during a slow driver download: the fetch ended %.2f s later\n", took);
    RecordProperty("stop_to_end_seconds", std::to_string(took));
    // The slow transfer would need far longer to finish, so a short time here means the stop cut
    // it off.
    EXPECT_LT(took, 2.0);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), RunStoppedError);
    EXPECT_TRUE(cache_entries().empty());
}

}  // namespace
}  // namespace pelora
