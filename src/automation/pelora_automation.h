#pragma once
// One certification run: the browser window it drives and the page toolkit
// that every step of the run, and the portal steps, rest on.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/product_config.h"
#include "app/run_stop.h"
#include "app/timeouts.h"
#include "app/worker_callbacks.h"
#include "automation/automation_result.h"
#include "automation/candidate_portal.h"
#include "automation/certified_pdf_filing.h"
#include "automation/page_toolkit.h"
#include "automation/pdf_download_wait.h"
#include "platform/webdriver/browser_options.h"
#include "platform/secret_string.h"
#include "platform/webdriver/webdriver.h"

namespace pelora {

// The label of the cookie notice's button.
inline constexpr const char* COOKIE_NOTICE_LABEL = "Ενημερώθηκα";
inline constexpr const char* CONTINUE_LABEL = "Συνέχεια";
inline constexpr const char* SAVE_LABEL = "Αποθήκευση";

// How many files a file input holds, and the name of the first (empty when none).
struct FileInputReport {
    int count = 0;
    std::string first_name;
    bool operator==(const FileInputReport&) const = default;
};

// The elements that are displayed, in the same order; an element that has gone
// stale is skipped, any other error propagates.
std::vector<WebElement> _visible(const std::vector<WebElement>& elements);

// Whether a page may receive the TAXISnet password: https, or plain http to
// this machine (a local copy of the services).
bool may_receive_credentials(const std::string& url);

// Makes a file input that the page hides or disables usable for sending a file;
// `clear_value` also empties a file chosen on an earlier try.
void make_file_input_usable(WebDriver& driver, const WebElement& input, bool clear_value);

class PeloraAutomation {
public:
    PeloraAutomation(std::filesystem::path pdf_path, std::string username, SecretString password,
                     bool fill_credentials, std::string browser_name, StatusCallback status,
                     PromptCallback prompt, ServiceEndpoints endpoints = default_service_endpoints(),
                     Timeouts timeouts = Timeouts{}, BrowserLaunchSettings launch_settings = {});
    ~PeloraAutomation();
    PeloraAutomation(const PeloraAutomation&) = delete;
    PeloraAutomation& operator=(const PeloraAutomation&) = delete;

    // --- fields ---------------------------------------------------------------------
    std::filesystem::path pdf_path;
    std::string username;  // emptied when the run ends
    SecretString password;  // emptied when the run ends; wiped on destruction
    bool fill_credentials;
    std::string browser_name;
    StatusCallback status;
    PromptCallback prompt;
    std::shared_ptr<WebDriver> driver;                 // empty until the browser has started
    std::filesystem::path session_download_directory;  // empty unless a run is in progress
    // The driving-school portal that step 6 of a run uses; empty while the
    // product has none, and the run then ends after the certification.
    std::unique_ptr<CandidatePortal> candidate_portal;

    ServiceEndpoints endpoints;
    Timeouts timeouts;
    BrowserLaunchSettings launch_settings;

    // --- the certification run ----------------------------------------------------
    // Opens the browser, walks the service up to the filed certified PDF, offers
    // the upload to the candidate and returns the result with the open browser.
    // On every end the credentials are wiped and the session folder removed; the
    // browser is never closed here.
    AutomationResult run();
    void _open_service(WebDriver& driver);
    void _open_taxisnet(WebDriver& driver);
    void _authenticate(WebDriver& driver);
    void _authorize(WebDriver& driver);
    void _advance_to_upload(WebDriver& driver);
    void _upload_pdf(WebDriver& driver);
    void _choose_sms(WebDriver& driver);
    // True when uploaded, false when the user cancelled (or no portal is configured).
    bool _upload_to_candidate(WebDriver& driver, const std::filesystem::path& verified_pdf,
                              const std::string& declaration_type);

    // --- the file page and its radios --------------------------------------------------
    void _select_radio_by_label(WebDriver& driver, const std::string& label_text);
    std::vector<WebElement> _wait_for_upload_inputs(WebDriver& driver);
    FileInputReport _selected_file(WebDriver& driver, const WebElement& file_input);
    FileInputReport _set_upload_file(WebDriver& driver, const WebElement& file_input,
                                     const std::filesystem::path& pdf_path);

    // --- download capture and filing of the certified PDF -------------------------------
    std::filesystem::path _save_verified_pdf(WebDriver& driver);
    DownloadSnapshot _download_snapshot() const;
    std::filesystem::path _wait_for_download(const DownloadSnapshot& baseline);
    std::filesystem::path _next_verified_pdf_path() const;
    std::filesystem::path _publish_session_download(const std::filesystem::path& path);
    std::filesystem::path _download_pdf_through_browser(WebDriver& driver, const std::string& download_url);

