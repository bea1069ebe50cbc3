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

}  // namespace pelora
