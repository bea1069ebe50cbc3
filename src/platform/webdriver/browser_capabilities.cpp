#include "platform/webdriver/browser_capabilities.h"

#include "app/path_text.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// A page's own alert or confirm is the person's to answer: the driver neither
// accepts nor dismisses it, and a command meanwhile fails with "unexpected alert open".
constexpr const char* PAGE_DIALOGS_LEFT_TO_THE_USER = "ignore";

Json chromium_capabilities(const char* browser, const char* options_key, const char* private_switch,
                           const fs::path& download_directory,
                           const std::vector<std::string>& extra_arguments) {
    Json arguments = Json::array({private_switch});
    for (const auto& argument : extra_arguments) arguments.push_back(argument);
    return Json{{"browserName", browser},
                {"unhandledPromptBehavior", PAGE_DIALOGS_LEFT_TO_THE_USER},
                {options_key,
                 Json{{"args", arguments}, {"prefs", chromium_download_preferences(download_directory)}}}};
}

}  // namespace

// UTF-8 whatever the code page: the JSON writer refuses anything else, and a
// narrow conversion would turn a Greek folder into question marks.
std::string browser_download_folder_text(const fs::path& download_directory) {
    return path_to_utf8(fs::absolute(download_directory));
}

Json chromium_download_preferences(const fs::path& download_directory) {
    return Json{{"credentials_enable_service", false},
                {"profile.password_manager_enabled", false},
                {"download.default_directory", browser_download_folder_text(download_directory)},
                {"download.prompt_for_download", false},
                {"download.directory_upgrade", true},
                {"plugins.always_open_pdf_externally", true}};
}

Json chrome_capabilities(const fs::path& download_directory,
                         const std::vector<std::string>& extra_arguments) {
    return chromium_capabilities("chrome", "goog:chromeOptions", "--incognito", download_directory,
                                 extra_arguments);
}

Json edge_capabilities(const fs::path& download_directory, const std::vector<std::string>& extra_arguments) {
    return chromium_capabilities("MicrosoftEdge", "ms:edgeOptions", "--inprivate", download_directory,
                                 extra_arguments);
}

Json firefox_capabilities(const fs::path& download_directory,
                          const std::vector<std::string>& extra_arguments) {
    Json options{
        {"prefs", Json{{"browser.privatebrowsing.autostart", true},
                       {"signon.rememberSignons", false},
                       {"browser.download.folderList", 2},
                       {"browser.download.dir", browser_download_folder_text(download_directory)},
                       {"browser.download.useDownloadDir", true},
                       {"browser.helperApps.neverAsk.saveToDisk", "application/pdf,application/octet-stream"},
                       {"pdfjs.disabled", true}}}};
    if (!extra_arguments.empty()) options["args"] = extra_arguments;
    return Json{{"browserName", "firefox"},
                {"unhandledPromptBehavior", PAGE_DIALOGS_LEFT_TO_THE_USER},
                {"moz:firefoxOptions", options}};
}

Json without_background_networking(Json capabilities) {
    static const char* const CHROMIUM_SWITCHES[] = {
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
        "--no-default-browser-check", "--disable-domain-reliability",
        "--disable-client-side-phishing-detection", "--safebrowsing-disable-auto-update",
        "--disable-features=SafeBrowsing,OptimizationHints,MediaRouter,Translate,NetworkTimeServiceQuerying,"
        "AutofillServerCommunication",
        // Two checks no switch turns off (the on-device model manifest's update
        // and the Google account list) are sent to a port the browser itself
        // refuses to use, so they never leave; nobody signs in to Google here.
        "--component-updater=url-source=http://127.0.0.1:9/", "--gaia-url=http://127.0.0.1:9/"};
    for (const char* key : {"goog:chromeOptions", "ms:edgeOptions"}) {
        if (!capabilities.contains(key)) continue;
        Json& options = capabilities[key];
        for (const char* flag : CHROMIUM_SWITCHES) options["args"].push_back(flag);
        options["prefs"]["safebrowsing.enabled"] = false;
        options["prefs"]["safebrowsing.enhanced"] = false;
        // Spelling dictionaries are fetched from the maker's servers when missing,
        // and switching spelling off does not stop that: a run still asks for the
        // dictionary of each language listed here, so none is listed.
        options["prefs"]["browser.enable_spellchecking"] = false;
        options["prefs"]["spellcheck.use_spelling_service"] = false;
        options["prefs"]["spellcheck.dictionaries"] = Json::array();
        options["prefs"]["spellcheck.dictionary"] = "";  // the older single choice, else copied into the list
    }
    if (capabilities.contains("moz:firefoxOptions")) {
        Json& prefs = capabilities["moz:firefoxOptions"]["prefs"];
        for (const char* off : {"app.update.auto",
                                "app.update.enabled",
                                "app.normandy.enabled",
                                "app.shield.optoutstudies.enabled",
                                "browser.safebrowsing.malware.enabled",
                                "browser.safebrowsing.phishing.enabled",
                                "browser.safebrowsing.downloads.enabled",
                                "browser.safebrowsing.downloads.remote.enabled",
                                "browser.safebrowsing.blockedURIs.enabled",
                                "browser.search.update",
                                "browser.shell.checkDefaultBrowser",
                                "datareporting.healthreport.uploadEnabled",
                                "datareporting.policy.dataSubmissionEnabled",
                                "toolkit.telemetry.enabled",
                                "toolkit.telemetry.unified",
                                "extensions.update.enabled",
                                "extensions.getAddons.cache.enabled",
                                "media.gmp-manager.updateEnabled",
                                "network.captive-portal-service.enabled",
                                "network.connectivity-service.enabled",
                                "network.prefetch-next",
                                "browser.newtabpage.activity-stream.feeds.telemetry",
                                "browser.ping-centre.telemetry",
                                "messaging-system.rsexperimentloader.enabled"}) {
            prefs[off] = false;
        }
        prefs["network.dns.disablePrefetch"] = true;
        prefs["browser.startup.homepage_override.mstone"] = "ignore";
        prefs["browser.aboutwelcome.enabled"] = false;
        // Firefox's crash reporter keeps its reports in the person's own Firefox folder.
        capabilities["moz:firefoxOptions"]["env"]["MOZ_CRASHREPORTER_DISABLE"] = "1";
    }
    return capabilities;
}

}  // namespace pelora