    // Any thread: the user stops the run. Every wait ends at once, a browser
    // command in flight is cut short, and run() throws RunStoppedError; the
    // browser stays open. An action already sent whose result must be read
    // (the portal's "Προσθήκη αρχείου") is read first.
    void request_stop() { stop_.request(); }
    // The run's stop, for the steps that hold it back around a final action.
    RunStop& run_stop() { return stop_; }

    // Called from another thread when the program ends during the run: removes the
    // run's session download folder at once. (The driver and the browser end with
    // the program by themselves.) Safe to call at any time, also twice.
    void abandon();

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
                            std::optional<Duration> timeout = std::nullopt,
                            const std::string& description = {});
    static std::string _action_xpath(const std::string& text);
    void _click(WebDriver& driver, const WebElement& element);
    // Clicks the element that `find` yields, found again and clicked again while
    // the page replaces it, within `limit` (default: the default limit); then
    // AutomationError `gone_message`. With `wait_for_transition`, the page's
    // change after the click is awaited as after an action (`description`).
    void _click(WebDriver& driver, const FindElement& find, const std::string& gone_message,
                bool wait_for_transition = false, const std::string& description = {},
                std::optional<Duration> limit = std::nullopt);
    // `kind` WaitFor::person: a person works in the browser until the action shows.
    void _click_action(WebDriver& driver, const std::string& text,
                       std::optional<Duration> timeout = std::nullopt, bool wait_for_transition = false,
                       WaitFor kind = WaitFor::page);
    void _wait_for_page_transition(WebDriver& driver, const WebElement& previous_element,
                                   const std::string& previous_url, const std::string& description);
    bool _dismiss_cookie_notice(WebDriver& driver, Duration wait_timeout = Duration::zero());
    // Runs `action`, which finds its elements itself, again while the page
    // replaces them (redo_when_replaced), within the default limit; then
    // "Το στοιχείο «{description}» ανανεωνόταν συνεχώς από τη σελίδα."
    template <class Action>
    auto with_fresh_elements(Action&& action, const std::string& description) {
        return redo_when_replaced(std::forward<Action>(action), timeouts.default_timeout,
                                  replaced_element_message(description));
    }
    // Waits for the TAXISnet sign-in form, types the run's credentials into it
    // (refused on a page that may not receive them) and presses "Σύνδεση" as
    // _submit_taxisnet_sign_in does.
    void _fill_taxisnet_credentials(WebDriver& driver);
    // Presses "Σύνδεση" on the filled TAXISnet sign-in form and waits until the
    // form has gone. A form that stays, or comes back, means the credentials were
    // refused: AutomationError "Η σύνδεση στο Taxisnet απέτυχε. …".
    void _submit_taxisnet_sign_in(WebDriver& driver);

private:
    void report(const std::string& line) const;
    // The status line for a Chromium browser that took neither download command.
    std::string downloads_refused_line() const;
    PromptResponse ask(std::shared_ptr<UiPrompt> question);
    std::filesystem::path pick_verified_pdf_by_hand();
    // Ends the steps of a run, however they ended: credentials wiped, session folder gone.
    void finish_run();
    AutomationResult run_steps();
    // Guards session_download_directory against abandon() from another thread.
    mutable std::mutex run_state_mutex_;
    bool abandoned_ = false;
    // A certified PDF that could not be filed stays in the session folder, which
    // is then shown and named to the user instead of being removed.
    [[noreturn]] void keep_session_folder_for(const std::filesystem::path& pdf, const std::string& reason);
    bool session_folder_named_ = false;
    // Removes the session folder unless it holds a PDF (the only copy of a
    // certified PDF, or one the browser saved after the run stopped waiting);
    // a kept folder is shown and named in the status line when `tell` is set.
    void remove_session_folder_unless_it_holds_a_pdf(const std::filesystem::path& folder, bool tell);
    std::optional<WebElement> find_cookie_notice_button(WebDriver& driver);
    WebElement wait_unique(WebDriver& driver, By by, const std::string& selector, Duration timeout,
                           const std::string& description, WaitFor kind);
    // A reading before the run acts, past a page dialog within the step's limit.
    template <class Read>
    auto read_past_dialog(Read&& read) {
        return read_on_page(std::forward<Read>(read), timeouts.default_timeout, timeouts.poll_interval,
                            status);
    }
    // A browser that has gone is quit at once (driver and folders), and the run
    // hands no session over.
    void drop_lost_session();
    RunStop stop_;
};

}  // namespace pelora
