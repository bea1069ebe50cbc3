// A browser that cannot start says why, in the run's own words: the real
// Chromium refusing the administrator, Firefox absent from this machine, no
// chromedriver anywhere, and a driver of another version than the browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "browser_harness.h"
#include "isolated_home.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/installed_browser.h"
#include "platform/webdriver/browser_options.h"
#include "scoped_variable.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.

std::string start_failure(const std::string& browser, const BrowserLaunchSettings& settings,
                          const fs::path& downloads) {
    try {
        start_private_browser(browser, downloads, settings);
    } catch (const BrowserStartError& error) {
        return error.what();
    }
    return "started";
}

// A stand-in chromedriver: answers --version with `version`, and refuses every
// session with `refusal` (the fake driver does the protocol).
fs::path stand_in_chromedriver(const fs::path& folder, const std::string& version,
                               const std::string& refusal) {
    fs::create_directories(folder);
    const fs::path script = folder / "chromedriver";
    test::write_file(script,
                     "#!/bin/sh\n"
                     "if [ \"$1\" = --version ]; then echo 'ChromeDriver " +
                         version +
                         " (stand-in)'; exit 0; fi\n"
                         "exec '" PELORA_FAKE_WEBDRIVER "' '--refuse-session=" +
                         refusal + "' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

class BrowserStart : public ::testing::Test {
protected:
    test::TemporaryDirectory scratch{"browser-start"};
    // No fetch reaches the network: the mirror is a closed loopback port.
    test::ScopedVariable mirror{DRIVER_MIRROR_VARIABLE, "http://127.0.0.1:9"};
};

TEST_F(BrowserStart, ChromiumAsRootSaysItCannotRunAsTheAdministrator) {
    if (geteuid() != 0) GTEST_SKIP() << "only the root user meets the sandbox's refusal";
    BrowserLaunchSettings settings = test::test_launch_settings();
    std::erase(settings.extra_arguments, std::string("--no-sandbox"));
    settings.startup_limit = seconds(30);
    const std::string message = start_failure("Chrome", settings, scratch / "downloads");
    EXPECT_NE(message.find("δεν μπορεί να ξεκινήσει όταν η εφαρμογή εκτελείται από τον χρήστη διαχειριστή"),
              std::string::npos)
        << message;
}

TEST_F(BrowserStart, FirefoxThatIsNotInstalledIsNamed) {
    if (browser_installed("Firefox")) GTEST_SKIP() << "Firefox is installed here";
    EXPECT_EQ(start_failure("Firefox", test::test_launch_settings(), scratch / "downloads"),
              "Ο Firefox δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser.");
}

TEST_F(BrowserStart, DriverMissingEverywhereNamesDriverAndBrowser) {
    test::ScopedVariable path{"PATH", (scratch / "empty").string()};
    const std::string message = start_failure("Chrome", test::test_launch_settings(), scratch / "downloads");
    EXPECT_NE(message.find("chromedriver"), std::string::npos) << message;
    EXPECT_NE(message.find("Chrome"), std::string::npos) << message;
    EXPECT_NE(message.find("τον οδηγό στον φάκελο"), std::string::npos) << message;

    // A driver path given but not there is the same case, not a crash of the run.
    BrowserLaunchSettings settings = test::test_launch_settings();
    settings.driver_executable = scratch / "missing" / "chromedriver";
    EXPECT_EQ(start_failure("Chrome", settings, scratch / "downloads")
                  .rfind("Δεν βρέθηκε ο οδηγός (chromedriver)", 0),
              0u);
}

TEST_F(BrowserStart, DriverOfAnotherVersionThanTheBrowserNamesBoth) {
    const auto chromium = find_installed_browser("Chrome");
    ASSERT_TRUE(chromium && !chromium->version.empty());
    const std::string installed = chromium->version;
    const std::string refusal =
        "session not created: This version of ChromeDriver only supports Chrome version 120\n"
        "Current browser version is " +
        installed + " with binary path /usr/bin/chromium";
    const fs::path old_driver = stand_in_chromedriver(scratch / "old", "120.0.6099.109", refusal);
    const std::string expected = version_mismatch_message("Chrome", "120", installed);

    // Found on PATH: passed over for its version; nothing else works.
    {
        test::ScopedVariable path{"PATH", old_driver.parent_path().string()};
        // The download of the right driver fails too (no server here): its cause first, then the mismatch.
        const std::string failure = start_failure("Chrome", test::test_launch_settings(), scratch / "downloads");
        EXPECT_EQ(failure.rfind("Δεν ήταν δυνατή η λήψη του οδηγού chromedriver ", 0), 0u) << failure;
        EXPECT_TRUE(failure.ends_with(" " + expected)) << failure;
    }
    // Given directly: the driver's own refusal says the same.
    BrowserLaunchSettings settings = test::test_launch_settings();
    settings.driver_executable = old_driver;
    EXPECT_EQ(start_failure("Chrome", settings, scratch / "downloads"), expected);
}

}  // namespace
}  // namespace pelora
