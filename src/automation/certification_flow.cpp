// The walk through the certification service: start page, TAXISnet sign-in and
// authorization, the intermediate pages up to the file field, the upload, the
// choice of the SMS code, then the filing of the certified PDF and the offer to
// upload it to the candidate.
#include <chrono>
#include <string>
#include <utility>
#include <variant>

#include "app/errors.h"
#include "app/polling_wait.h"
#include "app/service_settings.h"
#include "automation/pelora_automation.h"
#include "platform/secure_memory.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr const char* SERVICE_CHOICE_CSS = "input[type='radio'][name='choice'][value='document']";
constexpr const char* SERVICE_CHOICE_DESCRIPTION = "Ψηφιακή Βεβαίωση Εγγράφου";
constexpr const char* PROVIDER_XPATH =
    "//button[contains(normalize-space(.), 'ΓΓΠΣΨΔ') and contains(normalize-space(.), 'Taxisnet')]";
constexpr const char* PROVIDER_DESCRIPTION = "ΓΓΠΣΨΔ (Κωδικοί Taxisnet)";
constexpr const char* SIGN_IN_LABEL = "Σύνδεση";
constexpr const char* AUTHORIZE_LABEL = "Αποστολή";
constexpr const char* PERSONAL_DETAILS_URL_FRAGMENT = "/personal_info/";
constexpr int MAX_CONTINUE_CLICKS = 6;
constexpr const char* TAXISNET_SIGN_IN_REFUSED =
    "Η σύνδεση στο Taxisnet απέτυχε. Ελέγξτε το όνομα χρήστη και τον κωδικό.";

// One reading of the page on the way to the file field, from one document: the
// number of file inputs and the "Συνέχεια" action elements. Reading both at once
// matters: a page that navigates between two separate queries would pair the old
// page's missing file field with the file page's own "Συνέχεια". A page that
// navigates after this reading leaves only stale references behind.
constexpr const char* PAGE_STATE_SCRIPT = R"JS(
const files = document.querySelectorAll("input[type='file']").length;
const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
const actions = [];
for (let i = 0; i < found.snapshotLength; i++) actions.push(found.snapshotItem(i));
return {files: files, actions: actions};
)JS";

constexpr const char* ROW_DECLINED =
    "Το ψηφιακά βεβαιωμένο PDF αποθηκεύτηκε επιτυχώς. Δεν έγινε μεταφόρτωση στον μαθητή.";
constexpr const char* ROW_CANCELLED =
    "Η μεταφόρτωση ακυρώθηκε. Το ψηφιακά βεβαιωμένο PDF παραμένει αποθηκευμένο.";
constexpr const char* ROW_UPLOADED =
    "Το ψηφιακά βεβαιωμένο PDF αποθηκεύτηκε και μεταφορτώθηκε επιτυχώς στον μαθητή.";

}  // namespace

// Whether a page may receive the TAXISnet password: https, or plain http to
// this machine (a local copy of the services); the rules of a service origin.
bool may_receive_credentials(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return false;
    const auto origin_end = url.find_first_of("/?#", scheme_end + 3);
    return parse_service_origin(url.substr(0, origin_end)).has_value();
}

PromptResponse PeloraAutomation::ask(std::shared_ptr<UiPrompt> question) {
    if (!prompt) return std::monostate{};
    return prompt(question);
}

void PeloraAutomation::finish_run() {
    secure_wipe(username);
    secure_wipe(password);
    _cleanup_session_download_directory();
    // The window may use the kept session again.
    stop_.release_interrupter();
}

void PeloraAutomation::drop_lost_session() {
    const std::shared_ptr<WebDriver> lost = std::exchange(driver, nullptr);
    stop_.release_interrupter();
    quit_lost_session(lost);
}

AutomationResult PeloraAutomation::run() {
    struct FinishOnExit {
        PeloraAutomation& run;
        ~FinishOnExit() { run.finish_run(); }
    } finish{*this};
    return run_browser_job(
        stop_, [this] { return run_steps(); }, [this] { drop_lost_session(); });
}

