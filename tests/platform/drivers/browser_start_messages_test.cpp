// What the user reads when a browser cannot start, from the drivers' own words;
// the strict settings file of driver paths; version numbers in program answers.
#include <gtest/gtest.h>

#include <array>

#include "platform/drivers/browser_readiness.h"
#include "platform/drivers/browser_start_error.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/program_output.h"

namespace pelora {
namespace {

// Each row gives the driver's raw text and the circumstances, and the exact sentence the user
// should read. Matching whole sentences also fixes the order of precedence when several causes
// could apply.
TEST(BrowserStartMessages, DriverRefusalsBecomeTheirOwnMessage) {
    struct Case {
        const char* browser;
        const char* driver_message;
        // False only in the last row: the driver itself ended, so the message is about the driver
        // although the run is also marked as administrator.
        bool driver_started;
        // Decides the message only when Chrome exits at once. A missing browser is reported as
        // missing even when this is true, as the second missing-Chrome row and the first Firefox
        // row show.
        bool as_administrator;
        const char* expected;
    };
    // In the first row the driver supports 131 and the browser is 133.0.6943.53. The message names
    // 131, the full installed version, and 133 as the driver version needed, so the major version
    // is cut from the installed one.
    const Case cases[] = {
        {"Chrome",
         "session not created: session not created: This version of ChromeDriver only supports Chrome "
         "version "
         "131\nCurrent browser version is 133.0.6943.53 with binary path /usr/bin/google-chrome",
         true, false,
         "Ο οδηγός chromedriver είναι για τον Chrome 131, ενώ σε αυτόν τον υπολογιστή είναι εγκατεστημένος ο "
         "Chrome "
         "133.0.6943.53. Χρειάζεται ο οδηγός chromedriver της έκδοσης 133: αντικαταστήστε τον παλιό οδηγό ή "
         "αφαιρέστε τον, ώστε η εφαρμογή να κατεβάσει τον σωστό."},
        {"Microsoft Edge",
         "session not created: This version of Microsoft Edge WebDriver only supports Microsoft Edge version "
         "130\n"
         "Current browser version is 131.0.2903.70 with binary path C:\\Program Files (x86)\\Microsoft\\Edge",
         true, false,
         "Ο οδηγός msedgedriver είναι για τον Microsoft Edge 130, ενώ σε αυτόν τον υπολογιστή είναι "
         "εγκατεστημένος "
         "ο Microsoft Edge 131.0.2903.70. Χρειάζεται ο οδηγός msedgedriver της έκδοσης 131: αντικαταστήστε "
         "τον "
         "παλιό οδηγό ή αφαιρέστε τον, ώστε η εφαρμογή να κατεβάσει τον σωστό."},
        {"Chrome", "session not created\nfrom unknown error: no chrome binary at /opt/chrome", true, false,
         "Ο Chrome δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser."},
        {"Chrome", "unknown error: cannot find Chrome binary", true, true,
         "Ο Chrome δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser."},
        {"Firefox",
         "Expected browser binary location, but unable to find binary in default location, no "
         "'moz:firefoxOptions.binary' capability provided, and no binary flag set on the command line",
         true, true, "Ο Firefox δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser."},
        // Chromium that exits at once as root: its sandbox refuses the administrator.
        {"Chrome", "session not created: Chrome instance exited. Examine ChromeDriver verbose log", true,
         true,
         "Ο Chrome δεν μπορεί να ξεκινήσει όταν η εφαρμογή εκτελείται από τον χρήστη διαχειριστή (root): "
         "αρνείται "
         "να λειτουργήσει χωρίς την προστασία του (sandbox). Ανοίξτε την εφαρμογή από τον δικό σας, απλό "
         "λογαριασμό χρήστη."},
        // Firefox runs as root: the same exit is not about the sandbox.
        {"Firefox", "Process unexpectedly closed with status 1\nmore", true, true,
         "Ο Firefox δεν άνοιξε. Δοκιμάστε ξανά ή επιλέξτε άλλον browser."},
        {"Chrome", "chromedriver ended at start: error while loading shared libraries", false, true,
         "Ο οδηγός chromedriver που χρειάζεται ο Chrome δεν ξεκίνησε. Αντικαταστήστε τον με την έκδοση που "
         "ταιριάζει στον browser και δοκιμάστε ξανά."},
    };
    for (const auto& c : cases) {
        const std::string message =
            start_failure_message(c.browser, c.driver_message, c.driver_started, c.as_administrator);
        EXPECT_EQ(message, c.expected) << c.driver_message;
        // Nothing was opened, so nothing claims that a browser stayed open.
        EXPECT_EQ(message.find("έμεινε ανοιχτός"), std::string::npos);
    }
}

TEST(BrowserStartMessages, MissingDriverNamesDriverBrowserAndWhatToDo) {
    // With no browser version and no cause, the text does not mention a download and only says
    // where to put the driver.
    EXPECT_EQ(
        driver_missing_message("Chrome", "", "/opt/pelora/drivers", ""),
        "Δεν βρέθηκε ο οδηγός (chromedriver) που χρειάζεται ο Chrome. Τοποθετήστε τον οδηγό στον φάκελο "
        "«/opt/pelora/drivers» ή σε έναν φάκελο της διαδρομής PATH και δοκιμάστε ξανά, ή επιλέξτε άλλον "
        "browser.");
    // With a version and a cause, the text reports the failed download instead: 131.0.6778.85 is
    // shortened to 131 and the cause goes in parentheses.
    EXPECT_EQ(
        driver_missing_message("Chrome", "131.0.6778.85", "C:\\Pelora\\drivers", "δεν υπάρχει σύνδεση"),
        "Ο οδηγός chromedriver για τον Chrome 131 δεν βρέθηκε και δεν ήταν δυνατή η λήψη του (δεν υπάρχει "
        "σύνδεση). Συνδεθείτε στο διαδίκτυο και δοκιμάστε ξανά ή τοποθετήστε τον οδηγό στον φάκελο "
        "«C:\\Pelora\\drivers».");
    // The failed download comes first, naming the needed driver 131, and the unchanged mismatch
    // text follows, naming the old driver 120.
    EXPECT_EQ(mismatch_after_failed_fetch_message("Chrome", "120", "131.0.6778.85",
                                                  "δεν ήταν δυνατή η σύνδεση με τον διακομιστή λήψης"),
              "Δεν ήταν δυνατή η λήψη του οδηγού chromedriver 131 (δεν ήταν δυνατή η σύνδεση με τον διακομιστή "
              "λήψης). " +
                  version_mismatch_message("Chrome", "120", "131.0.6778.85"));
    // The driver's own English words stay in the log line, after a Greek sentence.
    EXPECT_EQ(start_failure_log_line("Firefox", "Process unexpectedly closed with status 1\nmore"),
              "Ο Firefox δεν άνοιξε. Ο οδηγός geckodriver ανέφερε: Process unexpectedly closed with status 1");
    EXPECT_EQ(browser_missing_message("Microsoft Edge"),
              "Ο Microsoft Edge δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser.");
    // A refusal that quotes no versions gives no value, so it cannot be mistaken for a mismatch.
    EXPECT_FALSE(parse_version_refusal("session not created: Chrome instance exited").has_value());
}

TEST(BrowserDriverSettings, FileIsUsedOnlyWhenEveryPartIsValid) {
    const auto drivers = parse_browser_driver_settings(
        R"({"version": 1, "Chrome": "/opt/drivers/chromedriver", "Firefox": "/usr/local/bin/geckodriver"})");
    ASSERT_TRUE(drivers.has_value());
    EXPECT_EQ(drivers->at("Chrome"), "/opt/drivers/chromedriver");
    EXPECT_EQ(drivers->at("Firefox"), "/usr/local/bin/geckodriver");
    // A browser the file leaves out has no entry at all, not an empty path.
    EXPECT_EQ(drivers->count("Microsoft Edge"), 0u);
    // A version alone is a valid file that sets no paths, which differs from a refused file, where
    // there is no value.
    EXPECT_TRUE(parse_browser_driver_settings(R"({"version": 1})").has_value());

    // One bad part discards the whole file: the entry with the unknown member is refused although
    // its Chrome path is fine. The last three are not an object, not JSON, and empty.
    for (const char* invalid :
         {R"({"Chrome": "/opt/chromedriver"})",                           // no version
          R"({"version": 2, "Chrome": "/opt/chromedriver"})",             // another version
          R"({"version": 1, "chrome": "/opt/chromedriver"})",             // misspelt browser
          R"({"version": 1, "Chrome": "chromedriver"})",                  // not absolute
          R"({"version": 1, "Chrome": 5})",                               // not text
          R"({"version": 1, "Chrome": "/opt/chromedriver", "x": true})",  // unknown member
          R"([1])", "not json", ""}) {
        EXPECT_FALSE(parse_browser_driver_settings(invalid).has_value()) << invalid;
    }
}

TEST(ProgramAnswers, VersionNumbersAreReadAndCompared) {
    // The first dotted number wins, so the 12 of the Debian release is not picked up.
    EXPECT_EQ(first_version_number("Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)"),
              "156.0.8078.149");
    // Reading stops at the first character that is neither digit nor dot, which drops the esr
    // suffix.
    EXPECT_EQ(first_version_number("Mozilla Firefox 128.5.0esr"), "128.5.0");
    EXPECT_EQ(first_version_number("geckodriver 0.35.0 (9f0a0036bea4 2024-08-03 07:11 +0000)"), "0.35.0");
    // A lone 12 has no dot and does not count as a version.
    EXPECT_EQ(first_version_number("Google Chrome for Testing 12 build"), std::nullopt);
    EXPECT_EQ(major_version("131.0.6778.85"), 131);
    EXPECT_EQ(major_version("x"), std::nullopt);
    // Parts are compared as numbers: 9 is less than 85, whereas a text comparison would put 9
    // after 8.
    EXPECT_LT(compare_versions("131.0.6778.9", "131.0.6778.85"), 0);
    // The first differing part decides, so 132 beats 131 whatever follows.
    EXPECT_GT(compare_versions("132.0", "131.9.9999.9"), 0);
    // Missing parts count as zero, so a short version equals its longer form.
    EXPECT_EQ(compare_versions("131.0", "131.0.0.0"), 0);
}

}  // namespace
}  // namespace pelora

