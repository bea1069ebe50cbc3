// The run of an e-fee up to the filled request form with the captcha in view,
// and the browser it runs in.
#include "eparavolo/eparavolo_workflow.h"

#include "app/browser_preferences.h"
#include "app/errors.h"
#include "app/paths.h"
#include "app/run_stop.h"
#include "automation/folder_fault.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {
// How long a browser or driver ended at the window's close may take before it is killed.
constexpr Duration END_BROWSER_GRACE = seconds(0.5);
}  // namespace

// The parameters hide the members of the same name here, so each std::move empties the parameter
// and not the member. The code is normalized while the object is built, so a refused code throws
// before any browser is opened.
EParavoloWorkflow::EParavoloWorkflow(EParavoloProfile profile, std::string_view type_code,
                                     std::string_view browser_name, StatusCallback status,
                                     PromptCallback prompt, ServiceEndpoints endpoints, Timeouts timeouts,
                                     BrowserLaunchSettings launch_settings)
    : profile(std::move(profile)),
      type_code(normalize_paravolo_code(type_code)),
      browser_name(normalize_browser_name(browser_name)),
      status(std::move(status)),
      prompt(std::move(prompt)),
      endpoints(std::move(endpoints)),
      timeouts(timeouts),
      launch_settings(std::move(launch_settings)) {}

WebDriver& EParavoloWorkflow::page() const {
    if (!driver) throw AutomationError("Ο browser δεν έχει ανοίξει.");
    return *driver;
}

// The element returned can still be replaced by the page before it is used. Callers therefore look
// it up inside a step that can be repeated, as _fill() does, instead of keeping it across steps.
WebElement EParavoloWorkflow::wait_for_id(const std::string& element_id, bool enabled) {
    return *wait_on_page(
        [&]() -> std::optional<WebElement> {
            WebElement element = page().find_element(By::id, element_id);
            try {
                if (element.is_displayed() && (!enabled || element.is_enabled())) return element;
            } catch (const StaleElementReferenceError&) {
                // Replaced by the page: looked up again on the next round.
            }
            return std::nullopt;
        },
        timeouts.eparavolo_timeout, timeouts.poll_interval, status);
}

// Makes the download folder first, then opens the browser with it. The callback stores the session
// in `driver`, publishes it for other threads and connects it to the stop, in that order, before
// the run's first page is loaded.
std::shared_ptr<WebDriver> EParavoloWorkflow::_create_driver() {
    const fs::path folder = fs::absolute(EPARAVOLO_DOWNLOAD_DIRECTORY());
    try {
        fs::create_directories(folder);
    } catch (const fs::filesystem_error& failure) {
        // Before any browser opened: the folder is what failed.
        throw AutomationError(folder_fault_message(folder, failure.code()));
    }
    const BrowserOpening opening{private_window_status(browser_name, " για το e-Παράβολο"),
                                 downloads_refused_line()};
    return open_private_browser(browser_name, folder, launch_settings, status, opening, timeouts.page_load,
                                [this](std::shared_ptr<WebDriver> session) {
                                    // Held at once, so that a failure from here on still hands the
                                    // open browser to the window.
                                    driver = session;
                                    {
                                        // end_browser_now() reads this copy from another thread.
                                        // `driver` itself has no lock, so it must not be read
                                        // there in its place.
                                        std::lock_guard lock(published_mutex_);
                                        published_session_ = session;
                                    }
                                    // A stop cuts short the command in flight; the session stays open.
                                    stop_.set_interrupter([session](bool interrupted) {
                                        session->interrupt_commands(interrupted);
                                    });
                                });
}

std::string EParavoloWorkflow::downloads_refused_line() const {
    return "Ο " + browser_name +
           " δεν επιβεβαίωσε τον φάκελο λήψης. Αν χρειαστεί, η εφαρμογή θα σας ζητήσει να επιλέξετε το PDF.";
}

void EParavoloWorkflow::_configure_chromium_downloads(WebDriver& session, const fs::path& folder) {
    if (!configure_chromium_downloads(session, folder)) say(status, downloads_refused_line());
}

EParavoloResult EParavoloWorkflow::run() {
    // However the run ends, the window may use the kept session again.
    const struct ReleaseOnExit {
        RunStop& stop;
        ~ReleaseOnExit() { stop.release_interrupter(); }
    } release{stop_};
    return run_browser_job(
        stop_, [this] { return run_steps(); }, [this] { drop_lost_session(); });
}

void EParavoloWorkflow::drop_lost_session() {
    // `driver` is emptied first, so browser_session() no longer offers the lost browser, while the
    // local pointer keeps the session alive for the quit at the end. The published copy is cleared
    // before that quit, so a later end_browser_now() finds nothing to end.
    std::shared_ptr<WebDriver> lost = std::exchange(driver, nullptr);
    {
        std::lock_guard lock(published_mutex_);
        published_session_.reset();
    }
    stop_.release_interrupter();
    quit_lost_session(lost);
}

