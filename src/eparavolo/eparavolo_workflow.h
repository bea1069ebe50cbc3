#pragma once
// One e-fee run on the public fee service: the request form filled up to the
// captcha (the user solves it and submits), the final submission, and then the
// agency copy captured as a PDF or the card-payment page opened. The system
// never answers the captcha and never touches card data. The browser stays
// open whatever the outcome; `driver` holds it from the moment it started.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/product_config.h"
#include "app/run_stop.h"
#include "app/timeouts.h"
#include "app/ui_prompt.h"
#include "app/worker_callbacks.h"
#include "automation/page_toolkit.h"
#include "automation/pdf_download_wait.h"
#include "eparavolo/eparavolo_job.h"
#include "eparavolo/eparavolo_profile.h"
#include "platform/webdriver/browser_options.h"
#include "platform/webdriver/webdriver.h"

namespace pelora {

// The service's action buttons, found by their visible label.
inline constexpr const char* FINAL_SUBMIT_LABEL = "Οριστική Υποβολή Αιτήματος";
inline constexpr const char* PRINT_AGENCY_LABEL = "Εκτύπωση μόνο για Φορέα";
inline constexpr const char* PAY_CARD_LABEL = "Πληρωμή με κάρτα";
inline constexpr const char* PAYMENT_CONTINUE_LABEL = "Συνέχεια";
inline constexpr const char* EPARAVOLO_COMPLETION_TITLE = "Ολοκλήρωση e-Παραβόλου";

// The user's own Downloads folder (home/Downloads), watched beside the e-Paravolo folder.
std::filesystem::path user_downloads_directory();

class EParavoloWorkflow : public EParavoloJob {
public:
    // Normalizes the code (InvalidValueError for a refused one) and the browser name.
    EParavoloWorkflow(EParavoloProfile profile, std::string_view type_code, std::string_view browser_name,
                      StatusCallback status, PromptCallback prompt,
                      ServiceEndpoints endpoints = default_service_endpoints(),
                      Timeouts timeouts = Timeouts{}, BrowserLaunchSettings launch_settings = {});

    EParavoloProfile profile;
    std::string type_code;     // empty: the three lists
    std::string browser_name;  // "Firefox", "Chrome" or "Microsoft Edge"
    StatusCallback status;
    PromptCallback prompt;
    std::shared_ptr<WebDriver> driver;  // absent until the browser has started

    ServiceEndpoints endpoints;
    Timeouts timeouts;
    BrowserLaunchSettings launch_settings;

    EParavoloResult run() override;
    BrowserSessionPtr browser_session() const override { return driver; }
    void end_browser_now() override;
    // The run ends at once with RunStoppedError, its browser open; after the
    // final submission it first reads whether the fee was issued.
    void request_stop() override { stop_.request(); }

    // --- the request form ----------------------------------------------------------------
    std::shared_ptr<WebDriver> _create_driver();
    void _configure_chromium_downloads(WebDriver& session, const std::filesystem::path& folder);
    void _choose_by_code();
    void _choose_by_lists();
    std::string _choose_dynamic_option(const std::string& element_id, const std::string& title,
                                       const std::string& message);
    std::vector<PromptOption> _wait_for_stable_options(const std::string& element_id,
                                                       const std::string& title);
    // The list's offered options (label = text) in page order, read in one page
    // script; empty when the list is missing or disabled.
    std::vector<PromptOption> _select_options(const std::string& element_id);
    bool _set_dynamic_option(const std::string& element_id, const std::string& value);
    void _fill_profile();

    // --- page operations ----------------------------------------------------------------
    void _click(const WebElement& element);
    void _fill(const std::string& element_id, const std::string& value);
    static std::string _button_label(const WebElement& element);
    std::optional<WebElement> _find_action_button(const std::string& label);
    // `kind` WaitFor::person: a person works in the browser until the button shows.
    WebElement _wait_action_button(const std::string& label, std::optional<Duration> timeout = std::nullopt,
                                   WaitFor kind = WaitFor::page);

    // --- completion and the fee PDF ------------------------------------------------------
    EParavoloResult _finish_after_manual_captcha(const std::shared_ptr<WebDriver>& session);
    // The agency copy downloaded by `driver`, or the file the user picks when none is found.
    std::filesystem::path _download_agency_pdf();
    DownloadSnapshot _download_snapshot() const;
    // The first new PDF in the watched folders whose size has held for three
    // checks; WaitTimeoutError when none appears within the limit.
    std::filesystem::path _wait_for_pdf_download(const DownloadSnapshot& baseline);
    // Asks the user for the saved file; AutomationError when none is picked or it is no PDF.
    std::filesystem::path _ask_for_downloaded_pdf();

private:
    // The session as another thread may see it (end_browser_now); `driver` is the worker's own.
    mutable std::mutex published_mutex_;
    std::shared_ptr<WebDriver> published_session_;

    RunStop stop_;
    // The issued fee's payment code as its page shows it; empty when it shows none.
    std::string fee_code_;
    // Both completion buttons showed after the final submission.
    bool fee_issued_ = false;
    std::string read_fee_code();

    EParavoloResult run_steps();
    // The final submission, the fee's issue read back, and the user's next step.
    // `held_back` holds a stop back until the fee's issue has been read.
    EParavoloResult complete_final_submission(const std::shared_ptr<WebDriver>& session,
                                              std::optional<RunStop::HoldBack>& held_back);
    // A browser that has gone is quit at once (driver and folders), and the run
    // hands no session over.
    void drop_lost_session();
    WebDriver& page() const;
    // The status line for a Chromium browser that took neither download command.
    std::string downloads_refused_line() const;
    ClickOptions click_options() const;
    // Clicks the element of the id (displayed and enabled), or the action button
    // of the label, found again while the page replaces it.
    void click_id(const std::string& element_id);
    void click_button(const std::string& label);
    // "Το στοιχείο «…» ανανεωνόταν συνεχώς από τη σελίδα." with the element's Greek name.
    static std::string replaced_message(const std::string& element_id);
    // Waits until the element with the id is displayed (and enabled when asked).
    WebElement wait_for_id(const std::string& element_id, bool enabled = false);
};

// The product's job factory: a real workflow on the configured service hosts.
EParavoloJobFactory eparavolo_workflow_factory(ServiceEndpoints endpoints = default_service_endpoints(),
                                               Timeouts timeouts = Timeouts{},
                                               BrowserLaunchSettings launch_settings = {});

}  // namespace pelora
