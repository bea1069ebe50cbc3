/*
 * Pins down the WebDriver capabilities built for Chrome, Edge and Firefox from a download folder
 * and optional extra switches. Each browser's settings sit under its own vendor key, and Chrome
 * and Edge are held to one shared set of preferences. The JSON is compared directly, and no
 * browser is meant to start: the single call that would start one must be refused.
 */
#include "platform/webdriver/browser_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/path_text.h"

namespace pelora {
namespace {

// The path is absolute, so it is expected in the JSON as it stands. It is written out again in the
// Chromium and Firefox expectations, which have to change along with it.
const std::filesystem::path FOLDER = "/home/user/Downloads/Pelora/.pelora-session-abc123";

Json expected_chromium_prefs() {
    return Json::parse(R"({
        "credentials_enable_service": false,
        "profile.password_manager_enabled": false,
        "download.default_directory": "/home/user/Downloads/Pelora/.pelora-session-abc123",
        "download.prompt_for_download": false,
        "download.directory_upgrade": true,
        "plugins.always_open_pdf_externally": true
    })");
}

TEST(BrowserOptions, ChromeIsAnIncognitoWindowWithTheChromiumPreferences) {
    const Json caps = chrome_capabilities(FOLDER);
    EXPECT_EQ(caps["browserName"], "chrome");
    EXPECT_EQ(caps["goog:chromeOptions"]["args"], Json::array({"--incognito"}));
    EXPECT_EQ(caps["goog:chromeOptions"]["prefs"], expected_chromium_prefs());
    // The sizes catch members that nobody listed: three at the top (the browser name, the prompt
    // behaviour and the options) and two in the options (args and prefs).
    EXPECT_EQ(caps.size(), 3u);
    EXPECT_EQ(caps["goog:chromeOptions"].size(), 2u);
}

TEST(BrowserOptions, EverySessionLeavesPageDialogsToTheUser) {
    for (const Json& caps :
         {chrome_capabilities(FOLDER), edge_capabilities(FOLDER), firefox_capabilities(FOLDER)}) {
        // Without this setting a WebDriver session dismisses an unexpected page dialog by itself,
        // before the user could answer it.
        EXPECT_EQ(caps["unhandledPromptBehavior"], "ignore") << caps["browserName"];
    }
}

TEST(BrowserOptions, EdgeIsAnInPrivateWindowWithTheSameChromiumPreferences) {
    const Json caps = edge_capabilities(FOLDER);
    EXPECT_EQ(caps["browserName"], "MicrosoftEdge");
    EXPECT_EQ(caps["ms:edgeOptions"]["args"], Json::array({"--inprivate"}));
    EXPECT_EQ(caps["ms:edgeOptions"]["prefs"], expected_chromium_prefs());
    EXPECT_FALSE(caps.contains("goog:chromeOptions"));
}

TEST(BrowserOptions, FirefoxUsesPrivateBrowsingAndSavesPdfsWithoutAsking) {
    const Json caps = firefox_capabilities(FOLDER);
    EXPECT_EQ(caps["browserName"], "firefox");
    // The whole object is compared, so an added preference fails here as surely as a missing one.
    // Turning off pdfjs keeps PDFs from opening in the built-in viewer instead of being saved.
    EXPECT_EQ(caps["moz:firefoxOptions"]["prefs"], Json::parse(R"({
        "browser.privatebrowsing.autostart": true,
        "signon.rememberSignons": false,
        "browser.download.folderList": 2,
        "browser.download.dir": "/home/user/Downloads/Pelora/.pelora-session-abc123",
        "browser.download.useDownloadDir": true,
        "browser.helperApps.neverAsk.saveToDisk": "application/pdf,application/octet-stream",
        "pdfjs.disabled": true
    })"));
    // Firefox gets its private mode from a preference and not from a switch, so without extra
    // switches the args member is absent, not an empty array.
    EXPECT_FALSE(caps["moz:firefoxOptions"].contains("args"));
}

TEST(BrowserOptions, TestSwitchesFollowThePrivateModeSwitch) {
    const std::vector<std::string> extra{"--headless=new", "--no-sandbox"};
    // Arrays compare in order: the private switch comes first, then the extra ones in the order
    // given.
    EXPECT_EQ(chrome_capabilities(FOLDER, extra)["goog:chromeOptions"]["args"],
              Json::array({"--incognito", "--headless=new", "--no-sandbox"}));
    EXPECT_EQ(edge_capabilities(FOLDER, extra)["ms:edgeOptions"]["args"],
              Json::array({"--inprivate", "--headless=new", "--no-sandbox"}));
    EXPECT_EQ(firefox_capabilities(FOLDER, {"-headless"})["moz:firefoxOptions"]["args"],
              Json::array({"-headless"}));
}

TEST(BrowserOptions, RelativeDownloadFolderBecomesAbsolute) {
    const auto prefs = chromium_download_preferences("downloads/run");
    // A relative folder is resolved against the working directory of this process: run from /work,
    // it becomes /work/downloads/run. The driver is a separate process and should not have to
    // resolve it.
    EXPECT_EQ(prefs["download.default_directory"],
              (std::filesystem::current_path() / "downloads/run").string());
}

TEST(BrowserOptions, GreekDownloadFolderReachesTheDriverUnchanged) {
    const std::string folder = "/home/Γιώργος/Λήψεις/Πελάτης «Ω»";
    // The trip through dump and parse mirrors what happens on the wire, where capabilities travel
    // as JSON text, so an encoding mistake in the path would show here.
    const Json chrome = Json::parse(chrome_capabilities(path_from_utf8(folder)).dump());
    const Json edge = Json::parse(edge_capabilities(path_from_utf8(folder)).dump());
    const Json firefox = Json::parse(firefox_capabilities(path_from_utf8(folder)).dump());
    EXPECT_EQ(chrome["goog:chromeOptions"]["prefs"]["download.default_directory"], folder);
    EXPECT_EQ(edge["ms:edgeOptions"]["prefs"]["download.default_directory"], folder);
    EXPECT_EQ(firefox["moz:firefoxOptions"]["prefs"]["browser.download.dir"], folder);
}

TEST(BrowserOptions, UnknownBrowserNameIsRefusedBeforeAnythingStarts) {
    // An invalid_argument shows that the name itself was rejected; a failed driver start should
    // not be mistaken for it.
    EXPECT_THROW(start_private_browser("Safari", FOLDER), std::invalid_argument);
}

TEST(BrowserOptions, WithoutBackgroundNetworkingEachBrowserKeepsItsOwnTrafficOff) {
    const Json chromium_switches = Json::array(
        {"--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"});
    // Chrome comes with an extra switch and Edge without one, so the additions are tried on both
    // kinds of args list.
    for (const auto& [caps, key, private_switch] :
         {std::tuple{chrome_capabilities(FOLDER, {"--headless=new"}), "goog:chromeOptions", "--incognito"},
          std::tuple{edge_capabilities(FOLDER), "ms:edgeOptions", "--inprivate"}}) {
        const Json quiet = without_background_networking(caps);
        const Json& args = quiet[key]["args"];
        EXPECT_EQ(args[0], private_switch) << key;
        // Only the presence of these flags is checked, so their order and any further flags stay
        // free. The private switch alone has a fixed place, at the front.
        for (const Json& flag : chromium_switches)
            EXPECT_NE(std::find(args.begin(), args.end(), flag), args.end()) << key << " " << flag;
        EXPECT_EQ(quiet[key]["prefs"]["safebrowsing.enabled"], false) << key;
        // What the browser was set to do stays as it was.
        for (const auto& [name, value] : caps[key]["prefs"].items()) EXPECT_EQ(quiet[key]["prefs"][name], value);
    }
    const Json firefox = without_background_networking(firefox_capabilities(FOLDER))["moz:firefoxOptions"]["prefs"];
    for (const char* off : {"app.update.auto", "browser.safebrowsing.malware.enabled",
                            "browser.safebrowsing.phishing.enabled", "datareporting.healthreport.uploadEnabled",
                            "toolkit.telemetry.enabled", "network.captive-portal-service.enabled",
                            "extensions.update.enabled"}) {
        EXPECT_EQ(firefox[off], false) << off;
    }
    EXPECT_EQ(firefox["browser.privatebrowsing.autostart"], true);
    const Json firefox_options =
        without_background_networking(firefox_capabilities(FOLDER))["moz:firefoxOptions"];
    // The crash reporter is controlled by an environment variable, so it is looked for under env
    // and not among the preferences.
    EXPECT_EQ(firefox_options["env"]["MOZ_CRASHREPORTER_DISABLE"], "1");
    // Plain capabilities must not carry the quiet settings: only callers that ask for them through
    // without_background_networking get them.
    EXPECT_FALSE(firefox_capabilities(FOLDER)["moz:firefoxOptions"]["prefs"].contains("app.update.auto"));
}

}  // namespace
}  // namespace pelora