AutomationResult PeloraAutomation::run_steps() {
    _open_browser();
    WebDriver& session = *driver;
    _open_service(session);
    _open_taxisnet(session);
    _authenticate(session);
    _authorize(session);
    _advance_to_upload(session);
    _upload_pdf(session);
    _choose_sms(session);
    const fs::path verified_pdf = _save_verified_pdf(session);

    AutomationResult result{driver, verified_pdf, false, ROW_DECLINED};
    report("Η ψηφιακή βεβαίωση ολοκληρώθηκε. Επιλέξτε αν θέλετε μεταφόρτωση στον μαθητή…");
    const PromptResponse upload = ask(std::make_shared<UiPrompt>(
        "yes_no", "Μεταφόρτωση στον μαθητή",
        "Το ψηφιακά βεβαιωμένο PDF αποθηκεύτηκε. Θέλετε να το μεταφορτώσετε τώρα στον μαθητή;"));
    const bool* yes = std::get_if<bool>(&upload);
    if (yes == nullptr || !*yes) return result;

    const PromptResponse kind = ask(std::make_shared<UiPrompt>(
        "choice", "Είδος δήλωσης", "Επιλέξτε το είδος της δήλωσης που θα μεταφορτωθεί:",
        std::vector<PromptOption>{{"Δήλωση θεωρητικών μαθημάτων", "theory"},
                                  {"Δήλωση πρακτικών μαθημάτων", "practice"}}));
    const std::string* declaration_type = std::get_if<std::string>(&kind);
    if (declaration_type == nullptr || (*declaration_type != "theory" && *declaration_type != "practice")) {
        result.message = ROW_CANCELLED;
        return result;
    }
    if (!_upload_to_candidate(session, verified_pdf, *declaration_type)) {
        result.message = ROW_CANCELLED;
        return result;
    }
    result.uploaded_to_student = true;
    result.message = ROW_UPLOADED;
    return result;
}

void PeloraAutomation::_open_service(WebDriver& session) {
    report("Άνοιγμα της υπηρεσίας docs.Pelora…");
    session.get(endpoints.START_URL());
    const auto find_radio = [&] {
        return _wait_unique(session, By::css, SERVICE_CHOICE_CSS, timeouts.default_timeout,
                            SERVICE_CHOICE_DESCRIPTION);
    };
    const bool selected = with_fresh_elements(
        [&] {
            const WebElement radio = find_radio();
            if (!radio.is_selected()) {
                try {
                    _click(session, radio);
                } catch (const AutomationError&) {
                    _click(session, radio.find_element(By::xpath, "ancestor::label[1]"));
                }
            }
            return read_past_dialog([&] { return radio.is_selected(); });
        },
        SERVICE_CHOICE_DESCRIPTION);
    if (!selected) throw AutomationError("Δεν επιλέχθηκε η «Ψηφιακή Βεβαίωση Εγγράφου».");
    _click_action(session, CONTINUE_LABEL, timeouts.default_timeout, true);
}

void PeloraAutomation::_open_taxisnet(WebDriver& session) {
    report("Μετάβαση στην επιλογή φορέα σύνδεσης…");
    // The notice may take a moment to show; its absence is no error.
    _dismiss_cookie_notice(session, timeouts.taxisnet_cookie_wait);
    _click_action(session, CONTINUE_LABEL, timeouts.default_timeout, true);
    _click(
        session,
        [&] {
            return _wait_unique(session, By::xpath, PROVIDER_XPATH, timeouts.default_timeout,
                                PROVIDER_DESCRIPTION);
        },
        replaced_button_message(PROVIDER_DESCRIPTION), true, PROVIDER_DESCRIPTION);
}

void PeloraAutomation::_authenticate(WebDriver& session) {
    _wait_unique(session, By::id, "j_username", timeouts.default_timeout, "Χρήστης Taxisnet");
    if (!fill_credentials) {
        report("Συνδεθείτε χειροκίνητα στο Taxisnet. Η εφαρμογή περιμένει έως 5 λεπτά…");
        return;
    }
    report("Συμπλήρωση κωδικών μόνο στην επίσημη σελίδα Taxisnet…");
    _fill_taxisnet_credentials(session);
}

void PeloraAutomation::_fill_taxisnet_credentials(WebDriver& session) {
    with_fresh_elements(
        [&] {
            const WebElement user_field =
                _wait_unique(session, By::id, "j_username", timeouts.default_timeout, "Χρήστης Taxisnet");
            const WebElement password_field =
                _wait_unique(session, By::id, "j_password", timeouts.default_timeout, "Κωδικός Taxisnet");
            if (!may_receive_credentials(session.current_url())) {
                throw AutomationError(
                    "Η σελίδα σύνδεσης Taxisnet δεν είναι ασφαλής (https). Οι κωδικοί δεν συμπληρώθηκαν· "
                    "συνδεθείτε χειροκίνητα, αν είστε βέβαιοι για τη σελίδα.");
            }
            user_field.clear();
            user_field.send_keys(username);
            password_field.clear();
            password_field.send_keys(password);
        },
        "Χρήστης Taxisnet");
    _submit_taxisnet_sign_in(session);
}

void PeloraAutomation::_submit_taxisnet_sign_in(WebDriver& session) {
    _click_action(session, SIGN_IN_LABEL, timeouts.default_timeout, false);
    // A refusal leaves the form in place or brings it back as a new page; a
    // sign-in takes it away. The form therefore has a short while to go.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> form_seen_since;
    const AutomationError refused(TAXISNET_SIGN_IN_REFUSED);
    try {
        wait_on_page(
            [&] {
                if (_visible(session.find_elements(By::id, "j_username")).empty()) return true;
                const auto now = Clock::now();
                if (!form_seen_since) form_seen_since = now;
                if (now - *form_seen_since >= timeouts.sign_in_refusal) throw refused;
                return false;
            },
            timeouts.default_timeout, timeouts.transition_poll, status);
    } catch (const WaitTimeoutError&) {
        throw refused;
    }
}