// The steps depend on each other: the fee type is chosen before the person's details are typed,
// and the captcha is brought into view last, when nothing else is left to fill. The rest of the
// run, from the user's own submission on, belongs to _finish_after_manual_captcha().
EParavoloResult EParavoloWorkflow::run_steps() {
    driver = _create_driver();

    say(status, "Άνοιγμα της επίσημης υπηρεσίας e-Παραβόλου…");
    page().get(endpoints.EPARAVOLO_WELCOME_URL());
    click_id("createParavolo");
    // Both signs are needed: the address alone can change before the form is built, and the field
    // alone does not prove which page is open.
    wait_on_page(
        [&] {
            return page().current_url().find(EPARAVOLO_CREATE_URL_FRAGMENT) != std::string::npos &&
                   !page().find_elements(By::id, "foreasId").empty();
        },
        timeouts.eparavolo_timeout, timeouts.poll_interval, status);

    if (!type_code.empty()) {
        _choose_by_code();
    } else {
        _choose_by_lists();
    }
    _fill_profile();

    // The lookup is inside the repeated step, so a retry scrolls to the new element and not to the
    // one the page has replaced.
    redo_when_replaced(
        [&] {
            page().execute_script("arguments[0].scrollIntoView({block: 'center', inline: 'center'});",
                                  Json::array({wait_for_id("resultN")}));
        },
        timeouts.eparavolo_timeout, replaced_message("resultN"));
    say(status,
        "Η φόρμα είναι έτοιμη. Πληκτρολογήστε χειροκίνητα το CAPTCHA και πατήστε «Υποβολή Αιτήματος».");
    return _finish_after_manual_captcha(driver);
}

// The search has no direct answer to read. It counts as successful once the typeId field has a
// value, and a code that leaves it empty until the time limit is reported as not found.
void EParavoloWorkflow::_choose_by_code() {
    say(status, "Αναζήτηση κωδικού τύπου " + type_code + "…");
    _fill("paravCode", type_code);
    click_id("searchByCode");
    // Only the time limit becomes the "not found" message. Other failures, such as a stop or a
    // lost browser, pass through unchanged.
    try {
        wait_on_page(
            [&] {
                // The handler for the dialog must stay ahead of the broader one, which would turn
                // an open dialog into a plain "not yet" and hide it from the wait.
                try {
                    return !page().find_element(By::id, "typeId").get_property_text("value").empty();
                } catch (const UnexpectedAlertOpenError&) {
                    throw;  // the page's dialog: "not yet", and the person is told once
                } catch (const WebDriverError&) {
                    return false;  // not there yet, or replaced while it was read
                }
            },
            timeouts.eparavolo_timeout, timeouts.poll_interval, status);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν βρέθηκε ενεργός τύπος παραβόλου με κωδικό " + type_code +
                              ". Ελέγξτε τον κωδικό ή χρησιμοποιήστε τις λίστες επιλογής.");
    }
}

void EParavoloWorkflow::_fill_profile() {
    say(status, "Συμπλήρωση στοιχείων από το επιλεγμένο προφίλ…");
    _fill("afmid", profile.tax_id);
    _fill("lastNameid", profile.last_name);
    _fill("firstNameid", profile.first_name);
    _fill("fatherNameid", profile.father_name);

    // The fee is never sent by e-mail: the office prints or pays it here.
    const auto email = [&] { return page().find_element(By::id, "emailRequestedId"); };
    // Only the presence of the box is awaited, not its display, unlike wait_for_id(). The lookup
    // is made anew in each step below, because the page may replace the box in between.
    wait_on_page([&] { return std::optional<WebElement>(email()); }, timeouts.eparavolo_timeout,
                 timeouts.poll_interval, status);
    // A click toggles the box, so each attempt reads its state first. If the click took effect but
    // the step is repeated, the box is found unticked and is left alone instead of being ticked
    // again.
    redo_when_replaced(
        [&] {
            const WebElement box = email();
            if (box.is_selected()) _click(box);
        },
        timeouts.eparavolo_timeout, replaced_message("emailRequestedId"));
    // The click alone proves nothing, so the state is read back under its own time limit. A box
    // that stays ticked ends the run here with the wait's timeout, before the user is asked for
    // the captcha.
    wait_on_page([&] { return !email().is_selected(); }, timeouts.eparavolo_email_checkbox,
                 timeouts.poll_interval, status);
}

// The lock is held only while the pointer is copied. Ending the processes may take the whole grace
// period, and the worker must not be blocked on the mutex meanwhile. The copy also keeps the
// session alive if the worker drops its own.
void EParavoloWorkflow::end_browser_now() {
    std::shared_ptr<WebDriver> session;
    {
        std::lock_guard lock(published_mutex_);
        session = published_session_;
    }
    // Only the processes are ended: the session's connection belongs to the worker thread.
    if (auto* remote = dynamic_cast<RemoteWebDriver*>(session.get()))
        remote->end_processes_now(END_BROWSER_GRACE);
}

fs::path user_downloads_directory() { return home_directory() / "Downloads"; }

EParavoloJobFactory eparavolo_workflow_factory(ServiceEndpoints endpoints, Timeouts timeouts,
                                               BrowserLaunchSettings launch_settings) {
    // The settings are captured by value, so the factory may outlive its caller's arguments, and
    // each job gets its own copies. The code and browser name are passed as views into `request`,
    // which lives until the constructor has stored its own strings.
    return [=](EParavoloRequest request) -> std::unique_ptr<EParavoloJob> {
        return std::make_unique<EParavoloWorkflow>(
            std::move(request.profile), request.type_code, request.browser_name, std::move(request.status),
            std::move(request.prompt), endpoints, timeouts, launch_settings);
    };
}

}  // namespace pelora
