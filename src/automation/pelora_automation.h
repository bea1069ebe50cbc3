#pragma once
// One certification run: the browser window it drives and the page toolkit
// that every step of the run, and the portal steps, rest on.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/product_config.h"
#include "app/timeouts.h"
#include "app/worker_callbacks.h"
#include "platform/webdriver/browser_options.h"
#include "platform/webdriver/webdriver.h"

namespace pelora {

// The label of the cookie notice's button.
inline constexpr const char* COOKIE_NOTICE_LABEL = "Ενημερώθηκα";
inline constexpr const char* SESSION_DOWNLOAD_PREFIX = ".pelora-session-";

// The elements that are displayed, in the same order; an element that has gone
// stale is skipped, any other error propagates.
std::vector<WebElement> _visible(const std::vector<WebElement>& elements);

class PeloraAutomation {
public:
    PeloraAutomation(std::filesystem::path pdf_path, std::string username, std::string password,
                     bool fill_credentials, std::string browser_name, StatusCallback status, PromptCallback prompt,
                     ServiceEndpoints endpoints = default_service_endpoints(), Timeouts timeouts = Timeouts{},
                     BrowserLaunchSettings launch_settings = {});
    ~PeloraAutomation();
    PeloraAutomation(const PeloraAutomation&) = delete;
    PeloraAutomation& operator=(const PeloraAutomation&) = delete;

    // --- fields ---------------------------------------------------------------------
    std::filesystem::path pdf_path;
    std::string username;  // emptied when the run ends
    std::string password;  // emptied when the run ends; wiped on destruction
    bool fill_credentials;
    std::string browser_name;
    StatusCallback status;
    PromptCallback prompt;
    std::shared_ptr<WebDriver> driver;                    // empty until the browser has started
    std::filesystem::path session_download_directory;  // empty unless a run is in progress

    ServiceEndpoints endpoints;
    Timeouts timeouts;
    BrowserLaunchSettings launch_settings;

    // --- opening the browser (the first steps of a run) -----------------------------
    // Creates the download folder and the run's session download folder, starts a
    // private window of `browser_name` downloading into it, stores it in `driver`
    // and sets its page-load limit. The session folder is removed again when the
    // browser does not start.
    void _open_browser();
    std::filesystem::path _active_download_directory() const;
    void _cleanup_session_download_directory();
    void _configure_chrome_downloads(WebDriver& driver);

    // --- page toolkit ----------------------------------------------------------------
    // Waits for exactly one displayed match; AutomationError "Το στοιχείο «…» …" on timeout.
    WebElement _wait_unique(WebDriver& driver, By by, const std::string& selector,
                            std::optional<Duration> timeout = std::nullopt, const std::string& description = {});
    static std::string _action_xpath(const std::string& text);
    void _click(WebDriver& driver, const WebElement& element);
    void _click_action(WebDriver& driver, const std::string& text, std::optional<Duration> timeout = std::nullopt,
                       bool wait_for_transition = false);
    void _wait_for_page_transition(WebDriver& driver, const WebElement& previous_element,
                                   const std::string& previous_url, const std::string& description);
    bool _dismiss_cookie_notice(WebDriver& driver, Duration wait_timeout = Duration::zero());

private:
    void report(const std::string& line) const;
    std::optional<WebElement> find_cookie_notice_button(WebDriver& driver);
    static void scroll_into_view(WebDriver& driver, const WebElement& element);
};

}  // namespace pelora