namespace pelora {
namespace {

// The expected choices follow three steps: the first ready browser in order of preference, then
// the first whose driver can be fetched, and otherwise the first preference even though it is not
// installed.
TEST(FirstBrowser, ANewcomerGetsABrowserThatWorksHere) {
    using enum BrowserReadiness;
    struct Case {
        BrowserReadiness firefox, chrome, edge;
        const char* expected;
    };
    // The third row shows that ready outranks order: Firefox is preferred but still needs its
    // driver, so Chrome is chosen. In the fourth nothing is ready, and Chrome comes before Edge
    // among those to fetch.
    const Case cases[] = {
        {ready, ready, ready, "Firefox"},
        {not_installed, ready, driver_to_fetch, "Chrome"},  // Debian: Chromium with its driver
        {driver_to_fetch, ready, not_installed, "Chrome"},  // no geckodriver yet, Chromium works now
        {not_installed, driver_to_fetch, driver_to_fetch, "Chrome"},  // Windows PC without drivers: fetched
        {not_installed, not_installed, driver_to_fetch, "Microsoft Edge"},
        {not_installed, not_installed, not_installed, "Firefox"},
    };
    for (const Case& c : cases) {
        const auto readiness = [&](const std::string& name) {
            // Any name other than Firefox or Chrome gets the Edge state.
            return name == "Firefox" ? c.firefox : name == "Chrome" ? c.chrome : c.edge;
        };
        EXPECT_EQ(first_usable_browser(readiness), c.expected);
    }
    // Another order of preference is kept both among ready browsers and when none is installed.
    static constexpr std::array<const char*, 3> CHROMIUM_FIRST = {"Chrome", "Microsoft Edge", "Firefox"};
    // Builds a lookup that reports one state for every browser. The inner lambda copies the state
    // because the outer parameter is gone by the time it is called.
    const auto all = [](BrowserReadiness state) { return [state](const std::string&) { return state; }; };
    // With the default order both of these would give Firefox, as the first and last rows above
    // show.
    EXPECT_EQ(first_usable_browser(all(ready), CHROMIUM_FIRST), "Chrome");
    EXPECT_EQ(first_usable_browser(all(not_installed), CHROMIUM_FIRST), "Chrome");
}

}  // namespace
}  // namespace pelora