void PeloraAutomation::_authorize(WebDriver& session) {
    report("Αναμονή για την εξουσιοδότηση Taxisnet…");
    // Waiting for the authorization button is how a sign-in by hand is awaited.
    if (fill_credentials) {
        _click_action(session, AUTHORIZE_LABEL, timeouts.default_timeout, true);
    } else {
        _click_action(session, AUTHORIZE_LABEL, timeouts.manual_login, true, WaitFor::person);
    }
}

void PeloraAutomation::_advance_to_upload(WebDriver& session) {
    report("Μετάβαση στη φόρμα μεταφόρτωσης…");
    const std::string continue_xpath = _action_xpath(CONTINUE_LABEL);
    // Reads the page until it is the file page (true) or shows exactly one
    // enabled "Συνέχεια" (false, in `next`).
    std::optional<WebElement> next;
    const auto read_page = [&] {
        std::size_t last_file_count = 0;
        std::size_t last_continue_count = 0;
        bool upload_page = false;
        try {
            wait_on_page(
                [&] {
                    try {
                        Json state = session.execute_script(PAGE_STATE_SCRIPT, Json::array({continue_xpath}));
                        last_file_count = state.is_object() && state["files"].is_number_unsigned()
                                              ? state["files"].get<std::size_t>()
                                              : 0;
                        if (last_file_count > 0) return upload_page = true;
                        std::vector<WebElement> enabled;
                        for (const WebElement& action : _visible(session.elements_from(state["actions"]))) {
                            try {
                                if (action.is_enabled()) enabled.push_back(action);
                            } catch (const StaleElementReferenceError&) {
                            }
                        }
                        last_continue_count = enabled.size();
                        if (enabled.size() != 1) return false;
                        next = enabled.front();
                        return true;
                    } catch (const UnexpectedAlertOpenError&) {
                        throw;  // the page's dialog: "not yet", and the person is told once
                    } catch (const WebDriverError&) {
                        return false;
                    }
                },
                timeouts.default_timeout, timeouts.page_state_poll, status);
        } catch (const WaitTimeoutError&) {
            throw AutomationError("Η επόμενη σελίδα του Pelora δεν ολοκλήρωσε τη φόρτωσή της (πεδία PDF: " +
                                  std::to_string(last_file_count) +
                                  ", ενεργά «Συνέχεια»: " + std::to_string(last_continue_count) + ").");
        }
        return upload_page;
    };

    int reported = -1;
    for (int clicks = 0;; ++clicks) {
        bool upload_page = false;
        // A "Συνέχεια" replaced by the page since the reading: the page is read again, no click spent.
        redo_when_replaced(
            [&] {
                upload_page = read_page();
                if (upload_page || clicks == MAX_CONTINUE_CLICKS) return;
                _dismiss_cookie_notice(session);
                const std::string url = read_past_dialog([&] { return session.current_url(); });
                if (reported != clicks) {
                    reported = clicks;
                    if (url.find(PERSONAL_DETAILS_URL_FRAGMENT) != std::string::npos) {
                        report("Επιβεβαίωση προσωπικών στοιχείων και επιλογή «Συνέχεια»…");
                    } else {
                        report("Μετάβαση στο επόμενο βήμα (" + std::to_string(clicks + 1) + ")…");
                    }
                }
                // The enabled element that the reading found is the one pressed: finding
                // "Συνέχεια" again among all displayed ones would also meet a disabled twin.
                _click(session, *next);
                _wait_for_page_transition(session, *next, url, CONTINUE_LABEL);
            },
            timeouts.default_timeout, replaced_button_message(CONTINUE_LABEL));
        if (upload_page) return;
        if (clicks == MAX_CONTINUE_CLICKS) break;
    }
    throw AutomationError(
        "Δεν εμφανίστηκε η σελίδα επιλογής PDF μετά από έξι επιβεβαιωμένα βήματα «Συνέχεια».");
}

void PeloraAutomation::_choose_sms(WebDriver& session) {
    report("Επιλογή επιβεβαίωσης με SMS…");
    _select_radio_by_label(session, "Με αποστολή SMS στο κινητό σας");
    report(
        "Επιλέχθηκε SMS. Πατήστε «Συνέχεια», πληκτρολογήστε τον κωδικό που λάβατε και συνεχίστε. Η εφαρμογή "
        "περιμένει τη σελίδα «Αποθήκευση»…");
}

bool PeloraAutomation::_upload_to_candidate(WebDriver& session, const fs::path& verified_pdf,
                                            const std::string& declaration_type) {
    if (!candidate_portal) {
        report("Η μεταφόρτωση στον μαθητή δεν είναι ακόμη διαθέσιμη σε αυτή την έκδοση της εφαρμογής.");
        return false;
    }
    return candidate_portal->_upload_to_candidate(*this, session, verified_pdf, declaration_type);
}

}  // namespace pelora
